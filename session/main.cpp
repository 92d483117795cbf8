// The zchess program: the door a board starts for one caller.
#include "session/config.h"
#include "session/exit.h"
#include "session/start.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) CommandLine.emplace_back(argv[i]);
  return RunDoor(ProgramStart);
}
