// The data files a store fuzz target writes live in one private directory,
// made once and removed when the fuzzer ends. It is the current directory only
// while an input runs: libFuzzer reads and writes the corpus by the paths it
// was given, which may be relative to where it started.
#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string& PrivateDirectoryPath() {
  static std::string path;
  return path;
}

inline void RemovePrivateDirectory() {
  std::error_code ec;
  std::filesystem::remove_all(PrivateDirectoryPath(), ec);
}

struct InPrivateDirectory {
  int Home = -1;
  explicit InPrivateDirectory(const char* name) {
    std::string& path = PrivateDirectoryPath();
    if (path.empty()) {
      std::string tmpl = std::string("/tmp/") + name + "-XXXXXX";
      if (mkdtemp(tmpl.data()) == nullptr) abort();
      path = tmpl;
      std::atexit(RemovePrivateDirectory);
    }
    Home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Home < 0 || chdir(path.c_str()) != 0) abort();
  }
  ~InPrivateDirectory() {
    if (fchdir(Home) != 0) abort();
    close(Home);
  }
  InPrivateDirectory(const InPrivateDirectory&) = delete;
  InPrivateDirectory& operator=(const InPrivateDirectory&) = delete;
};

// Writes a data file of the private directory whole; a failure stops the fuzzer.
inline void WriteWholeFile(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (!f || (size != 0 && std::fwrite(data, 1, size, f) != size)) abort();
  if (std::fclose(f) != 0) abort();
}
