// The terminal survives what the environment does to the program: stops and
// continues from outside, with and without a shell, every signal that ends
// the process, a terminal that stops taking output, signals in quick
// succession.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include "tests/e2e/expectations.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/scratch_files.h"

namespace nameswap::e2e {
namespace {

bool isRaw(const termios& settings) {
  return (settings.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (settings.c_iflag & IXON) == 0;
}

// The test acts as the shell: the program is the terminal's foreground
// process group; the stops come from outside (Ctrl-Z is a key in raw mode).
// Each stop gives the terminal back, each continue takes it again and
// repaints what the shell wrote over.
TEST(JobControl, StoppedAndContinuedTwiceTheFormComesBackEachTime) {
  for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(strsignal(stop));
    ScratchFiles files;
    PtySession session({.directory = files.path(), .asJob = true});
    const termios cooked = session.settings();
    session.start();
    waitForFirstPrompt(session);
    session.type("a");
    ASSERT_TRUE(session.waitFor([&] { return session.cell(15, 60).text == "a"; }));
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE("stop " + std::to_string(round));
      session.signal(stop);
      ASSERT_TRUE(session.waitStopped());
      // The give-back, written before the stop, ends the line of the input.
      EXPECT_TRUE(session.waitFor([&] { return session.cursor() == std::make_pair(16, 1); }));
      expectTerminalGivenBack(session, cooked);

      // The shell writes over the screen, sets its modes as it likes them,
      // and continues the job in the foreground.
      session.show("\x1b[H\x1b[2J[1]+  Stopped                 nameswap\r\n$ fg\r\nnameswap\r\n");
      session.setSettings(cooked);
      session.continueInForeground();
      ASSERT_TRUE(session.waitFor([&] {
        return session.cell(19, 78).background == 7 && session.cell(15, 60).text == "a" &&
               session.cursorVisible() && session.cursor() == std::make_pair(15, 61);
      })) << "the picture is repainted and the cursor stands where typing goes on";
      expectPanel(session, 1);
      EXPECT_TRUE(isRaw(session.settings()));
    }
    session.type("\x7f");  // erase goes on working, and Enter is CR again
    ASSERT_TRUE(session.waitFor([&] { return session.cursor() == std::make_pair(15, 60); }));
    session.type("a\r");
    waitForSecondPrompt(session);
    session.type("b\r");
    ASSERT_EQ(session.waitExit(), 0);
    EXPECT_EQ(session.rowText(2).substr(0, 21), "Rename Successful !!!");
    EXPECT_EQ(files.contents("a"), "file B");
    expectTerminalGivenBack(session, cooked);
  }
}

// Stopped, put in the background by the shell, then `kill %1` (SIGTERM and
// SIGCONT): the job never touches the terminal from the background and is
// gone at once.
TEST(JobControl, AStoppedJobPutInTheBackgroundIsKilledAtOnce) {
  PtySession session({.asJob = true});
  const termios cooked = session.settings();
  session.start();
  waitForFirstPrompt(session);
  session.signal(SIGTSTP);
  ASSERT_TRUE(session.waitStopped());
  session.continueInBackground();
  ASSERT_TRUE(session.waitStopped()) << "stopped again as it would touch the terminal";
  session.settle(50ms);
  const std::size_t sent = session.output().size();
  const auto killed = std::chrono::steady_clock::now();
  session.signal(SIGTERM);
  session.signal(SIGCONT);
  EXPECT_EQ(session.waitExit(2s), 128 + SIGTERM);
  EXPECT_LT(std::chrono::steady_clock::now() - killed, 1s);
  expectSameModes(session, cooked);
  EXPECT_EQ(session.output().size(), sent) << "nothing written from the background";
}

// Started in the background (`nameswap &`), then `bg` twice: each continue
// finds the terminal another's, and the job stops again before it touches
// it.
TEST(JobControl, ContinuedInTheBackgroundAgainAndAgainItStopsEachTime) {
  PtySession session({.asJob = true, .inBackground = true});
  const termios before = session.settings();
  session.start();
  ASSERT_TRUE(session.waitStopped());
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("bg " + std::to_string(round));
    session.continueInBackground();
    ASSERT_TRUE(session.waitStopped()) << "stopped again as it would touch the terminal";
    EXPECT_EQ(session.output(), "") << "nothing written from the background";
    expectSameModes(session, before);
  }
  session.continueInForeground();
  waitForFirstPrompt(session);
  session.type("\r");
  ASSERT_EQ(session.waitExit(), cancelled);
}

