// The entry panel drawn over what the terminal showed, and the terminal given
// back afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "tests/e2e/expectations.h"
#include "tests/e2e/pty_session.h"

namespace nameswap::e2e {
namespace {

// The panel as it stands while the first prompt waits: black on light grey,
// but for the prompt's own cells and `echoed` typed characters.
void expectPanel(const PtySession& session, int echoed = 0) {
  for (int row = 14; row <= 19; ++row) {
    for (int column = 40; column <= 78; ++column) {
      const bool prompt = row == 15 && column >= 45 && column <= 59 + echoed;
      if (prompt) continue;
      const ShownCell cell = session.cell(row, column);
      ASSERT_EQ(cell.text, " ") << row << "," << column;
      ASSERT_EQ(cell.foreground, 0) << row << "," << column;
      ASSERT_EQ(cell.background, 7) << row << "," << column;
    }
  }
}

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
    ASSERT_EQ(session.waitExit(), 0);
    expectTerminalGivenBack(session, settings);
  }
}

TEST(Panel, TerminalThatDoesNotAnswerTheCursorQuery) {
  PtySession session({.answerCursorQuery = false});
  session.show(shellPicture(25, 3, 1));
  const auto started = std::chrono::steady_clock::now();
  session.start();
  ASSERT_TRUE(session.waitForText(15, "1st Filename: "));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  expectPanel(session);
  session.type("\r");
  ASSERT_EQ(session.waitExit(), 0);
  EXPECT_NE(session.output().find("\x1b[6n"), std::string::npos);
}

class PanelOnTerminalSize : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(PanelOnTerminalSize, ShowsWhatFitsWithoutGarbling) {
  const auto [rows, columns] = GetParam();
  PtySession session({.rows = rows, .columns = columns});
  session.show(shellPicture(rows, rows, 1));
  std::vector<std::string> before;
  for (int row = 1; row <= rows; ++row) before.push_back(session.rowText(row));
  const termios settings = session.settings();
  session.start();
  ASSERT_TRUE(
      session.waitFor([&] { return session.cell(std::min(rows, 14), 40).background == 7; }));
  session.settle(50ms);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const bool prompt = (row == 15 || row == 17) && column >= 45 && column <= 59;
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
  ASSERT_EQ(session.waitExit(), 0);
  expectTerminalGivenBack(session, settings);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PanelOnTerminalSize,
                         testing::Values(std::pair{24, 80}, std::pair{40, 120}, std::pair{16, 60}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" +
                                  std::to_string(info.param.second);
                         });

// After the window changed size, the cells the terminal lost are drawn again.
TEST(Panel, RepaintedAfterTheWindowChangesSize) {
  PtySession session;
  session.start();
  ASSERT_TRUE(session.waitForText(15, "1st Filename: "));
  session.resize(16, 60);
  session.type("a");
  ASSERT_TRUE(session.waitFor([&] { return session.cell(15, 60).text == "a"; }));
  session.show("\x1b[H\x1b[2J");  // a terminal may lose its picture on a resize
  session.resize(25, 80);
  session.type("b");
  ASSERT_TRUE(session.waitFor([&] { return session.cell(15, 61).text == "b"; }));
  session.settle(50ms);
  expectPanel(session, 2);
  session.type("\r\r");
  ASSERT_EQ(session.waitExit(), 0);
}

// Output to a file: the same picture as a byte stream, and no question asked
// of a terminal that is not there.
TEST(Panel, OutputThatIsNotATerminal) {
  char path[] = "/tmp/nameswap-out-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(fd, STDOUT_FILENO);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    execl(NAMESWAP_BINARY, NAMESWAP_BINARY, nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string bytes(4096, '\0');
  bytes.resize(static_cast<std::size_t>(pread(fd, bytes.data(), bytes.size(), 0)));
  close(fd);
  unlink(path);
  EXPECT_EQ(bytes.find("\x1b[6n"), std::string::npos);

  // What the run showed before it cleared the screen for its end.
  PtySession viewer;
  viewer.show(bytes.substr(0, bytes.find("\x1b[H\x1b[2J")));
  expectPanel(viewer);
}

TEST(Panel, KeysFromAPipeMeanNoCursorQuery) {
  PtySession session({.pipedInput = std::string()});
  session.start();
  ASSERT_EQ(session.waitExit(), 0);
  EXPECT_EQ(session.output().find("\x1b[6n"), std::string::npos);
}

}  // namespace
}  // namespace nameswap::e2e
