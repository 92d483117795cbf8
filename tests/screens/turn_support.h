// Helpers for the board, menu, turn and start/join tests: a scripted caller,
// data files written record by record, positions placed square by square, and
// the caller's bytes in a readable form for the fixture files.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "door/bbs/session.h"
#include "door/term/input.h"
#include "platform/clock.h"
#include "platform/port.h"
#include "platform/stop.h"
#include "rules/board.h"
#include "session/config.h"
#include "session/menu.h"
#include "store/games.h"
#include "store/players.h"
#include "tests/support/door_test.h"

namespace playtest {

// A remote caller with the given keys; the settings a test does not name are neutral.
inline void StartCaller(bool ansi, const std::string& keys, const std::string& name = "Alice") {
  StartTestDoor(true, ansi, keys);
  AnsiMode = ansi;
  SessionInfo.UserName = name;
  SessionInfo.TimeLeft = 120;
  ChessConfig = ChessConfigRecord{};
  ChessConfig.BoardTitle = "Test Board";
}

// The caller's bytes: a line end is a newline, a colour change {fg:bg} (with
// ":b" when blinking), the ANSI clear <CLS>, cursor home <HOME>, a form feed <FF>, a lone carriage
// return <CR>, a backspace <BS>, and the frame and block bytes their glyphs.
inline std::string Readable(const std::string& bytes) {
  static const int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      out += '\n';
      ++i;
    } else if (c == 27 && bytes.compare(i, 4, "\x1b[2J") == 0) {
      out += "<CLS>";
      i += 3;
    } else if (c == 27 && bytes.compare(i, 3, "\x1b[H") == 0) {
      out += "<HOME>";
      i += 2;
    } else if (c == 27 && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t end = bytes.find_first_of("@ABCDEFGHJKSTfhlmnsu", i + 2);
      if (end == std::string::npos || bytes[end] != 'm') {
        out += "<ESC>";
        continue;
      }
      std::vector<int> n;
      int v = 0;
      for (size_t k = i + 2; k < end; ++k) {
        if (bytes[k] == ';') {
          n.push_back(v);
          v = 0;
        } else {
          v = v * 10 + (bytes[k] - '0');
        }
      }
      n.push_back(v);
      // "0;bold;3f;4b" or "bold;5;3f;4b"
      bool blink = n.size() == 4 && n[1] == 5;
      int bold = blink ? n[0] : n[1];
      int fg = kPc[n[2] - 30] + 8 * bold, bg = kPc[n[3] - 40];
      out += "{" + std::to_string(fg) + ":" + std::to_string(bg) + (blink ? ":b}" : "}");
      i = end;
    } else if (c == 12) {
      out += "<FF>";
    } else if (c == '\r') {
      out += "<CR>";
    } else if (c == 8) {
      out += "<BS>";
    } else if (c >= 0x80) {
      switch (c) {
        case 0xDA: out += "┌"; break;
        case 0xC4: out += "─"; break;
        case 0xBF: out += "┐"; break;
        case 0xB3: out += "│"; break;
        case 0xC0: out += "└"; break;
        case 0xD9: out += "┘"; break;
        case 0xDC: out += "▄"; break;
        case 0xDF: out += "▀"; break;
        default: out += "<?>"; break;
      }
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

inline std::string Fixture(const std::string& name) {
  return ReadWholeFile(std::string(ZC_SOURCE_DIR) + "/tests/fixtures/screens/" + name);
}

// Lines of a readable text (split at newlines, the last piece kept).
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) return lines;
    start = nl + 1;
  }
}

// What follows the last plain-style board on a readable transcript.
inline std::string AfterLastBoard(const std::string& readable) {
  const std::string bottom = "+             Pawn  (P) : 1\n";
  size_t at = readable.rfind(bottom);
  if (at == std::string::npos) return "<no board>";
  return readable.substr(at + bottom.size());
}

