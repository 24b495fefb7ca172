// A stand-in for the terminal layer's system calls (terminal/system_calls.h),
// so that the layer runs in process, deterministically, without a terminal:
// one terminal with its modes and foreground process group, output that it
// takes or holds, a clock that moves only when a call waits, signals with
// their dispositions, mask and pending set, and a log of the calls. While
// an object lives, its calls are the ones in use.
//
// Signals are delivered as the kernel delivers them: when a mask change
// (sigprocmask, ppoll's mask, a handler's return) lets a pending one in. A
// handler installed with sigaction is called then, in the calling thread.
// A default action that stops the process is recorded, and the process is
// continued at once as `continuesInBackground` says (or the stop is dropped,
// as in an orphaned process group); one that ends it throws Ended, after
// which every call is a no-op.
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
#include <vector>

#include "terminal/system_calls.h"

namespace nameswap::fakes {

class FakeSystem {
 public:
  // Descriptors: numbers no real descriptor of the test process has.
  static constexpr int keysFd = 510;    // the terminal, as standard input has it
  static constexpr int screenFd = 511;  // the terminal, the screen's own description
  static constexpr int outFd = 512;     // standard output: a pipe
  static constexpr pid_t group = 100, shellGroup = 50;

  // Thrown when a signal's default action ends the process.
  struct Ended {
    int signal;
  };

  FakeSystem();
  ~FakeSystem();
  FakeSystem(const FakeSystem&) = delete;
  FakeSystem& operator=(const FakeSystem&) = delete;

  // --- The terminal and the descriptors.
  std::set<int> terminals = {keysFd, screenFd};  // descriptors of the one terminal
  unsigned int terminalDevice = 0x8801;
  std::map<int, int> accessModes;  // fcntl F_GETFL; O_RDWR when not named
  // The number the next open(2) gives. What opens the terminal (its
  // /proc/self/fd name, /dev/tty) is a descriptor of the terminal too.
  int nextDescriptor = 600;
  termios modes{};         // the terminal's modes now
  bool foreground = true;  // the process group is the foreground one
  int rows = 25, columns = 80;
  int typedAhead = 0;  // FIONREAD on the keys
  // Bytes the screen's descriptor takes before it is full (EAGAIN, and no
  // room for poll); SIZE_MAX: all.
  std::size_t room = static_cast<std::size_t>(-1);
  // Called when a wait with no time limit finds nothing ready: the test
  // makes something happen (room, a signal). Without one, the wait fails
  // the test.
  std::function<void()> onBlock;
  // Called before each write to the screen's descriptor.
  std::function<void(std::size_t length)> onScreenWrite;

  bool hungUp = false;  // the screen's descriptor polls POLLHUP

  // --- Job control. After a stop the process is continued at once: in the
  // background for the next `continuesInBackground` stops (the shell keeps
  // the terminal, as after bg), then in the foreground (fg).
  int continuesInBackground = 0;
  bool stopsAreDropped = false;  // an orphaned process group

  // Makes the next `times` calls of `call` ("tcsetattr", "ppoll", ...) fail
  // with `error`; times < 0: every call.
  void fail(const std::string& call, int error, int times = 1);
  // A signal sent to the process: pending, taken when the mask lets it in.
  void send(int signal);

  // --- What happened.
  std::map<int, std::string> written;  // every byte written, by descriptor
  std::vector<std::string> log;        // calls, in order (see the .cpp)
  std::vector<int> stops;              // the signals that stopped the process
  long long nowMs = 0;                 // the clock
  bool ended = false;
  // How many calls there were of `call`.
  int count(const std::string& call) const;
  // Index in the log of the first entry from `from` on that begins with
  // `prefix`; -1 when there is none.
  int find(const std::string& prefix, int from = 0) const;
  bool blocked(int signal) const { return sigismember(&mask_, signal) == 1; }
  bool handled(int signal) const;

 private:
  friend struct Calls;
  int failing(const char* call);
  // Delivers what the mask lets in. `returnTo`: the mask a handler returns
  // to, when it is not the one it interrupted (ppoll's, whose temporary
  // mask is gone once a handler has run).
  void deliver(const sigset_t* returnTo = nullptr);
  void defaultAction(int signal);

  std::map<std::string, std::deque<int>> failures_;
  std::map<std::string, int> everyCall_;
  std::map<int, struct sigaction> actions_;
  sigset_t mask_{};
  sigset_t pending_{};
  ScopedSystemCalls scope_;
};

}  // namespace nameswap::fakes
