// The new ways a game ends, screen by screen: the promotion question, a draw
// offer or claim put before the move, the menu lines offered where they
// apply, and the resign, withdraw and claim actions.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/port.h"
#include "rules/moves.h"
#include "screens/gameend.h"
#include "screens/startjoin.h"
#include "screens/turn.h"
#include "screens/view.h"
#include "session/menu.h"
#include "store/history.h"
#include "tests/screens/turn_support.h"

using namespace playtest;

namespace {

std::string Turn(const std::string& name, const std::string& keys) {
  return RunAction(name, keys, [](GameList& l, int16_t p) { TakeTurn(l, p); });
}

// A white pawn on b7 that may promote; kings far apart.
ChessBoard PromotionBoard() {
  ChessBoard b = EmptyBoard();
  Put(b, "b7", "WP2");
  Put(b, "f2", "WK2");
  Put(b, "h1", "BK2");
  return b;
}

const std::string kPromote = "Promote to <Q>ueen, <R>ook, <B>ishop or k<N>ight (Enter for a queen) ? ";

TEST(PromotionQuestion, EachAnswerAndItsPiece) {
  struct Case {
    const char* Keys;
    char Piece;
    const char* After;  // the end the piece makes, and the key it waits for
  } cases[] = {{"\r", 'Q', "Stalemate. What a half-baked match!"},
               {"q", 'Q', "Stalemate. What a half-baked match!"},
               {"r", 'R', nullptr},
               {"B", 'B', "Stalemate. What a half-baked match!"},
               {"xzn", 'N', "Nobody can mate anybody now. A draw, and about time too!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Keys);
    TempDataDir dir;
    WritePlayers({"Alice", "Bob"});
    WriteGames({Game(PromotionBoard(), 0, 1, 10)});
    // Every game-end text stays on the screen until a key.
    const std::string out = Turn("Alice", std::string("A") + "b7b8\r" + c.Keys + "N" + (c.After ? " " : ""));
    if (c.After) {
      EXPECT_NE(out.find(c.After), std::string::npos);
    }
    EXPECT_EQ(ReadGameRecord(0).FinishedStamp != 0, c.After != nullptr);
    // Asked on the move prompt's line, and wiped from it once answered.
    EXPECT_NE(out.find("B7-B8<CR>" + kPromote + "<CR>" + std::string(kPromote.size(), ' ') + "<CR>"),
              std::string::npos) << out;
    EXPECT_EQ(BoardOf(0).At(2, 8).Piece(), c.Piece);
    EXPECT_EQ(BoardOf(0).At(2, 8).State(), '9');
    EXPECT_EQ(ReadHistory(0).Moves.back().Promotion, c.Piece);
  }
}

TEST(PromotionQuestion, NotAskedForAnIllegalMove) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob"});
  ChessBoard b = PromotionBoard();
  Put(b, "b8", "BR2");  // blocks the pawn
  WriteGames({Game(b, 0, 1, 10)});
  const std::string out = Turn("Alice", "Ab7b8\rN");
  EXPECT_EQ(out.find("Promote to"), std::string::npos);
  EXPECT_NE(out.find("Invalid move"), std::string::npos);
}

// A game on Alice's move whose history has Bob's standing draw offer.
void GameWithOffer() {
  ChessBoard b;
  SetupBoard(b);
  GameRecord g = Game(b, 0, 1, 0);
  GameHistory h = HistoryFromRecord(g, 100);
  const ChessBoard start = b;
  ValidateMove(b, 5, 2, 5, 4, true);
  AddHistoryMove(h, start, HistoryMove{5, 2, 5, 4, 0}, 'W', b, 100);
  const ChessBoard afterE4 = b;
  ValidateMove(b, 5, 7, 5, 5, true);
  AddHistoryMove(h, afterE4, HistoryMove{5, 7, 5, 5, 0}, 'B', b, 100);
  h.DrawOfferBy = 'B';
  h.DrawOfferMove = 2;
  g = Game(b, 0, 1, 2);
  g.CreatedStamp = h.CreatedStamp;
  WriteGames({g});
  UpdateHistory(0, [&](GameHistory& stored) {
    stored = h;
    return true;
  });
}

const std::string kOffer = "Your opponent offers a draw. Do you accept it (Y/N) ? ";

TEST(DrawOffer, AcceptedBeforeTheMove) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob"}, 100);
  GameWithOffer();
  const std::string out = Turn("Alice", "AY ");
  EXPECT_NE(out.find("You are white\n<CR>" + kOffer), std::string::npos) << out;
  EXPECT_NE(out.find("A draw it is then. Peace at last!\nWaiting ..."), std::string::npos);
  EXPECT_EQ(out.find("Move :"), std::string::npos);
  const GameRecord g = ReadGameRecord(0);
  EXPECT_NE(g.FinishedStamp, 0);
  EXPECT_EQ(g.MoveNumber, 2);
  EXPECT_EQ(ReadHistory(0).End, GameEnd::DrawAgreed);
  EXPECT_EQ(ReadPlayer(0).GamesPlayed, 1);
  EXPECT_EQ(ReadPlayer(1).Score, 100);
}

