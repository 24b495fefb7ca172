// Where a run's screen and plain text go, decided once at the start from what
// standard input and standard output are: which terminal shows the screen,
// on which description of it, what that terminal can do, and so which view.
#pragma once

#include "views/terminal_caps.h"
#include "views/view.h"

namespace nameswap {

enum class ScreenKind {
  none,      // no terminal to show anything on
  form,      // the text screen drawn with cursor moves and colours
  dialogue,  // prompts and the final screen as plain text
};

struct OutputPlan {
  ScreenKind screen = ScreenKind::none;
  bool rawKeys = false;     // the keyboard's terminal in raw mode
  bool transcript = false;  // the final screen's plain text on standard output

  // The screen's terminal: the description the screen goes out on (-1 when
  // there is none), whether it was opened for the run (then it is
  // non-blocking, and the run closes it) or is a descriptor of others (never
  // made non-blocking: at most sharedWriteLimit bytes a write, each after a
  // wait for room), and what that terminal can do.
  int screenFd = -1;
  bool ownsScreenFd = false;
  TerminalCaps caps;
  TerminalSize size;
  // The terminal whose foreground group is asked before the terminal is
  // touched: the keys' when they come from a terminal, else the screen's;
  // -1 without a screen.
  int foregroundFd = -1;
};

// The choice alone, from three facts; the terminal fields stay unset.
// `addressable`: the terminal that would show the screen can place its
// cursor. Standard output a terminal: the screen goes there. Otherwise
// standard output gets the plain text of the final screen, and the screen
// goes to the keyboard's terminal, if the keys come from one.
OutputPlan chooseOutput(bool keysAreTerminal, bool outputIsTerminal, bool addressable);

// The plan for keys on `keysFd` (a terminal: `keysAreTerminal`) and plain
// text on `outFd`, with TERM `term` and NO_COLOR `noColor` (null when
// unset). Opens the screen's own description of its terminal, non-blocking:
// the terminal opened anew (through /proc/self/fd, else by its name), else
// /dev/tty when that is the same terminal; failing these, a descriptor of
// that terminal already open for writing. Reads the terminal's capabilities
// and size. Writes nothing.
OutputPlan planOutput(bool keysAreTerminal, int keysFd, int outFd, const char* term,
                      const char* noColor);

}  // namespace nameswap
