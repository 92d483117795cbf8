// A fresh directory of its own under /tmp for a benchmark, made the current
// one while it lives and removed with everything in it afterwards.
#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "store/kept.h"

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

// Waits until the data files of dir have gone unwritten for FileSettleMs, as
// a board's files are between two moves, so that the menu may give what it
// kept from its last reading of them.
inline void WaitUntilSettled(const std::string& dir) {
  for (const char* name : {"CGAMES.DAT", "CPLAYER.DAT", "CHISTORY.DAT"}) {
    const int fd = open((dir + "/" + name).c_str(), O_RDONLY);
    if (fd < 0) continue;
    FileStamp stamp;
    const bool stamped = StampOfFile(fd, stamp);
    close(fd);
    while (stamped && !StampSettled(stamp, FileSettleMs)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Writes a whole data file; a benchmark that cannot stops at once.
inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // An empty game file is a data set too; fwrite must not see its null data().
  bool written = f && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  if (!f || std::fclose(f) != 0 || !written) {
    std::perror(path.c_str());
    std::abort();
  }
}
