// Giving the terminal back: one rule and one function for the program's flow
// (a stop, the end of the run) and for the signal handlers alike.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>

namespace nameswap {

// What giving the terminal back needs. Plain data: a signal handler keeps a
// copy of its own.
struct GiveBackHandle {
  int modesFd = -1;           // the keys' terminal, whose modes are put back; -1: never changed
  termios modes{};            // the modes it had at the start
  int screenFd = -1;          // where the bytes that give the screen back go; -1: nowhere
  bool screenShared = false;  // an open file description of others: never made non-blocking
  // The terminal is the program's while `group` is the foreground process
  // group of `foregroundFd` (terminal_modes.h, inForeground).
  int foregroundFd = -1;
  pid_t group = 0;
};

// Async-signal-safe. While the terminal is the program's: its modes first
// (a terminal that does not read may never take the bytes), then `bytes`,
// within restoreWaitMs in all. Does nothing from the background. Returns 0,
// or the errno of the modes that could not be put back (the bytes are sent
// all the same).
int restoreTerminal(const GiveBackHandle& terminal, const char* bytes, std::size_t length);

// Async-signal-safe with `reason` null. Says on standard error, in one line,
// that the terminal's modes could not be put back and how to mend them:
// with `reason` (strerror's words) from the flow; a signal handler gives
// none, since strerror is not async-signal-safe.
void sayModesNotRestored(const char* reason);

}  // namespace nameswap
