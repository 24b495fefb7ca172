/*
 * Turns bytes into cells, cursor moves and scrolls on a grid held in memory. Text goes through
 * putText to writeByte, which either acts on a byte or has storeCell store it; both paths can
 * reach scrollWindow. They share wrapPending_: storeCell sets it when a text ends by filling the
 * last column of the bottom rows, and the next byte written scrolls first. Changes to cells are
 * also noted in changes_ until takeChanges hands them over and starts afresh.
 */
#include "console/text_screen.h"

#include <algorithm>
#include <new>
#include <utility>

namespace nameswap {

namespace {
// These must cover the same bytes as actsOnScreen: the switch in writeByte has no default, so an
// acting byte without a case would be lost.
constexpr std::uint8_t bell = 7, tab = 9, lineFeed = 10, home = 11, formFeed = 12,
                       carriageReturn = 13, cursorRight = 28, cursorLeft = 29, cursorUp = 30,
                       cursorDown = 31;
}  // namespace

// Cells, written marks and collected changes are left alone.
void TextScreen::initScreen(CursorPos start) {
  cursor_ = {std::clamp(start.row, 1, rows), std::clamp(start.column, 1, columns)};
  wrapPending_ = false;
  attribute_ = greyOnBlack;
  border_ = 0;
  cursorVisible_ = false;
}

void TextScreen::restoreScreen() {
  restored_ = true;
}

void TextScreen::setColour(std::optional<int> foreground, std::optional<int> background,
                           std::optional<int> border) {
  if (foreground) {
    // raiseError has to leave the function, here and below, because the code after each check uses
    // the value as it is.
    if (*foreground < 0 || *foreground > 31) errors_.raiseError(errnum::illegalArgument);
    const int blink = *foreground >= 16 ? 0x80 : 0;
    // Replaces foreground and blink and keeps the background: 4 on F1h gives 74h.
    attribute_ = static_cast<TextAttribute>((*foreground % 16) | blink | (attribute_ & 0x70));
  }
  if (background) {
    if (*background < 0 || *background > 15) errors_.raiseError(errnum::illegalArgument);
    // Keeps foreground and blink: 9 on 07h folds to background 1 and gives 17h.
    attribute_ = static_cast<TextAttribute>((attribute_ & 0x8F) | (*background % 8) << 4);
  }
  if (border) {
    if (*border < 0 || *border > 15) errors_.raiseError(errnum::illegalArgument);
    border_ = *border;
  }
}

void TextScreen::locate(std::optional<int> row, std::optional<int> column) {
  const int newRow = row.value_or(cursor_.row);
  const int newColumn = column.value_or(cursor_.column);
  // Both values are checked before either is stored, so a bad column does not move the row.
  if (newRow < 1 || newRow > rows || newColumn < 1 || newColumn > columns) {
    errors_.raiseError(errnum::illegalArgument);
  }
  cursor_ = {newRow, newColumn};
  wrapPending_ = false;
}

std::string TextScreen::repeatChar(int count, int code) {
  if (count < 0 || count > 32767 || code < 0 || code > 255) {
    errors_.raiseError(errnum::illegalArgument);
  }
  std::string run;
  try {
    run.assign(static_cast<std::size_t>(count), static_cast<char>(code));
  } catch (const std::bad_alloc&) {
    errors_.raiseError(errnum::outOfStringSpace);
  }
  return run;
}

void TextScreen::printText(std::string_view text) {
  const bool fitsOnScreenRow = !text.empty() && text.size() <= columns;
  // From column 75, 10 bytes would end at 84, so a new line comes first. With a wrap pending this
  // is skipped: the first byte scrolls to an empty row anyway, and a new line here would scroll
  // twice.
  if (fitsOnScreenRow && !wrapPending_ &&
      cursor_.column + static_cast<int>(text.size()) - 1 > columns) {
    newLine();
  }
  putText(text);
}

void TextScreen::putText(std::string_view text) {
  if (text.empty()) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    writeByte(static_cast<std::uint8_t>(text[i]), i + 1 < text.size());
  }
}

void TextScreen::endLine() {
  // With a wrap pending this scrolls twice, once for the wrap and once for the new line.
  putText("\r");
}

void TextScreen::clearScreen() {
  clearCells();
}

void TextScreen::setCursorVisible(bool shown) {
  cursorVisible_ = shown;
}

ScreenChanges TextScreen::takeChanges() {
  return std::exchange(changes_, {});
}

