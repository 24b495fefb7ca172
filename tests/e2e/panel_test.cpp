// The entry panel drawn over what the terminal showed, and the terminal given
// back afterwards.
#include <gtest/gtest.h>

#include <regex>

#include "tests/e2e/expectations.h"
#include "tests/e2e/pty_session.h"

namespace nameswap::e2e {
namespace {

// Wherever the shell left the cursor, the bottom rows included, nothing
// scrolls and the shell's text stays around the panel.
TEST(Panel, DrawnOverTheShellsTextWhichStaysAroundIt) {
  for (const int startRow : {22, 24, 25}) {
    SCOPED_TRACE(startRow);
    PtySession session;
    session.show(shellPicture(25, startRow, 5));
    std::vector<std::string> before;
    for (int row = 1; row <= 25; ++row) before.push_back(session.rowText(row));
    const termios settings = session.settings();

    session.start();
    ASSERT_TRUE(session.waitForText(15, "1st Filename: "));

    expectPanel(session);
    for (int row = 1; row <= 25; ++row) {
      const std::string shown = session.rowText(row);
      if (row >= 14 && row <= 19) {
        EXPECT_EQ(shown.substr(0, 39), before[row - 1].substr(0, 39)) << row;
        EXPECT_EQ(shown.substr(78), before[row - 1].substr(78)) << "columns 79-80 of " << row;
        EXPECT_EQ(session.cell(row, 79).background, -1);
      } else {
        EXPECT_EQ(shown, before[row - 1]) << row;
      }
    }
    session.type("\r");
    ASSERT_EQ(session.waitExit(), cancelled);
    expectTerminalGivenBack(session, settings);
  }
}

// Nothing is asked of the terminal: a terminal that never answers gets the
// form as quickly as any.
TEST(Panel, NoQuestionToTheTerminal) {
  PtySession session({.answerQueries = false});
  session.show(shellPicture(25, 3, 1));
  const auto started = std::chrono::steady_clock::now();
  session.start();
  waitForFirstPrompt(session);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  expectPanel(session);
  session.type("\r");
  ASSERT_EQ(session.waitExit(), cancelled);
  // Device status and attribute requests: CSI ... n, CSI ... c.
  const std::regex query("\x1b\\[[0-9;?>=]*[nc]");
  EXPECT_FALSE(std::regex_search(session.output(), query));
}

class PanelOnTerminalSize : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(PanelOnTerminalSize, ShowsWhatFitsWithoutGarbling) {
  // Named variables, not a structured binding: the lambdas below capture
  // them, which C++20 compilers before clang 16 refuse for bindings.
  const int rows = GetParam().first;
  const int columns = GetParam().second;
  PtySession session({.rows = rows, .columns = columns});
  session.show(shellPicture(rows, rows, 1));
  std::vector<std::string> before;
  for (int row = 1; row <= rows; ++row) before.push_back(session.rowText(row));
  const termios settings = session.settings();
  session.start();
  ASSERT_TRUE(
      session.waitFor([&] { return session.cell(std::min(rows, 14), 40).background == 7; }));
  // A key whose echo shows (at row 15, column 60, inside every window
  // here): what the program drew before it is all in.
  session.type("a");
  ASSERT_TRUE(session.waitFor([&] { return session.cell(15, 60).text == "a"; }));
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const bool prompt = (row == 15 || row == 17) && column >= 45 && column <= 60;
      if (prompt) continue;
      const bool inPanel = row >= 14 && row <= 19 && column >= 40 && column <= 78;
      const ShownCell cell = session.cell(row, column);
      if (inPanel) {
        ASSERT_EQ(cell.background, 7) << row << "," << column;
        ASSERT_EQ(cell.text, " ");
      } else {
        ASSERT_EQ(cell.background, -1) << row << "," << column;
        ASSERT_EQ(cell.text, before[row - 1].substr(column - 1, 1)) << row << "," << column;
      }
    }
  }
  session.type("\r\r");
  ASSERT_EQ(session.waitExit(), cancelled);
  expectTerminalGivenBack(session, settings);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PanelOnTerminalSize,
                         testing::Values(std::pair{24, 80}, std::pair{40, 120}, std::pair{16, 60}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" +
                                  std::to_string(info.param.second);
                         });

}  // namespace
}  // namespace nameswap::e2e
