// The text screen: an 80x25 grid of character cells, a cursor and a current
// attribute. A pure model: it does no I/O. Whatever shows it (a terminal, a
// test) reads the grid back and takes the changes since it last looked
// (takeChanges).
//
// Coordinates are 1-based: row 1..25, column 1..80, row 1 column 1 top left.
// Rows 1-24 form the scrolling window; row 25 never scrolls and is blanked
// only by a clear. Wrapping and scrolling happen here, never in the display.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "errors/run_error.h"

namespace nameswap {

// Bits 0-3 foreground 0-15, bits 4-6 background 0-7, bit 7 blink. Colour
// numbers are the PC's: bit 0 blue, bit 1 green, bit 2 red, bit 3 bright.
using TextAttribute = std::uint8_t;

inline constexpr TextAttribute greyOnBlack = 0x07;

struct CursorPos {
  int row = 1;     // 1..25
  int column = 1;  // 1..80
  friend bool operator==(const CursorPos&, const CursorPos&) = default;
};

struct Cell {
  std::uint8_t ch = ' ';
  TextAttribute attr = greyOnBlack;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Whether putText acts on `byte` instead of storing it in a cell: 7 bell,
// 9 tab, 10 and 13 new line, 11 home, 12 clear, 28-31 cursor right, left,
// up and down. Every other byte is stored and shown as its glyph.
constexpr bool actsOnScreen(std::uint8_t byte) {
  return byte == 7 || (byte >= 9 && byte <= 13) || (byte >= 28 && byte <= 31);
}

// What happened since the last takeChanges().
struct ScreenChanges {
  bool cleared = false;          // the whole screen was cleared, in clearAttr
  TextAttribute clearAttr = 0;   // attribute of the last clear
  int scrolls = 0;               // window scrolls after the last clear
  TextAttribute scrollAttr = 0;  // attribute of the rows the last scroll blanked
  int bells = 0;
  // Rows whose cells may differ from before, where they stand now (bit 0 is
  // row 1): a scroll moves the marks up with the rows.
  std::bitset<25> rows;
};

class TextScreen {
 public:
  static constexpr int rows = 25;
  static constexpr int columns = 80;
  static constexpr int windowRows = 24;  // rows 1..24 scroll

  // `errors` receives the errors 5 and 14; it must outlive the screen.
  explicit TextScreen(ErrorSink& errors) : errors_(errors) {}

  // Takes over the display as found: the cursor at `start` (clamped into the
  // grid), current attribute 07h, border 0, cursor hidden. Nothing is cleared;
  // cells not written since hold an unknown picture (see isWritten).
  void initScreen(CursorPos start);
  // The end of the run: the display is to be given back with the cells and
  // the cursor as they are. The model only records it (restored()); the
  // display is given back by whoever shows the screen, once the run has
  // returned (terminal/terminal.h, Terminal::finish).
  void restoreScreen();
  bool restored() const { return restored_; }

  // Each argument optional; applied in order foreground (0-31, 16-31 blink),
  // background (0-15, 8-15 as 0-7), border (0-15). The first argument out of
  // range raises 5; the parts before it stay applied.
  void setColour(std::optional<int> foreground, std::optional<int> background = std::nullopt,
                 std::optional<int> border = std::nullopt);
  // Row 1-25, column 1-80; an omitted one keeps its value. Out of range
  // raises 5 and leaves the cursor. Cancels a pending wrap.
  void locate(std::optional<int> row, std::optional<int> column = std::nullopt);
  // `count` (0-32767) copies of the byte `code` (0-255); else 5; 14 when the
  // string cannot be allocated.
  std::string repeatChar(int count, int code);
  // Writes `text` at the cursor, first starting a new line when a text of
  // 1-80 bytes would not fit on the rest of the row. Does not end the line.
  void printText(std::string_view text);
  // Writes `text` byte by byte with the control bytes acting (actsOnScreen;
  // tab stops every 8 columns); never starts an early new line. Every other
  // byte is stored with the current attribute.
  void putText(std::string_view text);
  // Same as putText of the byte 13.
  void endLine();
  // Every cell of all 25 rows becomes a blank in the current attribute; the
  // cursor goes to row 1, column 1.
  void clearScreen();
  void setCursorVisible(bool shown);

  const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
  // Whether the program has put this cell's contents there (written, cleared
  // or scrolled in); false for what the display showed at initScreen.
  bool isWritten(int row, int column) const { return written_[index(row, column)]; }
  CursorPos cursor() const { return cursor_; }
  // Set only on row 24: the cursor counts as past column 80 and the next byte
  // written first scrolls the window.
  bool wrapPending() const { return wrapPending_; }
  bool cursorVisible() const { return cursorVisible_; }
  TextAttribute attribute() const { return attribute_; }
  int borderColour() const { return border_; }

  ScreenChanges takeChanges();

 private:
  static constexpr int index(int row, int column) { return (row - 1) * columns + (column - 1); }
  void writeByte(std::uint8_t byte, bool moreFollows);
  void storeCell(std::uint8_t byte, bool moreFollows);
  void newLine();
  void scrollWindow();
  void clearCells();

  ErrorSink& errors_;
  std::array<Cell, rows * columns> cells_{};
  std::bitset<rows * columns> written_;
  CursorPos cursor_;
  bool wrapPending_ = false;
  bool cursorVisible_ = false;
  TextAttribute attribute_ = greyOnBlack;
  int border_ = 0;
  bool restored_ = false;
  ScreenChanges changes_;
};

// Moves per-row marks as a scroll of the window moves the rows: the marks of
// rows 2-24 go up one row, row 24 (blanked) is marked, row 25's stays.
void scrollRowMarks(std::bitset<TextScreen::rows>& marks);

}  // namespace nameswap
