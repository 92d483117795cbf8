#include "league/bso.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

bool MakeDirectory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }

bool ReadWhole(const std::string& path, std::string& out) {
  out.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

bool Listed(const std::string& flow, const std::string& line) {
  size_t pos = 0;
  while (pos < flow.size()) {
    size_t end = flow.find('\n', pos);
    if (end == std::string::npos) end = flow.size();
    std::string l = flow.substr(pos, end - pos);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l == line) return true;
    pos = end + 1;
  }
  return false;
}

bool AppendLine(const std::string& path, const std::string& flow, const std::string& line) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  // A flow file whose last line lacks its end must not run into ours.
  const std::string text = (!flow.empty() && flow.back() != '\n' ? "\n" : "") + line + "\n";
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && ok;
}

// What this program writes into a busy flag it holds: its process number and
// the machine's name, so that a flag it left behind when it was killed can be
// told from anyone else's.
std::string FlagText() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
  return std::to_string(getpid()) + " " + host + " zchess-league\n";
}

// A flag of this program's making whose process is gone from this machine.
bool LeftByDeadRun(const std::string& flag) {
  std::string text;
  if (!ReadWhole(flag, text) || text.size() > 300) return false;
  const size_t space = text.find(' ');
  if (space == std::string::npos || space == 0 || space > 10) return false;
  if (text.find_first_not_of("0123456789") != space) return false;
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return false;
  if (text.compare(space + 1, std::string::npos, std::string(host) + " zchess-league\n") != 0) return false;
  const long pid = std::strtol(text.c_str(), nullptr, 10);
  return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

enum class Flag { Held, Busy, Failed };

// Takes the .bsy flag whole: its text is written under another name first
// and linked into place, which fails while anyone holds it, so the flag is
// never seen empty. A flag that a killed run of this program left is taken
// away first (binkd's own are left to its kill-old-bsy).
Flag TakeFlag(const std::string& base) {
  const std::string bsy = base + ".bsy", temp = base + ".zcf";
  const std::string text = FlagText();
  // A text left by a killed run may be linked to its flag still: never
  // written over, only taken away.
  unlink(temp.c_str());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return Flag::Failed;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (close(fd) != 0 || !written) {
    unlink(temp.c_str());
    return Flag::Failed;
  }
  int err = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (link(temp.c_str(), bsy.c_str()) == 0) {
      unlink(temp.c_str());
      return Flag::Held;
    }
    err = errno;
    if (err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK) {
      // A file system without hard links: the flag made as every BSO program makes it.
      unlink(temp.c_str());
      fd = open(bsy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) return errno == EEXIST ? Flag::Busy : Flag::Failed;
      (void)!write(fd, text.data(), text.size());
      close(fd);
      return Flag::Held;
    }
    if (err != EEXIST || attempt > 0 || !LeftByDeadRun(bsy)) break;
    unlink(bsy.c_str());
  }
  unlink(temp.c_str());
  return err == EEXIST ? Flag::Busy : Flag::Failed;
}

}  // namespace

std::string NodeBasePath(const std::string& outbound, uint16_t ownZone, const FtnAddress& node) {
  std::string dir = outbound;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (node.Zone != ownZone) dir += "." + Hex(node.Zone, 3);
  std::string base = dir + "/" + Hex(node.Net, 4) + Hex(node.Node, 4);
  if (node.Point != 0) base += ".pnt/" + Hex(node.Point, 8);
  return base;
}

// The .bsy flag can be held by one program only (see TakeFlag); the .csy
// flag (the mailer is calling the node) is looked at before and after, and
// either one up means busy.
FlowResult AddToFlowFile(const std::string& outbound, uint16_t ownZone, const FtnAddress& node,
                         const std::string& path) {
  const std::string base = NodeBasePath(outbound, ownZone, node);
  const size_t slash = base.rfind('/');
  const std::string dir = base.substr(0, slash);
  if (node.Zone != ownZone || node.Point != 0) {
    if (node.Point != 0) MakeDirectory(dir.substr(0, dir.rfind('/')));
    if (!MakeDirectory(dir)) return FlowResult::Failed;
  }
  const std::string bsy = base + ".bsy", csy = base + ".csy";
  if (Exists(csy)) return FlowResult::Busy;
  const Flag flag = TakeFlag(base);
  if (flag != Flag::Held) return flag == Flag::Busy ? FlowResult::Busy : FlowResult::Failed;
  FlowResult result = FlowResult::Busy;
  if (!Exists(csy)) {
    const std::string flowPath = base + ".flo", line = "^" + path;
    std::string flow;
    if (!ReadWhole(flowPath, flow)) result = FlowResult::Failed;
    else if (Listed(flow, line)) result = FlowResult::AlreadyListed;
    else result = AppendLine(flowPath, flow, line) ? FlowResult::Added : FlowResult::Failed;
  }
  unlink(bsy.c_str());
  return result;
}
