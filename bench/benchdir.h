// A fresh directory of its own under /tmp for a benchmark, made the current
// one while it lives and removed with everything in it afterwards.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

struct BenchDir {
  std::string Path, Old;
  explicit BenchDir(const char* prefix) {
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    Path = mkdtemp(tmpl.data());
    Old = std::filesystem::current_path().string();
    std::filesystem::current_path(Path);
  }
  ~BenchDir() {
    std::filesystem::current_path(Old);
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;
};
