// Runs the real program in a pseudo-terminal and reads its screen back through
// a real terminal emulator (tests/support/emulator.h).
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/emulator.h"
#include "tests/support/terminal_quirks.h"

namespace nameswap::e2e {

using namespace std::chrono_literals;
using fakes::shellPicture;
using fakes::ShownCell;

enum class StandardOutput {
  terminal,    // the pseudo-terminal, as the keys
  pipe,        // a pipe the session reads into stdoutText()
  file,        // a file, read into stdoutText() once the program has ended
  closedPipe,  // a pipe whose reader has gone before the program starts
  closed,      // no standard output at all (>&-)
  // A pipe the program finds non-blocking and full: its writes meet EAGAIN
  // until the session reads it, which it does from readStandardOutput() on.
  // stdoutText() holds the bytes that filled it (fullPipeFiller), then the
  // program's.
  fullNonBlockingPipe,
};

inline constexpr char fullPipeFiller = '.';

// The system call poll(3) makes, for inSystemCall: poll(2), or ppoll(2)
// where the system has no poll call of its own.
#ifdef SYS_poll
inline constexpr long pollCall = SYS_poll;
#else
inline constexpr long pollCall = SYS_ppoll;
#endif

struct SessionOptions {
  int rows = 25;
  int columns = 80;
  // The emulator answers what a terminal answers (ESC [ 6 n and the like).
  bool answerQueries = true;
  std::filesystem::path directory = std::filesystem::current_path();
  std::vector<std::string> environment = {"LANG=C.UTF-8", "TERM=xterm-256color"};
  // Keys written to the terminal before the program is started, as if typed
  // ahead while the shell was starting it.
  std::string typedAhead;
  // Standard input from this text through a pipe instead of the terminal.
  std::optional<std::string> pipedInput;
  // The program and its arguments; the program under test when empty.
  std::vector<std::string> command;
  StandardOutput standardOutput = StandardOutput::terminal;
  // Standard error into a pipe the session reads into stderrText(), instead
  // of the terminal.
  bool standardErrorPipe = false;
  // Signals the program starts with ignored, as under nohup.
  std::vector<int> ignoredSignals;
  // The program as a job of a shell with job control: its own process group,
  // the terminal's foreground group, its stops seen by waitStopped().
  bool asJob = false;
  // With asJob: the job starts in the background, the shell keeping the
  // terminal, as after `nameswap &`.
  bool inBackground = false;
  // The program runs as this user, on a terminal only root may open by
  // name, as after su or setpriv. REQUIRES: the test runs as root.
  std::optional<uid_t> asUser;
  // Whether the terminal is the program's controlling terminal.
  bool controllingTerminal = true;
  // The window's size as the pseudo-terminal tells the program, when it is
  // not the emulator's (rows, columns): a huge window costs the emulator
  // nothing then.
  std::optional<std::pair<int, int>> reportedSize;
  // The program's address space is limited to this many bytes.
  std::optional<std::size_t> addressSpaceLimit;
  // Whether the emulator erases with the current background (bce), as
  // libvterm does; false reads the program's bytes as GNU screen and tmux
  // do (tests/support/terminal_quirks.h).
  bool backgroundColourErase = true;
};

// A copy of the program under test that the user `uid` can run, in a folder
// of its own under the system's temporary folders, removed with the copy: the
// checkout may sit where that user cannot reach (a 0700 home, /root). The
// copy is run once as that user (--version) to know that it runs.
class ProgramCopy {
 public:
  explicit ProgramCopy(uid_t uid);
  ~ProgramCopy();
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  // The copy; empty when the user cannot run one anywhere, and then
  // whyNot() says what was tried and what happened.
  const std::string& path() const { return path_; }
  const std::string& whyNot() const { return whyNot_; }

