// Where a run's screen and plain text go, decided once at the start from what
// standard input and standard output are: which terminal shows the screen,
// on which open file description of it, what that terminal can do, and so
// which view.
#pragma once

#include "views/terminal_caps.h"
#include "views/view.h"

namespace nameswap {

enum class ScreenKind {
  none,      // no terminal to show anything on
  form,      // the text screen drawn with cursor moves and colours
  dialogue,  // prompts and the final screen as plain text
};

// The descriptor the screen goes out on, and whether the run owns it: one
// the run opened (an open file description of its own, non-blocking, closed
// with its owner) or one of others (never made non-blocking, never
// closed). Move-only, so that an owned descriptor has one owner.
class ScreenDescriptor {
 public:
  ScreenDescriptor() = default;
  ScreenDescriptor(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~ScreenDescriptor();
  ScreenDescriptor(ScreenDescriptor&& other) noexcept;
  ScreenDescriptor& operator=(ScreenDescriptor&& other) noexcept;

  int fd() const { return fd_; }  // -1: none
  bool owned() const { return owned_; }
  // A descriptor of others: at most sharedWriteLimit bytes a write, each
  // after a wait for room (terminal/output.h).
  bool shared() const { return fd_ >= 0 && !owned_; }

 private:
  int fd_ = -1;
  bool owned_ = false;
};

struct OutputPlan {
  ScreenKind screen = ScreenKind::none;
  bool rawKeys = false;     // the keyboard's terminal in raw mode
  bool transcript = false;  // the final screen's plain text on standard output

  // The screen's terminal: where the screen goes, and what that terminal
  // can do.
  ScreenDescriptor screenFd;
  TerminalCaps caps;
  TerminalSize size;
  // The terminal whose foreground process group is asked before the
  // terminal is touched: the keys' when they come from a terminal, else the
  // screen's; -1 without a screen.
  int foregroundFd = -1;
};

// The choice alone, from three facts; the terminal fields stay unset.
// `addressable`: the terminal that would show the screen can place its
// cursor. Standard output a terminal: the screen goes there. Otherwise
// standard output gets the plain text of the final screen, and the screen
// goes to the keyboard's terminal, if the keys come from one.
OutputPlan chooseOutput(bool keysAreTerminal, bool outputIsTerminal, bool addressable);

// The plan once the keyboard's terminal has refused raw mode: its own line
// editing reads the names, so a form becomes the plain dialogue.
OutputPlan withoutRawKeys(OutputPlan plan);

// How the plan learns what a terminal can do: readTerminalCaps
// (terminal/terminfo.h), or a test's answer.
using CapsReader = TerminalCaps (*)(const char* term, int fd, const char* noColor);

// The plan for keys on `keysFd` (a terminal: `keysAreTerminal`) and plain
// text on `outFd`, with TERM `term` and NO_COLOR `noColor` (null when
// unset), the capabilities as `readCaps` gives them. Opens the screen's own open file description
// of its terminal, non-blocking: the terminal opened anew (through /proc/self/fd, else by its
// name), else /dev/tty when that is the same terminal; failing these, a
// descriptor of that terminal already open for writing. The one opened is
// never a standard descriptor's number (0-2). No plain text goes to `outFd`
// when it is the screen's terminal, whatever isatty said of it. Reads the
// terminal's capabilities and size. Writes nothing.
OutputPlan planOutput(bool keysAreTerminal, int keysFd, int outFd, const char* term,
                      const char* noColor, CapsReader readCaps);

}  // namespace nameswap