TEST(DrawOffer, DeclinedByTheMoveAndGoneAfterIt) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob"});
  GameWithOffer();
  const std::string out = Turn("Alice", "ANg1f3\rN");
  EXPECT_NE(out.find(kOffer), std::string::npos);
  EXPECT_NE(out.find("G1-F3"), std::string::npos);
  EXPECT_EQ(ReadGameRecord(0).FinishedStamp, 0);
  const GameHistory h = ReadHistory(0);
  EXPECT_EQ(h.Moves.size(), 3u);
  EXPECT_EQ(h.DrawOfferBy, 0);
  // Abandoning the move instead keeps the offer standing.
  TempDataDir again;
  WritePlayers({"Alice", "Bob"});
  GameWithOffer();
  Turn("Alice", "AN\x1bN");
  EXPECT_TRUE(DrawOfferStands(ReadHistory(0), 2, 'W'));
}

// MoveNumber is 16 bits: the move that reaches 32,767 ends the game drawn
// there, and a game already at it (from another program) ends drawn when it
// is opened, instead of a move stored as -32,768.
TEST(MoveLimit, TheLastMoveARecordHoldsEndsTheGameDrawn) {
  struct {
    int16_t MoveNumber;
    const char* Keys;
    int16_t After;
  } cases[] = {{32766, "Ag1f3\rN ", 32767}, {32767, "A ", 32767}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.MoveNumber);
    TempDataDir dir;
    WritePlayers({"Alice", "Bob"}, 100);
    WriteGames({Game(StartBoard(), 0, 1, c.MoveNumber)});
    if (c.MoveNumber % 2 != 0) WriteGames({Game(StartBoard(), 1, 0, c.MoveNumber)});
    const std::string out = Turn("Alice", c.Keys);
    EXPECT_NE(out.find("This game has reached the last move the game file can hold. It is a draw."),
              std::string::npos) << out;
    const GameRecord g = ReadGameRecord(0);
    EXPECT_EQ(g.MoveNumber, c.After);
    EXPECT_NE(g.FinishedStamp, 0);
    EXPECT_EQ(ReadHistory(0).End, GameEnd::MoveLimit);
    EXPECT_EQ(ReadPlayer(0).GamesPlayed, 1);
    EXPECT_EQ(ReadPlayer(1).Score, 100);
    EXPECT_NE(ReadWholeFile("GAMES.PGN").find("{Drawn: the last move a game record holds was reached.} 1/2-1/2"),
              std::string::npos) << ReadWholeFile("GAMES.PGN");
  }
}

