// The swap in a pseudo-terminal: the three closing screens, names typed
// ahead, and a signal that arrives between two renames.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/expectations.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/scratch_files.h"

namespace nameswap::e2e {
namespace {

// Every rename takes 200 ms (the shim), so that a signal can come between two.
const std::vector<std::string> slowRenames = {"LANG=C.UTF-8", "TERM=xterm-256color",
                                              preload(SLOW_RENAME_SHIM),
                                              "ASAN_OPTIONS=verify_asan_link_order=0"};

struct ClosingCase {
  const char* name;
  std::string keys;
  std::string row1, row2;
  int foreground;  // of the closing text
  std::pair<int, int> cursor;
  std::string contentsOfA;
  int status;
  // Standard error, the terminal here: why the run failed, on the rows
  // after the closing text.
  std::vector<std::string> said;
};

TEST(Swap, ClosingScreens) {
  const ClosingCase cases[] = {
      {"success",
       "a\rb\r",
       "--- nameswap: file name swap ---",
       "Rename Successful !!!",
       15,
       {3, 1},
       "file B",
       swapped},
      {"second missing: put back",
       "a\rmissing\r",
       "File(s) Not Found",
       "",
       15,
       {4, 1},
       "file A",
       asTheyWere,
       {"nameswap: cannot rename 'missing' to 'TEMP2.TMP': No such file or directory",
        "nameswap: 'a' has its own name again"}},
      {"first missing: the fatal report",
       "missing\rb\r",
       "",
       "Error 53  at pgm-ctr: 463 ",
       7,
       {5, 1},  // the lines, then the shell's prompt, each on a line of its own
       "file A",
       asTheyWere,
       {"nameswap: cannot rename 'missing' to 'TEMP1.TMP': No such file or directory",
        "nameswap: nothing was renamed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFiles files;
    PtySession session({.directory = files.path()});
    session.show(shellPicture(25, 10, 1));
    const termios settings = session.settings();
    session.start();
    ASSERT_TRUE(session.waitForText(15, "1st Filename: "));
    session.type(c.keys);
    ASSERT_EQ(session.waitExit(), c.status);
    EXPECT_EQ(session.rowText(1).substr(0, c.row1.size()), c.row1);
    EXPECT_EQ(session.rowText(1).substr(c.row1.size()), std::string(80 - c.row1.size(), ' '));
    EXPECT_EQ(session.rowText(2).substr(0, c.row2.size()), c.row2);
    const int textRow = c.row1.empty() ? 2 : 1;
    EXPECT_EQ(session.cell(textRow, 1).foreground, c.foreground);
    EXPECT_EQ(session.cell(textRow, 1).background, 0);
    const int saidFrom = c.row1.empty() ? 3 : 2;
    for (std::size_t i = 0; i < c.said.size(); ++i) {
      const std::string row = session.rowText(saidFrom + static_cast<int>(i));
      EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), c.said[i]);
    }
    for (int row = std::max(3, saidFrom + static_cast<int>(c.said.size())); row <= 25; ++row) {
      EXPECT_EQ(session.rowText(row), std::string(80, ' ')) << row;
    }
    EXPECT_EQ(session.cell(25, 80).background, 0) << "cleared in bright white on black";
    EXPECT_EQ(session.cursor(), c.cursor);
    EXPECT_EQ(files.contents("a"), c.contentsOfA);
    EXPECT_FALSE(files.has("TEMP1.TMP"));
    EXPECT_FALSE(files.has("TEMP2.TMP"));
    expectTerminalGivenBack(session, settings);
  }
}

TEST(Swap, BothNamesTypedAheadBeforeTheProgramStarts) {
  ScratchFiles files;
  PtySession session({.directory = files.path(), .typedAhead = "a\rb\r"});
  session.start();
  ASSERT_EQ(session.waitExit(), 0);
  EXPECT_EQ(session.rowText(2).substr(0, 21), "Rename Successful !!!");
  EXPECT_EQ(files.contents("a"), "file B");
  EXPECT_EQ(files.contents("b"), "file A");
}

// Sent from outside, a fault signal waits for the renames like the others.
TEST(Swap, ASignalBetweenTwoRenamesWaitsForTheFourth) {
  std::vector<int> signals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGUSR1, SIGALRM, SIGILL};
  if (!faultsAreTheSanitizers) signals.insert(signals.end(), {SIGBUS, SIGSEGV});
  for (const int signal : signals) {
    SCOPED_TRACE(strsignal(signal));
    ScratchFiles files;
    PtySession session({.directory = files.path(), .environment = slowRenames});
    const termios settings = session.settings();
    session.start();
    ASSERT_TRUE(session.waitForText(15, "1st Filename: "));
    session.type("a\rb\r");
    // The first rename is done and the second is under way.
    ASSERT_TRUE(session.waitFor([&] { return files.has("TEMP1.TMP"); }, 5s));
    session.signal(signal);
    EXPECT_EQ(session.waitExit(10s), 128 + signal) << "the signal still ends the run, afterwards";
    EXPECT_EQ(files.contents("a"), "file B");
    EXPECT_EQ(files.contents("b"), "file A");
    EXPECT_FALSE(files.has("TEMP1.TMP"));
    EXPECT_FALSE(files.has("TEMP2.TMP"));
    EXPECT_EQ(session.rowText(2).substr(0, 21), "Rename Successful !!!");
    expectTerminalGivenBack(session, settings);
  }
}

// A stop asked for during the renames comes once the run is over and the
// terminal given back; continued, the program just ends.
TEST(Swap, AStopDuringTheRenamesWaitsForTheEnd) {
  for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(strsignal(stop));
    ScratchFiles files;
    PtySession session({.directory = files.path(), .environment = slowRenames, .asJob = true});
    const termios settings = session.settings();
    session.start();
    waitForFirstPrompt(session);
    session.type("a\rb\r");
    ASSERT_TRUE(session.waitFor([&] { return files.has("TEMP1.TMP"); }, 5s));
    session.signal(stop);
    ASSERT_TRUE(session.waitStopped(10s));
    EXPECT_EQ(files.contents("a"), "file B");
    EXPECT_EQ(files.contents("b"), "file A");
    EXPECT_EQ(files.names(), (std::vector<std::string>{"a", "b"}));
    // Written before the stop: the closing screen and the give-back.
    EXPECT_TRUE(session.waitFor([&] {
      return session.rowText(2).substr(0, 21) == "Rename Successful !!!" && session.cursorVisible();
    }));
    expectTerminalGivenBack(session, settings);
    session.continueInForeground();
    EXPECT_EQ(session.waitExit(), 0);
  }
}

