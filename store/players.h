// CPLAYER.DAT (the chess players) and PLAYER.DAT (the board's own player file,
// used only by the sysop's score change): 85-byte records, numbered from 0.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

//  offset size field
//    0    81  PlayerName   length byte + 80 characters
//   81     2  GamesPlayed  int16 LE
//   83     2  Score        int16 LE
struct PlayerRecord {
  std::string PlayerName;
  int16_t GamesPlayed = 0;
  int16_t Score = 0;
};
constexpr size_t PlayerRecordSize = 85;

void EncodePlayerRecord(const PlayerRecord& record, uint8_t* out);  // 85 bytes
PlayerRecord DecodePlayerRecord(const uint8_t* in);                 // 85 bytes

struct RecordFile;
void EnsurePlayerFile();  // creates an empty CPLAYER.DAT when there is none
// The last player number a game record can hold (16 bits, -1 for none).
constexpr int MaxPlayerRecord = 32767;
// What FindOrAddPlayer gives a new caller when CPLAYER.DAT already holds a
// record for every number a game record can hold.
constexpr int PlayerFileFull = -2;
// The caller's record number: the first exact (case-sensitive) name match, or a
// new record appended with both counters 0 (PlayerFileFull when no number is
// left). Search and append hold one lock. A record another board keeps is
// never given to a caller of this one.
int FindOrAddPlayer(const std::string& name);
// True for a record that stands for a player of another board (the league's
// remote players); null: every record is this board's own.
extern bool (*PlayerKeptElsewhere)(int n);
// How many records of an open player file have a number a game record can
// hold (at most MaxPlayerRecord + 1); a larger file is reported once a run.
int AddressablePlayers(const RecordFile& file);
// In an open, locked player file: the first addressable record whose stored
// name is exactly name (already cut to the field), or -1; the count of all
// records too. The search starts at record from.
int FindPlayerNamed(const RecordFile& file, const std::string& name, int& count, int from = 0);
int PlayerCount();
std::vector<PlayerRecord> ReadAllPlayers();
PlayerRecord ReadPlayer(int n);

// "No One" for -1, and for a number that names no record of CPLAYER.DAT.
std::string GetPlayerName(int n);
// The written scoring rules, worked out in 32 bits and kept within -32768 to
// 32767; GamesPlayed stops at 32767.
void ScoreWin(PlayerRecord& winner, PlayerRecord& loser);
void ScoreDraw(PlayerRecord& a, PlayerRecord& b);
// ScoreWin and ScoreDraw on two records of CPLAYER.DAT under the file's lock.
// A number that names no record, or -1, gets no change, and the other player
// only counts the game (there is no score to weigh his against).
void RecordWin(int winner, int loser);
void RecordDraw(int a, int b);

// PLAYER.DAT: the last record whose name matches without regard to case, or -1
// (also when the file is missing).
int FindScoreRecord(const std::string& name);
int16_t ReadScore(int n);
// Adds delta to record n's Score in PLAYER.DAT, under a lock, kept within -32768 to 32767.
void AddToScore(int n, int16_t delta);
