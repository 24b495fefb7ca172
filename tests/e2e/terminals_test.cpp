// The same picture in other terminals: inside GNU screen with its default
// settings (no bce), on a monochrome terminal or under NO_COLOR, and the plain
// dialogue on a terminal whose cursor cannot be placed.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/expectations.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/scratch_files.h"
#include "tests/support/terminal_quirks.h"

namespace nameswap::e2e {
namespace {

// What a person sees of the whole 80x25 window: glyphs, colours (a bold 0-7
// foreground as its bright colour, as xterm shows it) and the cursor.
struct Picture {
  std::vector<std::string> cells;
  std::pair<int, int> cursor;
  bool operator==(const Picture&) const = default;
};

Picture pictureOf(const PtySession& session) {
  Picture picture;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const ShownCell cell = session.cell(row, column);
      picture.cells.push_back(cell.text + " " + std::to_string(cell.shownForeground()) + "/" +
                              std::to_string(cell.background) + (cell.reverse ? " reverse" : ""));
    }
  }
  picture.cursor = session.cursor();
  return picture;
}

void expectSamePicture(const Picture& inside, const Picture& direct, const char* what) {
  for (std::size_t i = 0; i < direct.cells.size(); ++i) {
    ASSERT_EQ(inside.cells[i], direct.cells[i])
        << what << " at row " << i / 80 + 1 << ", column " << i % 80 + 1;
  }
  EXPECT_EQ(inside.cursor, direct.cursor) << what;
}

// The form with one letter typed, and the success screen.
struct TwoPictures {
  Picture form, success;
};

TwoPictures runAndLook(PtySession& session, const ScratchFiles& files) {
  TwoPictures pictures;
  session.start();
  waitForFirstPrompt(session);
  session.type("a");
  EXPECT_TRUE(session.waitFor([&] { return session.cursor() == std::make_pair(15, 61); }));
  session.settle(100ms);
  pictures.form = pictureOf(session);
  session.type("\rb\r");
  EXPECT_TRUE(session.waitFor([&] {
    return session.rowText(2).find("Rename Successful !!!") == 0 && session.cursorVisible();
  }));
  session.settle(200ms);
  pictures.success = pictureOf(session);
  EXPECT_EQ(files.contents("a"), "file B");
  return pictures;
}

TEST(OtherTerminals, InsideGnuScreenTheFormAndTheSuccessScreenAsInADirectRun) {
  TwoPictures direct;
  {
    ScratchFiles files;
    PtySession session({.directory = files.path()});
    direct = runAndLook(session, files);
    EXPECT_EQ(session.waitExit(), 0);
  }
  ScratchFiles files;
  // screen's sockets and its user's files in a directory of the test's own.
  const std::string home = (files.path() / "home").string();
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  PtySession session(
      {.directory = files.path(),
       .environment = {"LANG=C.UTF-8", "TERM=xterm-256color", "HOME=" + home, "SCREENDIR=" + home},
       .command = {"/usr/bin/screen", "-q", "/bin/sh", "-c",
                   std::string(NAMESWAP_BINARY) + "; read line"}});
  const TwoPictures inside = runAndLook(session, files);
  expectSamePicture(inside.form, direct.form, "the form");
  expectSamePicture(inside.success, direct.success, "the success screen");
  session.type("\r");
  EXPECT_EQ(session.waitExit(), 0);
}

// On a terminal without colours, and under NO_COLOR: black on light grey is
// reverse video, bright white bold, and no colour is ever sent.
TEST(OtherTerminals, MonochromeAsTheMonochromeAdapterShowsIt) {
  const std::vector<std::string> settings[] = {
      {"LANG=C.UTF-8", "TERM=vt100"}, {"LANG=C.UTF-8", "TERM=xterm-256color", "NO_COLOR=1"}};
  for (const auto& environment : settings) {
    SCOPED_TRACE(environment.back());
    PtySession session({.environment = environment});
    session.start();
    waitForFirstPrompt(session);
    session.type("ab");
    ASSERT_TRUE(session.waitFor([&] { return session.cursor() == std::make_pair(15, 62); }));
    for (int row = 14; row <= 19; ++row) {
      for (int column = 40; column <= 78; ++column) {
        const bool typed = row == 15 && column >= 59 && column <= 61;
        const ShownCell cell = session.cell(row, column);
        ASSERT_EQ(cell.reverse, !typed) << row << "," << column;
        ASSERT_EQ(cell.bold, typed) << row << "," << column;
        ASSERT_EQ(cell.foreground, -1) << row << "," << column;
        ASSERT_EQ(cell.background, -1) << row << "," << column;
      }
    }
    EXPECT_EQ(cellsText(session, 15, 45, 17), "1st Filename:  ab");
    session.type("\x1b\r");
    ASSERT_EQ(session.waitExit(), 0);
    EXPECT_TRUE(session.cell(2, 1).bold);
    EXPECT_EQ(session.rowText(2).substr(0, 28), "Renaming Aborted by User !!!");
    EXPECT_FALSE(fakes::setsAColour(session.output()));
  }
}

// Where the cursor cannot be placed: plain prompts, the terminal's own line
// editing, the plain text of the closing screen, and no control sequence.
TEST(OtherTerminals, ADumbTerminalGetsAPlainDialogue) {
  for (const char* term : {"TERM=dumb", "TERM="}) {
    SCOPED_TRACE(term);
    ScratchFiles files;
    PtySession session({.directory = files.path(), .environment = {"LANG=C.UTF-8", term}});
    const termios settings = session.settings();
    session.start();
    ASSERT_TRUE(session.waitFor(
        [&] { return session.output().find("1st Filename:  ") != std::string::npos; }));
    session.type("ax\x7f\r");  // the terminal's own erase
    ASSERT_TRUE(session.waitFor(
        [&] { return session.output().find("2nd Filename:  ") != std::string::npos; }));
    session.type("b\r");
    ASSERT_EQ(session.waitExit(), 0);
    EXPECT_EQ(files.contents("a"), "file B");
    EXPECT_EQ(files.contents("b"), "file A");
    EXPECT_EQ(session.output().find('\x1b'), std::string::npos) << "no control sequence";
    EXPECT_NE(session.output().find(std::string(bannerLine) + "\r\nRename Successful !!!\r\n"),
              std::string::npos);
    expectSameModes(session, settings);  // never changed: the terminal's own line editing
  }
}

}  // namespace
}  // namespace nameswap::e2e
