// The entry panel drawn over what the terminal showed, and the terminal given
// back afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "tests/e2e/pty_session.h"

namespace nameswap::e2e {
namespace {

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

void expectPanel(const PtySession& session) {
  for (int row = 14; row <= 19; ++row) {
    for (int column = 40; column <= 78; ++column) {
      const ShownCell cell = session.cell(row, column);
      ASSERT_EQ(cell.text, " ") << row << "," << column;
      ASSERT_EQ(cell.foreground, 0) << row << "," << column;
      ASSERT_EQ(cell.background, 7) << row << "," << column;
    }
  }
}

TEST(Panel, DrawnOverTheShellsTextWhichStaysAroundIt) {
  PtySession session;
  const std::string picture = shellPicture(25, 22, 5);
  session.show(picture);
  std::vector<std::string> before;
  for (int row = 1; row <= 25; ++row) before.push_back(session.rowText(row));
  const termios settings = session.settings();

  session.start();
  ASSERT_EQ(session.waitExit(), 0);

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
  EXPECT_EQ(session.cursor(), std::make_pair(20, 1));
  expectTerminalGivenBack(session, settings);
}

TEST(Panel, TerminalThatDoesNotAnswerTheCursorQuery) {
  PtySession session({.answerCursorQuery = false});
  session.show(shellPicture(25, 3, 1));
  const auto started = std::chrono::steady_clock::now();
  session.start();
  ASSERT_EQ(session.waitExit(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  expectPanel(session);
  EXPECT_NE(session.output().find("\x1b[6n"), std::string::npos);
}

struct SizeCase {
  int rows, columns;
};

class PanelOnTerminalSize : public testing::TestWithParam<SizeCase> {};

TEST_P(PanelOnTerminalSize, ShowsWhatFitsWithoutGarbling) {
  const auto [rows, columns] = GetParam();
  PtySession session({.rows = rows, .columns = columns});
  session.show(shellPicture(rows, rows, 1));
  std::vector<std::string> before;
  for (int row = 1; row <= rows; ++row) before.push_back(session.rowText(row));
  const termios settings = session.settings();
  session.start();
  ASSERT_EQ(session.waitExit(), 0);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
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
  expectTerminalGivenBack(session, settings);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PanelOnTerminalSize,
                         testing::Values(SizeCase{24, 80}, SizeCase{40, 120}, SizeCase{16, 60}),
                         [](const auto& info) {
                           return std::to_string(info.param.rows) + "x" +
                                  std::to_string(info.param.columns);
                         });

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

  PtySession viewer;
  viewer.show(bytes);
  expectPanel(viewer);
}

TEST(Panel, KeysFromAPipeMeanNoCursorQuery) {
  PtySession session({.pipedInput = std::string()});
  session.start();
  ASSERT_EQ(session.waitExit(), 0);
  EXPECT_EQ(session.output().find("\x1b[6n"), std::string::npos);
  expectPanel(session);
}

}  // namespace
}  // namespace nameswap::e2e
