// The system calls of the terminal layer and the keyboard, behind one table
// of function pointers, in the manner of leveldb's Env: the real table is a
// thin pass-through, and a test puts its own in to run the layer in
// process over a pseudo-terminal of its own, and to make any call fail.
//
// A constant-initialised aggregate of plain function pointers rather than an
// object with virtual calls: it exists before any code runs and never
// changes under a signal handler, so a handler reaches it safely (reading
// it allocates nothing); and a test puts a table of its own in place, whose
// members may forward to the real ones. A leaf, so that the terminal layer
// and the keyboard both reach it.
//
// Every real call in it is async-signal-safe but ttyname_r, which the
// handlers never make: POSIX lists the others as such, but for ioctl,
// ppoll, sigtimedwait, nanosleep and sigaltstack, which glibc makes as
// plain system calls, with nothing of its own to lock or allocate.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>

#include <cstddef>

namespace nameswap {

// How many times the terminal layer and the keyboard make a call again that
// failed for a passing reason (a signal, EINTR; a wait that failed for want
// of memory; for the questions at the start, any failure but "no
// terminal"), before they take the failure for an answer. No retry of
// either is unbounded, and none waits.
inline constexpr int callRetries = 8;

struct SystemCalls {
  // open(2) without a mode; close(2); fcntl(2) with an int argument.
  int (*open)(const char* path, int flags);
  int (*close)(int fd);
  int (*fcntl)(int fd, int command, int argument);
  // ioctl(2) with a pointer argument: FIONREAD, TIOCGWINSZ, TIOCGDEV.
  int (*ioctl)(int fd, unsigned long request, void* argument);
  int (*tcgetattr)(int fd, termios* modes);
  int (*tcsetattr)(int fd, int when, const termios* modes);
  pid_t (*tcgetpgrp)(int fd);
  pid_t (*getpgrp)();
  ssize_t (*write)(int fd, const void* data, std::size_t length);
  ssize_t (*read)(int fd, void* data, std::size_t length);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*fstat)(int fd, struct stat* status);
  // ttyname_r(3): the name of the terminal on `fd`, or an errno.
  int (*ttyname)(int fd, char* name, std::size_t size);
  int (*poll)(pollfd* fds, nfds_t count, int timeoutMs);
  int (*ppoll)(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask);
  int (*clockGettime)(clockid_t clock, timespec* now);
  int (*nanosleep)(const timespec* duration, timespec* left);
  int (*sigaction)(int signal, const struct sigaction* action, struct sigaction* previous);
  int (*sigprocmask)(int how, const sigset_t* set, sigset_t* previous);
  int (*raise)(int signal);
  int (*sigtimedwait)(const sigset_t* set, siginfo_t* info, const timespec* timeout);
  int (*sigpending)(sigset_t* set);
  int (*sigaltstack)(const stack_t* stack, stack_t* previous);
};

extern const SystemCalls realSystemCalls;

namespace detail {
extern const SystemCalls* systemCalls;
}

// The table in use: the real one unless a test has put another in.
inline const SystemCalls& sys() {
  return *detail::systemCalls;
}

// For tests: puts `calls` in place of the table in use until the object
// ends. REQUIRES: `calls` outlives the object; no signal guard is installed
// while the table changes.
class ScopedSystemCalls {
 public:
  explicit ScopedSystemCalls(const SystemCalls& calls) : previous_(detail::systemCalls) {
    detail::systemCalls = &calls;
  }
  ~ScopedSystemCalls() { detail::systemCalls = previous_; }
  ScopedSystemCalls(const ScopedSystemCalls&) = delete;
  ScopedSystemCalls& operator=(const ScopedSystemCalls&) = delete;

 private:
  const SystemCalls* previous_;
};

}  // namespace nameswap
