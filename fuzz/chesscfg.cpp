// Fuzzes the Chess.Cfg reader with arbitrary file bytes and checks what it gives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "session/namedcfg.h"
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
  // The named settings of lines 6 and on: values in range, every complaint one
  // printable line that names its line, and the same answer twice.
  std::vector<std::string> complaints;
  ChessOptionsRecord o = ParseNamedSettings(bytes, complaints);
  if (o.DaysPerMove != 0 && (o.DaysPerMove < 1 || o.DaysPerMove > 365)) abort();
  for (const std::string& c : complaints) {
    if (c.rfind("line ", 0) != 0 || c.size() > 500) abort();
    for (char ch : c)
      if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7f) abort();
  }
  std::vector<std::string> complaintsAgain;
  ChessOptionsRecord o2 = ParseNamedSettings(bytes, complaintsAgain);
  if (complaintsAgain != complaints || o2.DaysPerMove != o.DaysPerMove || o2.MyMoveFirst != o.MyMoveFirst ||
      o2.StandardCoordinates != o.StandardCoordinates)
    abort();
  // The same bytes as a shared settings file, read from line 1 over another
  // file's settings: what a line sets is set whatever came before, and what
  // no line sets stays as it came.
  ChessOptionsRecord fresh, over;
  over.DaysPerMove = 77;
  over.MyMoveFirst = true;
  over.StandardCoordinates = true;
  const ChessOptionsRecord before = over;
  std::vector<std::string> sharedComplaints, overComplaints;
  ApplyNamedSettings(bytes, 1, fresh, sharedComplaints);
  ApplyNamedSettings(bytes, 1, over, overComplaints);
  if (sharedComplaints != overComplaints) abort();
  const ChessOptionsRecord defaults;
  if (fresh.DaysPerMove != defaults.DaysPerMove && over.DaysPerMove != fresh.DaysPerMove) abort();
  if (over.DaysPerMove != fresh.DaysPerMove && over.DaysPerMove != before.DaysPerMove) abort();
  if (over.MyMoveFirst != fresh.MyMoveFirst && over.MyMoveFirst != before.MyMoveFirst) abort();
  if (over.StandardCoordinates != fresh.StandardCoordinates && over.StandardCoordinates != before.StandardCoordinates)
    abort();
  for (const std::string& c : sharedComplaints)
    if (c.rfind("line ", 0) != 0) abort();
  return 0;
}