TEST(MenuLines, OfferedOnlyWhereTheyApply) {
  GameList list;
  GameSummary running;
  running.GameNumber = 0;
  running.WhitePlayer = 0;
  running.BlackPlayer = 1;
  running.MyMove = true;
  GameSummary open;
  open.GameNumber = 1;
  open.WhitePlayer = 0;
  open.BlackPlayer = -1;
  GameSummary finished = running;
  finished.Finished = true;
  finished.MyMove = false;
  TempDataDir dir;
  WriteGames({});
  EndActions a = ActionsFor({running}, 0);
  EXPECT_TRUE(a.Offer && a.Resign && !a.Withdraw && !a.Claim);
  a = ActionsFor({open}, 0);
  EXPECT_TRUE(!a.Offer && !a.Resign && a.Withdraw && !a.Claim);
  a = ActionsFor({finished}, 0);
  EXPECT_TRUE(!a.Offer && !a.Resign && !a.Withdraw && !a.Claim);
  // His opponent's open game is not his to withdraw.
  a = ActionsFor({open}, 1);
  EXPECT_FALSE(a.Withdraw);
  running.MyMove = false;
  a = ActionsFor({running}, 0);
  EXPECT_TRUE(!a.Offer && a.Resign);
}

// The added actions share one line between L and Q, each only where it
// applies: no claim without a repetition, no history without kept moves.
TEST(MenuLines, TheAddedActionsShareOneLine) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob"});
  ChessBoard b;
  SetupBoard(b);
  WriteGames({Game(b, 0, 1, 0), Game(b, 0, -1, 1)});
  StartCaller(true, "Q");
  RunScreen([] { MainMenu(); });
  const std::vector<std::string> rows = LocalRows();
  const auto at = std::find(rows.begin(), rows.end(), "    <L>ist all the games in progress");
  ASSERT_NE(at, rows.end());
  EXPECT_EQ(*(at + 1), "    <O>ffer a draw  <G>ive up (resign)  <W>ithdraw");
  EXPECT_EQ(*(at + 2), "    <Q>uit");
  for (const std::string& row : rows) EXPECT_LE(row.size(), 79u);
}

TEST(ResignAction, ScoredForTheOpponentAndShownOnTheList) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob"}, 100);
  ChessBoard b;
  SetupBoard(b);
  WriteGames({Game(b, 0, 1, 2)});
  const std::string out = RunAction("Alice", "AY ", [](GameList& l, int16_t p) { ResignGame(l, p); });
  EXPECT_NE(out.find("Chose the game to resign : \n  <A> Alice vs Bob\n"), std::string::npos) << out;
  EXPECT_NE(out.find("You resigned. Perhaps checkers is more your speed..."), std::string::npos);
  EXPECT_NE(ReadGameRecord(0).FinishedStamp, 0);
  EXPECT_EQ(ReadPlayer(1).Score, 125);
  EXPECT_EQ(ReadPlayer(0).Score, 87);
  StartCaller(false, "", "Bob");
  GameList list;
  RunScreen([&] { list = BuildGameList(); });
  EXPECT_EQ(list[0].FinishedMark, "(He resigned)");
  // N at the question leaves the game running.
  TempDataDir again;
  WritePlayers({"Alice", "Bob"});
  WriteGames({Game(b, 0, 1, 2)});
  RunAction("Alice", "AN", [](GameList& l, int16_t p) { ResignGame(l, p); });
  EXPECT_EQ(ReadGameRecord(0).FinishedStamp, 0);
}

