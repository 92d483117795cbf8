// Sixteen nodes on one data directory at once: wins recorded, games created
// and joined, callers found or added, all in a loop. Nothing may be lost.
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "rules/board.h"
#include "store/games.h"
#include "store/players.h"
#include "store_fixture.h"

namespace {

constexpr int Nodes = 16;
constexpr int Rounds = 30;
constexpr int SeedPlayers = 6;
constexpr int ReusableGames = 12;
constexpr int SharedNames = 5;
constexpr int HotGame = ReusableGames;  // a running game every node plays on

// One node's work; it writes what it did to node-<i>.txt, one line per action.
void RunNode(int node, int startFd) {
  char go;
  if (read(startFd, &go, 1) < 0) _exit(3);  // the parent closes the pipe: start
  std::ofstream log("node-" + std::to_string(node) + ".txt");
  ChessBoard board;
  SetupBoard(board);
  int me = FindOrAddPlayer("Node " + std::to_string(node));
  log << "me " << me << "\n";
  for (int k = 0; k < Rounds; ++k) {
    int winner = (node + k) % SeedPlayers, loser = (node + 2 * k + 1) % SeedPlayers;
    if (winner == loser) loser = (loser + 1) % SeedPlayers;
    if (k % 3 == 0) RecordDraw(winner, loser); else RecordWin(winner, loser);
    log << "game-end\n";
    int created = CreateGame(static_cast<int16_t>(me), board, "by " + std::to_string(node), "");
    log << "create " << created << "\n";
    int target = (node * 7 + k * 13) % GameCount();
    if (JoinGameRecord(target, static_cast<int16_t>(me), board, 2, "joined", ""))
      log << "join " << target << "\n";
    std::string shared = "Caller " + std::to_string((node + k) % SharedNames);
    ChessBoard seen;
    int16_t move = 0;
    ReadGameBoard(seen, HotGame, move);
    if (StoreTurn(HotGame, move, seen, static_cast<int16_t>(move + 1), "turn", "")) log << "turn\n";
    log << "player " << shared << "|" << FindOrAddPlayer(shared) << "\n";
  }
  log << "done\n";
}

struct NodeLog {
  int Me = -1;
  int GameEnds = 0;
  int Turns = 0;
  std::vector<int> Created, Joined;
  std::map<std::string, std::set<int>> Players;
  bool Done = false;
};

NodeLog ReadNodeLog(int node) {
  NodeLog out;
  std::ifstream in("node-" + std::to_string(node) + ".txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string word;
    s >> word;
    if (word == "me") s >> out.Me;
    if (word == "game-end") ++out.GameEnds;
    if (word == "turn") ++out.Turns;
    if (word == "create") out.Created.push_back(std::stoi(line.substr(7)));
    if (word == "join") out.Joined.push_back(std::stoi(line.substr(5)));
    if (word == "player") {
      size_t bar = line.find('|');
      out.Players[line.substr(7, bar - 7)].insert(std::stoi(line.substr(bar + 1)));
    }
    if (word == "done") out.Done = true;
  }
  return out;
}

using ConcurrencyTest = StoreTest;

TEST_F(ConcurrencyTest, SixteenNodesAtOnceLoseNothing) {
  Bytes players;
  for (int i = 0; i < SeedPlayers; ++i) {
    Bytes r(PlayerRecordSize);
    EncodePlayerRecord({"Seed " + std::to_string(i), 0, 100}, r.data());
    Append(players, r);
  }
  WriteBytes("CPLAYER.DAT", players);
  Bytes games;
  for (int i = 0; i < ReusableGames; ++i) {
    GameRecord g;
    g.FinishedStamp = 1000 + i;  // finished long before the test clock
    g.WhitePlayer = 0;
    g.BlackPlayer = 1;
    Bytes r(GameRecordSize);
    EncodeGameRecord(g, r.data());
    Append(games, r);
  }
  GameRecord hot;
  hot.WhitePlayer = 2;
  hot.BlackPlayer = 3;
  Bytes r(GameRecordSize);
  EncodeGameRecord(hot, r.data());
  Append(games, r);
  WriteBytes("CGAMES.DAT", games);

  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  for (int node = 0; node < Nodes; ++node) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(start[1]);
      int code = 0;
      try {
        RunNode(node, start[0]);
      } catch (const DoorStop& s) {
        code = 10;
        std::ofstream("node-" + std::to_string(node) + ".err") << "stop " << s.Code << "\n";
      } catch (...) {
        code = 11;
      }
      _exit(code);
    }
    children.push_back(pid);
  }
  close(start[0]);
  close(start[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }

  std::vector<NodeLog> logs;
  for (int node = 0; node < Nodes; ++node) logs.push_back(ReadNodeLog(node));
  std::vector<PlayerRecord> all = ReadAllPlayers();
  std::vector<GameRecord> recs = ReadAllGames();

  // Every game end reached both players' GamesPlayed.
  int ends = 0, played = 0;
  for (const NodeLog& l : logs) {
    EXPECT_TRUE(l.Done);
    ends += l.GameEnds;
  }
  for (int i = 0; i < SeedPlayers; ++i) played += all.at(i).GamesPlayed;
  EXPECT_EQ(ends, Nodes * Rounds);
  EXPECT_EQ(played, 2 * ends);

  // Every create got a record of its own, the reusable ones first, and that
  // record still holds the creator's game.
  std::map<int, int> creatorOf;
  for (const NodeLog& l : logs)
    for (int n : l.Created) EXPECT_TRUE(creatorOf.emplace(n, l.Me).second) << "record " << n << " given twice";
  EXPECT_EQ(static_cast<int>(creatorOf.size()), Nodes * Rounds);
  EXPECT_EQ(recs.size(), creatorOf.size() + 1);
  EXPECT_EQ(creatorOf.count(HotGame), 0u);
  for (auto [n, creator] : creatorOf) {
    EXPECT_EQ(recs.at(n).WhitePlayer, creator) << "record " << n;
    EXPECT_EQ(recs.at(n).FinishedStamp, 0) << "record " << n;
  }

  // A game was joined at most once, by the node whose number it now holds.
  std::map<int, int> joinerOf;
  for (const NodeLog& l : logs)
    for (int n : l.Joined) EXPECT_TRUE(joinerOf.emplace(n, l.Me).second) << "record " << n << " joined twice";
  EXPECT_GT(joinerOf.size(), 0u);
  for (size_t n = 0; n < recs.size(); ++n) {
    if (n == HotGame) continue;
    auto j = joinerOf.find(static_cast<int>(n));
    EXPECT_EQ(recs[n].BlackPlayer, j == joinerOf.end() ? -1 : j->second) << "record " << n;
  }

  // Every turn stored on the running game counted: none overwrote another.
  int turns = 0;
  for (const NodeLog& l : logs) turns += l.Turns;
  EXPECT_GT(turns, 0);
  EXPECT_EQ(recs.at(HotGame).MoveNumber, turns);
  EXPECT_EQ(recs.at(HotGame).BlackPlayer, 3);

  // No name has two player records, and every node got the same number for it.
  std::set<std::string> names;
  for (const PlayerRecord& p : all) EXPECT_TRUE(names.insert(p.PlayerName).second) << p.PlayerName;
  EXPECT_EQ(all.size(), static_cast<size_t>(SeedPlayers + Nodes + SharedNames));
  std::map<std::string, std::set<int>> seen;
  for (const NodeLog& l : logs)
    for (const auto& [name, numbers] : l.Players) seen[name].insert(numbers.begin(), numbers.end());
  for (const auto& [name, numbers] : seen) EXPECT_EQ(numbers.size(), 1u) << name;
}

}  // namespace
