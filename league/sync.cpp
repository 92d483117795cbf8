#include "league/sync.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "league/apply.h"
#include "league/bso.h"
#include "league/log.h"
#include "league/records.h"
#include "league/settings.h"
#include "league/wire.h"
#include "platform/files.h"
#include "platform/step.h"
#include "platform/stop.h"
#include "store/games.h"
#include "store/players.h"

const char* const LeagueSpoolDir = "league/spool";
const char* const LeagueBadDir = "league/bad";
int64_t LeagueResendSeconds = 7200;

namespace {

constexpr int64_t HeldMostSeconds = 30 * 24 * 3600;

bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The sync lock: a byte of league/LOCK, held until the file closes; tried
// every 50 ms for up to waitMs.
int TryLockSync(int waitMs) {
  mkdir("league", 0777);
  int fd = open("league/LOCK", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return -1;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_len = 1;
  for (int waited = 0; fcntl(fd, F_SETLK, &fl) != 0;) {
    if (errno == EINTR) continue;
    if ((errno != EACCES && errno != EAGAIN) || waited >= waitMs) {
      close(fd);
      return -1;
    }
    usleep(50 * 1000);
    waited += 50;
  }
  return fd;
}

bool ReadInboundFile(const std::string& path, std::string& bytes, std::string& why) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    why = "not a plain file";
    return false;
  }
  if (static_cast<size_t>(st.st_size) > WireFileBytesMost) {
    close(fd);
    why = "file too large";
    return false;
  }
  bytes.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    if (bytes.size() > WireFileBytesMost) break;
  }
  close(fd);
  return true;
}

// Moves an inbound file into bad/ under a name of this board's own making,
// with the reason in the log.
void MoveAside(const std::string& path, const std::string& name, const std::string& why) {
  mkdir("league", 0777);
  mkdir(LeagueBadDir, 0777);
  static unsigned counter = 0;
  char prefix[48];
  std::snprintf(prefix, sizeof prefix, "%lld-%u-%u-", static_cast<long long>(LeagueUtcNow()),
                static_cast<unsigned>(getpid()), counter++);
  const std::string target = std::string(LeagueBadDir) + "/" + prefix + name;
  if (rename(path.c_str(), target.c_str()) != 0) {
    std::string bytes, ignored;
    if (ReadInboundFile(path, bytes, ignored)) {
      int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        (void)!write(fd, bytes.data(), bytes.size());
        close(fd);
      }
    }
    unlink(path.c_str());
  }
  LeagueLog("moved " + name + " to " + LeagueBadDir + "/: " + why);
}

// Checks a whole file before anything of it is applied: "" and its events,
// or why it goes aside.
std::string CheckFile(const std::string& bytes, std::vector<LeagueEvent>& events, std::vector<std::string>& lines) {
  LeagueFile file;
  std::string why;
  if (!DecodeLeagueFile(bytes, file, why)) return "damaged: " + why;
  const LeaguePeer* peer = FindPeer(file.Origin);
  if (peer == nullptr) return "from " + FtnAddressText(file.Origin) + ", which is not a league peer";
  if (!(file.Dest == League.Address)) return "for " + FtnAddressText(file.Dest) + ", not this board";
  for (const std::string& line : file.Lines) {
    LeagueEvent e;
    if (!DecodeEventLine(line, e, why)) return "damaged event: " + why;
    if (!(e.Origin == file.Origin)) return "an event of " + FtnAddressText(e.Origin) + " in a file of " + FtnAddressText(file.Origin);
    if (!SignatureHolds(line, peer->Key)) return "the signature of an event of " + FtnAddressText(e.Origin) + " fails";
    events.push_back(e);
    lines.push_back(line);
  }
  for (const LeagueEvent& e : events) {
    const std::string host = HostCheck(e, true);
    if (!host.empty()) return host;
  }
  return "";
}

// Kept until its predecessor comes; a line held already (the file was read
// again after a run was killed) is not held twice.
void HoldEvent(const std::string& line) {
  for (auto& [n, held] : ReadHeld())
    if (held.Line == line) return;
  HeldEvent held;
  held.State = 1;
  held.ReceivedAt = LeagueUtcNow();
  held.Line = line;
  AddHeldEvent(held);
}

