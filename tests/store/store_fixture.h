// A fresh temporary data directory as the current directory for each test,
// and helpers for writing and reading the raw bytes of the data files.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/clock.h"
#include "platform/stop.h"

using Bytes = std::vector<uint8_t>;

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// The run-time error code a call raises; -1 when it returns normally, -2 when
// it stops without a run-time error.
template <typename F>
int RunTimeErrorOf(F f) {
  try {
    f();
  } catch (const DoorStop& s) {
    return s.RunTimeError ? s.Code : -2;
  }
  return -1;
}

struct StoreTest : ::testing::Test {
  std::string Dir;
  std::string OldCwd;

  void SetUp() override {
    char tmpl[] = "/tmp/zc-store-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Dir = tmpl;
    OldCwd = std::filesystem::current_path().string();
    std::filesystem::current_path(Dir);
    ClockTime t{1995, 3, 5, 10, 30, 0};
    SetTestClock(&t);
  }

  void TearDown() override {
    SetTestClock(nullptr);
    std::filesystem::current_path(OldCwd);
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
};