// The caller ignored the stops, as `(trap '' TTOU TTIN TSTP; exec nameswap) &`
// does: in the background the program never stops, never touches the
// terminal, and a read from it ends the input (the kernel's EIO).
TEST(JobControl, StopsTheCallerIgnoredStayIgnoredInTheBackground) {
  ScratchFiles files;
  PtySession session({.directory = files.path(),
                      .ignoredSignals = {SIGTTOU, SIGTTIN, SIGTSTP},
                      .asJob = true,
                      .inBackground = true});
  const termios before = session.settings();
  session.start();
  ASSERT_EQ(session.waitExit(), cancelled) << "the job stopped or hung";
  EXPECT_EQ(session.output(), "") << "nothing written from the background";
  EXPECT_EQ(files.contents("a"), "file A");
  expectSameModes(session, before);
}

// SIGSTOP cannot be caught: nothing is given back, but after SIGCONT the
// program takes the terminal again and repaints what was written over it,
// with no shell around it as in a shell's job.
TEST(JobControl, StoppedBySigstopTheFormComesBackAtTheContinue) {
  for (const bool asJob : {false, true}) {
    SCOPED_TRACE(asJob ? "a shell's job" : "no shell");
    ScratchFiles files;
    PtySession session({.directory = files.path(), .asJob = asJob});
    const termios cooked = session.settings();
    session.start();
    waitForFirstPrompt(session);
    session.type("a");
    ASSERT_TRUE(session.waitFor([&] { return session.cell(15, 60).text == "a"; }));
    session.signal(SIGSTOP);
    ASSERT_TRUE(session.waitStopped());
    // Meanwhile the shell's `stty sane` puts the line discipline back.
    session.setSettings(cooked);
    session.show("\x1b[H\x1b[2Jsomething else was here\r\n");
    if (asJob) {
      session.continueInForeground();
    } else {
      session.signal(SIGCONT);
    }
    ASSERT_TRUE(session.waitFor([&] {
      return session.cell(19, 78).background == 7 && session.cell(15, 60).text == "a" &&
             session.cursor() == std::make_pair(15, 61);
    })) << "repainted at once";
    EXPECT_TRUE(isRaw(session.settings())) << "raw mode taken again";
    session.type("\x1b");
    ASSERT_TRUE(session.waitFor([&] {
      return session.cell(15, 60).text == " " && session.cursor() == std::make_pair(15, 60);
    })) << "Esc erases the name, as a key of the raw terminal";
    session.type("a\r");
    waitForSecondPrompt(session);
    session.type("b\r");
    ASSERT_EQ(session.waitExit(), 0);
    EXPECT_EQ(files.contents("a"), "file B");
  }
}

// Every signal that ends the process, at the prompt: the terminal is given
// back, then the signal takes its default action.
TEST(Signals, EverySignalThatEndsTheProcessGivesTheTerminalBack) {
  std::vector<int> signals = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,   SIGABRT,  SIGALRM,   SIGUSR1,
                              SIGUSR2, SIGPROF, SIGXCPU, SIGXFSZ,   SIGPOLL,  SIGVTALRM, SIGPWR,
                              SIGILL,  SIGTRAP, SIGSYS,  SIGSTKFLT, SIGRTMIN, SIGRTMAX};
  if (!faultsAreTheSanitizers) signals.insert(signals.end(), {SIGSEGV, SIGBUS, SIGFPE});
  for (const int signal : signals) {
    SCOPED_TRACE(strsignal(signal));
    PtySession session;
    const termios before = session.settings();
    session.start();
    waitForFirstPrompt(session);
    session.signal(signal);
    EXPECT_EQ(session.waitExit(), 128 + signal);
    expectTerminalGivenBack(session, before);
  }
}

