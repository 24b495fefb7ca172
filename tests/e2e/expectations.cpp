/*
 * Checks shared by the end-to-end tests, run against the screen and terminal settings a PtySession
 * holds. The prompt waits block until the screen reaches a known state; the expect functions then
 * compare it at once, without waiting. Rows and columns count from 1. A failed ASSERT leaves only
 * the helper, so the calling test runs on unless it checks for fatal failures.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/e2e/expectations.h"

namespace nameswap::e2e {

// What the shell finds after the run: its own settings, a visible cursor,
// default colours and auto-wrap.
void expectSameModes(const PtySession& session, const termios& before) {
  const termios after = session.settings();
  // Control flags and line speeds are not compared.
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(0, std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc));
}

void expectTerminalGivenBack(PtySession& session, const termios& before) {
  expectSameModes(session, before);
  EXPECT_TRUE(session.cursorVisible());
  // Text the shell writes now has its default colours and wraps at the edge.
  const int row = session.cursor().first;
  const int column = session.columns() - 5;
  // Ten characters from five columns short of the edge: at 80 columns, 0 to 5 fill columns 75 to
  // 80 and 6 to 9 wrap to columns 1 to 4, leaving the cursor at 5. This draws on the session's
  // screen, so check the program's own output first.
  session.show("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H0123456789");
  EXPECT_EQ(session.cell(row, column).foreground, -1);
  EXPECT_EQ(session.cell(row, column).background, -1);
  EXPECT_FALSE(session.cell(row, column).blink);
  EXPECT_EQ(session.cursor().second, 5) << "auto-wrap is back on";
}

std::string cellsText(const PtySession& session, int row, int from, int length) {
  std::string text;
  for (int column = from; column < from + length; ++column) text += session.cell(row, column).text;
  return text;
}

void waitForFirstPrompt(PtySession& session) {
  ASSERT_TRUE(session.waitFor([&] {
    // The text alone could match before the cursor has reached the input field.
    return session.rowText(15).find("1st Filename: ") != std::string::npos &&
           session.cursorVisible() && session.cursor() == std::make_pair(15, 60);
  }));
}

void waitForSecondPrompt(PtySession& session) {
  ASSERT_TRUE(session.waitFor([&] {
    return session.rowText(17).find("2nd Filename: ") != std::string::npos &&
           session.cursorVisible() && session.cursor() == std::make_pair(17, 60);
  }));
}

void expectPanel(const PtySession& session, int echoed) {
  for (int row = 14; row <= 19; ++row) {
    for (int column = 40; column <= 78; ++column) {
      // The prompt's 14 characters end at column 58 and echoed keys start at 60; with echoed 3,
      // columns 45 to 62 are skipped.
      const bool prompt = row == 15 && column >= 45 && column <= 59 + echoed;
      if (prompt) continue;
      const ShownCell cell = session.cell(row, column);
      ASSERT_EQ(cell.text, " ") << row << "," << column;
      ASSERT_EQ(cell.foreground, 0) << row << "," << column;
      ASSERT_EQ(cell.background, 7) << row << "," << column;
    }
  }
  EXPECT_EQ(cellsText(session, 15, 45, 14), "1st Filename: ");
}

void expectAbortScreen(const PtySession& session) {
  EXPECT_EQ(session.rowText(1).substr(0, 32), bannerLine);
  EXPECT_EQ(session.rowText(2).substr(0, 28), "Renaming Aborted by User !!!");
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(session.rowText(row), std::string(80, ' '));
  EXPECT_EQ(session.cell(2, 1).foreground, 15);
  EXPECT_EQ(session.cell(25, 80).background, 0);
  EXPECT_EQ(session.cursor(), std::make_pair(3, 1));
}

}  // namespace nameswap::e2e
