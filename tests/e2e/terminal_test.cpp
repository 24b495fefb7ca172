// The terminal survives what the environment does to the program: a stop and
// continue from outside, every terminating signal, a terminal that stops
// reading, signals in quick succession.
#include <gtest/gtest.h>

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
// process group; SIGTSTP comes from outside (Ctrl-Z is a key in raw mode).
TEST(JobControl, StoppedAndContinuedTheFormComesBackAndTypingGoesOn) {
  ScratchFiles files;
  PtySession session({.directory = files.path(), .asJob = true});
  const termios cooked = session.settings();
  session.start();
  waitForFirstPrompt(session);
  session.type("a");
  ASSERT_TRUE(session.waitFor([&] { return session.cell(15, 60).text == "a"; }));

  session.signal(SIGTSTP);
  ASSERT_TRUE(session.waitStopped());
  session.settle(50ms);
  // Stopped: the shell has its terminal back.
  expectTerminalGivenBack(session, cooked);

  // The shell writes over the screen, sets its modes as it likes them, and
  // continues the job in the foreground.
  session.show("\x1b[H\x1b[2J[1]+  Stopped                 nameswap\r\n$ fg\r\nnameswap\r\n");
  session.setSettings(cooked);
  session.continueInForeground();
  ASSERT_TRUE(session.waitFor([&] {
    return session.cell(19, 78).background == 7 && session.cell(15, 60).text == "a" &&
           session.cursorVisible() && session.cursor() == std::make_pair(15, 61);
  })) << "the picture is repainted and the cursor stands where typing goes on";
  expectPanel(session, 1);
  EXPECT_TRUE(isRaw(session.settings()));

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

// Every terminating signal, at the prompt: the terminal is given back, then
// the signal ends the run.
TEST(Signals, EveryTerminatingSignalGivesTheTerminalBack) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM,
                           SIGPROF, SIGXCPU, SIGXFSZ, SIGPOLL, SIGPWR, SIGRTMIN, SIGRTMAX}) {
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
  EXPECT_EQ(session.waitExit(), 0);
}

// A terminal that takes no more output (as one whose reader has stopped):
// SIGTERM comes while the program waits at the prompt, or is blocked writing
// the echo or the closing screen, or a second signal comes while the first
// one's handler waits to give the terminal back. The modes come back first,
// the restore bytes are not waited for long, and the process is gone at once.
TEST(Signals, ATerminalThatTakesNoOutputDoesNotKeepTheProcess) {
  const struct {
    const char* name;
    std::string keys;  // typed once the output is held
    int secondSignal;  // sent 50 ms after SIGTERM; 0 for none
  } cases[] = {
      {"waiting at the prompt", "", 0},
      {"blocked writing the echo", "abc", 0},
      {"blocked writing the closing screen", "\r", 0},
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
    std::this_thread::sleep_for(100ms);
    const auto sent = std::chrono::steady_clock::now();
    session.signal(SIGTERM);
    if (c.secondSignal != 0) {
      std::this_thread::sleep_for(50ms);
      session.signal(c.secondSignal);
    }
    EXPECT_EQ(session.waitExit(2s), 128 + SIGTERM);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 1s);
    expectSameModes(session, before);
    session.holdOutput(false);
  }
}

// Two signals at once, and a signal racing with the end of the run (the abort
// path, where nothing is held): whichever wins, the terminal is given back.
TEST(Signals, SignalsInQuickSuccessionAndDuringTheFinalRestore) {
  for (const int delayUs : {0, 100, 300, 1000, 3000}) {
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
      if (atTheEnd) {
        EXPECT_TRUE(status == 0 || status == 128 + SIGTERM) << status;
      } else {
        EXPECT_TRUE(status == 128 + SIGTERM || status == 128 + SIGINT) << status;
      }
      expectTerminalGivenBack(session, before);
    }
  }
}

}  // namespace
}  // namespace nameswap::e2e
