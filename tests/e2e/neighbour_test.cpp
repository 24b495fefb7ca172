// The program as a neighbour of the shell and the terminal: it takes only
// the input it needs, shows a UTF-8 name as the characters typed, leaves the
// terminal's picture clean after a resize, and paints a large window whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/expectations.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/scratch_files.h"

namespace nameswap::e2e {
namespace {

const std::string success = std::string(bannerLine) + "\nRename Successful !!!\n";

// Four names, one a line: the first run swaps a and b, the second c and d.
TEST(SharedInput, TwoRunsReadingOneInputSwapTwoPairs) {
  const struct {
    const char* name;
    bool fromAFile;
    std::string names;
  } cases[] = {
      {"a file", true, "a\nb\nc\nd\n"},
      {"a file with CR LF line ends", true, "a\r\nb\r\nc\r\nd\r\n"},
      {"a file with CR line ends: the byte after each is put back", true, "a\rb\rc\rd\r"},
      {"a pipe", false, "a\nb\nc\nd\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFiles files;
    std::ofstream(files.path() / "c") << "file C";
    std::ofstream(files.path() / "d") << "file D";
    const std::string program = NAMESWAP_BINARY;
    SessionOptions options{.directory = files.path(), .standardOutput = StandardOutput::pipe};
    if (c.fromAFile) {
      std::ofstream(files.path() / "names") << c.names;
      options.command = {"/bin/sh", "-c", "{ \"$0\"; \"$0\"; } < names", program};
    } else {
      options.pipedInput = c.names;
      options.command = {"/bin/sh", "-c", "\"$0\"; \"$0\"", program};
    }
    PtySession session(options);
    session.start();
    ASSERT_EQ(session.waitExit(), 0);
    EXPECT_EQ(session.stdoutText(), success + success);
    EXPECT_EQ(files.contents("a"), "file B");
    EXPECT_EQ(files.contents("b"), "file A");
    EXPECT_EQ(files.contents("c"), "file D");
    EXPECT_EQ(files.contents("d"), "file C");
  }
}

// A small shell runs the program, then reads a line: the line typed after
// the two names is the shell's, typed ahead before the form came up (the
// line discipline had it already) or at the form.
TEST(SharedInput, KeysTypedAheadForTheShellReachTheShell) {
  for (const bool beforeTheForm : {true, false}) {
    SCOPED_TRACE(beforeTheForm ? "typed before the form came up" : "typed at the form");
    ScratchFiles files;
    PtySession session(
        {.directory = files.path(),
         .typedAhead = beforeTheForm ? "a\rb\rnext line\r" : "",
         .command = {"/bin/sh", "-c", "\"$0\"; read line; echo \"shell read: $line.\"",
                     NAMESWAP_BINARY}});
    session.start();
    if (!beforeTheForm) {
      waitForFirstPrompt(session);
      // In raw mode Enter is CR; the shell's line ends in a line feed.
      session.type("a\rb\rnext line\n");
    }
    ASSERT_EQ(session.waitExit(), 0);
    EXPECT_EQ(files.contents("a"), "file B");
    EXPECT_NE(session.output().find("shell read: next line."), std::string::npos);
  }
}

// In a UTF-8 locale a character typed is one key: all its bytes go into the
// name, one cell shows it, and an erase takes it whole. The name is checked
// by the file it swaps.
TEST(Utf8Names, ACharacterIsOneKeyOneCellOneErase) {
  struct Step {
    std::string keys;
    std::string shown;  // the echo from column 60 once the keys are taken
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::string file;  // the name it comes to
  } cases[] = {
      {"cafés, Backspace, .txt", {{"caf\xc3\xa9s", "cafés"}, {"\x7f.txt", "café.txt"}}, "café.txt"},
      {"a 3-byte character erased whole", {{"x\xe2\x82\xac", "x■"}, {"\x7f", "x"}}, "x"},
      {"a 4-byte character erased whole", {{"x\xf0\x9f\x98\x80", "x■"}, {"\x7f", "x"}}, "x"},
      {"Esc erases characters of every size",
       {{"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "é■■"}, {"\x1b", ""}, {"x", "x"}},
       "x"},
      {"a character the PC's set lacks shows as the stand-in", {{"y\xe2\x82\xac", "y■"}}, "y€"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFiles files;
    std::ofstream(files.path() / c.file) << "the file";
    PtySession session({.directory = files.path()});
    session.start();
    waitForFirstPrompt(session);
    for (const Step& step : c.steps) {
      session.type(step.keys);
      // Every cell counts one column, whatever its glyph's UTF-8 length.
      const int cells = static_cast<int>(std::count_if(step.shown.begin(), step.shown.end(),
                                                       [](char b) { return (b & 0xC0) != 0x80; }));
      ASSERT_TRUE(session.waitFor([&] {
        return session.cursor() == std::make_pair(15, 60 + cells) &&
               cellsText(session, 15, 60, cells + 1) == step.shown + " ";
      })) << cellsText(session, 15, 60, 10);
    }
    session.type("\rb\r");
    ASSERT_EQ(session.waitExit(), 0);
    EXPECT_EQ(session.rowText(2).substr(0, 21), "Rename Successful !!!");
    EXPECT_EQ(files.contents("b"), "the file");
    EXPECT_EQ(files.contents(c.file), "file B");
  }
}

// 253 bytes typed: a 3-byte character would pass 255 and is dropped whole; a
// 2-byte one still fits.
TEST(Utf8Names, ACharacterThatWouldPassTheLineIsDroppedWhole) {
  PtySession session;
  session.start();
  waitForFirstPrompt(session);
  // 21 cells on row 15, 80 on rows 16 and 17, 72 on row 18.
  session.type(std::string(253, 'a'));
  ASSERT_TRUE(session.waitFor([&] { return session.cursor() == std::make_pair(18, 73); }));
  // The 2-byte character after the 3-byte one shows where the first would
  // have gone: the first was dropped.
  session.type("\xe2\x82\xac\xc3\xa9");
  ASSERT_TRUE(session.waitFor([&] { return session.cell(18, 73).text != " "; }));
  EXPECT_EQ(session.cell(18, 73).text, "é");
  EXPECT_EQ(session.cursor(), std::make_pair(18, 74));
  session.type("\x7f\x7f");  // é, then one a: nothing half
  ASSERT_TRUE(session.waitFor([&] { return session.cursor() == std::make_pair(18, 72); }));
  session.type("\x1b\r");
  ASSERT_EQ(session.waitExit(), cancelled);
  expectAbortScreen(session);
}

// What the form shows of a cell, for the first prompt with `echo` typed:
// the panel, its prompt, the echo; everything else blank in the terminal's
// own colours.
struct Expected {
  std::string text;
  int foreground, background;
};
Expected formCell(int row, int column, const std::string& echo) {
  if (row == 15 && column >= 45 && column <= 58) {
    return {std::string(1, "1st Filename: "[column - 45]), 0, 7};
  }
  if (row == 15 && column >= 59 && column < 60 + static_cast<int>(echo.size())) {
    return {column == 59 ? " " : std::string(1, echo[column - 60]), 15, 0};
  }
  if (row >= 14 && row <= 19 && column >= 40 && column <= 78) return {" ", 0, 7};
  return {" ", -1, -1};
}

// The first difference between what the session shows and the form with
// `echo` typed at the first prompt (formCell for every cell of the window,
// the cursor at the input and shown while that cell fits); empty when none.
std::string differenceFromTheForm(const PtySession& session, int rows, int columns,
                                  const std::string& echo) {
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const Expected expected = formCell(row, column, echo);
      const ShownCell shown = session.cell(row, column);
      if (shown.text != expected.text || shown.foreground != expected.foreground ||
          shown.background != expected.background) {
        return "cell " + std::to_string(row) + "," + std::to_string(column) + ": \"" + shown.text +
               "\" in " + std::to_string(shown.foreground) + " on " +
               std::to_string(shown.background);
      }
    }
  }
  const int column = 60 + static_cast<int>(echo.size());
  const bool fits = 15 <= rows && column <= columns;
  if (session.cursorVisible() != fits) return fits ? "the cursor hidden" : "the cursor shown";
  if (fits && session.cursor() != std::make_pair(15, column)) {
    return "the cursor at " + std::to_string(session.cursor().first) + "," +
           std::to_string(session.cursor().second);
  }
  return {};
}

// The terminal moves what it shows on a resize (a line saved above comes
// back, text shifts, the picture may be lost), and the program cannot know
// how: after each change of size, at once and with no key pressed, every
// cell of the window is the model's, and the cursor shows at the input
// while that fits the window.
TEST(Resize, EveryCellIsTheModelsAfterTheWindowChangesSize) {
  struct Step {
    int rows, columns;
    std::string typedAfter;  // keys typed once the step's picture is there
  };
  const struct {
    const char* name;
    std::string typed;
    std::string meddling;  // written behind the program's back before the first step
    std::vector<Step> steps;
  } cases[] = {
      {"larger, the picture lost", "a", "\x1b[H\x1b[2J", {{30, 100, ""}}},
      {"smaller, the input beyond the window, a key, then back",
       "a",
       "",
       {{16, 60, "b"}, {25, 80, ""}}},
      {"text moved behind the program's back, larger then back",
       "ab",
       "\x1b[3;1Hstale line\x1b[20;45H1st Filename: \x1b[16;50Hold panel",
       {{30, 100, ""}, {25, 80, ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session;
    session.show(shellPicture(25, 10, 1));
    session.start();
    waitForFirstPrompt(session);
    session.type(c.typed);
    std::string echo = c.typed;
    ASSERT_TRUE(session.waitFor([&] {
      return session.cursor() == std::make_pair(15, 60 + static_cast<int>(echo.size()));
    }));
    session.show(c.meddling);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(std::to_string(step.rows) + "x" + std::to_string(step.columns));
      session.resize(step.rows, step.columns);
      ASSERT_TRUE(session.waitFor([&] {
        return differenceFromTheForm(session, step.rows, step.columns, echo).empty();
      })) << differenceFromTheForm(session, step.rows, step.columns, echo);
      session.type(step.typedAfter);
      echo += step.typedAfter;
    }
    session.type("\r\r");
    ASSERT_EQ(session.waitExit(), cancelled);
  }
}

// GNU screen in a window larger than 80x25, without bce: the closing screen
// covers the whole window, as it does on a terminal with bce.
TEST(LargeWindow, WithoutBceTheClosingScreenCoversTheWholeWindow) {
  ScratchFiles files;
  PtySession session({.rows = 43,
                      .columns = 132,
                      .directory = files.path(),
                      .environment = {"LANG=C.UTF-8", "TERM=screen"},
                      .backgroundColourErase = false});
  session.start();
  waitForFirstPrompt(session);
  session.type("a\rb\r");
  ASSERT_EQ(session.waitExit(), 0);
  EXPECT_EQ(session.rowText(2).substr(0, 21), "Rename Successful !!!");
  for (int row = 1; row <= 43; ++row) {
    for (int column = 1; column <= 132; ++column) {
      ASSERT_EQ(session.cell(row, column).background, 0) << row << "," << column;
    }
  }
}

}  // namespace
}  // namespace nameswap::e2e
