// Where a run's screen and plain text go, decided once at the start from
// what standard input and standard output are.
#pragma once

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

// `addressable`: the terminal that would show the screen can place its
// cursor. Standard output a terminal: the screen goes there. Otherwise
// standard output gets the plain text of the final screen, and the screen
// goes to the keyboard's terminal, if the keys come from one.
OutputPlan planOutput(bool keysAreTerminal, bool outputIsTerminal, bool addressable);

}  // namespace nameswap
