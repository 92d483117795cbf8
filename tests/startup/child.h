// Runs part of the door as a real process: a forked child with its own
// standard output and error, optionally a remote caller on a socket pair, and
// the local screen's rows as they were when the process ended.
#pragma once
#include <functional>
#include <string>

struct ChildOptions {
  bool Remote = false;          // TK_IO=socket:N; the parent is the caller
  std::string CallerKeys;       // sent by the caller at once
  bool HangUpAtOnce = false;    // the caller is gone before the door starts
  std::string WaitFor;          // once the caller got this text ...
  int SignalAfter = 0;          // ... this signal goes to the child
  std::string KeysAfter;        // ... and then these keys
};

struct ChildResult {
  bool Exited = false;  // ended by _exit/exit (not by a signal)
  int Code = -1;        // its exit code
  int Signal = 0;       // the signal that ended it
  std::string Stdout;
  std::string Stderr;
  std::string Caller;   // every byte the caller received
  std::string Screen;   // the local screen's rows, joined by "\n", at the end
};

// body's result is the child's exit code; RunDoor's exits end it earlier.
ChildResult RunInChild(const std::function<int()>& body, const ChildOptions& options = {});
