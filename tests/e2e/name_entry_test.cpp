// Both prompts, the line editor on real terminal keys, and the abort screen.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/expectations.h"
#include "tests/e2e/pty_session.h"

namespace nameswap::e2e {
namespace {

// Colours are checked cell by cell because the text alone would not show where the black echo
// field ends and the grey panel begins.
TEST(NameEntry, PromptsInThePanelAndTheEchoInBrightWhiteOnBlack) {
  PtySession session;
  session.show(shellPicture(25, 24, 1));
  session.start();
  waitForFirstPrompt(session);
  EXPECT_EQ(cellsText(session, 15, 45, 14), "1st Filename: ");
  // The 14 characters of the prompt, its closing blank included, fill columns 45 to 58 in black
  // (0) on light grey (7).
  for (int column = 45; column <= 58; ++column) {
    EXPECT_EQ(session.cell(15, column).foreground, 0);
    EXPECT_EQ(session.cell(15, column).background, 7);
  }
  session.type("abc.txt");
  ASSERT_TRUE(session.waitForText(15, "abc.txt"));
  // The echo field opens with a blank at column 59, and the 7 characters of the name fill 60 to
  // 66, so column 67 must still be panel.
  for (int column = 59; column <= 66; ++column) {
    EXPECT_EQ(session.cell(15, column).foreground, 15) << column;
    EXPECT_EQ(session.cell(15, column).background, 0) << column;
  }
  EXPECT_EQ(cellsText(session, 15, 59, 8), " abc.txt");
  EXPECT_EQ(session.cell(15, 67).background, 7) << "the panel after the echo";
  session.type("\r");
  waitForSecondPrompt(session);
  EXPECT_EQ(cellsText(session, 17, 45, 14), "2nd Filename: ");
  // The leading blank of the field is black before any key is typed at this prompt.
  EXPECT_EQ(session.cell(17, 59).background, 0);
  session.type("\r");
  ASSERT_EQ(session.waitExit(), cancelled);
  expectAbortScreen(session);
}

TEST(NameEntry, AThirtyCharacterNameWrapsOntoRow16) {
  PtySession session;
  session.start();
  waitForFirstPrompt(session);
  const std::string name = "abcdefghijklmnopqrstuvwxyz0123";
  session.type(name);
  // Row 15 has 21 cells from column 60 to 80, so 30 characters leave 9 for columns 1 to 9 of row
  // 16 and the cursor at column 10.
  ASSERT_TRUE(session.waitFor([&] { return session.cursor() == std::make_pair(16, 10); }));
  EXPECT_EQ(cellsText(session, 15, 60, 21), name.substr(0, 21));
  EXPECT_EQ(cellsText(session, 16, 1, 9), name.substr(21));
  EXPECT_EQ(session.cell(16, 5).background, 0);
  EXPECT_EQ(session.cell(16, 45).background, 7) << "the rest of the panel's row 16";
  // Esc has to erase back across the wrap: the 9 cells on row 16 go blank and the cursor returns
  // to the start of the input on row 15.
  session.type("\x1b");
  ASSERT_TRUE(session.waitFor([&] { return session.cursor() == std::make_pair(15, 60); }));
  EXPECT_EQ(cellsText(session, 16, 1, 9), std::string(9, ' '));
  session.type("\r");
  ASSERT_EQ(session.waitExit(), cancelled);
}

struct EditCase {
  const char* name;
  std::string typed;  // sent first; its echo is awaited
  std::string key;    // then this
  // Ten cells, padded with blanks, so that a glyph left behind by an erase fails the comparison.
  std::string shown;  // columns 60-69 afterwards
  // Given apart from the text because a key may show as a blank cell: after "a" and up arrow only
  // "a" is visible, yet the cursor stands at 62.
  int cursorColumn;
  char eraseChar = 0;  // the terminal's erase character, set as stty erase does; 0: as it is
};

TEST(NameEntry, EditingKeysFromTheTerminal) {
  const EditCase cases[] = {
      {"erase character", "abc", "\x7f", "ab        ", 62},
      {"the terminal's own erase character: stty erase '#'", "abc", "#", "ab        ", 62, '#'},
      {"ctrl-h", "abc", "\x08", "ab        ", 62},
      {"left arrow", "abc", "\x1b[D", "ab        ", 62},
      {"left arrow, application mode", "abc", "\x1bOD", "ab        ", 62},
      {"esc", "abc", "\x1b", "          ", 60},
      {"ctrl-left is a key of its own", "ab", "\x1b[1;5D", std::string("ab ") + "       ", 63},
      {"modified F3 is a key of its own", "ab", "\x1b[1;5R", std::string("ab ") + "       ", 63},
      {"ctrl-c is a character", "a", "\x03", "a♥        ", 62},
      {"ctrl-s and ctrl-q are characters: no flow control", "a", "\x13\x11", "a‼◄       ", 63},
      {"up arrow is the byte 0", "a", "\x1b[A", "a         ", 62},
      {"a utf-8 character is one key, one cell: its PC glyph", "a", "\xc3\xa9", "aé        ", 62},
      {"a character the PC's set lacks: the stand-in", "a", "\xe2\x82\xac", "a■        ", 62},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session;
    if (c.eraseChar != 0) {
      // Set before the program starts, so that it finds '#' as the erase character already in
      // place.
      termios settings = session.settings();
      settings.c_cc[VERASE] = static_cast<cc_t>(c.eraseChar);
      session.setSettings(settings);
    }
    session.start();
    waitForFirstPrompt(session);
    session.type(c.typed);
    // The size in bytes serves as a count of cells only while `typed` is plain ASCII: "abc" ends
    // at column 63.
    const int typedEnd = 60 + static_cast<int>(c.typed.size());
    // Without this wait the check after the key could pass too early: "ab" with the cursor at 62
    // is what an erase leaves of "abc", but also what shows before the "c" is echoed.
    ASSERT_TRUE(session.waitFor([&] {
      return session.cursor() == std::make_pair(15, typedEnd) &&
             cellsText(session, 15, 60, static_cast<int>(c.typed.size())) == c.typed;
    })) << "the echo of what was typed";
    session.type(c.key);
    ASSERT_TRUE(session.waitFor([&] {
      return session.cursor() == std::make_pair(15, c.cursorColumn) &&
             cellsText(session, 15, 60, 10) == c.shown;
    })) << "shown: "
        << cellsText(session, 15, 60, 10) << " cursor " << session.cursor().second;
    // Esc empties the line first, since Enter alone would hand in the name and lead to the second
    // prompt instead of the abort.
    session.type("\x1b\r");
    ASSERT_EQ(session.waitExit(), cancelled);
    expectAbortScreen(session);
  }
}

TEST(NameEntry, CtrlGRingsTheTerminalsBell) {
  PtySession session;
  session.start();
  waitForFirstPrompt(session);
  // The search starts here, so a BEL written while the form was drawn does not count.
  const std::size_t before = session.output().size();
  session.type("\x07");
  ASSERT_TRUE(
      session.waitFor([&] { return session.output().find('\a', before) != std::string::npos; }));
  EXPECT_EQ(session.cursor(), std::make_pair(15, 60)) << "the bell writes no cell";
  session.type("\x1b\r");
  ASSERT_EQ(session.waitExit(), cancelled);
  expectAbortScreen(session);
}

// Without a UTF-8 locale only printable ASCII goes to the terminal.
TEST(NameEntry, OtherBytesShowAsQuestionMarksWithoutUtf8) {
  PtySession session({.environment = {"LANG=C", "TERM=xterm-256color"}});
  session.start();
  waitForFirstPrompt(session);
  // Four bytes make four cells here, the two of the é counting separately, so the cursor ends at
  // column 64.
  session.type("a\xc3\xa9\x01");
  ASSERT_TRUE(session.waitFor([&] { return session.cursor() == std::make_pair(15, 64); }));
  EXPECT_EQ(cellsText(session, 15, 60, 4), "a???");
  session.type("\x1b\r");
  ASSERT_EQ(session.waitExit(), cancelled);
}

TEST(NameEntry, EmptyAtTheSecondPromptAbortsToo) {
  PtySession session;
  const termios settings = session.settings();
  session.start();
  waitForFirstPrompt(session);
  session.type("first.txt\r");
  waitForSecondPrompt(session);
  session.type("   \r");  // blanks only: an empty item
  ASSERT_EQ(session.waitExit(), cancelled);
  expectAbortScreen(session);
  // Comes after the abort screen check because it writes a line of text at the cursor, which would
  // spoil the blank screen expected there.
  expectTerminalGivenBack(session, settings);
}

TEST(NameEntry, NamesTypedAheadBeforeRawModeWork) {
  PtySession session({.typedAhead = "typed.txt\r"});
  session.start();
  // The first prompt is not waited for: the name typed ahead answers it, so it may never be seen
  // empty and waiting.
  waitForSecondPrompt(session);
  EXPECT_EQ(cellsText(session, 15, 60, 9), "typed.txt");
  session.type("\r");
  ASSERT_EQ(session.waitExit(), cancelled);
  expectAbortScreen(session);
}

TEST(NameEntry, PipedNamesAndTheEndOfInput) {
  const std::pair<std::string, const char*> cases[] = {
      {"\n", "empty first name"},
      {"first\r\n\r\n", "CR LF line ends, empty second name"},
      {"first\nsecond-without-enter", "the end of input ends the line empty"},
      {"", "nothing at all"},
  };
  for (const auto& [input, name] : cases) {
    SCOPED_TRACE(name);
    // Only the input is a pipe; the abort screen is still drawn on the terminal, where it is
    // checked.
    PtySession session({.pipedInput = input});
    session.start();
    ASSERT_EQ(session.waitExit(), cancelled);
    expectAbortScreen(session);
  }
}

}  // namespace
}  // namespace nameswap::e2e