TEST(Signals, ASignalIgnoredByTheCallerStaysIgnored) {
  PtySession session({.ignoredSignals = {SIGHUP}});
  session.start();
  waitForFirstPrompt(session);
  session.signal(SIGHUP);
  session.type("x");
  ASSERT_TRUE(session.waitFor([&] { return session.cell(15, 60).text == "x"; })) << "still running";
  session.type("\x1b\r");
  EXPECT_EQ(session.waitExit(), cancelled);
}

// A terminal that takes no more output (as one whose reader has stopped):
// SIGTERM comes while the program waits at the prompt, or waits to send the
// echo or the closing screen, or a second signal comes while the first
// one's handler waits to give the terminal back. The modes come back first,
// while the restore bytes are still waited for; then the process is gone.
TEST(Signals, ATerminalThatTakesNoOutputDoesNotKeepTheProcess) {
  const struct {
    const char* name;
    std::string keys;  // typed once the output is held
    int secondSignal;  // sent 50 ms after SIGTERM; 0 for none
  } cases[] = {
      {"waiting at the prompt", "", 0},
      {"waiting to send the echo", "abc", 0},
      {"waiting to send the closing screen", "\r", 0},
      {"a second signal during the restore waits for it", "", SIGINT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session;
    const termios before = session.settings();
    session.start();
    waitForFirstPrompt(session);
    session.holdOutput(true);
    session.type(c.keys);
    // The keys read, and the program in its one wait: for keys, or for room.
    ASSERT_TRUE(session.waitFor(
        [&] { return session.keysUnread() == 0 && session.inSystemCall(SYS_ppoll); }));
    const auto sent = std::chrono::steady_clock::now();
    session.signal(SIGTERM);
    if (c.secondSignal != 0) {
      // The handler waits for room for the restore bytes (poll(2)).
      ASSERT_TRUE(session.waitFor([&] { return session.inSystemCall(pollCall); }));
      session.signal(c.secondSignal);
    }
    bool modesBackWhileWaiting = false;
    while (std::chrono::steady_clock::now() - sent < 2s && session.running()) {
      if (!isRaw(session.settings())) modesBackWhileWaiting = session.running();
      if (modesBackWhileWaiting) break;
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(modesBackWhileWaiting) << "the modes before the bytes";
    EXPECT_EQ(session.waitExit(2s), 128 + SIGTERM);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 1s);
    expectSameModes(session, before);
    session.holdOutput(false);
  }
}

// A large window without bce (the closing screen is more than the terminal
// buffers) whose terminal stops reading for a while: once it reads again,
// the whole closing screen arrives, nothing of it dropped.
TEST(Signals, ATerminalThatStopsReadingForAWhileGetsTheWholeClosingScreen) {
  ScratchFiles files;
  PtySession session({.rows = 150,
                      .columns = 300,
                      .directory = files.path(),
                      .environment = {"LANG=C.UTF-8", "TERM=screen"}});
  session.start();
  ASSERT_TRUE(session.waitForText(15, "1st Filename: "));
  session.holdOutput(true);
  session.type("a\rb\r");
  ASSERT_TRUE(session.waitFor([&] {
    return files.contents("a") == "file B" && session.inSystemCall(SYS_ppoll);
  })) << "waiting for the terminal to take the closing screen";
  session.holdOutput(false);
  ASSERT_EQ(session.waitExit(), 0);
  EXPECT_EQ(session.rowText(2).substr(0, 21), "Rename Successful !!!");
  for (const auto& [row, column] : {std::pair{1, 300}, {80, 150}, {150, 1}, {150, 300}}) {
    EXPECT_EQ(session.cell(row, column).background, 0) << row << "," << column;
  }
}

// A window of 65535 by 65535 cells without bce: after the clear of the
// closing screen every one of its cells is painted, 4 GB. That goes out in
// bounded pieces, each through the wait: the memory stays small (the
// address space is limited to 1 GiB), and a SIGTERM gets in at once.
TEST(Signals, AHugeWindowWithoutBceIsPaintedInPiecesThatLetSignalsIn) {
  if (faultsAreTheSanitizers) GTEST_SKIP() << "a sanitizer needs more address space";
  ScratchFiles files;
  PtySession session({.directory = files.path(),
                      .environment = {"LANG=C.UTF-8", "TERM=screen"},
                      .reportedSize = std::pair{65535, 65535},
                      .addressSpaceLimit = std::size_t{1} << 30});
  const termios before = session.settings();
  session.start();
  ASSERT_TRUE(session.waitForText(15, "1st Filename: "));
  session.type("a\rb\r");
  ASSERT_TRUE(session.waitFor([&] {
    return files.contents("a") == "file B" && session.output().size() > 200'000;
  })) << "the painting has begun; "
      << session.output().size() << " bytes";
  const auto sent = std::chrono::steady_clock::now();
  session.signal(SIGTERM);
  EXPECT_EQ(session.waitExit(2s), 128 + SIGTERM);
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 1s);
  expectSameModes(session, before);
}

