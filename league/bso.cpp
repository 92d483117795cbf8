#include "league/bso.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // A flow file whose last line lacks its end must not run into ours.
  const std::string text = (!flow.empty() && flow.back() != '\n' ? "\n" : "") + line + "\n";
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && ok;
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

// The .bsy flag is made with O_EXCL, as every BSO program makes it, so two
// programs can never both hold it; the .csy flag (the mailer is calling the
// node) is looked at before and after, and either one up means busy.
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
  int flag = open(bsy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (flag < 0) return errno == EEXIST ? FlowResult::Busy : FlowResult::Failed;
  const std::string pid = std::to_string(getpid()) + "\n";
  (void)!write(flag, pid.data(), pid.size());
  close(flag);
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
