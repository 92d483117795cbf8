// Fuzzes the Chess.Cfg reader with arbitrary file bytes and checks what it gives.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "session/start.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  ChessCfgValues v;
  bool ok = ParseChessCfg(bytes, v);
  // Texts never hold a line end, and keep to their lengths.
  if (v.BoardTitle.size() > 255 || v.BoardTitle.find_first_of("\r\n") != std::string::npos) abort();
  // An empty path is the current directory; any other ends in its slash, uncut.
  if (!v.DropFilePath.empty() && v.DropFilePath.back() != '/' && v.DropFilePath.back() != '\\') abort();
  if (v.DropFilePath.find_first_of("\r\n") != std::string::npos) abort();
  if (v.NodeChar == '\r' || v.NodeChar == '\n') abort();
  if (ok && !v.SysopLevelSet && v.SysopLevel != 0) abort();
  if (!ok && v.SysopLevelSet) abort();
  ChessCfgValues again;
  if (ParseChessCfg(bytes, again) != ok || again.BoardTitle != v.BoardTitle ||
      again.DropFilePath != v.DropFilePath || again.SysopLevel != v.SysopLevel)
    abort();
  return 0;
}
