// Turns the text screen model into terminal output: the bytes that bring a
// terminal in step with the model after one operation. Pure: it writes into a
// string and never touches a file descriptor.
//
// The model's grid is the terminal's top-left 80x25 cells. Escape sequences
// sent (ECMA-48 / VT100, as every current terminal reads them; the terminal's
// capabilities only choose among them):
//   ESC [ ? 25 l / h     hide / show the cursor
//   ESC [ ? 7 l / h      auto-wrap off while running / back on at the end, so
//                        a byte in the last column never wraps or scrolls
//   ESC [ r ; c H        cursor to row r, column c; ESC [ n C  n columns right;
//   CR, CR LF            column 1 of this row, of the next (where LF does not
//                        scroll); CR LF also ends the line when the terminal
//                        is given back with the cursor past column 1
//   ESC [ ... m          0 reset; 5 / 25 blink on / off; and by colour depth:
//                        16: 30-37 / 90-97 foreground, 40-47 background;
//                         8: 30-37 and 1 (bold) for a bright foreground;
//                         none: 7 reverse, 1 bold, 4 underline, no colour.
//                        A normal foreground after a bright one brings 22,
//                        which the Linux console needs to end 90-97's bold.
//   ESC [ H ESC [ 2 J    clear the whole window; without bce the window's
//                        cells are then painted in the current colours, but
//                        for blanks that look the same as erased ones (on a
//                        monochrome terminal, blanks without reverse video
//                        or underline); beyond the grid that painting goes
//                        out in pieces of about pieceBytes (pending()).
//                        After a resize, ESC [ 0 m first: the window is
//                        blanked in its default colours.
//   ESC [ 1 ; b r, LF    scroll region rows 1..b (b = 24, or fewer on a small
//                        terminal), then line feeds at its bottom to scroll it
//                        with the shell's text; ESC [ r resets the region.
//                        Without bce the rows brought in are painted.
//   BEL                  the bell
// Only cells the program has written and that differ from what the terminal
// is known to show are sent; only rows the model marked changed are compared.
#pragma once

#include <array>
#include <bitset>
#include <optional>
#include <string>

#include "console/text_screen.h"
#include "views/terminal_caps.h"
#include "views/view.h"

namespace nameswap {

class ScreenRenderer {
 public:
  // Nothing is known of the terminal's picture or cursor at the start: the
  // first move is absolute.
  ScreenRenderer(bool utf8, TerminalSize size, TerminalCaps caps = {});

  // Appends to `out` what brings the terminal in step with `screen`, taking
  // the screen's pending changes. The first call also sends the start modes.
  // What a clear leaves to paint beyond the grid goes out a piece a call:
  // while pending(), the terminal is not yet in step, and the next call
  // (with or without new changes) sends the next piece. A call appends at
  // most pieceBytes, one row of the window and the grid's own cells,
  // whatever the window's size.
  void render(TextScreen& screen, std::string& out);
  bool pending() const { return paintRow_ != 0; }
  static constexpr std::size_t pieceBytes = 32 * 1024;

  // The terminal changed size and may have moved what it showed anywhere:
  // the next render blanks the whole window in its default colours and
  // paints every written cell that fits. The shell's text around the
  // program's cells is gone from then on.
  void resize(TerminalSize size);
  // The terminal was given back (restoreSequence) and may have been written
  // over or resized meanwhile: the next render sends the start modes again
  // and repaints every written cell that fits `size`. Where the screen was
  // cleared (or the window blanked after a resize), the whole window is
  // cleared again first, as then, and painted as a clear paints it.
  void repaint(TerminalSize size);

  // What gives the terminal back: colours reset, scroll region and auto-wrap
  // back, the cursor shown at the screen's cursor, and then at the start of
  // the next line unless it stands in column 1, so that the shell's prompt
  // has a line of its own. Leaves the cells alone. Empty while nothing has
  // been sent: the cursor stays where it was.
  std::string restoreSequence(const TextScreen& screen) const;

 private:
  void moveTo(int row, int column, std::string& out);
  int lineFeedBottom() const;
  bool rewriteGap(int row, int from, int to, std::string& out);
  void setAttribute(TextAttribute attr, std::string& out);
  void scroll(int count, TextAttribute attr, std::string& out);
  void paintBeyondTheGrid(std::string& out);
  void forgetPicture();
  std::uint8_t shownByte(const Cell& cell) const;
  bool looksErased(const Cell& cell) const;

  bool utf8_;
  TerminalSize size_;
  TerminalCaps caps_;
  bool started_ = false;
  std::array<Cell, TextScreen::rows * TextScreen::columns> shown_{};
  std::bitset<TextScreen::rows * TextScreen::columns> known_;  // shown_ is what is on screen
  // The terminal shows a cell it erased in its default colours.
  std::bitset<TextScreen::rows * TextScreen::columns> plain_;
  // A resize happened: the next render blanks the whole window first.
  bool clearWindow_ = false;
  // What fills the window beyond the program's cells: the shell's text (at
  // the start), a clear's blanks in `windowAttr_`, or, after a resize, blanks
  // in the terminal's default colours. A repaint fills it so again.
  enum class Window { shells, cleared, blanked } window_ = Window::shells;
  TextAttribute windowAttr_ = 0;
  bool clearAgain_ = false;  // the next render clears the window in windowAttr_
  // The next row to paint beyond the grid after a clear, in paintAttr_; 0
  // when none is left.
  int paintRow_ = 0;
  TextAttribute paintAttr_ = 0;
  // Rows of the model that may hold cells the terminal does not show yet:
  // changed, or not shown because they lay outside a smaller terminal.
  std::bitset<TextScreen::rows> staleRows_;
  // Where the terminal's cursor is, if known; its column may be unknown
  // (after a write in the last column) while its row is not.
  static constexpr int unknownColumn = 0;
  std::optional<CursorPos> cursor_;
  std::optional<TextAttribute> attribute_;
  bool cursorShown_ = true;  // as far as anyone can tell at the start
  int regionBottom_ = 0;     // 0: the terminal's own scroll region
};

}  // namespace nameswap
