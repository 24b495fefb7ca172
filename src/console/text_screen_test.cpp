/*
 * Checks the screen model through its public calls alone: colours, cursor placement, repeated
 * characters, output, clearing, scrolling and the takeover of a display. Tables of cases run on a
 * fresh screen each, so no state passes from one case to the next. The output scenarios first fill
 * the rows with letters, which makes both scrolls and untouched cells visible. Range errors arrive
 * as thrown Raised objects, so a test can catch one and then look at what the screen kept.
 */
#include "console/text_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fakes.h"

namespace nameswap {
namespace {

using fakes::Raised;
using fakes::ThrowingErrors;

// Each row r of rows 1-25 holds 79 copies of the letter 'A' + r - 1, so a
// scroll shows as letters moving up.
void fillRows(TextScreen& screen) {
  // 79 letters stop short of column 80, so no row wraps and no scroll is left pending. The cursor
  // ends at 25,80, so a caller has to place it afterwards.
  for (int row = 1; row <= TextScreen::rows; ++row) {
    screen.locate(row, 1);
    screen.putText(std::string(79, static_cast<char>('A' + row - 1)));
  }
}

// Column 1 stands for the whole row, so this tells where a row went only while that cell still
// holds its letter.
char letterAt(const TextScreen& screen, int row) {
  return static_cast<char>(screen.cell(row, 1).ch);
}

// Reads along one row: column + length - 1 must stay within 80, or the text runs on into the next
// row's cells.
std::string textAt(const TextScreen& screen, int row, int column, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    text += static_cast<char>(screen.cell(row, column + static_cast<int>(i)).ch);
  }
  return text;
}

// An empty optional is an omitted argument. `expected` and `expectedBorder` hold after the call
// whether or not it raised, which is how the parts applied before an error are checked.
struct ColourCase {
  std::optional<int> foreground, background, border;
  TextAttribute start;
  TextAttribute expected;
  bool raises;
  int expectedBorder;
};

TEST(TextScreenColour, FormsTheAttributeAndRaisesFiveOutOfRange) {
  // Worked through for 31 on 1: 31 % 16 = 15, blink adds 80h and the background 10h, together 9Fh.
  // In the last row 5 and 3 have already made 35h when border 16 raises, and the border stays 0.
  const ColourCase cases[] = {
      {0, 7, {}, 0x07, 0x70, false, 0},
      {15, 0, {}, 0x07, 0x0F, false, 0},
      {31, 1, {}, 0x07, 0x9F, false, 0},  // 16-31 blink
      {7, 9, {}, 0x07, 0x17, false, 0},   // backgrounds 8-15 fold onto 0-7
      {{}, 1, {}, 0x8F, 0x9F, false, 0},  // background alone keeps foreground and blink
      {4, {}, {}, 0xF1, 0x74, false, 0},  // foreground alone keeps background, clears blink
      {{}, {}, 15, 0x07, 0x07, false, 15},
      {32, 0, {}, 0x07, 0x07, true, 0},
      {-1, 0, {}, 0x07, 0x07, true, 0},
      {5, 16, {}, 0x07, 0x05, true, 0},  // the foreground before the bad part stays
      {5, -1, {}, 0x07, 0x05, true, 0},
      {5, 3, 16, 0x07, 0x35, true, 0},  // a bad border: both colours stay
  };
  for (const auto& c : cases) {
    ThrowingErrors errors;
    TextScreen screen(errors);
    screen.initScreen({1, 1});
    if (c.start != 0x07) {
      // Builds the starting attribute through setColour itself, turning the blink bit back into
      // 16: F1h becomes foreground 17 and background 7. Start 07h needs no call, since initScreen
      // sets it.
      screen.setColour((c.start & 0x0F) | (c.start & 0x80 ? 16 : 0), (c.start >> 4) & 7);
    }
    std::optional<int> raised;
    try {
      // The attribute is checked after the try block, so the same expectations serve calls that
      // return and calls that raise.
      screen.setColour(c.foreground, c.background, c.border);
    } catch (const Raised& error) {
      raised = error.number;
    }
    // -99 stands for an omitted argument in the failure message; it lies outside both ranges, and
    // no case uses it.
    const std::string label = "fg " + std::to_string(c.foreground.value_or(-99)) + " bg " +
                              std::to_string(c.background.value_or(-99));
    EXPECT_EQ(screen.attribute(), c.expected) << label;
    EXPECT_EQ(raised.has_value(), c.raises) << label;
    if (raised) {
      EXPECT_EQ(*raised, 5) << label;
    }
    EXPECT_EQ(screen.borderColour(), c.expectedBorder) << label;
  }
}

TEST(TextScreenLocate, AcceptsTheGridAndRaisesFiveOutsideIt) {
  struct Case {
    std::optional<int> row, column;
    CursorPos expected;
    bool raises;
  };
  // Each case starts at 10,20, so that pair in `expected` means the cursor did not move, and an
  // omitted part shows as 10 or 20 kept. Rows 0 and 26 and columns 0 and 81 lie just outside the
  // grid.
  const Case cases[] = {
      {25, 1, {25, 1}, false}, {25, 80, {25, 80}, false}, {{}, 7, {10, 7}, false},
      {3, {}, {3, 20}, false}, {0, 1, {10, 20}, true},    {26, 1, {10, 20}, true},
      {1, 0, {10, 20}, true},  {1, 81, {10, 20}, true},   {-5, 1, {10, 20}, true},
  };
  for (const auto& c : cases) {
    ThrowingErrors errors;
    TextScreen screen(errors);
    screen.initScreen({10, 20});
    bool raised = false;
    try {
      screen.locate(c.row, c.column);
    } catch (const Raised& error) {
      // An error with another number leaves this false, so the case fails just as if nothing had
      // been raised.
      raised = error.number == 5;
    }
    EXPECT_EQ(raised, c.raises) << c.row.value_or(-1) << "," << c.column.value_or(-1);
    EXPECT_EQ(screen.cursor(), c.expected) << c.row.value_or(-1) << "," << c.column.value_or(-1);
  }
}

TEST(TextScreenRepeatChar, BuildsRunsAndRaisesFiveOutOfRange) {
  ThrowingErrors errors;
  TextScreen screen(errors);
  // A count of 0 is in range and gives an empty string, not an error.
  EXPECT_EQ(screen.repeatChar(0, 65), "");
  EXPECT_EQ(screen.repeatChar(39, 32), std::string(39, ' '));
  EXPECT_EQ(screen.repeatChar(2, 255), "\xff\xff");
  // The first entry names std::pair so that the braced ones after it take its type. Each entry has
  // one value in range and one just outside.
  for (const auto& [count, code] : {std::pair{3, 256}, {-1, 32}, {32768, 32}, {1, -1}}) {
    try {
      screen.repeatChar(count, code);
      // Without this a call that returned normally would pass unnoticed.
      ADD_FAILURE() << count << "," << code << " did not raise";
    } catch (const Raised& error) {
      EXPECT_EQ(error.number, 5);
    }
  }
}

// One scenario: where the cursor starts, what is done, where the cursor ends,
// and texts expected at positions afterwards. Rows start filled (fillRows).
struct Scenario {
  const char* name;
  CursorPos start;
  // May hold expectations of its own for a state in the middle, such as the cursor between a text
  // and the end of line.
  std::function<void(TextScreen&)> act;
  CursorPos cursor;
  bool wrapPending;
  std::vector<std::pair<CursorPos, std::string>> texts;
  int scrolls;  // how far the letters of the rows moved up
};

TEST(TextScreenOutput, WrapsScrollsAndActsOnControlBytes) {
  // Letters in the expected texts are those of fillRows, E for row 5 and Y for row 25, and show
  // cells that had to stay untouched. A tab from 2,3 blanks columns 3-8, so the next byte lands in
  // 9 and the cursor in 10. The glyph case gives its strings explicit lengths because they begin
  // with a NUL.
  const Scenario scenarios[] = {
      {"39 blanks then end of line",
       {14, 40},
       [](TextScreen& s) {
         // 40 + 39 - 1 = 78 fits the row, so no early new line comes; column 79 keeps its N.
         s.printText(std::string(39, ' '));
         EXPECT_EQ(s.cursor(), (CursorPos{14, 79}));
         s.endLine();
       },
       {15, 1},
       false,
       {{{14, 40}, std::string(39, ' ')}, {{14, 79}, "N"}},
       0},
      {"a short text that does not fit starts a new line",
       {5, 75},
       [](TextScreen& s) { s.printText("0123456789"); },
       {6, 11},
       false,
       {{{6, 1}, "0123456789"}, {{5, 75}, "EEEEE"}},
       0},
      {"a text over 80 bytes never starts early",
       {5, 75},
       [](TextScreen& s) { s.printText(std::string(81, 'x')); },
       {6, 76},
       false,
       {{{5, 74}, "Exxxxxx"}, {{6, 1}, std::string(75, 'x')}, {{6, 76}, "FFFF"}},
       0},
      {"80 bytes then end of line skip a row",
       {10, 1},
       [](TextScreen& s) {
         // 1 + 80 - 1 = 80 just fits. Filling column 80 already moves the cursor to row 11, so the
         // end of line goes on to row 12 and row 11 keeps its K.
         s.printText(std::string(80, 'x'));
         EXPECT_EQ(s.cursor(), (CursorPos{11, 1}));
         s.endLine();
       },
       {12, 1},
       false,
       {{{10, 1}, std::string(80, 'x')}, {{11, 1}, "K"}},
       0},
      {"filling row 24 leaves the scroll pending",
       {24, 76},
       [](TextScreen& s) { s.printText("12345"); },
       {24, 80},
       true,
       {{{24, 76}, "12345"}},
       0},
      {"locate cancels the pending scroll",
       {24, 76},
       [](TextScreen& s) {
         // The five bytes fill columns 76-80 of row 24. Moving the cursor drops the wait for a
         // scroll, so the text stays on row 24.
         s.printText("12345");
         s.locate(1, 1);
       },
       {1, 1},
       false,
       {{{24, 76}, "12345"}},
       0},
      {"the next byte scrolls first",
       {24, 76},
       [](TextScreen& s) {
         s.printText("12345");
         // The pending scroll takes 12345 up to row 23 before z is stored at 24,1.
         s.printText("z");
       },
       {24, 2},
       false,
       {{{23, 76}, "12345"}, {{24, 1}, "z "}},
       1},
      {"an empty text keeps the scroll pending",
       {24, 76},
       [](TextScreen& s) {
         s.printText("12345");
         // An empty text has no byte to write, so neither call reaches the code that carries out
         // the scroll.
         s.printText("");
         s.putText("");
       },
       {24, 80},
       true,
       {},
       0},
      {"end of line on row 25 scrolls rows 1-24 only",
       {25, 10},
       [](TextScreen& s) { s.endLine(); },
       {24, 1},
       false,
       {{{25, 1}, "YYY"}, {{24, 1}, "   "}},
       1},
      {"end of line while pending scrolls twice",
       {24, 1},
       [](TextScreen& s) {
         // The x row fills row 24 and waits. The end of line first scrolls it to 23 for the wrap,
         // then to 22 for the new line, leaving row 23 blank.
         s.printText(std::string(80, 'x'));
         s.endLine();
       },
       {24, 1},
       false,
       {{{22, 1}, "xxx"}, {{23, 1}, "   "}},
       2},
      {"a long text from row 25 column 80 wraps into row 24",
       {25, 80},
       [](TextScreen& s) { s.putText("ab"); },
       {24, 2},
       false,
       {{{25, 80}, "a"}, {{24, 1}, "b"}, {{25, 1}, "YYY"}},
       1},
      {"bytes 65 13 10 66",
       {3, 7},
       [](TextScreen& s) { s.putText("A\r\nB"); },
       {5, 2},
       false,
       {{{3, 7}, "A"}, {{5, 1}, "B"}},
       0},
      {"tab to the next stop",
       {2, 3},
       [](TextScreen& s) { s.putText("\t|"); },
       {2, 10},
       false,
       {{{2, 3}, "      |"}},
       0},
      {"tab past column 80 on row 3",
       {3, 75},
       [](TextScreen& s) { s.putText("\t"); },
       {4, 1},
       false,
       {{{3, 74}, "C      "}},
       0},
      {"tab as the last byte of row 24 leaves the scroll pending",
       {24, 75},
       [](TextScreen& s) { s.putText("\t"); },
       {24, 80},
       true,
       {},
       0},
      {"tab on row 24 before another byte scrolls",
       {24, 75},
       [](TextScreen& s) { s.putText("\tq"); },
       {24, 2},
       false,
       {{{24, 1}, "q"}},
       1},
      {"home erases nothing",
       {9, 9},
       [](TextScreen& s) { s.putText("\x0b"); },
       {1, 1},
       false,
       {{{1, 1}, "AA"}, {{9, 9}, "I"}},
       0},
      {"bell writes no cell",
       {9, 9},
       [](TextScreen& s) { s.putText("\x07"); },
       {9, 9},
       false,
       {{{9, 9}, "I"}},
       0},
      {"right from column 80 goes to the next row",
       {5, 80},
       [](TextScreen& s) { s.putText("\x1c"); },
       {6, 1},
       false,
       {},
       0},
      {"right at the end of row 24 stays",
       {24, 80},
       [](TextScreen& s) { s.putText("\x1c"); },
       {24, 80},
       false,
       {},
       0},
      {"right at the end of row 25 stays",
       {25, 80},
       [](TextScreen& s) { s.putText("\x1c"); },
       {25, 80},
       false,
       {},
       0},
      {"left from column 1 goes up",
       {5, 1},
       [](TextScreen& s) { s.putText("\x1d"); },
       {4, 80},
       false,
       {},
       0},
      {"left at home stays",
       {1, 1},
       [](TextScreen& s) { s.putText("\x1d"); },
       {1, 1},
       false,
       {},
       0},
      {"up on row 1 stays", {1, 5}, [](TextScreen& s) { s.putText("\x1e"); }, {1, 5}, false, {}, 0},
      {"down never enters row 25",
       {24, 5},
       [](TextScreen& s) { s.putText("\x1f"); },
       {24, 5},
       false,
       {},
       0},
      {"down on row 25 stays",
       {25, 5},
       [](TextScreen& s) { s.putText("\x1f"); },
       {25, 5},
       false,
       {},
       0},
      {"other control bytes are glyphs",
       {7, 1},
       [](TextScreen& s) { s.putText(std::string("\x00\x08\x1b\x7f\x01", 5)); },
       {7, 6},
       false,
       {{{7, 1}, std::string("\x00\x08\x1b\x7f\x01G", 6)}},
       0},
  };
  for (const auto& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    ThrowingErrors errors;
    TextScreen screen(errors);
    screen.initScreen({1, 1});
    // Has to come before locate, because filling moves the cursor and would undo the scenario's
    // start.
    fillRows(screen);
    screen.locate(scenario.start.row, scenario.start.column);
    scenario.act(screen);
    EXPECT_EQ(screen.cursor(), scenario.cursor);
    EXPECT_EQ(screen.wrapPending(), scenario.wrapPending);
    for (const auto& [at, text] : scenario.texts) {
      EXPECT_EQ(textAt(screen, at.row, at.column, text.size()), text)
          << "at " << at.row << "," << at.column;
    }
    // A scroll moves the letters up one row, so after 2 scrolls row 1 shows C. This also catches a
    // scroll that a scenario did not expect.
    EXPECT_EQ(letterAt(screen, 1), 'A' + scenario.scrolls) << "row 1";
    EXPECT_EQ(letterAt(screen, 25), 'Y') << "row 25 never scrolls";
  }
}

TEST(TextScreenClear, BlanksAllRowsInTheCurrentAttributeAndHomesTheCursor) {
  ThrowingErrors errors;
  TextScreen screen(errors);
  screen.initScreen({1, 1});
  fillRows(screen);
  screen.locate(24, 80);
  // One byte at 24,80 leaves a scroll pending, so the test can see that clearing drops it.
  screen.putText("x");
  ASSERT_TRUE(screen.wrapPending());
  // The colour changes after the rows are filled in 07h, so the 0Fh expected below can only come
  // from the clear.
  screen.setColour(15, 0);
  screen.clearScreen();
  EXPECT_EQ(screen.cursor(), (CursorPos{1, 1}));
  EXPECT_FALSE(screen.wrapPending());
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // ASSERT stops at the first wrong cell rather than reporting up to 2000 of them.
      ASSERT_EQ(screen.cell(row, column), (Cell{' ', 0x0F})) << row << "," << column;
    }
  }
  screen.putText("\x0c");  // byte 12 clears the same way
  EXPECT_EQ(screen.cursor(), (CursorPos{1, 1}));
}