 private:
  std::string folder_;
  std::string path_;
  std::string whyNot_;
};

// "LD_PRELOAD=" and `library`, in a form the dynamic loader takes whatever
// the checkout's path: it splits LD_PRELOAD at blanks and colons, so a
// library whose path holds one is preloaded from a copy in a folder of its
// own under /tmp (made once, removed when the tests end).
std::string preload(const std::string& library);

class PtySession {
 public:
  explicit PtySession(SessionOptions options = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // What the terminal shows before the program starts (or after it ended).
  void show(std::string_view bytes) { emulator_.write(bytes); }
  void start();
  void type(std::string_view keys);
  // Pumps output until `done` holds; false on timeout.
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s);
  bool waitForText(int row, std::string_view text, std::chrono::milliseconds timeout = 5s);
  // Pumps output for a while, for checks that nothing happens.
  void settle(std::chrono::milliseconds time = 100ms);
  // Waits for the program to end and takes its last output: the exit status,
  // 128+N after signal N, or -1 on timeout (the program is then killed).
  int waitExit(std::chrono::milliseconds timeout = 5s);
  void signal(int number);
  // Whether the program has not ended yet.
  bool running() const;
  // Whether the program is in the system call `number` (SYS_ppoll, ...) now,
  // as /proc/PID/syscall names it: a wait is told apart from a write.
  bool inSystemCall(long number) const;
  // Bytes typed that the program has not read yet.
  int keysUnread() const;
  // StandardOutput::fullNonBlockingPipe: the session reads the pipe from now.
  void readStandardOutput();
  // Resizes the terminal window; the program is told by SIGWINCH.
  void resize(int rows, int columns);
  // As a terminal whose output is held (or a reader that stopped reading):
  // the program's writes to the terminal wait while stopped.
  void holdOutput(bool held);
  // Waits until the program has stopped (a job-control stop); false on
  // timeout or when it ended instead.
  bool waitStopped(std::chrono::milliseconds timeout = 5s);
  // As a shell's fg: the stopped job made the foreground group again and
  // continued. REQUIRES: asJob.
  void continueInForeground();
  // As a shell's bg: the stopped job continued, the shell keeping the
  // terminal. REQUIRES: asJob.
  void continueInBackground();
  // As a shell does with the terminal between jobs.
  void setSettings(const termios& settings);

  ShownCell cell(int row, int column) const { return emulator_.cell(row, column); }
  std::string rowText(int row) const { return emulator_.rowText(row); }
  std::pair<int, int> cursor() const { return emulator_.cursor(); }
  bool cursorVisible() const { return emulator_.cursorVisible(); }
  // Every byte the program wrote to the terminal, and to standard output
  // when that is a pipe.
  const std::string& output() const { return output_; }
  const std::string& stdoutText() const { return stdout_; }
  // What went to standard error, with standardErrorPipe.
  const std::string& stderrText() const { return stderr_; }
  // The terminal's settings as the program's side of it sees them.
  termios settings() const;
  // What the terminal holds for the next reader of it (a shell): complete
  // lines as the line discipline gives them, in its current modes.
  std::string pendingInput();
  pid_t pid() const { return pid_; }
  int columns() const { return options_.columns; }

 private:
  void pump(std::chrono::milliseconds wait);
  [[noreturn]] void execProgram();
  [[noreturn]] void runShell(int statusFd, int commandFd);
  std::optional<int> nextJobStatus(std::chrono::steady_clock::time_point deadline);

  SessionOptions options_;
  fakes::Emulator emulator_;
  std::optional<fakes::TerminalQuirks> quirks_;
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  int pidFd_ = -1;  // readable once the program has ended
  int stdoutPipe_ = -1;
  int stderrPipe_ = -1;
  int heldStdoutPipe_ = -1;  // fullNonBlockingPipe, until readStandardOutput()
  int stdoutFile_ = -1;
  pid_t shellPid_ = -1;  // asJob: the session leader standing in for the shell
  int statusFd_ = -1;
  int commandFd_ = -1;
  int exitStatus_ = -1;
  std::string output_;
  std::string stdout_;
  std::string stderr_;
};

}  // namespace nameswap::e2e