// The terminal stops taking output while the renames run, so the closing
// screen cannot go out; a SIGTERM sent meanwhile still ends the process as
// soon as the renames are done, with the modes given back.
TEST(Swap, ATerminalThatStopsTakingOutputDuringTheRenamesDoesNotKeepTheProcess) {
  ScratchFiles files;
  PtySession session({.directory = files.path(), .environment = slowRenames});
  const termios settings = session.settings();
  session.start();
  waitForFirstPrompt(session);
  session.type("a\rb\r");
  ASSERT_TRUE(session.waitFor([&] { return files.has("TEMP1.TMP"); }, 5s));
  session.holdOutput(true);
  session.signal(SIGTERM);
  ASSERT_TRUE(session.waitFor([&] { return files.contents("a") == "file B"; }, 5s));
  const auto swapped = std::chrono::steady_clock::now();
  EXPECT_EQ(session.waitExit(3s), 128 + SIGTERM);
  EXPECT_LT(std::chrono::steady_clock::now() - swapped, 1s);
  EXPECT_EQ(files.contents("b"), "file A");
  EXPECT_EQ(files.names(), (std::vector<std::string>{"a", "b"}));
  expectSameModes(session, settings);
  session.holdOutput(false);
}

// What the user types for the shell while the renames run is the shell's:
// giving the terminal back keeps it.
TEST(Swap, KeysTypedDuringTheRenamesAreLeftForTheShell) {
  ScratchFiles files;
  PtySession session({.directory = files.path(), .environment = slowRenames});
  session.start();
  waitForFirstPrompt(session);
  session.type("a\rb\r");
  ASSERT_TRUE(session.waitFor([&] { return files.has("TEMP1.TMP"); }, 5s));
  session.type("ls -l\r");
  ASSERT_EQ(session.waitExit(5s), 0);
  EXPECT_EQ(files.contents("a"), "file B");
  EXPECT_NE(session.pendingInput().find("ls -l"), std::string::npos);
}

TEST(Swap, NamesFromAPipeOnePerLine) {
  ScratchFiles files;
  PtySession session({.directory = files.path(), .pipedInput = "a\nb\n"});
  session.start();
  ASSERT_EQ(session.waitExit(), 0);
  EXPECT_EQ(session.rowText(2).substr(0, 21), "Rename Successful !!!");
  EXPECT_EQ(files.contents("a"), "file B");
  EXPECT_EQ(files.contents("b"), "file A");
  EXPECT_EQ(files.names(), (std::vector<std::string>{"a", "b"}));
}

TEST(Swap, ASignalAtThePromptGivesTheTerminalBack) {
  ScratchFiles files;
  PtySession session({.directory = files.path()});
  const termios settings = session.settings();
  session.start();
  ASSERT_TRUE(session.waitForText(15, "1st Filename: "));
  session.type("a");
  ASSERT_TRUE(session.waitForText(15, " a"));
  session.signal(SIGTERM);
  EXPECT_EQ(session.waitExit(), 128 + SIGTERM);
  EXPECT_EQ(files.contents("a"), "file A");
  expectTerminalGivenBack(session, settings);
}

}  // namespace
}  // namespace nameswap::e2e