std::string KindName(const LeagueEvent& e) {
  std::string body = EventBody(e);
  return body.substr(0, body.find(' '));
}

// Applies one checked event and says so in the log where it did not apply;
// one step with the keeping of an event that waits, and with the freeing of
// held record heldAt (-1: none) once the event is done with.
bool Apply(const LeagueEvent& e, const std::string& line, int heldAt, SyncReport& report) {
  const bool held = heldAt >= 0;
  ApplyOutcome outcome;
  RunStep([&] {
    outcome = ApplyEvent(e);
    if (outcome.Result == ApplyResult::Waits) {
      if (!held) HoldEvent(line);
    } else if (held) {
      FreeHeldEvent(heldAt);
    }
  });
  const std::string what = KindName(e) + " " + std::to_string(e.Seq) + " of " + FtnAddressText(e.Origin) +
                           " for game " + FtnAddressText(e.Game.Home) + "#" + std::to_string(e.Game.HomeGame);
  switch (outcome.Result) {
    case ApplyResult::Applied:
      ++(e.Kind == EventKind::Ack ? report.Acks : report.Applied);
      return true;
    case ApplyResult::Repeat: return true;
    case ApplyResult::Waits: return false;
    case ApplyResult::Declined: LeagueLog(what + " changes nothing: " + outcome.Why); return true;
    case ApplyResult::Refused: LeagueLog(what + " refused: " + outcome.Why); return true;
  }
  return true;
}

void ReadInbound(SyncReport& report) {
  DIR* d = opendir(League.Inbound.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (struct dirent* e = readdir(d))
    if (IsLeagueFileName(e->d_name)) names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = League.Inbound + "/" + name;
    std::string bytes, why;
    if (!ReadInboundFile(path, bytes, why)) {
      MoveAside(path, name, why);
      ++report.FilesBad;
      continue;
    }
    ++report.FilesRead;
    std::vector<LeagueEvent> events;
    std::vector<std::string> lines;
    why = CheckFile(bytes, events, lines);
    if (!why.empty()) {
      MoveAside(path, name, why);
      ++report.FilesBad;
      continue;
    }
    for (size_t k = 0; k < events.size(); ++k) Apply(events[k], lines[k], -1, report);
    unlink(path.c_str());
  }
}

// Events that waited, tried again until none more applies.
void RetryHeld(SyncReport& report) {
  for (bool progress = true; progress;) {
    progress = false;
    for (auto& [n, held] : ReadHeld()) {
      LeagueEvent e;
      std::string why;
      const LeaguePeer* peer = nullptr;
      if (DecodeEventLine(held.Line, e, why)) peer = FindPeer(e.Origin);
      if (peer == nullptr || !SignatureHolds(held.Line, peer->Key)) {
        LeagueLog("a waiting event no longer checks (its board left the league?); dropped");
        FreeHeldEvent(n);
        continue;
      }
      if (Apply(e, held.Line, n, report)) {
        progress = true;
      } else if (LeagueUtcNow() - held.ReceivedAt > HeldMostSeconds) {
        LeagueLog(KindName(e) + " " + std::to_string(e.Seq) + " of " + FtnAddressText(e.Origin) +
                  " waited 30 days for its predecessor; dropped");
        FreeHeldEvent(n);
      }
    }
  }
}

uint32_t NameHash(const FtnAddress& a) {
  uint32_t h = 2166136261u;
  for (uint16_t v : {a.Zone, a.Net, a.Node, a.Point}) {
    h = (h ^ (v & 0xFF)) * 16777619u;
    h = (h ^ (v >> 8)) * 16777619u;
  }
  return h;
}

std::string SpoolName(uint32_t batch) {
  char name[16];
  std::snprintf(name, sizeof name, "%08x.zcl", NameHash(League.Address) + batch);
  return name;
}

