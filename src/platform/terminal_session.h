// The terminal side of a run: where the form, the plain dialogue and the
// plain transcript go, and keeping each in step with the text screen.
//
// Standard output a terminal: the form is drawn there, as its capabilities
// (terminfo) allow; where the cursor cannot be placed, the plain dialogue is
// held there instead. Standard output
// something else: nothing but the plain text of the final screen is written
// to it at the end of the run; when the keys come from a terminal, the form
// (or dialogue) goes to that terminal meanwhile, so that a person sees what
// they type. Screen output is sent in one write each time the program is
// about to wait for a key with none pending, and at the end of the run.
//
// Owns the signal guard for the run, the keyboard's terminal modes, and the
// descriptor of the keyboard's terminal when it opens one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "console/text_screen.h"
#include "platform/raw_keyboard.h"
#include "platform/screen_renderer.h"
#include "platform/signal_guard.h"
#include "platform/terminal_caps.h"
#include "platform/terminal_modes.h"
#include "runctl/signal_hold.h"

namespace nameswap {

enum class ScreenKind {
  none,      // no terminal to show anything on
  form,      // the text screen drawn with cursor moves and colours
  dialogue,  // prompts and the final screen as plain text
};

struct OutputPlan {
  ScreenKind screen = ScreenKind::none;
  // Where the screen goes: standard output, or else the keyboard's terminal.
  bool screenOnOutput = true;
  bool rawKeys = false;     // the keyboard's terminal in raw mode
  bool transcript = false;  // the final screen's plain text on standard output
  friend bool operator==(const OutputPlan&, const OutputPlan&) = default;
};

// `addressable`: the terminal that would show the screen can place its cursor.
OutputPlan planOutput(bool keysAreTerminal, bool outputIsTerminal, bool addressable);

class TerminalSession final : public ScreenObserver, public KeyWait, public SignalHold {
 public:
  // Keys come from `keysFd`, output goes to `outFd`; both stay open for the
  // session's life. `utf8`: the glyphs of the PC character set may be sent.
  // `term` and `noColor`: the TERM and NO_COLOR variables (null when unset).
  TerminalSession(int keysFd, int outFd, bool utf8, const char* term, const char* noColor);
  // Gives the terminal back if the run did not end.
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Takes over: decides the plan, installs the signal guard, raw mode.
  // Writes nothing.
  void start();
  KeyboardSetup keyboardSetup() const;
  const OutputPlan& plan() const { return plan_; }
  const TerminalCaps& caps() const { return caps_; }

  // Notes the change; it goes out at the next wait or at the end.
  void screenChanged(TextScreen& screen) override;
  // The end of the run: the final screen, the terminal given back, the
  // plain text, then the signal dispositions as they were.
  void screenRestored(TextScreen& screen) override;

  void beforeWait() override { flush(); }
  const sigset_t* waitMask() override { return guard_.waitMask(); }
  void afterSignal() override;

  void hold() override { guard_.hold(); }

  // For ways out that bypass the end of the run: the terminal given back,
  // no plain text. Later calls do nothing.
  void giveBack();

 private:
  void flush();
  void suspend();
  void resume();
  void restoreTerminal();
  void putModesAndPictureBack();

  SignalGuard guard_;
  TerminalModes keys_;
  int outFd_;
  bool utf8_;
  const char* term_;
  const char* noColor_;
  TerminalCaps caps_;
  OutputPlan plan_;
  int screenFd_ = -1;
  bool ownsScreenFd_ = false;
  std::optional<ScreenRenderer> renderer_;
  TextScreen* screen_ = nullptr;
  std::string pending_;
  std::size_t cookedBytes_ = 0;
  // The dialogue: an input is open, and the prompt it answers.
  bool inputOpen_ = false;
  std::string prompt_;
  bool started_ = false;
  bool ended_ = false;
};

}  // namespace nameswap
