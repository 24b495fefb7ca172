// Standard output that is not a terminal gets nothing but the plain text of
// the final screen; the keys' terminal, if any, shows the form meanwhile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <tuple>

#include "tests/e2e/expectations.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/scratch_files.h"

namespace nameswap::e2e {
namespace {

const std::string banner(bannerLine);

TEST(PlainOutput, TheFourEndingsIntoAPipe) {
  const struct {
    const char* name;
    std::string names;
    std::string transcript;
    int status;
    std::string contentsOfA;
    bool said;  // a failure: said on standard error too
  } cases[] = {
      {"success", "a\nb\n", banner + "\nRename Successful !!!\n", swapped, "file B", false},
      {"abort", "\n", banner + "\nRenaming Aborted by User !!!\n", cancelled, "file A", false},
      {"the first file put back", "a\nmissing\n", "File(s) Not Found\n", asTheyWere, "file A",
       true},
      {"the error report", "missing\nb\n", "\nError 53  at pgm-ctr: 463\n", asTheyWere, "file A",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFiles files;
    PtySession session({.directory = files.path(),
                        .pipedInput = c.names,
                        .standardOutput = StandardOutput::pipe,
                        .standardErrorPipe = true});
    session.start();
    ASSERT_EQ(session.waitExit(), c.status);
    EXPECT_EQ(session.stdoutText(), c.transcript);
    EXPECT_EQ(session.output(), c.transcript) << "nothing went to the terminal";
    EXPECT_EQ(session.stderrText().starts_with("nameswap: cannot rename "), c.said)
        << session.stderrText();
    EXPECT_EQ(files.contents("a"), c.contentsOfA);
  }
}

// Keys from the terminal, standard output a file or a pipe: the form is drawn
// on the terminal, and standard output gets the plain text only.
TEST(PlainOutput, TheFormOnTheKeyboardsTerminalWhileOutputGoesElsewhere) {
  for (const auto output : {StandardOutput::file, StandardOutput::pipe}) {
    SCOPED_TRACE(output == StandardOutput::file ? "a file" : "a pipe");
    ScratchFiles files;
    PtySession session({.directory = files.path(), .standardOutput = output});
    session.show(shellPicture(25, 10, 1));
    const termios settings = session.settings();
    session.start();
    waitForFirstPrompt(session);
    expectPanel(session);
    session.type("a\r");
    waitForSecondPrompt(session);
    session.type("b\r");
    ASSERT_EQ(session.waitExit(), 0);
    EXPECT_EQ(session.rowText(2).substr(0, 21), "Rename Successful !!!") << "on the terminal";
    EXPECT_EQ(session.stdoutText(), banner + "\nRename Successful !!!\n");
    EXPECT_EQ(files.contents("a"), "file B");
    expectTerminalGivenBack(session, settings);
  }
}

// Standard output that fails: the run is over and its status is still the
// outcome's, and standard error says why the text is missing. A
// non-blocking output that is full for a while is waited for, not taken for
// a failure.
TEST(PlainOutput, OutputThatCannotBeWrittenIsSaidAndOutputThatIsSlowIsWaitedFor) {
  for (const auto& [names, status, contentsOfA] :
       {std::tuple{"a\nb\n", swapped, "file B"}, {"a\nmissing\n", asTheyWere, "file A"}}) {
    SCOPED_TRACE(std::string("/dev/full, status ") + std::to_string(status));
    ScratchFiles files;
    PtySession session({.directory = files.path(),
                        .pipedInput = names,
                        .command = {"/bin/sh", "-c", "\"$0\" >/dev/full", NAMESWAP_BINARY},
                        .standardErrorPipe = true});
    session.start();
    ASSERT_EQ(session.waitExit(), status);
    EXPECT_EQ(files.contents("a"), contentsOfA);
    // The failure's lines come first (the run's own), then the output's.
    EXPECT_TRUE(
        session.stderrText().ends_with("nameswap: standard output: No space left on device\n"))
        << session.stderrText();
    EXPECT_EQ(session.output(), "") << "nothing on the terminal";
  }
  {
    SCOPED_TRACE("a full non-blocking pipe");
    ScratchFiles files;
    PtySession session({.directory = files.path(),
                        .pipedInput = "a\nb\n",
                        .standardOutput = StandardOutput::fullNonBlockingPipe});
    session.start();
    // Done with the renames, the program waits for room in the pipe.
    ASSERT_TRUE(session.waitFor([&] {
      return (files.contents("a") == "file B" && session.inSystemCall(pollCall)) ||
             !session.running();
    }));
    ASSERT_TRUE(session.running())
        << "ended with " << session.waitExit() << " at a full pipe: " << session.output();
    session.readStandardOutput();
    ASSERT_EQ(session.waitExit(), 0);
    const std::string& text = session.stdoutText();
    const std::size_t filled = text.find_first_not_of(fullPipeFiller);
    ASSERT_NE(filled, std::string::npos) << "nothing after the " << text.size() << " filler bytes";
    EXPECT_EQ(text.substr(filled), banner + "\nRename Successful !!!\n");
    EXPECT_EQ(files.contents("a"), "file B");
  }
}

// Output into a pipe whose reader has gone is dropped: the run completes, the
// terminal is given back, exit status 0.
TEST(PlainOutput, APipeWhoseReaderHasGone) {
  ScratchFiles files;
  PtySession session({.directory = files.path(), .standardOutput = StandardOutput::closedPipe});
  const termios settings = session.settings();
  session.start();
  waitForFirstPrompt(session);
  session.type("a\rb\r");
  ASSERT_EQ(session.waitExit(), 0);
  EXPECT_EQ(files.contents("a"), "file B");
  expectTerminalGivenBack(session, settings);
}

// No standard output at all (>&-): nothing the program opens takes its
// place, so the closing screen is on the terminal once, with nothing under it.
TEST(PlainOutput, NoStandardOutputAtAll) {
  ScratchFiles files;
  PtySession session({.directory = files.path(), .standardOutput = StandardOutput::closed});
  const termios settings = session.settings();
  session.start();
  waitForFirstPrompt(session);
  session.type("a\rb\r");
  ASSERT_EQ(session.waitExit(), 0);
  EXPECT_EQ(session.rowText(1).substr(0, 32), banner);
  EXPECT_EQ(session.rowText(2).substr(0, 21), "Rename Successful !!!");
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(session.rowText(row), std::string(80, ' ')) << row;
  EXPECT_EQ(session.output().find(banner), session.output().rfind(banner)) << "written once";
  EXPECT_EQ(files.contents("a"), "file B");
  expectTerminalGivenBack(session, settings);
}

// As after su or setpriv: the keys' terminal belongs to another user and
// cannot be opened by name. The form is drawn all the same: on /dev/tty, or,
// without a controlling terminal, on the keys' own descriptor.
TEST(PlainOutput, KeysFromATerminalThatCannotBeOpenedByNameStillGetTheForm) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  const uid_t nobody = 65534;
  const ProgramCopy program(nobody);
  if (program.path().empty()) GTEST_SKIP() << program.whyNot();
  for (const bool controlling : {true, false}) {
    SCOPED_TRACE(controlling ? "/dev/tty" : "no controlling terminal");
    PtySession session({.directory = "/",
                        .command = {program.path()},
                        .standardOutput = StandardOutput::pipe,
                        .asUser = nobody,
                        .controllingTerminal = controlling});
    const termios settings = session.settings();
    session.start();
    waitForFirstPrompt(session);
    expectPanel(session);
    session.type("\r");
    ASSERT_EQ(session.waitExit(), cancelled);
    expectAbortScreen(session);
    EXPECT_EQ(session.stdoutText(), banner + "\nRenaming Aborted by User !!!\n");
    expectTerminalGivenBack(session, settings);
  }
}

}  // namespace
}  // namespace nameswap::e2e