TEST(TextScreenScroll, FillsRow24InTheCurrentAttribute) {
  ThrowingErrors errors;
  TextScreen screen(errors);
  screen.initScreen({24, 1});
  // Background 2 gives 20h and foreground 1 adds 01h, so the new row is expected in 21h.
  screen.setColour(1, 2);
  // Row 24 is the last row of the window, so ending the line there scrolls instead of moving down.
  screen.endLine();
  for (int column = 1; column <= 80; ++column) {
    ASSERT_EQ(screen.cell(24, column), (Cell{' ', 0x21}));
  }
  // Nothing took the changes before, so this counts every scroll since the screen was made.
  EXPECT_EQ(screen.takeChanges().scrolls, 1);
}

TEST(TextScreenInit, TakesOverTheCursorAndHidesIt) {
  ThrowingErrors errors;
  TextScreen screen(errors);
  // Set before initScreen so that its reset to 07h can be seen; the attribute is 11h until then.
  screen.setColour(1, 1);
  screen.initScreen({40, 100});  // a larger terminal's cursor below the grid
  EXPECT_EQ(screen.cursor(), (CursorPos{25, 80}));
  EXPECT_EQ(screen.attribute(), 0x07);
  EXPECT_FALSE(screen.cursorVisible());
  // Placing the cursor writes no cell, so the one under it still counts as the display's own.
  EXPECT_FALSE(screen.isWritten(25, 80));
}

}  // namespace
}  // namespace nameswap
