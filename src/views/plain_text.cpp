/*
 * Reads stretches of a row's cells into a string, which is then trimmed at the end for a whole
 * screen or at the start for a prompt.
 */
#include "views/plain_text.h"

#include "views/glyphs.h"

namespace nameswap {

namespace {

// Columns [from, to) of `row`.
std::string cellsText(const TextScreen& screen, int row, int from, int to, bool utf8) {
  std::string text;
  for (int column = from; column < to; ++column) {
    if (screen.isWritten(row, column)) {
      appendGlyph(text, screen.cell(row, column).ch, utf8);
    } else {
      text += ' ';
    }
  }
  return text;
}

}  // namespace

std::string screenText(const TextScreen& screen, bool utf8) {
  std::string rows[TextScreen::rows];
  int last = 0;
  for (int row = 1; row <= TextScreen::rows; ++row) {
    std::string& text = rows[row - 1];
    text = cellsText(screen, row, 1, TextScreen::columns + 1, utf8);
    // On a blank row the search gives npos, and npos + 1 is 0, so the whole row is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    if (!text.empty()) last = row;
  }
  std::string out;
  for (int row = 1; row <= last; ++row) out += rows[row - 1] + '\n';
  return out;
}

std::string promptText(const TextScreen& screen, bool utf8) {
  const CursorPos at = screen.cursor();
  // The cursor's own cell is left out; in column 1 the range is empty and so is the prompt.
  std::string text = cellsText(screen, at.row, 1, at.column, utf8);
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace nameswap
