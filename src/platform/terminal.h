// The Linux terminal that stands in for the PC's display and keyboard: its
// modes, its size, the cursor position at the start, and giving it back.
//
// Keys come from `inFd` and output goes to `outFd`; either may be something
// other than a terminal (a pipe, a file), and then the same byte stream is
// written and nothing is asked of it.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/text_screen.h"
#include "platform/screen_renderer.h"
#include "runctl/signal_hold.h"

namespace nameswap {

class Terminal final : public SignalHold {
 public:
  Terminal(int inFd, int outFd);
  // Gives the terminal back (giveBack) if restore() has not run.
  ~Terminal() { giveBack(); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Takes over: raw mode on the keyboard's terminal (no echo, no line
  // buffering, no signal keys, no flow control, no CR/LF translation; input
  // already waiting is kept); handlers for SIGTERM, SIGHUP, SIGINT and
  // SIGQUIT that give the terminal back before the signal takes effect;
  // SIGPIPE ignored; SIGWINCH noted for sizeChanged(); the size; and the
  // cursor position asked with ESC [ 6 n when the keys and the output share
  // one terminal (at most ~100 ms; keys that arrive meanwhile are kept for
  // takeTypeAhead).
  void start();

  TerminalSize size() const { return size_; }
  // Re-reads the size after SIGWINCH; true when it changed since the last call.
  bool sizeChanged();
  // Where the cursor stood at the start; none when the terminal did not say.
  std::optional<CursorPos> startCursor() const { return startCursor_; }
  // Bytes read from the keyboard during start() that were not the answer.
  std::string takeTypeAhead();
  // How many of the first input bytes the line discipline had already
  // handled before raw mode (typed ahead): their line feeds are Enter.
  std::size_t cookedBytes() const { return cookedBytes_; }
  bool inputIsTerminal() const { return inputIsTerminal_; }
  // The terminal's erase character (VERASE); DEL when it has none.
  std::uint8_t eraseChar() const;
  // The cursor position was asked for and no answer came in time.
  bool cursorQueryUnanswered() const { return cursorQueried_ && !startCursor_; }
  int inputFd() const { return inFd_; }

  // One write(2) loop: retried on EINTR and short writes. A terminal that has
  // gone away loses the output; nothing else can be done with it.
  void write(std::string_view bytes);

  // What a signal or the destructor sends to give the terminal back, should
  // the run end without restore(). Kept current by the display.
  void setRestoreSequence(std::string_view bytes);

  // Blocks the terminating signals until restore(); a signal that came
  // meanwhile then takes effect, with the terminal already given back.
  void hold() override;

  // Sends `bytes`, then gives back the terminal settings, the signal
  // handlers and the signal mask as they were before start(). Runs once;
  // later calls do nothing.
  void restore(std::string_view bytes);
  // restore() with the last restore sequence set: for ways out that bypass
  // the end of the run.
  void giveBack();

 private:
  void queryCursor();

  int inFd_;
  int outFd_;
  bool inputIsTerminal_ = false;
  bool outputIsTerminal_ = false;
  bool keysShareOutput_ = false;
  bool started_ = false;
  bool restored_ = false;
  bool cursorQueried_ = false;
  bool holding_ = false;
  sigset_t maskBeforeHold_{};
  termios original_{};
  TerminalSize size_;
  std::optional<CursorPos> startCursor_;
  std::string typeAhead_;
  std::size_t cookedBytes_ = 0;
};

}  // namespace nameswap
