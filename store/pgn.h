// Games as PGN (Portable Game Notation): the Seven Tag Roster, SetUp and FEN
// for a game that does not begin at the standard start, the moves in SAN and
// the result. GAMES.PGN in the data directory gathers every game that ends.
#pragma once
#include <cstdint>
#include <string>

#include "store/history.h"

struct GameRecord;

// The tags that do not come from the game itself.
struct PgnTags {
  std::string Event;  // the board's title
  std::string Site;   // "?" when not known
  std::string White;  // "?" for no player
  std::string Black;
};

// "1995.03.05" for a GameTimeStamp, "????.??.??" for 0 or a stamp that is no date.
std::string PgnDate(int32_t stamp);

// "1-0", "0-1", "1/2-1/2" or "*": from the history's end when it has one,
// else from the stored position of a finished game (mate, stalemate, dead).
std::string PgnResult(const GameRecord& record, const GameHistory& history);

// One game: tags, a blank line, the movetext (lines of at most 79
// characters) ending in the result, a blank line. The moves come from a
// history that matches the record and replays to its board; any other game is
// written as its stored position (SetUp, FEN) without moves.
std::string GamePgn(const GameRecord& record, const GameHistory& history, const PgnTags& tags);

// Appends text to GAMES.PGN (any letter case; created when missing) as part
// of the step it is called in (platform/step.h), under a lock on the whole
// file, so games ending at once on several nodes never mix. A torn game at
// the file's end (left by an older run) is cut off first.
void AppendGamesPgn(const std::string& text);
// Where the torn game at the end of GAMES.PGN begins, given the file's last
// bytes (tail, starting at byte tailStart of the file): a game of this door's
// whose result line never came. -1 when the file ends with a whole game, or
// in something this door did not write.
int64_t TornTailStart(const std::string& tail, int64_t tailStart);

// The Event and Site tags of the games the door itself appends: the board's
// title and name, set by the session once it knows them.
extern std::string PgnEventText;
extern std::string PgnSiteText;

// Appends game n as it now stands to GAMES.PGN: done by the step that ends a
// game (store/gameend.h), inside which "now" is the game as it ended. A file
// that cannot be written keeps the entry owed to it (platform/step.h). A
// game neither of whose players plays on this board, or one that ended
// because it was joined on another board, is not archived here.
void ArchiveFinishedGame(int n);