TEST(ClaimAction, OnlyWhileThePositionAllowsIt) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob"});
  ChessBoard b;
  SetupBoard(b);
  GameRecord g = Game(b, 0, 1, 120);
  GameHistory h = HistoryFromRecord(g, 100);
  h.HalfmoveClock = 100;  // fifty moves by each side without a capture or pawn move
  WriteGames({g});
  UpdateHistory(0, [&](GameHistory& stored) {
    stored = h;
    return true;
  });
  const std::string out = RunAction("Alice", "A ", [](GameList& l, int16_t p) { ClaimDraw(l, p); });
  EXPECT_NE(out.find("Fifty moves and nothing happening. The draw is yours."), std::string::npos) << out;
  EXPECT_EQ(ReadHistory(0).End, GameEnd::FiftyMoves);
  EXPECT_NE(ReadGameRecord(0).FinishedStamp, 0);
  // One move short: nothing to claim.
  TempDataDir again;
  WritePlayers({"Alice", "Bob"});
  WriteGames({g});
  h.HalfmoveClock = 99;
  UpdateHistory(0, [&](GameHistory& stored) {
    stored = h;
    return true;
  });
  const std::string none = RunAction("Alice", " ", [](GameList& l, int16_t p) { ClaimDraw(l, p); });
  EXPECT_NE(none.find("There is no game in which you can claim a draw"), std::string::npos);
  EXPECT_EQ(ReadGameRecord(0).FinishedStamp, 0);
}

}  // namespace

namespace {

// Six open games are one too many; a withdrawn one (finished) no longer counts.
TEST(WithdrawnGames, NoLongerCountAgainstTheOpenPlaces) {
  ChessBoard b;
  SetupBoard(b);
  for (bool withdrawn : {false, true}) {
    SCOPED_TRACE(withdrawn ? "one withdrawn" : "six open");
    TempDataDir dir;
    WritePlayers({"Alice", "Bob"});
    std::vector<GameRecord> games(6, Game(b, 0, -1, 1));
    if (withdrawn) games[2].FinishedStamp = 8000000;
    WriteGames(games);
    const std::string out =
        RunAction("Alice", withdrawn ? "N" : " ", [](GameList& l, int16_t p) { StartNewGame(l, p); });
    EXPECT_EQ(out.find("games running...") == std::string::npos, withdrawn) << out;
    EXPECT_EQ(out.find("Are you sure you want to start a new game") != std::string::npos, withdrawn);
    // Nobody else is offered the withdrawn game.
    StartCaller(false, "", "Bob");
    GameList list;
    RunScreen([&] { list = BuildGameList(); });
    int offered = 0;
    for (const GameSummary& g : list) offered += g.NeedsPlayer;
    EXPECT_EQ(offered, withdrawn ? 5 : 6);
  }
}

}  // namespace

// The message left with a mating move is stored, and the loser reads it on
// the view of the finished game (the first time he opens it, and after).
TEST(MatingMessage, ShownToTheLoserOnHisView) {
  TempDataDir dir;
  WritePlayers({"Bob", "Alice"});
  // 1. f3 e5 2. g4: Alice (black) mates with Qd8-h4, typed on her turned board as e1-a5.
  ChessBoard b = StartBoard();
  const int opening[3][4] = {{6, 2, 6, 3}, {5, 7, 5, 5}, {7, 2, 7, 4}};
  for (const auto& m : opening) ASSERT_TRUE(ValidateMove(b, m[0], m[1], m[2], m[3], true));
  WriteGames({Game(b, 0, 1, 3, "try this", "")});
  const std::string won = Turn("Alice", "Ae1a5\rY" "Mate in two, Bob.\r" "Good game all the same.\r" " ");
  EXPECT_NE(won.find("Congratulations YOU WON. What a smart dude!"), std::string::npos) << won;
  ASSERT_NE(ReadGameRecord(0).FinishedStamp, 0);
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(visit == 0 ? "first view" : "second view");
    const std::string seen = RunAction("Bob", "A ", [](GameList& l, int16_t p) { ViewMyGame(l, p); });
    EXPECT_NE(seen.find("  A - Bob vs Alice  (Lost by mate)\n"), std::string::npos) << seen;
    EXPECT_EQ(AfterLastBoard(seen),
              "Mate in two, Bob.\nGood game all the same.\nPress any key to continue\n\nWaiting ...");
  }
}
