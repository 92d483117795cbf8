// The event format: encoded and decoded cases, damaged bytes, the settings
// and addresses, file names from the inbound and the outbound's paths.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "league/bso.h"
#include "league/settings.h"
#include "league/sync.h"
#include "league/wire.h"

namespace {

// Fills the fields that every kind of event carries. The origin is parsed before Game is built
// because Game takes a copy of it, so o= and h= agree in the expected texts. The destination has a
// point, so 2:5020/2.7 takes the longer address form through each case.
LeagueEvent Base(EventKind kind) {
  LeagueEvent e;
  e.Kind = kind;
  ParseFtnAddress("2:5020/1", e.Origin);
  ParseFtnAddress("2:5020/2.7", e.Dest);
  e.Game = LeagueGameId{e.Origin, 17, 1772706600};
  e.Seq = 3;
  e.Time = 1772706700;
  return e;
}

// Each case pairs an event with its exact text. Comparing with a written-out text as well as
// decoding catches a mistake that the encoder and the decoder share, which a round trip alone
// would let pass.
TEST(LeagueWire, EveryKindRoundTripsThroughItsSignedLine) {
  std::vector<std::pair<LeagueEvent, std::string>> cases;
  LeagueEvent open = Base(EventKind::Open);
  open.Player = "Alice Jones";
  open.Score = -12;
  open.GamesPlayed = 4;
  open.DaysPerMove = 7;
  // The numbers are from-file, from-rank, to-file, to-rank and promotion: 5,2 to 5,4 is written
  // e2e4, and the 0 adds no letter.
  open.Move = WireMove{5, 2, 5, 4, 0};
  cases.push_back({open, "OPEN o=2:5020/1 d=2:5020/2.7 h=2:5020/1 n=17 c=1772706600 s=3 t=1772706700 p=Alice%20Jones sc=-12 gp=4 dpm=7 m=e2e4"});
  LeagueEvent join = Base(EventKind::Join);
  // An equals sign parts a field's name from its value and a percent sign starts an escape, so in
  // a value they travel as %3d and %25. The score and games played are left unset here and are
  // still written, as sc=0 gp=0.
  join.Player = "Bob=%";
  join.Move = WireMove{5, 7, 5, 5, 0};
  cases.push_back({join, "JOIN o=2:5020/1 d=2:5020/2.7 h=2:5020/1 n=17 c=1772706600 s=3 t=1772706700 p=Bob%3d%25 sc=0 gp=0 m=e7e5"});
  LeagueEvent joined = Base(EventKind::Joined);
  ParseFtnAddress("3:1/2", joined.Board);
  joined.Player = "Carol";
  cases.push_back({joined, "JOINED o=2:5020/1 d=2:5020/2.7 h=2:5020/1 n=17 c=1772706600 s=3 t=1772706700 b=3:1/2 p=Carol"});
  LeagueEvent move = Base(EventKind::Move);
  move.MoveNumber = 40;
  // The promotion piece is a capital in the event but a small letter on the wire: a7a8n.
  move.Move = WireMove{1, 7, 1, 8, 'N'};
  move.OfferDraw = true;
  move.Score = 25;
  move.GamesPlayed = 1;
  cases.push_back({move, "MOVE o=2:5020/1 d=2:5020/2.7 h=2:5020/1 n=17 c=1772706600 s=3 t=1772706700 mn=40 m=a7a8n dr=1 sc=25 gp=1"});
  LeagueEvent msg = Base(EventKind::Message);
  msg.MoveNumber = 41;
  // The escape byte must not go out raw, so it becomes %1b, while the printable [2J after it stays
  // as it is. The empty second line still gets its field, l2= with nothing behind it.
  msg.Line1 = "Well played \x1b[2J";
  msg.Line2 = "";
  cases.push_back({msg, "MSG o=2:5020/1 d=2:5020/2.7 h=2:5020/1 n=17 c=1772706600 s=3 t=1772706700 mn=41 l1=Well%20played%20%1b[2J l2="});
  LeagueEvent end = Base(EventKind::End);
  end.MoveNumber = 12;
  end.End = 2;
  end.Result = 1;
  cases.push_back({end, "END o=2:5020/1 d=2:5020/2.7 h=2:5020/1 n=17 c=1772706600 s=3 t=1772706700 mn=12 e=2 r=1 sc=0 gp=0"});
  LeagueEvent ack = Base(EventKind::Ack);
  ack.Refused = true;
  // The tag keeps its leading zero, as the wire form is eight small hex digits. The field f
  // belongs to a refusal only; with x=0 it is rejected, as the next test shows.
  ack.RefusedTag = 0x0a1b2c3d;
  cases.push_back({ack, "ACK o=2:5020/1 d=2:5020/2.7 h=2:5020/1 n=17 c=1772706600 s=3 t=1772706700 x=1 f=0a1b2c3d"});
  for (const auto& [event, body] : cases) {
    EXPECT_EQ(EventBody(event), body);
    const std::string line = SignedEventLine(event, "sixteen-char-key");
    LeagueEvent decoded;
    std::string why;
    ASSERT_TRUE(DecodeEventLine(line, decoded, why)) << body << ": " << why;
    EXPECT_EQ(decoded, event) << body;
    EXPECT_TRUE(SignatureHolds(line, "sixteen-char-key"));
    // One changed letter at the end of the key is enough for the signature to fail.
    EXPECT_FALSE(SignatureHolds(line, "sixteen-char-kez"));
  }
}

TEST(LeagueWire, DamagedAndNonCanonicalLinesAreNotEvents) {
  LeagueEvent move = Base(EventKind::Move);
  move.MoveNumber = 2;
  move.Move = WireMove{4, 2, 4, 4, 0};
  const std::string good = SignedEventLine(move, "sixteen-char-key");
  // The signature is cut out with its leading space so that it can be appended to altered lines.
  // It does not match them, but decoding takes no key and so cannot check that; it only has to
  // find the field there.
  const std::string mac = good.substr(good.rfind(" mac="));
  // Why is a part of the reason expected. Fields are read in a fixed order, so a stray zz=1 is
  // reported as a missing mac, and d before o as a missing o. A value that reads well but would be
  // written differently, such as s=03 or a tag in capitals, is refused as not canonical.
  const struct {
    std::string Line, Why;
  } cases[] = {
      {"MOVE o=2:5020/1 d=2:5020/2.7 h=2:5020/1 n=17 c=1772706600 s=3 t=1772706700 mn=2 m=d2d4 dr=0 sc=0 gp=0", "no field mac"},
      {"MOVE o=2:5020/1 d=2:5020/2.7 h=2:5020/1 n=17 c=1772706600 s=0 t=1772706700 mn=2 m=d2d4 dr=0 sc=0 gp=0" + mac, "out of range in s"},
      {"MOVE o=2:5020/1 d=2:5020/2.7 h=2:5020/1 n=17 c=1772706600 s=03 t=1772706700 mn=2 m=d2d4 dr=0 sc=0 gp=0" + mac, "canonical"},
      {"MOVE o=2:5020/1 d=2:5020/2.7 h=2:5020/1 n=17 c=1772706600 s=3 t=1772706700 mn=2 m=d2d9 dr=0 sc=0 gp=0" + mac, "bad move"},
      {"MOVE d=2:5020/2.7 o=2:5020/1 h=2:5020/1 n=17 c=1772706600 s=3 t=1772706700 mn=2 m=d2d4 dr=0 sc=0 gp=0" + mac, "no field o"},
      {"MOVE o=2:5020/1 d=2:5020/2.7 h=2:5020/1 n=17 c=1772706600 s=3 t=1772706700 mn=2 m=d2d4 dr=0 sc=0 gp=0 zz=1" + mac, "no field mac"},
      {"MOVE o=2:5020 d=2:5020/2.7 h=2:5020/1 n=17 c=1772706600 s=3 t=1772706700 mn=2 m=d2d4 dr=0 sc=0 gp=0" + mac, "bad address in o"},
      {"MSG o=2:5020/1 d=2:5020/2.7 h=2:5020/1 n=17 c=1772706600 s=3 t=1772706700 mn=3 l1=%4 l2=" + mac, "bad text in l1"},
      {"MSG o=2:5020/1 d=2:5020/2.7 h=2:5020/1 n=17 c=1772706600 s=3 t=1772706700 mn=3 l1=" + std::string(81, 'x') + " l2=" + mac, "bad text in l1"},
      {"PASS o=2:5020/1" + mac, "not an event"},
      {"ACK o=2:5020/1 d=2:5020/2.7 h=2:5020/1 n=17 c=1772706600 s=3 t=1772706700 x=1" + mac, "no field f"},
      {"ACK o=2:5020/1 d=2:5020/2.7 h=2:5020/1 n=17 c=1772706600 s=3 t=1772706700 x=1 f=0a1b2c3" + mac, "bad tag in f"},
      {"ACK o=2:5020/1 d=2:5020/2.7 h=2:5020/1 n=17 c=1772706600 s=3 t=1772706700 x=1 f=0A1B2C3D" + mac, "canonical"},
      {"ACK o=2:5020/1 d=2:5020/2.7 h=2:5020/1 n=17 c=1772706600 s=3 t=1772706700 x=0 f=0a1b2c3d" + mac, "no field mac"},
      {good.substr(0, good.size() - 2), "bad signature field"},
  };
  for (const auto& c : cases) {
    LeagueEvent e;
    std::string why;
    EXPECT_FALSE(DecodeEventLine(c.Line, e, why)) << c.Line;
    // Checking the reason too keeps a line from passing because it was refused for some other
    // fault.
    EXPECT_NE(why.find(c.Why), std::string::npos) << c.Line << " gave " << why;
  }
}

TEST(LeagueWire, FilesAreWholeOrNothing) {
  LeagueFile file;
  ParseFtnAddress("2:5020/1", file.Origin);
  ParseFtnAddress("2:5020/2", file.Dest);
  // These lines are not valid events: the file layer counts and carries lines without decoding
  // them.
  file.Lines = {"ACK a", "ACK b"};
  const std::string bytes = EncodeLeagueFile(file);
  EXPECT_EQ(bytes, "ZCLEAGUE 1 o=2:5020/1 d=2:5020/2 e=2\nACK a\nACK b\nEND\n");
  LeagueFile back;
  std::string why;
  ASSERT_TRUE(DecodeLeagueFile(bytes, back, why));
  EXPECT_EQ(back.Lines, file.Lines);
  // Line ends of CR LF are accepted when reading, though the encoder writes LF alone.
  std::string crlf = "ZCLEAGUE 1 o=2:5020/1 d=2:5020/2 e=1\r\nACK a\r\nEND\r\n";
  EXPECT_TRUE(DecodeLeagueFile(crlf, back, why)) << why;
  // The first cut loses only the last newline, the second the whole four-byte END line. Then come
  // a count of 3 over two lines, a 2 in place of the 1 after ZCLEAGUE, and an empty file.
  for (const std::string& damaged : {bytes.substr(0, bytes.size() - 1), bytes.substr(0, bytes.size() - 4),
                                     std::string("ZCLEAGUE 1 o=2:5020/1 d=2:5020/2 e=3\nACK a\nACK b\nEND\n"),
                                     std::string("ZCLEAGUE 2 o=2:5020/1 d=2:5020/2 e=0\nEND\n"), std::string()})
    EXPECT_FALSE(DecodeLeagueFile(damaged, back, why)) << damaged;
}

TEST(LeagueWire, AddressesAreStrict) {
  // The whole text must be an address, so a leading space, a trailing dot or a domain refuses it.
  // Point 0 means the node itself and is shown without its point.
  const struct {
    const char* Text;
    bool Good;
    const char* Shown;
  } cases[] = {{"2:5020/1", true, "2:5020/1"},   {"2:5020/1.0", true, "2:5020/1"}, {"1:2/3.4", true, "1:2/3.4"},
               {"0:1/1", false, ""},             {"2:5020", false, ""},            {"2:5020/1.", false, ""},
               {"2:5020/1@fidonet", false, ""}, {" 2:5020/1", false, ""},         {"2:99999/1", false, ""},
               {"2:5020/1.2.3", false, ""},      {"a:1/1", false, ""}};
  for (const auto& c : cases) {
    FtnAddress a;
    EXPECT_EQ(ParseFtnAddress(c.Text, a), c.Good) << c.Text;
    if (c.Good) {
      EXPECT_EQ(FtnAddressText(a), c.Shown);
    }
  }
}

TEST(LeagueSettings, PeersNeedALongKeyAndABoardName) {
  const struct {
    const char* Name;
    const char* Value;
    const char* Complaint;  // "" taken
  } cases[] = {
      {"LeagueAddress", "2:5020/1", ""},
      {"leagueaddress", "2:5020", "must be an FTN address"},
      {"LeaguePeer", "2:5020/2 0123456789abcdef Far Board", ""},
      {"LeaguePeer", "2:5020/3 short Far Board", "at least 16 characters"},
      {"LeaguePeer", "2:5020/4 0123456789abcdef", "needs a key and a board name"},
      {"LeaguePeer", "2:5020/2 fedcba9876543210 Far Board", ""},  // the later line for a board replaces it
      {"LeaguePeer", "nowhere 0123456789abcdef X", "must start with an FTN address"},
      // A key in the wrong place is not quoted back either.
      {"LeaguePeer", "the-secret-key-itself", "must be ADDRESS KEY BOARD NAME"},
      {"LeaguePeer", "the-secret-key-itself 2:5020/5 Far Board", "must start with an FTN address"},
      {"LeagueInbound", "", "must name a directory"},
  };
  // One settings object goes through all the cases, so their order matters: the second line for
  // 2:5020/2 must find the first one there to replace it.
  LeagueSettings s;
  for (const auto& c : cases) {
    std::optional<std::string> said = TakeLeagueSetting(c.Name, c.Value, s);
    ASSERT_TRUE(said.has_value()) << c.Name;
    // An empty complaint is found in any text, so this check says nothing for an accepted line;
    // the one below covers that.
    EXPECT_NE(said->find(c.Complaint), std::string::npos) << c.Value << ": " << *said;
    if (*c.Complaint == 0) {
      EXPECT_EQ(*said, "");
    }
    // Both words are parts of refused keys in the table, so the wording of a complaint must not
    // use them either.
    EXPECT_EQ(said->find("short"), std::string::npos);  // a key is never repeated
    EXPECT_EQ(said->find("secret"), std::string::npos);
  }
  // No value at all means the name is not a league setting, while an empty text means it was
  // taken.
  EXPECT_FALSE(TakeLeagueSetting("DaysPerMove", "7", s).has_value());
  ASSERT_EQ(s.Peers.size(), 1u);
  EXPECT_EQ(s.Peers[0].BoardName, "Far Board");
  EXPECT_EQ(s.Peers[0].Key, "fedcba9876543210");
  // Starts as true so that the false below must come from the call.
  bool usable = true;
  EXPECT_NE(LeagueUnusable(s, usable).find("no usable LeagueOutbound"), std::string::npos);
  EXPECT_FALSE(usable);
  // Settings with nothing in them leave the league unusable without a complaint, since a board
  // need not be in a league.
  LeagueSettings none;
  EXPECT_EQ(LeagueUnusable(none, usable), "");
  EXPECT_FALSE(usable);
}

TEST(LeagueInbound, OnlyLeagueFileNamesAreTaken) {
  // Either case is taken, and a number of up to four digits may follow the extension.
  for (const char* name : {"0a1b2c3d.zcl", "ABCDEF01.ZCL", "x.zcl.1", "carried12.zcl.9999"}) EXPECT_TRUE(IsLeagueFileName(name)) << name;
  for (const char* name : {".zcl", "a.pkt", "../x.zcl", "a b.zcl", "a.zcl.", "a.zcl.x", "a.zcl.12345", "a.zclx",
                           "0123456789012345678901234567890123.zcl"})
    EXPECT_FALSE(IsLeagueFileName(name)) << name;
}

TEST(LeagueOutbound, FlowFilesFollowTheBinkleyLayout) {
  FtnAddress node, point, far;
  ParseFtnAddress("2:5020/1", node);
  ParseFtnAddress("2:5020/1.7", point);
  ParseFtnAddress("3:10/300", far);
  // Net and node are four hex digits each: 5020 is 139c and 1 is 0001. A slash at the end of the
  // directory is not doubled.
  EXPECT_EQ(NodeBasePath("/o/outb/", 2, node), "/o/outb/139c0001");
  // A point has its own file, named by its number in eight hex digits, in a .pnt directory beside
  // its node's files.
  EXPECT_EQ(NodeBasePath("/o/outb", 2, point), "/o/outb/139c0001.pnt/00000007");
  // A zone other than the board's own, here 3 against 2, goes into a directory with the zone as
  // its suffix. Net 10 is 000a and node 300 is 012c.
  EXPECT_EQ(NodeBasePath("/o/outb", 2, far), "/o/outb.003/000a012c");
}

TEST(LeagueOutbound, BusyFlagsAreRespectedAndLinesNeverDoubled) {
  namespace fs = std::filesystem;
  // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the
  // X's.
  char tmpl[] = "/tmp/zc-bso-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string out = std::string(tmpl) + "/outb";
  fs::create_directories(out);
  FtnAddress node, point;
  ParseFtnAddress("2:5020/2", node);
  ParseFtnAddress("2:5020/2.3", point);
  const std::string base = NodeBasePath(out, 2, node);
  for (const char* flag : {".bsy", ".csy"}) {
    // The stream is a temporary, so the flag is written and closed before the next statement looks
    // for it.
    std::ofstream(base + flag) << "1\n";
    EXPECT_EQ(AddToFlowFile(out, 2, node, "/spool/a.zcl"), FlowResult::Busy) << flag;
    EXPECT_FALSE(fs::exists(base + ".flo"));
    fs::remove(base + flag);
  }
  EXPECT_EQ(AddToFlowFile(out, 2, node, "/spool/a.zcl"), FlowResult::Added);
  EXPECT_EQ(AddToFlowFile(out, 2, node, "/spool/a.zcl"), FlowResult::AlreadyListed);
  EXPECT_EQ(AddToFlowFile(out, 2, node, "/spool/b.zcl"), FlowResult::Added);
  std::ifstream flow(base + ".flo");
  std::string text((std::istreambuf_iterator<char>(flow)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "^/spool/a.zcl\n^/spool/b.zcl\n");
  // The call sets its own busy flag aside once the line is in; left behind, it would hold up the
  // mailer.
  EXPECT_FALSE(fs::exists(base + ".bsy"));
  // Only the outbound itself was created above, so the point's .pnt directory has to come from
  // this call.
  EXPECT_EQ(AddToFlowFile(out, 2, point, "/spool/c.zcl"), FlowResult::Added);
  EXPECT_TRUE(fs::exists(NodeBasePath(out, 2, point) + ".flo"));
  fs::remove_all(tmpl);
}

// A busy flag that a run of the league killed in the middle left behind is
// taken away; anyone else's stays, whatever it holds.
TEST(LeagueOutbound, AFlagLeftByAKilledRunIsTakenAwayAndNoOneElses) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/zc-bso-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string out = std::string(tmpl) + "/outb";
  fs::create_directories(out);
  FtnAddress node;
  ParseFtnAddress("2:5020/2", node);
  const std::string base = NodeBasePath(out, 2, node);
  const pid_t child = fork();
  // _exit leaves the child without running the exit handlers or flushing the buffers it shares in
  // copy with the test run.
  if (child == 0) _exit(0);
  // Until it is waited for, an ended child keeps its number and would still look alive.
  waitpid(child, nullptr, 0);  // a process number nobody has now
  // The zeros and the size less one keep the name terminated even if gethostname cuts it short.
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  const std::string dead = std::to_string(child), here = host;
  // A flag is taken away only if it has the league's own form, names this machine and its process
  // is gone. A process number from elsewhere cannot be checked here, and a bare number is not the
  // league's form, so both stay busy although that process is dead.
  const struct {
    const char* Name;
    std::string Text;
    FlowResult Want;
    bool Linked = false;  // killed between linking the flag and removing its text
  } cases[] = {
      {"ours, its run gone", dead + " " + here + " zchess-league\n", FlowResult::Added},
      {"ours, its run gone, its text still linked", dead + " " + here + " zchess-league\n", FlowResult::Added, true},
      {"ours, its run alive", std::to_string(getpid()) + " " + here + " zchess-league\n", FlowResult::Busy},
      {"ours, from another machine", dead + " elsewhere.example zchess-league\n", FlowResult::Busy},
      {"the mailer's", dead + "\n", FlowResult::Busy},
      {"an empty one", "", FlowResult::Busy},
  };
  for (const auto& c : cases) {
    // Without this the line from an earlier case would still be listed, and the answer would be
    // AlreadyListed instead of Added.
    fs::remove(base + ".flo");
    std::ofstream(base + ".bsy") << c.Text;
    // A hard link gives the same file a second name, which is the state a run leaves when it dies
    // between the two steps.
    if (c.Linked) fs::create_hard_link(base + ".bsy", base + ".zcf");
    EXPECT_EQ(AddToFlowFile(out, 2, node, "/spool/a.zcl"), c.Want) << c.Name;
    EXPECT_EQ(fs::exists(base + ".flo"), c.Want == FlowResult::Added) << c.Name;
    // What it took it gave back; what it did not take is as it was.
    EXPECT_EQ(fs::exists(base + ".bsy"), c.Want == FlowResult::Busy) << c.Name;
    fs::remove(base + ".bsy");
  }
  // The second name from the linked case must be cleared away along with the flag.
  EXPECT_FALSE(fs::exists(base + ".zcf"));
  fs::remove_all(tmpl);
}

}  // namespace