// The batch number of a spool file's name; false for a name this board does
// not make.
bool SpoolBatch(const std::string& name, uint32_t& batch) {
  if (name.size() != 12 || name.compare(8, 4, ".zcl") != 0) return false;
  uint32_t value = 0;
  for (size_t k = 0; k < 8; ++k) {
    const char c = name[k];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  batch = value - NameHash(League.Address);
  return true;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Written under a temporary name, synced, renamed and the rename synced: a
// spool file is either whole or not there.
bool WriteFileWhole(const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".tmp";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  const int dir = open(LeagueSpoolDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)fsync(dir);
    close(dir);
  }
  return true;
}

// Lists a spool file in the flow file of its peer; true once it is listed.
// While the mailer holds the node's busy flag (a session, a scan of the
// outbound) it is tried again every 50 ms for up to busyMs; after that the
// file waits in the spool for the next step to list it.
bool ListForMailer(const std::string& name, const FtnAddress& peer, int busyMs) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return false;
  const std::string path = std::string(cwd) + "/" + LeagueSpoolDir + "/" + name;
  for (int waited = 0;; waited += 50) {
    switch (AddToFlowFile(League.Outbound, League.Address.Zone, peer, path)) {
      case FlowResult::Added:
      case FlowResult::AlreadyListed: return true;
      case FlowResult::Busy:
        if (waited >= busyMs) return false;
        usleep(50 * 1000);
        continue;
      case FlowResult::Failed: break;
    }
    break;
  }
  LeagueLog("cannot add to the flow file of " + FtnAddressText(peer) + " in " + League.Outbound);
  return false;
}

// The spool as a run killed between its steps left it: a file whose events
// were marked sent is listed for the mailer (if it is not yet), one whose
// step never ended is removed (its events are still waiting, and go into the
// next file), so that no event leaves twice.
void ListLeftInSpool(int busyMs) {
  DIR* d = opendir(LeagueSpoolDir);
  if (!d) return;
  std::vector<std::string> names;
  while (struct dirent* e = readdir(d)) names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  const uint32_t next = ReadNextBatch();
  for (const std::string& name : names) {
    const std::string path = std::string(LeagueSpoolDir) + "/" + name;
    uint32_t batch = 0;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) {
      unlink(path.c_str());
      continue;
    }
    if (!SpoolBatch(name, batch)) continue;
    if (batch >= next) {
      unlink(path.c_str());
      continue;
    }
    std::string bytes, why;
    LeagueFile file;
    if (!ReadInboundFile(path, bytes, why) || !DecodeLeagueFile(bytes, file, why)) continue;
    if (FindPeer(file.Dest) != nullptr) ListForMailer(name, file.Dest, busyMs);
  }
}

// One step per peer: every event it has not had and every acknowledgement
// owed to it go into one spool file, and are marked sent, with the file's
// number, in the same step; the file is listed for the mailer once the step
// is over. A run killed before the step's end leaves the events waiting.
bool MakeFileFor(const LeaguePeer& peer, std::string& name) {
  bool made = false;
  RunStep([&] {
    NoteStep("the league's file for " + FtnAddressText(peer.Address));
    const int64_t now = LeagueUtcNow();
    std::vector<int> sending;
    LeagueFile file;
    file.Origin = League.Address;
    file.Dest = peer.Address;
    for (const auto& [k, out] : ReadOutbox()) {
      if (out.State != OutWaiting || !(out.Peer == peer.Address)) continue;
      const bool due = out.SentAt == 0 || (!Exists(std::string(LeagueSpoolDir) + "/" + SpoolName(out.SentBatch)) &&
                                           now - out.SentAt >= LeagueResendSeconds);
      if (!due || file.Lines.size() >= WireEventsMost / 2) continue;
      file.Lines.push_back(out.Body + " mac=" + SignBody(out.Body, peer.Key));
      sending.push_back(k);
    }
    std::vector<std::pair<int, GameStream>> acks;
    for (const auto& [n, game] : ReadLeagueGames())
      for (const GameStream& s : game.Streams) {
        if (!(s.Peer == peer.Address) || (!s.AckDue && s.RefusedSeq == 0)) continue;
        if (file.Lines.size() + 2 > WireEventsMost) continue;  // owed still: the next file
        LeagueEvent ack;
        ack.Kind = EventKind::Ack;
        ack.Origin = League.Address;
        ack.Dest = peer.Address;
        ack.Game = game.Id;
        ack.Time = now;
        if (s.AckDue && s.NextIn > 1) {
          ack.Seq = s.NextIn - 1;
          file.Lines.push_back(SignedEventLine(ack, peer.Key));
        }
        if (s.RefusedSeq != 0) {
          ack.Seq = s.RefusedSeq;
          ack.Refused = true;
          ack.RefusedTag = s.RefusedTag;
          file.Lines.push_back(SignedEventLine(ack, peer.Key));
        }
        acks.emplace_back(n, s);
      }
    if (file.Lines.empty()) return;
    const uint32_t batch = ReadNextBatch();
    name = SpoolName(batch);
    const std::string path = std::string(LeagueSpoolDir) + "/" + name;
    if (!WriteFileWhole(path, EncodeLeagueFile(file))) {
      LeagueLog("cannot write " + path + " for " + FtnAddressText(peer.Address));
      return;
    }
    for (int k : sending)
      PatchOutEvent(k, [&](OutEvent& o) {
        o.SentAt = now;
        o.SentBatch = batch;
        return true;
      });
    for (const auto& pair : acks)
      PatchLeagueGame(pair.first, [&, &sent = pair.second](LeagueGame& g) {
        GameStream* s = StreamFor(g, peer.Address, false);
        if (s == nullptr) return false;
        if (s->NextIn == sent.NextIn) s->AckDue = false;
        if (s->RefusedSeq == sent.RefusedSeq) s->RefusedSeq = s->RefusedTag = 0;
        return true;
      });
    StoreNextBatch(batch + 1);
    made = true;
  });
  return made;
}

