#include "league/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/files.h"

int64_t LeagueTestUtc = 0;

int64_t LeagueUtcNow() { return LeagueTestUtc != 0 ? LeagueTestUtc : static_cast<int64_t>(std::time(nullptr)); }

void LeagueLog(const std::string& text) {
  const std::time_t now = static_cast<std::time_t>(LeagueUtcNow());
  struct tm utc {};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S UTC", &utc);
  const std::string line = std::string(stamp) + " league: " + text + "\r\n";
  int fd = open(FindFileAnyCase("ZCHESS.LOG").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}
