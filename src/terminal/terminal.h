// The terminal of a run, and its one owner. At start() it takes the plan of
// where the screen goes (terminal/output_plan.h: the screen's own open file
// description of its terminal, what that terminal can do), builds the view,
// installs the signal guard and claims the terminal; from then on it owns
// the keyboard terminal's modes, holds the one wait in which every read and
// write of the terminal waits, and gives the terminal back: at a stop
// (releaseTerminal), and once for good at the end of the run (finish, then
// release). The system calls go through system/system_calls.h.
//
// The screen goes out on an open file description of the program's own,
// non-blocking, so that a terminal that stops taking output never holds a
// write and the shell's file status flags never change; where the plan has
// only a descriptor of others, at most sharedWriteLimit bytes a write, each
// after the wait says there is room. Output is rendered and sent each time
// the keyboard is about to wait, and at the end of the run; a long paint
// goes out in pieces, and the signals that came meanwhile are dealt with
// between two pieces.
//
// The terminal is touched (its modes, any byte) only while the process
// group is its foreground process group: from the background the process
// first stops, as the system would stop it (SIGTTOU; SIGTTIN for a read).
// Where it cannot stop (an orphaned process group) the terminal is left
// alone.
//
// A failed call is taken for an answer only when it is one: a wait that
// fails is made again (callRetries times), and only POLLERR, POLLHUP,
// POLLNVAL or a failed write mean that the terminal has gone. Modes that
// cannot be put back are said on standard error.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "console/line_input.h"
#include "console/text_screen.h"
#include "keys/key_reader.h"
#include "runctl/signal_hold.h"
#include "terminal/give_back.h"
#include "terminal/output_plan.h"
#include "terminal/signal_guard.h"
#include "terminal/terminal_modes.h"
#include "views/view.h"

namespace nameswap {

struct TerminalSetup {
  // The names come from the command line: no screen, no keyboard (keysFd
  // is not read, nor asked about), and a signal guard without handlers, as
  // there is no terminal to give back: the hold is the signal mask alone.
  bool namesGiven = false;
  int keysFd = 0;
  int outFd = 1;
  bool utf8 = false;              // the glyphs of the PC character set may be sent
  const char* term = nullptr;     // TERM, null when unset
  const char* noColor = nullptr;  // NO_COLOR, null when unset
};

class Terminal final : public LineListener, public KeyWait, public SignalHold {
 public:
  // Both descriptors stay open for the terminal's life. REQUIRES: `screen`
  // outlives the terminal. Touches nothing yet.
  Terminal(const TerminalSetup& setup, TextScreen& screen);
  // Gives the terminal back if the run did not end.
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Takes over: the plan, the view, the signal guard, raw mode. Writes
  // nothing.
  void start();
  // The same with a plan made elsewhere (tests).
  void start(OutputPlan plan);
  KeyboardSetup keyboardSetup() const;

  // The end of the run, once the procedure has returned: the closing
  // screen, with the signals acting again while it goes out (the hold
  // ended); the terminal given back; the signals as they were (release).
  // But where a terminating signal came during the hold, it goes on
  // waiting, so that the run says what it must before the signal ends it
  // at release(): the closing screen then gets restoreWaitMs at most, as a
  // give-back does. Later calls do nothing.
  void finish();
  // Whether finish() left a terminating signal waiting for release().
  bool signalWaits() const { return signalWaits_; }
  // The last give-back, also for ways out that bypass the end of the run:
  // the terminal given back for good, if finish() did not, then the signals
  // as they were before the run, so that what waited takes its effect now;
  // no plain text. Later calls do nothing.
  void release();
  // Whether no screen was shown and no dialogue held on a terminal: the
  // names were given, or came from a pipe or a file while standard output
  // is not a terminal either.
  bool screenless() const { return plan_.screen == ScreenKind::none; }
  // Whether the closing screen is to go out as plain text (writePlainText):
  // the names were given, or standard output is not the screen's terminal.
  bool wantsPlainText() const { return namesGiven_ || plan_.transcript; }
  // Writes the closing screen's plain text to `fd`. Returns 0, or the errno
  // of the write. REQUIRES: release() was called, so that a signal that
  // ends the run is let in while a reader keeps the text waiting.
  int writePlainText(int fd);

  void lineBegins() override;
  void lineEnds(LineEnd how) override;

  Result waitForKeys(int fd, const timespec* timeout) override;
  bool backInForeground() override;

  // Without a screen, a plain sleep: nothing is caught, so a signal that
  // ends the run ends it at once. With one, the screen goes out first and
  // the wait is the one wait, as for keys.
  void pause(int milliseconds) override;
  std::int64_t monotonicMs() override;
  void hold() override { guard_.hold(); }

 private:
  enum class Flush {
    done,     // what the screen shows has gone out, or nothing more can
    notOurs,  // the terminal cannot become the program's (claim)
  };

  bool claim(int stopSignal);
  void makeView();
  // Sends what the screen shows.
  Flush flush();
  bool send(std::string_view bytes, bool waitFirst);
  void dealWithSignals();
  void resume();
  // The terminal given back: its modes, then the bytes that undo the
  // view's. At a stop, until it is claimed again; and as the first step of
  // the last give-back.
  void releaseTerminal();
  int screenFd() const { return plan_.screenFd.fd(); }

  TextScreen& screen_;
  bool namesGiven_;
  int outFd_;
  bool utf8_;
  const char* term_;
  const char* noColor_;
  SignalGuard guard_;
  TerminalModes keyModes_;
  OutputPlan plan_;
  std::unique_ptr<View> view_;
  // What a give-back needs, the flow's and the handlers' alike.
  GiveBackHandle handle_;
  std::size_t cookedBytes_ = 0;
  bool raw_ = false;
  // Counts the continues and resizes: output rendered before one is stale.
  unsigned generation_ = 0;
  // The screen's terminal has gone (hung up, or a write failed for good).
  bool screenGone_ = false;
  // The closing screen's sends give up at this time (monotonicMs), or never
  // (-1).
  std::int64_t sendDeadline_ = -1;
  bool signalWaits_ = false;
  bool started_ = false;
  bool givenBack_ = false;  // the terminal given back for good
  bool ended_ = false;      // and the signals as they were
};

}  // namespace nameswap