// `moreFollows`: another byte of the same text comes after this one; it
// decides whether filling column 80 of the bottom rows scrolls at once or
// leaves the scroll pending.
void TextScreen::writeByte(std::uint8_t byte, bool moreFollows) {
  // Comes before the byte is looked at, so even a bell or a cursor move carries out the pending
  // scroll.
  if (wrapPending_) scrollWindow();
  if (!actsOnScreen(byte)) {
    storeCell(byte, moreFollows);
    return;
  }
  switch (byte) {
    case bell:
      ++changes_.bells;
      break;
    case tab: {
      // From column 3 this is 8 - 2 = 6 blanks, up to column 8; on a tab stop it is 8. As 80 is a
      // multiple of 8, a tab ends at column 80 at the latest.
      const int blanks = 8 - (cursor_.column - 1) % 8;
      for (int i = 1; i <= blanks; ++i) storeCell(' ', i < blanks || moreFollows);
      break;
    }
    case lineFeed:
    case carriageReturn:
      newLine();
      break;
    case home:
      cursor_ = {1, 1};
      break;
    case formFeed:
      clearCells();
      break;
    case cursorRight:
      if (cursor_.column < columns) {
        // Rows 24 and 25 fail this test, so the cursor stays at their column 80 and nothing
        // scrolls.
        ++cursor_.column;
      } else if (cursor_.row < windowRows) {
        cursor_ = {cursor_.row + 1, 1};
      }
      break;
    case cursorLeft:
      if (cursor_.column > 1) {
        --cursor_.column;
      } else if (cursor_.row > 1) {
        cursor_ = {cursor_.row - 1, columns};
      }
      break;
    case cursorUp:
      if (cursor_.row > 1) --cursor_.row;
      break;
    case cursorDown:
      if (cursor_.row < windowRows) ++cursor_.row;
      break;
  }
}

void TextScreen::storeCell(std::uint8_t byte, bool moreFollows) {
  const int at = index(cursor_.row, cursor_.column);
  cells_[at] = {byte, attribute_};
  written_[at] = true;
  changes_.rows[cursor_.row - 1] = true;
  if (cursor_.column < columns) {
    ++cursor_.column;
  } else if (cursor_.row < windowRows) {
    cursor_ = {cursor_.row + 1, 1};
  } else {
    // From 25,80 the text goes on in the window, at row 24; the column stays 80 while the scroll
    // is pending.
    cursor_.row = windowRows;
    if (moreFollows) {
      scrollWindow();
    } else {
      wrapPending_ = true;
    }
  }
}

void TextScreen::newLine() {
  if (wrapPending_) scrollWindow();
  if (cursor_.row < windowRows) {
    cursor_ = {cursor_.row + 1, 1};
  } else {
    scrollWindow();
  }
}

void TextScreen::scrollWindow() {
  constexpr int rowCells = columns;
  constexpr int windowCells = windowRows * columns;
  // The ranges overlap, but the copy runs forward to lower addresses, so each cell is read before
  // it is overwritten.
  std::copy(cells_.begin() + rowCells, cells_.begin() + windowCells, cells_.begin());
  std::fill(cells_.begin() + windowCells - rowCells, cells_.begin() + windowCells,
            Cell{' ', attribute_});
  // Row 25 keeps its marks; rows 2-24 move up; row 24 is new.
  const auto row25Written = written_ >> windowCells;
  // Row 1 has the lowest bits, so a right shift by 80 moves marks up one row. It also drags row
  // 25's marks into row 24, hence the copy taken before.
  written_ >>= rowCells;
  for (int i = windowCells - rowCells; i < windowCells; ++i) written_[i] = true;
  written_ &= ~(~decltype(written_)() << windowCells);
  written_ |= row25Written << windowCells;
  cursor_ = {windowRows, 1};
  wrapPending_ = false;
  ++changes_.scrolls;
  changes_.scrollAttr = attribute_;
  scrollRowMarks(changes_.rows);
}

void TextScreen::clearCells() {
  cells_.fill(Cell{' ', attribute_});
  written_.set();
  cursor_ = {1, 1};
  wrapPending_ = false;
  changes_.cleared = true;
  changes_.clearAttr = attribute_;
  // Earlier scrolls no longer matter once all cells are blank; the bells counted so far are kept.
  changes_.scrolls = 0;
  changes_.rows.set();
}

void scrollRowMarks(std::bitset<TextScreen::rows>& marks) {
  // Read before the shift, which moves this mark to row 24 and clears its place. Marks on rows 3
  // and 25 become 2, 24 and 25.
  const bool row25 = marks[TextScreen::rows - 1];
  marks >>= 1;
  marks[TextScreen::windowRows - 1] = true;
  marks[TextScreen::rows - 1] = row25;
}

}  // namespace nameswap
