#include <gtest/gtest.h>

#include <cstring>

#include "tests/e2e/pty_session.h"

namespace nameswap::e2e {

// What the shell finds after the run: its own settings, a visible cursor,
// default colours and auto-wrap.
void expectTerminalGivenBack(PtySession& session, const termios& before) {
  const termios after = session.settings();
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(0, std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc));
  EXPECT_TRUE(session.cursorVisible());
  // Text the shell writes now has its default colours and wraps at the edge.
  const int row = session.cursor().first;
  const int column = session.columns() - 5;
  session.show("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H0123456789");
  EXPECT_EQ(session.cell(row, column).foreground, -1);
  EXPECT_EQ(session.cell(row, column).background, -1);
  EXPECT_FALSE(session.cell(row, column).blink);
  EXPECT_EQ(session.cursor().second, 5) << "auto-wrap is back on";
}

}  // namespace nameswap::e2e
