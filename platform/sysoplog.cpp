/*
 * Builds each line whole and writes it in a single call; the log copy opens and closes its file
 * every time, so no descriptor is kept between lines.
 */
#include "platform/sysoplog.h"

#include <cstdio>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/files.h"

const char* const SysopLogName = "ZCHESS.LOG";
std::string SysopLogTag;
std::string SysopLineProgram = "zchess";
bool SysopLogOn = true;

void AppendSysopLog(const std::string& text) {
  if (!SysopLogOn) return;
  const ClockTime t = Now();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                t.Second);
  // An empty tag drops its colon too, leaving "2026-12-26 05:51:01 text".
  std::string line = stamp + (SysopLogTag.empty() ? "" : SysopLogTag + ": ") + text + "\r\n";
  std::string refusal;
  const int fd = OpenDataFile(FindFileAnyCase(SysopLogName), DataOpen::Append, refusal);
  // The refusal goes unreported, since ReportToSysop would come straight back here.
  if (fd < 0) return;
  // One write, so lines of nodes logging at once never mix.
  (void)!write(fd, line.data(), line.size());
  close(fd);
}

void ReportToSysop(const std::string& text) {
  const std::string line = SysopLineProgram + ": " + text + "\n";
  (void)!write(STDERR_FILENO, line.data(), line.size());
  AppendSysopLog(text);
}
