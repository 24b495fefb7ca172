// Writes the form as a terminal shows it, as an SVG picture: the real
// program in a pseudo-terminal, over a shell's text, with a name typed at
// each prompt, read back cell by cell through the test suite's emulator.
// Usage: form_picture OUTPUT.svg
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tests/e2e/pty_session.h"
#include "tests/e2e/scratch_files.h"

namespace nameswap::e2e {
namespace {

constexpr int cellWidth = 9;
constexpr int cellHeight = 18;
constexpr int fontSize = 15;

// The PC's sixteen colours; -1, the terminal's default, as a dark terminal
// shows it.
const char* colour(int pc, bool background) {
  static const char* const palette[16] = {
      "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
      "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};
  if (pc < 0) return background ? "#000000" : "#aaaaaa";
  return palette[pc & 15];
}

std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

// One rectangle for each run of cells of one background, one text for each
// run of one foreground; each text is stretched to its cells, so that the
// columns stay in place in any monospace font.
std::string picture(const PtySession& session, int rows, int columns) {
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << columns * cellWidth
      << "\" height=\"" << rows * cellHeight << "\" font-family=\"DejaVu Sans Mono, monospace\""
      << " font-size=\"" << fontSize << "\">\n";
  svg << "<rect width=\"100%\" height=\"100%\" fill=\"" << colour(-1, true) << "\"/>\n";
  for (int row = 1; row <= rows; ++row) {
    const int top = (row - 1) * cellHeight;
    for (int column = 1; column <= columns;) {
      const int background = session.cell(row, column).background;
      int end = column;
      while (end <= columns && session.cell(row, end).background == background) ++end;
      if (background >= 0) {
        svg << "<rect x=\"" << (column - 1) * cellWidth << "\" y=\"" << top << "\" width=\""
            << (end - column) * cellWidth << "\" height=\"" << cellHeight << "\" fill=\""
            << colour(background, true) << "\"/>\n";
      }
      column = end;
    }
    for (int column = 1; column <= columns;) {
      const int foreground = session.cell(row, column).shownForeground();
      std::string text;
      int end = column;
      while (end <= columns && session.cell(row, end).shownForeground() == foreground) {
        text += session.cell(row, end).text;
        ++end;
      }
      // Blanks at either end need no glyphs. A blank is one byte and one
      // cell, so the bytes cut off are the cells cut off.
      const std::size_t first = text.find_first_not_of(' ');
      if (first != std::string::npos) {
        const std::size_t trailing = text.size() - 1 - text.find_last_not_of(' ');
        const int cells = end - column - static_cast<int>(first + trailing);
        svg << "<text x=\"" << (column - 1 + static_cast<int>(first)) * cellWidth << "\" y=\""
            << top + cellHeight - 5 << "\" fill=\"" << colour(foreground, false)
            << "\" textLength=\"" << cells * cellWidth << "\" lengthAdjust=\"spacingAndGlyphs\""
            << " xml:space=\"preserve\">"
            << escaped(text.substr(first, text.size() - first - trailing)) << "</text>\n";
      }
      column = end;
    }
  }
  if (session.cursorVisible()) {
    const auto [row, column] = session.cursor();
    svg << "<rect x=\"" << (column - 1) * cellWidth << "\" y=\"" << row * cellHeight - 3
        << "\" width=\"" << cellWidth << "\" height=\"2\" fill=\""
        << colour(session.cell(row, column).shownForeground(), false) << "\"/>\n";
  }
  svg << "</svg>\n";
  return svg.str();
}

int run(const char* output) {
  ScratchFiles files;
  PtySession session({.directory = files.path()});
  session.show("~/papers$ ls\r\ndraft.txt  notes  report.txt\r\n~/papers$ nameswap\r\n");
  session.start();
  const auto shows = [&](int row, const std::string& text) {
    if (session.waitForText(row, text)) return true;
    std::cerr << "form_picture: row " << row << " never showed \"" << text << "\"; it shows \""
              << session.rowText(row) << "\"\n";
    return false;
  };
  if (!shows(15, "1st Filename: ")) return 1;
  session.type("report.txt\r");
  if (!shows(17, "2nd Filename: ")) return 1;
  session.type("draft.txt");
  if (!session.waitFor([&] {
        return session.rowText(17).substr(59, 9) == "draft.txt" && session.cursorVisible() &&
               session.cursor() == std::make_pair(17, 69);
      })) {
    std::cerr << "form_picture: the second name never showed whole; row 17: \""
              << session.rowText(17) << "\"\n";
    return 1;
  }
  std::ofstream(output) << picture(session, 25, 80);
  session.type("\x1b\r");                  // the name erased, then an empty one: nothing is renamed
  return session.waitExit() == 1 ? 0 : 1;  // the cancel's status
}

}  // namespace
}  // namespace nameswap::e2e

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: form_picture OUTPUT.svg\n", stderr);
    return 2;
  }
  return nameswap::e2e::run(argv[1]);
}
