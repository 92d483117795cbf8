// Every screen that reads the whole game or player file, byte for byte, on
// data sets of 0, 1, 20, 21 and 32,767 games, clean and damaged (a torn last
// record in both files, length bytes larger than their fields, player numbers
// that name no record). The expected transcripts in tests/fixtures/fullfile/
// were recorded from the door's screens; ZC_RECORD_FIXTURES=1 writes them anew
// instead of comparing (only for a change that is meant to alter the screens).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/port.h"
#include "screens/startjoin.h"
#include "screens/view.h"
#include "tests/screens/turn_support.h"

using namespace playtest;

namespace {

constexpr int16_t Caller = 4;  // "Player 4" is the caller in every set

// A fixed pseudo-random sequence, so every run builds the same files.
struct Sequence {
  uint32_t State;
  uint32_t Next() {
    State = State * 1664525u + 1013904223u;
    return State >> 8;
  }
};

struct DataSet {
  const char* Name;
  int Games;
  int Players;
  bool Damaged;  // torn tails, oversized length bytes, dangling player numbers
};

const DataSet Sets[] = {
    {"g0", 0, 6, false},     {"g1", 1, 6, false},          {"g20", 20, 6, false},
    {"g21", 21, 6, false},   {"g21_damaged", 21, 6, true}, {"g32767", 32767, 1000, false},
    {"g32767_damaged", 32767, 1000, true},
};

void PrintTo(const DataSet& set, std::ostream* os) { *os << set.Name; }

std::string Name(int n) { return "Player " + std::to_string(n); }

// A board with some pieces gone, so the listing's material differs by record.
PackedBoard SomeBoard(Sequence& seq) {
  ChessBoard board = StartBoard();
  int gone = static_cast<int>(seq.Next() % 6);
  for (int k = 0; k < gone; ++k) board.At(1 + seq.Next() % 8, 1 + seq.Next() % 8) = EmptySquare();
  return PackBoard(board);
}

int16_t Other(Sequence& seq, int players) {
  int16_t n;
  do n = static_cast<int16_t>(seq.Next() % players);
  while (n == Caller);
  return n;
}

// The test clock's stamp is 6470640: 20160 minutes before it a finished game
// may be reused.
constexpr int32_t Now = 6470640;

// Small sets cycle through every kind of record the lists tell apart.
GameRecord SmallGame(int n, Sequence& seq, int players) {
  GameRecord g;
  g.Board = SomeBoard(seq);
  g.CreatedStamp = 6000000 + n;
  g.MessageLine1 = "Message one of game " + std::to_string(n);
  g.MessageLine2 = n % 2 ? "" : "and its second line";
  g.MoveNumber = static_cast<int16_t>(2 + n);
  switch (n % 7) {
    case 0: g.WhitePlayer = Caller; g.BlackPlayer = Other(seq, players); break;
    case 1: g.WhitePlayer = Other(seq, players); g.BlackPlayer = Caller; break;
    case 2: g.WhitePlayer = Caller; g.BlackPlayer = Other(seq, players); g.FinishedStamp = Now - 100; break;
    case 3: g.WhitePlayer = Other(seq, players); g.BlackPlayer = Other(seq, players); break;
    case 4: g.WhitePlayer = Other(seq, players); g.BlackPlayer = -1; g.MoveNumber = 1; break;
    case 5: g.WhitePlayer = n == 5 ? -1 : Caller; g.BlackPlayer = n == 5 ? Caller : -1; g.MoveNumber = 1; break;
    default: g.WhitePlayer = Other(seq, players); g.BlackPlayer = Other(seq, players);
             g.FinishedStamp = Now - 20160 - n; break;
  }
  return g;
}

// A full file: the caller plays in 14 games and 6 wait for a player; the rest
// are other players' games, a third of them finished, two long enough ago to be
// reused (records 20001 and 31002).
GameRecord FullGame(int n, Sequence& seq, int players) {
  GameRecord g;
  g.Board = SomeBoard(seq);
  g.CreatedStamp = 6000000 + n;
  g.MessageLine1 = "Your move, and mind the bishop";
  g.MessageLine2 = "Good luck";
  g.MoveNumber = static_cast<int16_t>(seq.Next() % 120);
  g.WhitePlayer = Other(seq, players);
  g.BlackPlayer = Other(seq, players);
  if (n % 3 == 0) g.FinishedStamp = Now - 100 - static_cast<int32_t>(seq.Next() % 20000);
  if (n == 20001 || n == 31002) g.FinishedStamp = Now - 20160 - n % 7;
  if (n % 2340 == 5) {  // the caller's games, either colour
    (n / 2340 % 2 ? g.BlackPlayer : g.WhitePlayer) = Caller;
    g.MessageLine1 = "Move " + std::to_string(g.MoveNumber) + " of game " + std::to_string(n);
  }
  if (n % 5461 == 17) {  // waiting for a second player
    g.BlackPlayer = -1;
    g.MoveNumber = 1;
    g.FinishedStamp = 0;
  }
  return g;
}

void PutByte(std::string& bytes, size_t at, uint8_t value) {
  if (at < bytes.size()) bytes[at] = static_cast<char>(value);
}

// Length bytes past their fields and numbers past the player file, on records
// the lists show, and a torn record at the end of both files.
void Damage(std::string& games, std::string& players, int count) {
  const size_t gameAt[] = {0, 4, 5, 11, 17, 2345, 20001, 32766};
  for (size_t n : gameAt) {
    if (n >= static_cast<size_t>(count)) continue;
    PutByte(games, n * GameRecordSize + 67, 200);         // MessageLine1
    PutByte(games, n * GameRecordSize + 148, 81);         // MessageLine2
    std::memset(games.data() + n * GameRecordSize + 68 + 40, 'x', 40);
  }
  if (count > 3) {  // record 3 names players that do not exist
    uint8_t* r = reinterpret_cast<uint8_t*>(games.data()) + 3 * GameRecordSize;
    r[237] = 0x10;  // 10000
    r[238] = 0x27;
    r[239] = 0xF9;  // -7
    r[240] = 0xFF;
  }
  if (count > 10) {  // record 10: black is the record torn off the player file
    uint8_t* r = reinterpret_cast<uint8_t*>(games.data()) + 10 * GameRecordSize;
    int16_t torn = static_cast<int16_t>(players.size() / PlayerRecordSize);
    r[239] = static_cast<uint8_t>(torn & 0xFF);
    r[240] = static_cast<uint8_t>(torn >> 8);
  }
  PutByte(players, 1 * PlayerRecordSize, 255);  // a name's length byte past its field
  games += std::string(GameRecordSize - 1, 'T');
  players += std::string(PlayerRecordSize / 2, 'P');
}

void WriteSet(const DataSet& set) {
  Sequence seq{static_cast<uint32_t>(set.Games * 31 + set.Players)};
  std::vector<PlayerRecord> players;
  for (int n = 0; n < set.Players; ++n)
    players.push_back(Player(Name(n), static_cast<int16_t>(n % 40),
                             static_cast<int16_t>(static_cast<int>(seq.Next() % 300) - 3)));
  players[2].Score = players[3].Score;  // a tie
  std::vector<GameRecord> games;
  for (int n = 0; n < set.Games; ++n)
    games.push_back(set.Games < 100 ? SmallGame(n, seq, set.Players) : FullGame(n, seq, set.Players));
  WriteGameFile("CGAMES.DAT", games);
  WritePlayerFile("CPLAYER.DAT", players);
  if (!set.Damaged) return;
  std::string g = ReadWholeFile("CGAMES.DAT"), p = ReadWholeFile("CPLAYER.DAT");
  Damage(g, p, set.Games);
  WriteWholeFile("CGAMES.DAT", g);
  WriteWholeFile("CPLAYER.DAT", p);
}

// Bytes as text that keeps every byte: a CR LF is a newline, ESC is \e, a
// backslash \\, any other control or high byte \xHH.
std::string Escaped(const std::string& bytes) {
  std::string out;
  char hex[8];
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      out += '\n';
      ++i;
    } else if (c == 27) {
      out += "\\e";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c >= 0x7F) {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

uint64_t Fnv1a64(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

// A screen's bytes for the fixture: whole when short, else their size and
// digest with the first and last stretch written out.
std::string Section(const std::string& title, const std::string& bytes) {
  constexpr size_t Whole = 24000, Head = 6000, Tail = 3000;
  char line[96];
  std::snprintf(line, sizeof line, "==== %s: %zu bytes, fnv1a64 %016llx\n", title.c_str(), bytes.size(),
                static_cast<unsigned long long>(Fnv1a64(bytes)));
  if (bytes.size() <= Whole) return line + Escaped(bytes) + "\n";
  return line + Escaped(bytes.substr(0, Head)) + "\n.... (" + std::to_string(bytes.size() - Head - Tail) +
         " bytes)\n" + Escaped(bytes.substr(bytes.size() - Tail)) + "\n";
}

// The menu session with these keys, from the first byte to the goodbye-less end.
std::string Session(bool ansi, const std::string& keys, bool sysop = false) {
  StartCaller(ansi, keys, Name(Caller));
  ChessConfig.SysopLevelSet = sysop;
  ChessConfig.SysopLevel = 100;
  SessionInfo.SecurityLevel = sysop ? 100 : 10;
  RunScreen([] { MainMenu(); });
  EXPECT_FALSE(PortCharWaiting()) << "keys left unread";
  return CallerBytes();
}

// The keys that walk the whole listing: a game shown from the first full page
// and from the last page, every other page passed with CR or space.
std::string ListKeys(int count) {
  std::string keys = "L";
  for (int page = 1; page <= count / 20; ++page) keys += page == 1 ? "C " : page % 2 ? "\r" : " ";
  if (count % 20 != 0) keys += std::string(1, static_cast<char>('A' + (count - 1) % 20)) + " ";
  return keys + "Q";
}

// The sysop's chooser walked page by page without opening a game.
std::string EditorKeys(int count) {
  std::string keys = "B";
  for (int page = 1; page <= count / 20; ++page) keys += page % 2 ? "\r" : " ";
  if (count % 20 != 0) keys += "\r";
  return keys + "Q";
}

struct ListShape {
  int Size = 0, MyMoves = 0, Open = 0;
};

ListShape ShapeOfList() {
  StartCaller(false, "", Name(Caller));
  ListShape shape;
  RunScreen([&] {
    GameList list = BuildGameList();
    shape.Size = static_cast<int>(list.size());
    for (const GameSummary& node : list) {
      shape.MyMoves += node.MyMove;
      shape.Open += node.NeedsPlayer;
    }
  });
  CallerBytes();
  return shape;
}

char Letter(int k) { return static_cast<char>('A' + k); }

std::string Transcript(const DataSet& set) {
  std::string out;
  const ListShape shape = ShapeOfList();
  char counts[96];
  std::snprintf(counts, sizeof counts, "list of %d nodes, %d on the caller's move, %d needing a player\n",
                shape.Size, shape.MyMoves, shape.Open);
  out += counts;
  struct Script {
    const char* Title;
    bool Ansi;
    std::string Keys;
    bool Sysop = false;
  } scripts[] = {
      {"menu ansi", true, "Q"},
      {"menu plain", false, "Q"},
      {"list all games ansi", true, ListKeys(set.Games)},
      {"view chooser ansi", true,
       shape.Size == 0 ? "V Q" : "V" + std::string(1, Letter(shape.Size - 1)) + " Q"},
      {"view chooser left with CR", false, shape.Size == 0 ? "V Q" : "V\rQ"},
      {"join chooser, first game, ansi", true,
       shape.Open == 0 ? "J Q" : "JA\x1bNQ"},
      {"join chooser left with Escape", false, shape.Open == 0 ? "J Q" : "J\x1bQ"},
      {"turn chooser, first game, ansi", true,
       shape.MyMoves == 0 ? "T Q" : "TA\x1bNQ"},
      {"start refused or declined", false, "SNQ"},
      {"ranking ansi", true, "R Q"},
      {"ranking plain", false, "R Q"},
      {"editor chooser ansi", true, EditorKeys(set.Games), true},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.Title);
    out += Section(s.Title, Session(s.Ansi, s.Keys, s.Sysop));
  }
  const int32_t nows[] = {Now, Now + 5, Now - 1, 2147483647};
  for (int32_t now : nows)
    out += "new game record at stamp " + std::to_string(now) + ": " + std::to_string(ChooseNewGameRecord(now)) + "\n";
  out += "game count " + std::to_string(GameCount()) + ", player count " + std::to_string(PlayerCount()) + "\n";
  return out;
}

std::string FixturePath(const DataSet& set) {
  return std::string(ZC_SOURCE_DIR) + "/tests/fixtures/fullfile/" + set.Name + ".txt";
}

class FullFileScreens : public ::testing::TestWithParam<DataSet> {};

TEST_P(FullFileScreens, SameBytesAsRecorded) {
  const DataSet& set = GetParam();
  TempDataDir dir;
  WriteSet(set);
  const std::string have = Transcript(set);
  if (const char* record = std::getenv("ZC_RECORD_FIXTURES"); record && std::string(record) == "1") {
    WriteWholeFile(FixturePath(set), have);
    GTEST_SKIP() << "recorded " << FixturePath(set);
  }
  const std::string want = ReadWholeFile(FixturePath(set));
  ASSERT_FALSE(want.empty()) << "missing fixture " << FixturePath(set);
  // Line by line, so that a difference names its place.
  std::vector<std::string> a = Lines(want), b = Lines(have);
  size_t shown = 0;
  for (size_t i = 0; i < a.size() && i < b.size() && shown < 5; ++i)
    if (a[i] != b[i]) {
      ADD_FAILURE() << set.Name << " line " << i + 1 << "\n want: " << a[i] << "\n have: " << b[i];
      ++shown;
    }
  EXPECT_EQ(a.size(), b.size());
  EXPECT_TRUE(want == have) << set.Name << " differs from its fixture";
}

INSTANTIATE_TEST_SUITE_P(Sets, FullFileScreens, ::testing::ValuesIn(Sets),
                         [](const ::testing::TestParamInfo<DataSet>& info) { return std::string(info.param.Name); });

}  // namespace

namespace {

// Games another node appends while the caller waits at a page prompt are
// listed when the listing goes on, to the new end of the file.
TEST(ListAllGamesGrowth, RecordsAppendedAtAPagePromptAreListed) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob"});
  std::vector<GameRecord> games(25, Game(StartBoard(), 0, 1, 4));
  WriteGames(games);
  StartCaller(false, "");
  OnKeysExhausted([] {
    WriteGames(std::vector<GameRecord>(45, Game(StartBoard(), 1, 0, 12)));
    TypeKeys("\r\r\r");
  });
  RunScreen([] { ListAllGames(); });
  EXPECT_FALSE(PortCharWaiting());
  const std::string out = Readable(CallerBytes());
  EXPECT_EQ(CountOf(out, "(space or CR next page) (A-T) ? "), 2) << out;
  EXPECT_NE(out.find("E 44:  Move 12. Score 40,40. *Bob vs *Alice."), std::string::npos) << out;
  const std::string last = " Which game do you want to view (space or CR to quit) (A-E) ? ";
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last) << out;
  EXPECT_EQ(out.find(" 45:"), std::string::npos);
}

}  // namespace