void SendWaiting(SyncReport& report, int busyMs) {
  mkdir("league", 0777);
  mkdir(LeagueSpoolDir, 0777);
  ListLeftInSpool(busyMs);
  for (const LeaguePeer& peer : League.Peers) {
    std::string name;
    if (!MakeFileFor(peer, name)) continue;
    ++report.FilesMade;
    ListForMailer(name, peer.Address, busyMs);
  }
}

}  // namespace

bool IsLeagueFileName(const std::string& name) {
  size_t dot = name.find('.');
  if (dot == std::string::npos || dot == 0 || dot > 32) return false;
  for (size_t k = 0; k < dot; ++k)
    if (!IsAlnum(name[k])) return false;
  std::string rest = name.substr(dot + 1);
  size_t second = rest.find('.');
  std::string ext = rest.substr(0, second);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ext != "zcl") return false;
  if (second == std::string::npos) return true;
  std::string postfix = rest.substr(second + 1);
  return !postfix.empty() && postfix.size() <= 4 && postfix.find_first_not_of("0123456789") == std::string::npos;
}

SyncReport LeagueSync(int waitMs) {
  SyncReport report;
  if (!LeagueActive) return report;
  const int lock = TryLockSync(waitMs);
  if (lock < 0) return report;
  report.Ran = true;
  try {
    // What the league reads before its first step must not be a half-done step.
    CompleteInterruptedStep();
    ForgetLocalGames();
    EnsureGameFile();
    EnsurePlayerFile();
    ReadInbound(report);
    RetryHeld(report);
    // The tool waits out a session of the mailer's; the door, whose caller
    // waits too, a moment only.
    SendWaiting(report, waitMs >= LeagueToolWaitMs ? LeagueToolBusyMs : LeagueDoorBusyMs);
  } catch (...) {
    close(lock);
    throw;
  }
  close(lock);
  return report;
}

std::vector<std::string> TakeLeagueNotices(int player) {
  std::vector<std::string> notices;
  if (!LeagueActive) return notices;
  for (const auto& [n, game] : ReadLeagueGames()) {
    if (!(game.Flags & RaceLostNotice)) continue;
    const GameRecord record = ReadGameRecord(n);
    if (record.BlackPlayer != player || !LeagueGameMatches(game, record.CreatedStamp, record.WhitePlayer)) continue;
    PatchLeagueGame(n, [](LeagueGame& g) {
      g.Flags &= static_cast<uint8_t>(~RaceLostNotice);
      return true;
    });
    notices.push_back("That game was joined on another board.");
  }
  return notices;
}
