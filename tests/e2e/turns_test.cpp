// Runs in one folder take turns at the renames (the folder's lock), and a
// program that runs out of memory once the renames have begun still ends
// with the files where it says and the outcome's status.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/expectations.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/scratch_files.h"

namespace nameswap::e2e {
namespace {

// The folder's lock held by the test, as another run would hold its turn.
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

// At the form, a and b typed; both read, the run waits for its turn.
void typeTheNamesAndWaitForTheTurn(PtySession& session) {
  waitForFirstPrompt(session);
  session.type("a\rb\r");
  ASSERT_TRUE(session.waitFor([&] {
    return session.keysUnread() == 0 && session.inSystemCall(SYS_ppoll);
  })) << "both names read, the run waits";
}

// Pairs swapped in one folder by runs that overlap, `atOnce` of them at a
// time, each rename slowed so that they would collide without their turns;
// on a file system without an exclusive rename or hard links the program
// checks, then renames, and only the turn keeps another run out of that
// window. Every pair is swapped and no temporary name is left.
void swapPairsInOneFolder(bool exclusiveRename, int pairs, int atOnce) {
  ScratchFiles files;
  std::vector<std::string> environment = environmentWith(SLOW_RENAME_SHIM, "SLOW_RENAME_MS=3");
  if (!exclusiveRename) environment.push_back("NO_EXCLUSIVE_RENAME=1");
  std::vector<std::unique_ptr<PtySession>> sessions;
  for (int i = 0; i < pairs; ++i) {
    const std::string first = "first" + std::to_string(i), second = "second" + std::to_string(i);
    std::ofstream(files.path() / first) << first;
    std::ofstream(files.path() / second) << second;
    sessions.push_back(std::make_unique<PtySession>(
        SessionOptions{.directory = files.path(),
                       .environment = environment,
                       .command = {NAMESWAP_BINARY, "-q", first, second},
                       .standardOutput = StandardOutput::pipe,
                       .standardErrorPipe = true}));
  }
  for (int i = 0; i < pairs; ++i) {
    sessions[i]->start();
    // The next starts once one of the `atOnce` before it has ended.
    if (i >= atOnce - 1) {
      const int done = i - (atOnce - 1);
      SCOPED_TRACE("run " + std::to_string(done));
      EXPECT_EQ(sessions[done]->waitExit(10s), swapped) << sessions[done]->stderrText();
    }
  }
  for (int i = 0; i < pairs; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    if (i > pairs - atOnce) {
      EXPECT_EQ(sessions[i]->waitExit(10s), swapped) << sessions[i]->stderrText();
    }
    EXPECT_EQ(sessions[i]->stderrText(), "");
    EXPECT_EQ(files.contents("first" + std::to_string(i)), "second" + std::to_string(i));
    EXPECT_EQ(files.contents("second" + std::to_string(i)), "first" + std::to_string(i));
  }
  EXPECT_FALSE(files.has("TEMP1.TMP"));
  EXPECT_FALSE(files.has("TEMP2.TMP"));
}

TEST(Turns, RunsInOneFolderTakeTurns) {
  for (const bool exclusive : {true, false}) {
    SCOPED_TRACE(exclusive ? "an exclusive rename" : "no exclusive rename, no hard links");
    {
      SCOPED_TRACE("16 at once");
      swapPairsInOneFolder(exclusive, 16, 16);
    }
    {
      SCOPED_TRACE("two at a time, 24 in all");
      swapPairsInOneFolder(exclusive, 24, 2);
    }
  }
}

// The program's monotonic clock ten times as fast: the ten seconds a run
// waits for its turn last one.
constexpr auto scaledDeadline = 1000ms;
std::vector<std::string> fastClock() {
  return environmentWith(FAST_CLOCK_SHIM, "FAST_CLOCK=10");
}

// A turn that another run never gives back: the run waits its ten seconds
// (by its clock), says once that it waits, then renames nothing and ends as
// a swap not made, naming the holder (the test). Quiet, only the failure is
// said.
TEST(Turns, ATurnNeverGivenBackEndsTheRunWithNothingRenamed) {
  const std::string holder = std::to_string(getpid());
  const std::string failure =
      "nameswap: another run kept this folder's turn for 10 s: nothing was renamed\n"
      "nameswap: process " +
      holder + " holds this folder's turn\n";
  const std::string waiting = "nameswap: waiting for another run in this folder\n";
  const struct {
    const char* name;
    bool piped, quiet;
    std::string err, out;
  } cases[] = {
      {"operands", false, false, waiting + failure + "File(s) Not Found\n", ""},
      {"piped", true, false, waiting + failure, "File(s) Not Found\n"},
      {"operands, quiet", false, true, failure, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFiles files;
    HeldLock held(files.path());
    SessionOptions options{.directory = files.path(),
                           .environment = fastClock(),
                           .standardOutput = StandardOutput::pipe,
                           .standardErrorPipe = true};
    giveTheNames(options, c.piped);
    if (c.quiet) options.command.insert(options.command.begin() + 1, "-q");
    PtySession session(options);
    const auto started = std::chrono::steady_clock::now();
    session.start();
    EXPECT_EQ(session.waitExit(10s), asTheyWere);
    EXPECT_GE(std::chrono::steady_clock::now() - started, scaledDeadline);
    EXPECT_EQ(session.stderrText(), c.err);
    EXPECT_EQ(session.stdoutText(), c.out);
    EXPECT_EQ(files.names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(files.contents("a"), "file A");
  }
}

// At the form, signals during the wait act as at a prompt but do not end it
// sooner: a storm of resizes, then the deadline, and the screen of a swap
// not made. A stop that outlasts the deadline is followed by one more try:
// the swap is made when the turn came free meanwhile, and fails at once
// when it did not.
TEST(Turns, AtTheFormTheWaitIsMeasuredByTheClock) {
  {
    SCOPED_TRACE("a storm of resizes");
    ScratchFiles files;
    HeldLock held(files.path());
    PtySession session({.directory = files.path(), .environment = fastClock()});
    session.start();
    ASSERT_NO_FATAL_FAILURE(typeTheNamesAndWaitForTheTurn(session));
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 200 && session.running(); ++i) {
      session.signal(SIGWINCH);
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(session.waitExit(10s), asTheyWere);
    EXPECT_GE(std::chrono::steady_clock::now() - started, scaledDeadline * 9 / 10)
        << "the storm did not end the wait";
    EXPECT_EQ(session.rowText(1).substr(0, 17), "File(s) Not Found");
    EXPECT_EQ(files.contents("a"), "file A");
  }
  for (const bool freed : {true, false}) {
    SCOPED_TRACE(freed ? "a stop past the deadline, the turn freed meanwhile"
                       : "a stop past the deadline, the turn still held");
    ScratchFiles files;
    PtySession session({.directory = files.path(), .environment = fastClock(), .asJob = true});
    session.start();
    HeldLock held(files.path());
    ASSERT_NO_FATAL_FAILURE(typeTheNamesAndWaitForTheTurn(session));
    session.signal(SIGTSTP);
    ASSERT_TRUE(session.waitStopped());
    // The clock goes on while the run is stopped.
    std::this_thread::sleep_for(scaledDeadline * 3 / 2);
    if (freed) held.release();
    session.continueInForeground();
    EXPECT_EQ(session.waitExit(), freed ? swapped : asTheyWere);
    EXPECT_EQ(files.contents("a"), freed ? "file B" : "file A");
    EXPECT_EQ(session.rowText(freed ? 2 : 1).substr(0, freed ? 21 : 17),
              freed ? "Rename Successful !!!" : "File(s) Not Found");
  }
}

// A folder whose lock cannot be had at all (the user may write and enter it
// but not read it, so that it cannot be opened): the run goes on at once;
// when it then fails, it says that another run may have collided with it,
// before the failure.
TEST(Turns, AFolderThatCannotBeLocked) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "a folder of another user with mode 0311: needs root to run the program as "
                    "that user";
  }
  const uid_t nobody = 65534;
  const ProgramCopy program(nobody);
  if (program.path().empty()) GTEST_SKIP() << program.whyNot();
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the run fails" : "the run swaps");
    ScratchFiles files;
    ASSERT_EQ(chown(files.path().c_str(), nobody, nobody), 0);
    ASSERT_EQ(chmod(files.path().c_str(), 0311), 0);
    PtySession session({.directory = files.path(),
                        .command = {program.path(), "a", fails ? "missing" : "b"},
                        .standardOutput = StandardOutput::pipe,
                        .standardErrorPipe = true,
                        .asUser = nobody});
    const auto started = std::chrono::steady_clock::now();
    session.start();
    EXPECT_EQ(session.waitExit(), fails ? asTheyWere : swapped);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "no wait";
    EXPECT_EQ(session.stderrText(),
              fails ? "nameswap: this folder cannot be locked (Permission denied): another run "
                      "may have collided with this one\n"
                      "nameswap: cannot rename 'missing' to 'TEMP2.TMP': No such file or "
                      "directory\n"
                      "nameswap: 'a' has its own name again\n"
                      "File(s) Not Found\n"
                    : "");
    EXPECT_EQ(files.contents("a"), fails ? "file A" : "file B");
    chmod(files.path().c_str(), 0755);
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
    EXPECT_EQ(stuck.waitExit(), failed ? asTheyWere : swapped);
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
  ASSERT_NO_FATAL_FAILURE(typeTheNamesAndWaitForTheTurn(session));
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
  // Each rename; a failure once (names piped in) or for ever (operands):
  // the two ways share everything from the renames on.
  for (const int after : {1, 2, 3, 4}) {
    for (const bool once : {true, false}) {
      const bool piped = once;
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
  // A failure, then no memory: the failure's lines, then the fault's.
  ScratchFiles files;
  PtySession session(
      {.directory = files.path(),
       .environment = environmentWith(FAILING_ALLOCATION_SHIM, "FAIL_AFTER_RENAME=1"),
       .command = {NAMESWAP_BINARY, "a", "missing"},
       .standardOutput = StandardOutput::pipe,
       .standardErrorPipe = true});
  session.start();
  EXPECT_EQ(session.waitExit(), asTheyWere);
  EXPECT_EQ(session.stderrText(),
            "nameswap: cannot rename 'missing' to 'TEMP2.TMP': No such file or directory\n"
            "nameswap: 'a' has its own name again\n"
            "nameswap: internal error: std::bad_alloc\n");
  EXPECT_EQ(files.names(), (std::vector<std::string>{"a", "b"}));
}

// No memory for the closing paint of a large window after a swap: the
// terminal is given back by the bytes last published (default colours,
// the cursor shown, auto-wrap on), the fault is said, and the status is the
// swap's.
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
  expectTerminalGivenBack(session, before);
}

}  // namespace
}  // namespace nameswap::e2e
