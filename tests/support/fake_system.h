// A stand-in for the system calls of the terminal layer and the keyboard
// (system/system_calls.h) that wraps the real ones, as leveldb's
// fault-injection Env wraps the default one, so that the layer runs in
// process, deterministically, over a real pseudo-terminal of its own.
//
// Forwarded to the kernel: every call on the fake's own descriptors (the
// pseudo-terminal, the pipes that stand for standard output and standard
// error), so that flags, poll, close, reads and writes behave as the
// kernel's. The fake drains the terminal's master side after each write, so
// that a huge paint never fills it, and keeps what it read (shown()); keys
// typed on the master (type()) reach the key reader through the table. A
// call on any other descriptor, and an open of any other path, is refused
// (EBADF, ENOENT): the tests never touch the host's terminals or files.
//
// Intercepted: the signal calls, with dispositions, a mask and a pending set
// of the fake's own; job control (the foreground process group, stops and
// continues, SIGSTOP included, a stop discarding a pending SIGCONT and a
// SIGCONT a pending stop, a terminal that is not the controlling one); the
// clock, which moves only when a call waits; and the failures a test
// injects. Signals are delivered as the kernel delivers them: when a mask
// change (sigprocmask, ppoll's mask, a handler's return) lets a pending one
// in, by calling the handler in the calling thread.
//
// Nothing takes the test run down: a default action that ends the process
// is recorded (ended()), and from then on every call does nothing and
// succeeds, so the code under test runs out; every call counts against a
// budget, and past it the test fails and every call fails with EIO, which
// the layer's bounded retries end.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "system/system_calls.h"

namespace nameswap::fakes {

class FakeSystem {
 public:
  static constexpr pid_t group = 100, shellGroup = 50;
  static constexpr long long defaultBudget = 200'000;

  struct Options {
    // The terminal is the process's controlling terminal (/dev/tty names it,
    // and it has a foreground process group).
    bool controlling = true;
    // Standard input has the terminal open read-only.
    bool keysReadOnly = false;
    // Standard descriptors (0-2) that are the terminal, open for writing;
    // standard error is a pipe otherwise.
    std::set<int> standardOnTerminal;
    // Standard output (outFd) is the terminal too, not a pipe.
    bool outputOnTerminal = false;
    // The next open(2) gives this standard descriptor's number, as when it
    // was closed; -1: none.
    int openGivesStandard = -1;
    long long budget = defaultBudget;
  };

  FakeSystem() : FakeSystem(Options{}) {}
  explicit FakeSystem(Options options);
  ~FakeSystem();
  FakeSystem(const FakeSystem&) = delete;
  FakeSystem& operator=(const FakeSystem&) = delete;

  // --- The descriptors, real ones of the fake's.
  int keysFd = -1;    // the terminal, as standard input has it (blocking)
  int screenFd = -1;  // the terminal, an open file description of the
                      // program's own: write-only, non-blocking
  int outFd = -1;     // standard output: a pipe, or the terminal

  // --- The terminal.
  bool foreground = true;  // the process group is the foreground one
  // Bytes the terminal takes before it is full; SIZE_MAX: all. On a
  // non-blocking descriptor a write takes at most this much (EAGAIN at 0);
  // poll says there is room while it is above 0.
  std::size_t room = static_cast<std::size_t>(-1);
  bool hungUp = false;  // the terminal's descriptors poll POLLHUP
  // Called when a wait with no time limit finds nothing ready: the test
  // makes something happen (room, a signal, a key). Without one, or when it
  // changes nothing a hundred times, the wait fails the test.
  std::function<void()> onBlock;
  // Called before each write to the terminal, and before each read.
  std::function<void(std::size_t length)> onScreenWrite;
  std::function<void()> onRead;
  // Keys typed on the terminal.
  void type(std::string_view keys);
  // The window's size, as TIOCGWINSZ tells it.
  void resize(int rows, int columns);
  termios modes() const;  // the terminal's modes now
  // The modes a shell sets while the program is stopped: its own.
  void setModesAsTheShellDoes();

  // --- Job control. After a stop the process is continued at once: in the
  // background for the next `continuesInBackground` stops (the shell keeps
  // the terminal, as after bg), then in the foreground (fg).
  int continuesInBackground = 0;
  bool stopsAreDropped = false;  // an orphaned process group

  // Makes the next `times` calls of `call` ("tcsetattr", "ppoll", "read",
  // ...) fail with `error`; times < 0: every call.
  void fail(const std::string& call, int error, int times = 1);
  // A signal sent to the process: pending, taken when the mask lets it in.
  void send(int signal);

  // --- What happened.
  struct Call {
    std::string name;     // the call, or "stop", "handler", "mask", "ended"
    int fd = -1;          // the descriptor it was made on
    long long value = 0;  // write, read: the bytes; stop, handler, ended: the signal
    // tcsetattr: "raw" or "start" (the modes set, by what they are), or
    // "failed"; mask: "holds SIGTERM" or "lets SIGTERM in"; open: the path.
    std::string detail;
    std::size_t shown = 0;  // how many bytes the terminal had got by then
  };
  std::vector<Call> log;                               // in order
  std::vector<int> stops;                              // the signals that stopped the process
  long long nowMs = 0;                                 // the clock
  const std::string& shown() const { return shown_; }  // every byte the terminal got
  // What was written to a descriptor that is not the terminal (standard
  // output's pipe, standard error).
  std::string written(int fd);
  bool ended() const { return endedBy_ != 0; }
  int endedBy() const { return endedBy_; }  // the signal that ended the process

  // How many calls there were of `name` (with `detail`, when given).
  int count(const std::string& name, const std::string& detail = {}) const;
  // Index in the log of the first entry from `from` on of `name` (with
  // `detail`, when given); -1 when there is none.
  int find(const std::string& name, int from = 0, const std::string& detail = {}) const;
  // The writes to `fd` among the log's entries [from, to).
  int writesTo(int fd, int from = 0, int to = -1) const;
  bool blocked(int signal) const { return sigismember(&mask_, signal) == 1; }

 private:
  friend struct Calls;
  // The real descriptor behind `fd`, or -1 when the fake has no such one.
  int real(int fd) const;
  bool isTerminal(int realFd) const;
  void drain();
  // What the master side will read of `bytes` written to the terminal.
  void expectOnTerminal(std::string_view bytes);
  int failing(const char* call);
  // Whether the call may go on; false once the budget is spent.
  bool counted();
  void note(Call call) {
    call.shown = shown_.size();
    log.push_back(std::move(call));
  }
  // Delivers what the mask lets in. `returnTo`: the mask a handler returns
  // to, when it is not the one it interrupted (ppoll's, whose temporary
  // mask is gone once a handler has run).
  void deliver(const sigset_t* returnTo = nullptr);
  void defaultAction(int signal);

  Options options_;
  int master_ = -1;
  int slave_ = -1;  // keysFd
  std::string slaveName_;
  std::set<int> owned_;          // real descriptors the fake opened or the code made from them
  std::map<int, int> standard_;  // standard number -> the real descriptor behind it
  std::map<int, int> readEnds_;  // a pipe's write end -> its read end, drained
  std::map<int, std::string> written_;
  std::string shown_;
  std::size_t expectedShown_ = 0;
  std::map<std::string, std::deque<int>> failures_;
  std::map<std::string, int> everyCall_;
  std::map<int, struct sigaction> actions_;
  sigset_t mask_{};
  sigset_t pending_{};
  int endedBy_ = 0;
  long long calls_ = 0;
  bool overBudget_ = false;
  ScopedSystemCalls scope_;
};

}  // namespace nameswap::fakes
