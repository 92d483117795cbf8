// Reading what the door sent to the far end of a test channel.
#pragma once
#include <poll.h>
#include <unistd.h>

#include <string>

// Everything the peer can read within waitMs (stops at the first quiet spell).
inline std::string Drain(int fd, int waitMs = 200) {
  std::string got;
  char buf[65536];
  struct pollfd pfd {fd, POLLIN, 0};
  while (poll(&pfd, 1, waitMs) > 0) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
    waitMs = 50;
  }
  return got;
}
