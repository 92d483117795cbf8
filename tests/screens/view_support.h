// Helpers for the viewing, ranking and editor screen tests: data files made
// record by record, caller bytes turned into a readable form, and fixtures.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rules/board.h"
#include "store/games.h"
#include "store/players.h"
#include "tests/support/door_test.h"

namespace viewtest {

inline GameRecord Game(int16_t white, int16_t black, int16_t moveNumber, int32_t finished = 0) {
  ChessBoard board;
  SetupBoard(board);
  GameRecord r;
  r.Board = PackBoard(board);
  r.MoveNumber = moveNumber;
  r.MessageLine1 = "first line";
  r.MessageLine2 = "second line";
  r.FinishedStamp = finished;
  r.CreatedStamp = 777;
  r.WhitePlayer = white;
  r.BlackPlayer = black;
  return r;
}

inline void WriteGames(const std::vector<GameRecord>& games) { WriteGameFile("CGAMES.DAT", games); }

inline void WritePlayers(const std::string& file, const std::vector<PlayerRecord>& players) {
  WritePlayerFile(file, players);
}

inline PlayerRecord Player(const std::string& name, int16_t played, int16_t score) {
  PlayerRecord p;
  p.PlayerName = name;
  p.GamesPlayed = played;
  p.Score = score;
  return p;
}

// The caller's bytes in a form a fixture can hold: a line end is a newline, a
// colour change {fg} (or {fg/bg} off a black background, {fg/bg/b} blinking),
// a cursor move <@row,col>, the ANSI clear <CLS> (with or without a cursor
// home after it), a form feed <FF>.
inline std::string Readable(const std::string& bytes) {
  static const int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI digit -> PC colour
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      out += '\n';
      ++i;
    } else if (c == '\f') {
      out += "<FF>";
    } else if (c == 27 && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t end = bytes.find_first_not_of("0123456789;", i + 2);
      if (end == std::string::npos) {
        out += "<ESC>";
        continue;
      }
      std::string body = bytes.substr(i + 2, end - i - 2);
      char kind = bytes[end];
      i = end;
      size_t semicolon = body.find(';');
      if (kind == 'J' && body == "2") {
        out += "<CLS>";
        if (bytes.compare(i + 1, 3, "\x1b[H") == 0) i += 3;  // the home that may follow it
      } else if (kind == 'H' && semicolon != std::string::npos) {
        out += "<@" + body.replace(semicolon, 1, ",") + ">";
      } else if (kind != 'm') {
        out += "<ESC[" + body + kind + ">";
      } else {
        std::vector<int> n;
        std::stringstream ss(body);
        std::string part;
        while (std::getline(ss, part, ';')) n.push_back(std::stoi(part));
        if (n.size() != 4) {
          out += "<SGR " + body + ">";
          continue;
        }
        bool blink = n[1] == 5;
        int bold = blink ? n[0] : n[1];
        int fg = kPc[n[2] - 30] + 8 * bold, bg = kPc[n[3] - 40];
        out += "{" + std::to_string(fg);
        if (bg != 0 || blink) out += "/" + std::to_string(bg);
        if (blink) out += "/b";
        out += "}";
      }
    } else {
      out += c;
    }
  }
  return out;
}

// The fixture's text without the final newline of the file.
inline std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(ZC_SOURCE_DIR) + "/tests/fixtures/screens/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing fixture " << name;
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The readable form with every colour change and cursor move removed: what a
// plain-mode caller receives of the same screen.
inline std::string WithoutSequences(const std::string& readable) {
  std::string out;
  for (size_t i = 0; i < readable.size(); ++i) {
    char c = readable[i];
    if (c == '{' || c == '<') {
      size_t end = readable.find(c == '{' ? '}' : '>', i);
      std::string inner = readable.substr(i + 1, end - i - 1);
      bool sequence = c == '{' || inner == "CLS" || (!inner.empty() && inner[0] == '@');
      if (sequence && end != std::string::npos) {
        i = end;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// The readable text from the first occurrence of marker to the end.
inline std::string From(const std::string& text, const std::string& marker) {
  size_t at = text.find(marker);
  return at == std::string::npos ? "<" + marker + " not found>" : text.substr(at);
}

}  // namespace viewtest
