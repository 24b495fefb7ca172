// A view: what a terminal shows of the text screen. A view is built with
// the screen it shows and is pure: it appends the bytes to send to a string,
// and the terminal's owner (terminal/terminal.h) sends them.
#pragma once

#include <string>

#include "console/line_input.h"
#include "console/text_screen.h"

namespace nameswap {

struct TerminalSize {
  int rows = TextScreen::rows;
  int columns = TextScreen::columns;
};

class View {
 public:
  virtual ~View() = default;

  // Appends what brings the terminal in step with the screen now, or, while
  // pending(), the next piece of it.
  virtual void render(std::string& out) = 0;
  virtual bool pending() const { return false; }
  // The bytes that give the terminal back as it stands after the last
  // render (at most 128); empty when there is nothing to give back.
  virtual std::string restoreSequence() const = 0;

  // Line input begins reading keys, and has ended its line.
  virtual void lineBegins() {}
  virtual void lineEnds(LineEnd) {}

  // The terminal was given back and is the program's again (a stop and a
  // continue): the shell may have written over it and changed its size.
  virtual void resume(TerminalSize size) = 0;
  // The window changed size.
  virtual void resize(TerminalSize size) = 0;
  // The run has ended: the next render is the last.
  virtual void finish() {}
};

}  // namespace nameswap