inline int CountOf(const std::string& text, const std::string& piece) {
  int n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

inline void WriteGames(const std::vector<GameRecord>& games) { WriteGameFile("CGAMES.DAT", games); }

inline void WritePlayers(const std::vector<std::string>& names, int16_t score = 0) {
  std::vector<PlayerRecord> players;
  for (const std::string& name : names) {
    PlayerRecord p;
    p.PlayerName = name;
    p.Score = score;
    players.push_back(p);
  }
  WritePlayerFile("CPLAYER.DAT", players);
}

inline PlayerRecord Player(const std::string& name, int16_t played, int16_t score) {
  PlayerRecord p;
  p.PlayerName = name;
  p.GamesPlayed = played;
  p.Score = score;
  return p;
}

inline void WritePlayerRecords(const std::vector<PlayerRecord>& players) {
  WritePlayerFile("CPLAYER.DAT", players);
}

// What happens when the script has run out of keys: the next action (another
// node writing, say) runs once and may feed more keys; later waits pass a minute.
inline void (*&IdleAction())() {
  static void (*action)() = nullptr;
  return action;
}

inline void IdleHookForTests() {
  if (auto action = IdleAction()) {
    IdleAction() = nullptr;
    action();
  } else {
    AdvanceTestClock(60);
  }
}

inline void OnKeysExhausted(void (*action)()) {
  IdleAction() = action;
  IdleWaitHook = IdleHookForTests;
}

inline ChessBoard StartBoard() {
  ChessBoard b;
  SetupBoard(b);
  return b;
}

inline ChessBoard EmptyBoard() {
  ChessBoard b;
  for (int f = 1; f <= 8; ++f)
    for (int r = 1; r <= 8; ++r) b.At(f, r) = EmptySquare();
  return b;
}

// Puts a piece on a square named like "e4": "WP8" is a white pawn just advanced two.
inline void Put(ChessBoard& b, const std::string& square, const std::string& code) {
  b.At(square[0] - 'a' + 1, square[1] - '0') = MakeSquare(code[0], code[1], code[2]);
}

inline void Clear(ChessBoard& b, const std::string& square) {
  b.At(square[0] - 'a' + 1, square[1] - '0') = EmptySquare();
}

inline GameRecord Game(const ChessBoard& board, int16_t white, int16_t black, int16_t moveNumber,
                       const std::string& m1 = "", const std::string& m2 = "", int32_t finished = 0) {
  GameRecord r;
  r.Board = PackBoard(board);
  r.MoveNumber = moveNumber;
  r.MessageLine1 = m1;
  r.MessageLine2 = m2;
  r.FinishedStamp = finished;
  r.CreatedStamp = 1000;
  r.WhitePlayer = white;
  r.BlackPlayer = black;
  return r;
}

inline ChessBoard BoardOf(int n) { return UnpackBoard(ReadGameRecord(n).Board); }

// Runs a screen and reports a stop (a key wait the script did not answer ends
// the test caller by inactivity) as a failure instead of an escape.
template <typename F>
void RunScreen(F body) {
  try {
    body();
  } catch (const DoorStop& stop) {
    ADD_FAILURE() << "the screen stopped with code " << stop.Code
                  << (stop.RunTimeError ? " (run-time error)" : "");
  }
}

// What the move prompt, the try-again prompt and its wiping look like in a
// readable transcript.
const std::string kPrompt = "<CR>Move :      <BS><BS><BS><BS><BS>";
const std::string kInvalid = "<CR>Invalid move, Try again (Y/N) ? ";
const std::string kWipe = "<CR>" + std::string(32, ' ');

// The menu's list for the named plain caller, then the action with it (TakeTurn,
// StartNewGame, JoinGame); the readable transcript of the action. Every key
// typed must have been read.
template <typename Action>
std::string RunAction(const std::string& name, const std::string& keys, Action action) {
  StartCaller(false, keys, name);
  GameList list;
  RunScreen([&] { list = BuildGameList(); });
  CallerBytes();
  RunScreen([&] { action(list, PlayerNumber); });
  EXPECT_FALSE(PortCharWaiting()) << "keys left unread";
  return Readable(CallerBytes());
}

}  // namespace playtest
