// Runs in one folder take turns at the renames (the folder's lock), and a
// program that runs out of memory once the renames have begun still ends
// with the files where it says and the outcome's status.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/expectations.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/scratch_files.h"

namespace nameswap::e2e {
namespace {

// The folder's lock held by the test, as another run would hold it.
class HeldLock {
 public:
  explicit HeldLock(const std::filesystem::path& folder)
      : fd_(open(folder.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY)) {
    if (fd_ < 0 || flock(fd_, LOCK_EX) != 0) ADD_FAILURE() << "cannot lock " << folder;
  }
  ~HeldLock() { release(); }
  void release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

std::vector<std::string> environmentWith(const std::string& shim, const std::string& setting) {
  return {"LANG=C.UTF-8", "TERM=xterm-256color", preload(shim), setting,
          "ASAN_OPTIONS=verify_asan_link_order=0"};
}

// The names a and b, piped in or as operands.
void giveTheNames(SessionOptions& options, bool piped) {
  if (piped) {
    options.pipedInput = "a\nb\n";
  } else {
    options.command = {NAMESWAP_BINARY, "a", "b"};
  }
}

// Many runs at once in one folder, each rename slowed down so that they
// overlap: each takes its turn, so every pair is swapped and no temporary
// name is left.
TEST(Turns, RunsInOneFolderTakeTurns) {
  ScratchFiles files;
  constexpr int runs = 8;
  std::vector<std::unique_ptr<PtySession>> sessions;
  for (int i = 0; i < runs; ++i) {
    const std::string first = "first" + std::to_string(i), second = "second" + std::to_string(i);
    std::ofstream(files.path() / first) << first;
    std::ofstream(files.path() / second) << second;
    sessions.push_back(std::make_unique<PtySession>(
        SessionOptions{.directory = files.path(),
                       .environment = environmentWith(SLOW_RENAME_SHIM, "SLOW_RENAME_MS=20"),
                       .command = {NAMESWAP_BINARY, "-q", first, second},
                       .standardOutput = StandardOutput::pipe,
                       .standardErrorPipe = true}));
  }
  for (auto& session : sessions) session->start();
  for (int i = 0; i < runs; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    EXPECT_EQ(sessions[i]->waitExit(10s), swapped) << sessions[i]->stderrText();
    EXPECT_EQ(sessions[i]->stderrText(), "");
    EXPECT_EQ(files.contents("first" + std::to_string(i)), "second" + std::to_string(i));
    EXPECT_EQ(files.contents("second" + std::to_string(i)), "first" + std::to_string(i));
  }
  EXPECT_FALSE(files.has("TEMP1.TMP"));
  EXPECT_FALSE(files.has("TEMP2.TMP"));
}

// A lock that another run never gives back: the run waits for about two
// seconds, then goes on without it, says so, and swaps.
TEST(Turns, ALockNeverGivenBackIsWaitedForAWhile) {
  for (const bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "names piped in" : "names as operands");
    ScratchFiles files;
    HeldLock held(files.path());
    SessionOptions options{.directory = files.path(),
                           .standardOutput = StandardOutput::pipe,
                           .standardErrorPipe = true};
    giveTheNames(options, piped);
    PtySession session(options);
    const auto started = std::chrono::steady_clock::now();
    session.start();
    EXPECT_EQ(session.waitExit(10s), swapped);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1900ms);
    EXPECT_EQ(session.stderrText(),
              "nameswap: another run kept this folder's lock: the renames went on without it\n");
    EXPECT_EQ(session.stdoutText(), std::string(bannerLine) + "\nRename Successful !!!\n");
    EXPECT_EQ(files.contents("a"), "file B");
  }
}

// The turn ends with the last rename or the undo, before any closing
// output: a run whose closing text waits for a full pipe, or whose undo
// failed, keeps no other run waiting.
TEST(Turns, TheTurnEndsBeforeTheClosingOutput) {
  for (const bool failed : {false, true}) {
    SCOPED_TRACE(failed ? "after the error report" : "after a swap");
    ScratchFiles files;
    std::ofstream(files.path() / "c") << "file C";
    std::ofstream(files.path() / "d") << "file D";
    // Standard output a full pipe, and, for the error report, standard
    // error the same pipe.
    PtySession stuck(
        {.directory = files.path(),
         .command = {"/bin/sh", "-c", failed ? "exec \"$0\" missing b 2>&1" : "exec \"$0\" a b",
                     NAMESWAP_BINARY},
         .standardOutput = StandardOutput::fullNonBlockingPipe});
    stuck.start();
    ASSERT_TRUE(stuck.waitFor([&] { return stuck.inSystemCall(pollCall) || !stuck.running(); }));
    ASSERT_TRUE(stuck.running()) << "it waits to write its closing text";
    PtySession next({.directory = files.path(),
                     .command = {NAMESWAP_BINARY, "c", "d"},
                     .standardOutput = StandardOutput::pipe,
                     .standardErrorPipe = true});
    const auto started = std::chrono::steady_clock::now();
    next.start();
    EXPECT_EQ(next.waitExit(), swapped);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "it did not wait for a turn";
    EXPECT_EQ(next.stderrText(), "");
    stuck.readStandardOutput();
    EXPECT_EQ(stuck.waitExit(), failed ? errorReport : swapped);
  }
}

// While a run waits for its turn nothing is renamed yet: a signal ends it at
// once, as it would end it at a prompt.
TEST(Turns, ASignalWhileWaitingEndsTheRunWithNothingRenamed) {
  ScratchFiles files;
  HeldLock held(files.path());
  PtySession session({.directory = files.path(),
                      .command = {NAMESWAP_BINARY, "a", "b"},
                      .standardOutput = StandardOutput::pipe});
  session.start();
  ASSERT_TRUE(session.waitFor([&] { return session.inSystemCall(SYS_clock_nanosleep); }))
      << "the run waits for its turn";
  session.signal(SIGTERM);
  EXPECT_EQ(session.waitExit(), 128 + SIGTERM);
  EXPECT_EQ(files.names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(files.contents("a"), "file A");
}

// At the form, the wait for the turn is the one wait: a stop gives the
// terminal back and stops; after fg the form is drawn again, and once the
// lock is free the names are swapped.
TEST(Turns, AStopWhileWaitingAtTheForm) {
  ScratchFiles files;
  PtySession session({.directory = files.path(), .asJob = true});
  const termios before = session.settings();
  session.start();
  // Taken once the job's shell has been forked, which would keep it.
  HeldLock held(files.path());
  waitForFirstPrompt(session);
  session.type("a\rb\r");
  ASSERT_TRUE(session.waitFor([&] {
    return session.keysUnread() == 0 && session.inSystemCall(SYS_ppoll);
  })) << "both names read, the run waits";
  session.signal(SIGTSTP);
  ASSERT_TRUE(session.waitStopped());
  expectSameModes(session, before);
  EXPECT_EQ(files.contents("a"), "file A") << "nothing renamed";
  session.show("\x1b[2J");  // the shell writes over the picture
  session.continueInForeground();
  ASSERT_TRUE(session.waitForText(17, "2nd Filename:  b")) << "the form drawn again";
  held.release();
  EXPECT_EQ(session.waitExit(), swapped);
  EXPECT_EQ(files.contents("a"), "file B");
  EXPECT_EQ(session.rowText(2).substr(0, 21), "Rename Successful !!!");
}

// Allocations that fail from some rename on, once or for ever: nothing
// between the first rename and the last allocates, so the swap is made;
// what fails after it is said in one line, and the status stays the
// outcome's.
TEST(OutOfMemory, AfterTheRenamesBeganTheFilesAreWhereTheStatusSays) {
  for (const int after : {1, 2, 3, 4}) {
    for (const bool once : {true, false}) {
      for (const bool piped : {false, true}) {
        SCOPED_TRACE("from rename " + std::to_string(after) + (once ? ", once" : ", for ever") +
                     (piped ? ", piped" : ", operands"));
        ScratchFiles files;
        std::vector<std::string> environment =
            environmentWith(FAILING_ALLOCATION_SHIM, "FAIL_AFTER_RENAME=" + std::to_string(after));
        if (once) environment.push_back("FAIL_ONCE=1");
        SessionOptions options{.directory = files.path(),
                               .environment = environment,
                               .standardOutput = StandardOutput::pipe,
                               .standardErrorPipe = true};
        giveTheNames(options, piped);
        PtySession session(options);
        session.start();
        EXPECT_EQ(session.waitExit(), swapped) << session.stderrText();
        EXPECT_EQ(files.contents("a"), "file B");
        EXPECT_EQ(files.contents("b"), "file A");
        EXPECT_EQ(files.names(), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(session.stderrText(), "nameswap: internal error: std::bad_alloc\n")
            << "the closing text could not be made";
      }
    }
  }
  // A failure, then no memory: the failure's lines, then the fault's.
  ScratchFiles files;
  PtySession session(
      {.directory = files.path(),
       .environment = environmentWith(FAILING_ALLOCATION_SHIM, "FAIL_AFTER_RENAME=1"),
       .command = {NAMESWAP_BINARY, "a", "missing"},
       .standardOutput = StandardOutput::pipe,
       .standardErrorPipe = true});
  session.start();
  EXPECT_EQ(session.waitExit(), putBack);
  EXPECT_EQ(session.stderrText(),
            "nameswap: cannot rename 'missing' to 'TEMP2.TMP': No such file or directory\n"
            "nameswap: 'a' has its own name again\n"
            "nameswap: internal error: std::bad_alloc\n");
  EXPECT_EQ(files.names(), (std::vector<std::string>{"a", "b"}));
}

// No memory for the closing paint of a large window after a swap: the
// terminal is given back, the fault is said, and the status is the swap's.
TEST(OutOfMemory, TheClosingPaintOfALargeWindowKeepsTheSwapsStatus) {
  ScratchFiles files;
  PtySession session(
      {.directory = files.path(),
       .environment = environmentWith(FAILING_ALLOCATION_SHIM, "FAIL_AFTER_RENAME=4"),
       .standardErrorPipe = true,
       .reportedSize = std::pair{200, 600}});
  const termios before = session.settings();
  session.start();
  waitForFirstPrompt(session);
  session.type("a\rb\r");
  EXPECT_EQ(session.waitExit(), swapped) << session.stderrText();
  EXPECT_EQ(session.stderrText(), "nameswap: internal error: std::bad_alloc\n");
  EXPECT_EQ(files.contents("a"), "file B");
  expectSameModes(session, before);
}

}  // namespace
}  // namespace nameswap::e2e