// One call to the terminal fails, once (the shim): a signal during it
// (EINTR) is survived by making the call again; a terminal that refuses raw
// mode keeps its own line editing and gets the plain dialogue; a terminal
// that does not say how many keys were typed ahead has each line feed taken
// for Enter. Whatever fails, the terminal ends in its own modes.
TEST(FailingCalls, OneFailedCallToTheTerminalIsSurvived) {
  const struct {
    const char* name;
    const char* call;
    int at;
    int error;
    bool typedAhead;  // else typed at the prompts
    bool dialogue;    // the plain dialogue instead of the form
    bool signalled;   // SIGTERM at the first prompt instead of names
  } cases[] = {
      {"raw mode interrupted", "tcsetattr", 1, EINTR, false, false, false},
      {"raw mode refused", "tcsetattr", 1, EIO, false, true, false},
      {"the count of keys typed ahead refused", "FIONREAD", 1, EIO, true, false, false},
      {"the give-back interrupted", "tcsetattr", 2, EINTR, true, false, false},
      {"the handler's give-back interrupted", "tcsetattr", 2, EINTR, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFiles files;
    PtySession session(
        {.directory = files.path(),
         .environment = {"LANG=C.UTF-8", "TERM=xterm-256color", preload(FAILING_CALL_SHIM),
                         "ASAN_OPTIONS=verify_asan_link_order=0",
                         std::string("NAMESWAP_FAIL_CALL=") + c.call,
                         "NAMESWAP_FAIL_AT=" + std::to_string(c.at),
                         "NAMESWAP_FAIL_ERRNO=" + std::to_string(c.error)},
         .typedAhead = c.typedAhead ? "a\rb\r" : ""});
    const termios before = session.settings();
    session.start();
    if (c.dialogue) {
      ASSERT_TRUE(session.waitFor(
          [&] { return session.output().find("1st Filename:  ") != std::string::npos; }));
      session.type("a\r");
      ASSERT_TRUE(session.waitFor(
          [&] { return session.output().find("2nd Filename:  ") != std::string::npos; }));
      session.type("b\r");
    } else if (!c.typedAhead) {
      waitForFirstPrompt(session);
      if (c.signalled) {
        session.signal(SIGTERM);
        EXPECT_EQ(session.waitExit(), 128 + SIGTERM);
        expectSameModes(session, before);
        continue;
      }
      session.type("a\r");
      waitForSecondPrompt(session);
      session.type("b\r");
    }
    ASSERT_EQ(session.waitExit(), 0) << session.output();
    EXPECT_EQ(files.contents("a"), "file B");
    if (c.dialogue) {
      EXPECT_EQ(session.output().find('\x1b'), std::string::npos) << "no control sequence";
    } else {
      EXPECT_EQ(session.rowText(2).substr(0, 21), "Rename Successful !!!");
    }
    expectSameModes(session, before);
  }
}

// A fault of the program itself (here: memory that cannot be had): the
// terminal is given back, one line goes to standard error, status 70.
TEST(FailingCalls, AnInternalErrorGivesTheTerminalBackAndExits70) {
  ScratchFiles files;
  PtySession session(
      {.directory = files.path(),
       .environment = {"LANG=C.UTF-8", "TERM=xterm-256color", preload(FAILING_NEW_SHIM),
                       "ASAN_OPTIONS=verify_asan_link_order=0"}});
  const termios before = session.settings();
  session.start();
  ASSERT_EQ(session.waitExit(), 70) << session.output();
  EXPECT_EQ(session.output(), "nameswap: internal error: std::bad_alloc\r\n");
  expectSameModes(session, before);
  EXPECT_EQ(files.contents("a"), "file A");
}

// A crash by a stack overflow, during the renames: the fault's handler runs
// on a stack of its own and gives the terminal back before the default
// action ends the process.
TEST(Signals, AStackOverflowGivesTheTerminalBack) {
  if (faultsAreTheSanitizers) GTEST_SKIP() << "the sanitizer reports the overflow itself";
  ScratchFiles files;
  PtySession session(
      {.directory = files.path(),
       .environment = {"LANG=C.UTF-8", "TERM=xterm-256color", preload(STACK_OVERFLOW_SHIM)},
       .typedAhead = "a\rb\r"});
  const termios before = session.settings();
  session.start();
  EXPECT_EQ(session.waitExit(), 128 + SIGSEGV);
  expectSameModes(session, before);
  EXPECT_EQ(files.contents("a"), "file A");
}

// Two signals at once, and a signal racing with the end of the run (the abort
// path, where nothing is held): whichever wins, the terminal is given back.
// Which interleaving ran is in the trace (the status); the moments this can
// only reach by chance are pinned in process (src/terminal/terminal_test.cpp,
// TerminalSignals.ASignalDuringTheLastGiveBack).
TEST(Signals, SignalsInQuickSuccessionAndDuringTheFinalRestore) {
  for (const int delayUs : {0, 1000}) {
    for (const bool atTheEnd : {false, true}) {
      SCOPED_TRACE(std::to_string(delayUs) + (atTheEnd ? " us after Enter" : " us apart"));
      PtySession session;
      const termios before = session.settings();
      session.start();
      waitForFirstPrompt(session);
      if (atTheEnd) {
        session.type("\r");
      } else {
        session.signal(SIGTERM);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
      session.signal(atTheEnd ? SIGTERM : SIGINT);
      const int status = session.waitExit();
      SCOPED_TRACE("status " + std::to_string(status));
      if (atTheEnd) {
        EXPECT_TRUE(status == cancelled || status == 128 + SIGTERM) << status;
      } else {
        EXPECT_TRUE(status == 128 + SIGTERM || status == 128 + SIGINT) << status;
      }
      expectTerminalGivenBack(session, before);
    }
  }
}

// With the names typed ahead nothing waits for a key: the screen goes out
// once, at the end, and the bytes that give the terminal back once more.
TEST(Output, OneWriteForTheScreenOneToGiveTheTerminalBack) {
  ScratchFiles files;
  const std::string countFile = (files.path() / "writes").string();
  PtySession session(
      {.directory = files.path(),
       .environment = {"LANG=C.UTF-8", "TERM=xterm-256color", preload(WRITE_COUNT_SHIM),
                       "ASAN_OPTIONS=verify_asan_link_order=0",
                       "NAMESWAP_WRITE_COUNT=" + countFile},
       .typedAhead = "a\rb\r"});
  session.start();
  ASSERT_EQ(session.waitExit(), 0);
  EXPECT_EQ(session.rowText(2).substr(0, 21), "Rename Successful !!!");
  EXPECT_EQ(files.contents("writes"), "2\n");
}

}  // namespace
}  // namespace nameswap::e2e
