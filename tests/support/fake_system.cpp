/*
 * Stands in for the kernel under code that makes its system calls through a SystemCalls table. The
 * descriptors are real, a pseudo-terminal and pipes, while signals, the clock, process groups and
 * the terminal's room are simulated. A FakeSystem registers itself as the active one, and the
 * functions in Calls reach its state through that pointer: they pass enter(), translate the
 * caller's descriptor with real(), and then act. What is written is drained at once into memory
 * for the test to read. Signals gather in pending_ until deliver() finds them unblocked, when one
 * is sent, the mask changes or a ppoll waits.
 */
#include "tests/support/fake_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <utility>

namespace nameswap::fakes {

namespace {
// The table holds plain functions with no argument for an object, so they find their fake here.
// The constructor sets it and the destructor clears it.
FakeSystem* active = nullptr;

bool isStop(int signal) {
  return signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU || signal == SIGSTOP;
}
// SIGCONT is here because defaultAction() itself plays the shell that continues a stopped job.
bool ignoredByDefault(int signal) {
  return signal == SIGCONT || signal == SIGWINCH || signal == SIGCHLD || signal == SIGURG;
}

// The value of `room` for a terminal that takes everything; write() never counts it down.
constexpr std::size_t unlimited = static_cast<std::size_t>(-1);

// Both ends of a pipe, the read end non-blocking, so that it is drained
// without waiting.
void openPipe(int& readEnd, int& writeEnd) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  fcntl(ends[0], F_SETFL, O_NONBLOCK);
  readEnd = ends[0];
  writeEnd = ends[1];
}

// What the fake keeps of a descriptor's bytes: far more than any paint, so
// that a layer that writes without end fails its test, memory bounded.
constexpr std::size_t keptBound = std::size_t{64} << 20;

// Reads until end of file or until nothing is left, so the descriptor must be non-blocking. Past
// the bound it goes on reading but drops the bytes: the text stays at keptBound + 1 bytes, which
// also marks the failure as already reported.
void readAll(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    if (into.size() + static_cast<std::size_t>(n) > keptBound) {
      if (into.size() <= keptBound) ADD_FAILURE() << "more than " << keptBound << " bytes written";
      into.resize(keptBound + 1);  // said once; nothing more kept
      continue;
    }
    into.append(buffer, static_cast<std::size_t>(n));
  }
}
}  // namespace

// Each call: counted against the budget; after the end of the process it
// does nothing and succeeds; a failure the test injected; then the real
// call on the real descriptor, or EBADF for one the fake does not have.
struct Calls {
  static FakeSystem& f() { return *active; }
  // Sets errno and gives -1 in one expression, so that a refusal can be returned directly or
  // passed as an argument.
  static int refuse(int error) { return errno = error, -1; }
  // The prologue of every entry point: the call counted against the budget
  // (past it, EIO); once the process has ended, `afterEnd`, where the call
  // has an answer for then (the others go on); a failure the test injected
  // for `name`, noted as failed. Returns the answer that replaces the call,
  // or nothing to go on.
  static std::optional<long long> enter(const char* name, int fd = -1,
                                        std::optional<long long> afterEnd = std::nullopt) {
    // The budget comes first, so that a loop which goes on after the process has ended is still
    // counted and stopped.
    if (!f().counted()) return refuse(EIO);
    if (afterEnd && f().ended()) return *afterEnd;
    // This takes a queued failure off its list. The check for the end stands before it, so a call
    // answered there uses up no injected failure.
    if (const int e = f().failing(name)) {
      f().note({.name = name, .fd = fd, .detail = "failed"});
      return refuse(e);
    }
    return std::nullopt;
  }

  static int open(const char* path, int flags) {
    // The argument is evaluated before enter() runs, so errno is already ENOENT when the answer
    // for an ended process comes back; the other refusals overwrite it.
    if (const auto early = enter("open", -1, refuse(ENOENT))) return static_cast<int>(*early);
    f().note({.name = "open", .detail = path});
    const std::string name(path);
    const std::string proc = "/proc/self/fd/";
    std::string target;
    // The number in the path is the caller's and may differ from the real one: if standard
    // descriptor 2 is really 9, "/proc/self/fd/2" is opened as "/proc/self/fd/9".
    if (name.rfind(proc, 0) == 0) {
      const int fd = f().real(std::stoi(name.substr(proc.size())));
      if (fd < 0) return refuse(ENOENT);
      target = proc + std::to_string(fd);
    } else if (name == "/dev/tty") {
      // ENXIO is what Linux answers for /dev/tty without a controlling terminal. Otherwise the
      // pseudo-terminal is opened by its own name, since /dev/tty would lead to the terminal of
      // the test process.
      if (!f().options_.controlling) return refuse(ENXIO);
      target = f().slaveName_;
    } else if (name == f().slaveName_) {
      target = name;
    } else {
      return refuse(ENOENT);  // never a file of the host's
    }
    const int fd = ::open(target.c_str(), flags);
    if (fd < 0) return -1;
    // Acts out an open() that lands on a free standard number. The exchange resets the option, so
    // it happens once; the caller gets, say, 0 while standard_ maps 0 to the real descriptor. It
    // is left out of owned_, so that it has one owner and is closed once.
    if (const int standard = std::exchange(f().options_.openGivesStandard, -1); standard >= 0) {
      f().standard_[standard] = fd;
      return standard;
    }
    f().owned_.insert(fd);
    return fd;
  }
  static int close(int fd) {
    if (const auto early = enter("close", fd)) return static_cast<int>(*early);
    f().note({.name = "close", .fd = fd});
    const int real = f().real(fd);
    if (real < 0) return refuse(EBADF);
    // A standard number is a key of standard_; any other number is the real descriptor itself,
    // held in owned_. The entry goes before the close, so the destructor does not close the same
    // number again.
    if (f().standard_.erase(fd) == 0) f().owned_.erase(real);
    return ::close(real);
  }
  static int fcntl(int fd, int command, int argument) {
    if (const auto early = enter("fcntl", fd)) return static_cast<int>(*early);
    const int real = f().real(fd);
    if (real < 0) return refuse(EBADF);
    const int result = ::fcntl(real, command, argument);
    // A duplicate has to be recorded, or real() would not know it and later calls on it would get
    // EBADF.
    if (result >= 0 && (command == F_DUPFD_CLOEXEC || command == F_DUPFD)) {
      f().owned_.insert(result);
    }
    return result;
  }
  static int ioctl(int fd, unsigned long request, void* argument) {
    if (const auto early = enter("ioctl", fd)) return static_cast<int>(*early);
    const int real = f().real(fd);
    if (real < 0) return refuse(EBADF);
    return ::ioctl(real, request, argument);
  }
  static int tcgetattr(int fd, termios* modes) {
    if (const auto early = enter("tcgetattr", fd)) return static_cast<int>(*early);
    const int real = f().real(fd);
    if (real < 0) return refuse(EBADF);
    return ::tcgetattr(real, modes);
  }
  static int tcsetattr(int fd, int when, const termios* modes) {
    if (const auto early = enter("tcsetattr", fd, 0)) return static_cast<int>(*early);
    const int real = f().real(fd);
    if (real < 0) return refuse(EBADF);
    if (::tcsetattr(real, when, modes) != 0) return -1;
    // The log tells the modes apart by ICANON alone: "raw" without it, "start" with it. A change
    // that failed is not logged this way.
    const bool raw = (modes->c_lflag & ICANON) == 0;
    f().note({.name = "tcsetattr", .fd = fd, .detail = raw ? "raw" : "start"});
    return 0;
  }
  static pid_t tcgetpgrp(int fd) {
    if (const auto early = enter("tcgetpgrp", fd)) return static_cast<pid_t>(*early);
    const int real = f().real(fd);
    if (real < 0) return refuse(EBADF);
    // Only the controlling terminal has a foreground process group.
    if (!f().isTerminal(real) || !f().options_.controlling) return refuse(ENOTTY);
    // `foreground` is set anew at each simulated stop, by whether the job was continued in the
    // foreground.
    return f().foreground ? FakeSystem::group : FakeSystem::shellGroup;
  }
  // getpgrp() cannot fail, so it does not pass enter(): it is not counted and takes no injected
  // failure.
  static pid_t getpgrp() { return FakeSystem::group; }
  static ssize_t write(int fd, const void* data, std::size_t length) {
    if (const auto early = enter("write", fd, static_cast<long long>(length))) {
      return static_cast<ssize_t>(*early);
    }
    const int real = f().real(fd);
    if (real < 0) return refuse(EBADF);
    std::size_t n = length;
    if (!f().isTerminal(real)) {
      const ssize_t written = ::write(real, data, n);
      if (written < 0) return -1;
      // The pipe is emptied right after the write, so that what one write leaves there takes no
      // room from the next.
      f().note({.name = "write", .fd = fd, .value = written});
      f().drain();
      return written;
    }
    // The hook runs before the room is looked at, so it may change the room or send a signal. If
    // that signal ends the process, the next line answers as enter() does after the end: success,
    // with nothing written.
    if (f().onScreenWrite) f().onScreenWrite(length);
    if (f().ended()) return static_cast<ssize_t>(length);
    const bool blocking = (::fcntl(real, F_GETFL) & O_NONBLOCK) == 0;
    if (f().room == 0) {
      if (blocking) {
        ADD_FAILURE() << "a blocking write to a terminal that takes nothing: it would never end";
      }
      return refuse(EAGAIN);
    }
    // A blocking write waits for room: once poll says there is some, it
    // takes the whole write.
    if (!blocking) n = std::min(length, f().room);
    // With room for 10, a non-blocking write of 25 takes 10 and leaves 0, so the next one gets
    // EAGAIN. A blocking write of 25 takes all 25, and the inner minimum stops the room at 0
    // instead of letting the unsigned value wrap.
    if (f().room != unlimited) f().room -= std::min(n, f().room);
    // The terminal reads as fast as it is sent to: a piece at a time, each
    // read off the master before the next, so that the kernel's buffers
    // never fill.
    const char* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; done < n;) {
      const std::size_t piece = std::min<std::size_t>(n - done, 1024);
      const ssize_t written = ::write(real, bytes + done, piece);
      // As with write(2), an error after some pieces went out is reported as a short count; -1 is
      // given when nothing was written.
      if (written <= 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
      // The count has to be raised before drain(), which waits until that many bytes have arrived.
      // It uses what was really written, not the size of the piece.
      f().expectOnTerminal(std::string_view(bytes + done, static_cast<std::size_t>(written)));
      done += static_cast<std::size_t>(written);
      f().drain();
    }
    f().note({.name = "write", .fd = fd, .value = static_cast<long long>(n)});
    return static_cast<ssize_t>(n);
  }
  static ssize_t read(int fd, void* data, std::size_t length) {
    // As the read is made: what the test has happen then comes first.
    if (f().onRead && !f().ended()) f().onRead();
    // Comes after the hook, so a signal sent from onRead that ends the process makes this read
    // answer 0, as at end of file.
    if (const auto early = enter("read", fd, 0)) return static_cast<ssize_t>(*early);
    const int real = f().real(fd);
    if (real < 0) return refuse(EBADF);
    pollfd readable{real, POLLIN, 0};
    // The check polls without waiting. A hang-up or end of file also makes poll() answer, so such
    // reads go on to the real call; what is refused is a read that would hang the test.
    if ((::fcntl(real, F_GETFL) & O_NONBLOCK) == 0 && ::poll(&readable, 1, 0) == 0) {
      ADD_FAILURE() << "a blocking read with nothing to read: it would never end";
      return refuse(EIO);
    }
    const ssize_t n = ::read(real, data, length);
    if (n >= 0) f().note({.name = "read", .fd = fd, .value = n});
    return n;
  }
  static off_t lseek(int fd, off_t offset, int whence) {
    if (const auto early = enter("lseek", fd)) return static_cast<off_t>(*early);
    const int real = f().real(fd);
    if (real < 0) return refuse(EBADF);
    return ::lseek(real, offset, whence);
  }
  static int fstat(int fd, struct stat* status) {
    if (const auto early = enter("fstat", fd)) return static_cast<int>(*early);
    const int real = f().real(fd);
    if (real < 0) return refuse(EBADF);
    return ::fstat(real, status);
  }
  static int ttyname(int fd, char* name, std::size_t size) {
    // The answer is the errno itself.
    if (enter("ttyname", fd)) return errno;
    const int real = f().real(fd);
    if (real < 0) return EBADF;
    return ::ttyname_r(real, name, size);
  }
  // What the fake's descriptors among `fds` report now, with the room and
  // the hang-up the test set; the number of them ready.
  static int ready(pollfd* fds, nfds_t count) {
    // Each descriptor is polled for real with no wait, then the result is adjusted to the
    // simulated terminal. One the fake does not have gets POLLNVAL and counts as ready, as in
    // poll(2).
    int n = 0;
    for (nfds_t i = 0; i < count; ++i) {
      fds[i].revents = 0;
      const int real = f().real(fds[i].fd);
      if (real < 0) {
        fds[i].revents = POLLNVAL;
      } else {
        pollfd now{real, fds[i].events, 0};
        ::poll(&now, 1, 0);
        fds[i].revents = now.revents;
        if (f().isTerminal(real)) {
          // The real terminal still has room, so POLLOUT is removed by hand. POLLHUP is added even
          // if not asked for, since poll() reports it regardless of `events`.
          if (f().room == 0) fds[i].revents &= static_cast<short>(~POLLOUT);
          if (f().hungUp) fds[i].revents |= POLLHUP;
        }
      }
      if (fds[i].revents != 0) ++n;
    }
    return n;
  }
  // The wait of poll and ppoll: what is ready; else, with ppoll's mask, the
  // signals it lets in (EINTR); else the timeout, on the fake's clock; with
  // none, what the test makes happen.
  static int wait(pollfd* fds, nfds_t count, long long timeoutMs, const sigset_t* mask) {
    for (int attempt = 0;; ++attempt) {
      const int n = ready(fds, count);
      if (n > 0) return n;
      if (mask != nullptr) {
        // A handler returns to the mask ppoll was called with, not to the
        // wait's.
        const sigset_t flow = f().mask_;
        // ppoll's mask holds for the delivery alone and is put back below, whether or not a
        // handler ran.
        f().mask_ = *mask;
        const int before = f().count("handler");
        f().deliver(&flow);
        f().mask_ = flow;
        // A growing count of "handler" entries shows that a handler ran. A signal that is ignored,
        // or that stops the process by default, adds none and does not interrupt the wait.
        if (f().count("handler") != before || f().ended()) return refuse(EINTR);
      }
      if (timeoutMs >= 0) {
        // The whole timeout passes at once on the fake's clock; no real time is spent. A timeout
        // of 0 leaves the clock as it was.
        f().nowMs += timeoutMs;
        return 0;
      }
      // onBlock has to make a descriptor ready or send a signal, which the next round then finds.
      // It gets 101 tries, attempts 0 to 100, before the wait is reported as endless.
      if (!f().onBlock || attempt > 100) {
        ADD_FAILURE() << "a wait with no time limit that nothing would ever end";
        f().overBudget_ = true;  // every later call fails: the layer's bounds end it
        return refuse(EIO);
      }
      f().onBlock();
    }
  }
  static int poll(pollfd* fds, nfds_t count, int timeoutMs) {
    const int fd = count > 0 ? fds[0].fd : -1;
    // For an ended process the answer is that all descriptors are ready, with revents left
    // untouched, so that the caller does not wait.
    if (const auto early = enter("poll", fd, count)) return static_cast<int>(*early);
    f().note({.name = "poll", .fd = fd});
    return wait(fds, count, timeoutMs < 0 ? -1 : timeoutMs, nullptr);
  }
  static int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
    const int fd = count > 0 ? fds[0].fd : -1;
    if (const auto early = enter("ppoll", fd, count)) return static_cast<int>(*early);
    f().note({.name = "ppoll", .fd = fd});
    // Parts of a millisecond are dropped: 1 s and 500,000,000 ns give 1500, while 900,000 ns alone
    // give 0, a wait that returns at once.
    const long long ms =
        timeout == nullptr ? -1 : timeout->tv_sec * 1000 + timeout->tv_nsec / 1'000'000;
    return wait(fds, count, ms, mask);
  }
  static int clockGettime(clockid_t, timespec* now) {
    if (const auto early = enter("clockGettime")) return static_cast<int>(*early);
    // Whatever clock is asked for reads the same counter: 12345 ms becomes 12 s and 345,000,000
    // ns.
    now->tv_sec = f().nowMs / 1000;
    now->tv_nsec = (f().nowMs % 1000) * 1'000'000;
    return 0;
  }
  static int nanosleep(const timespec* duration, timespec*) {
    if (const auto early = enter("nanosleep")) return static_cast<int>(*early);
    f().note({.name = "nanosleep"});
    // Sleeping only moves the clock. No signal is delivered here, and the time remaining is not
    // filled in.
    f().nowMs += duration->tv_sec * 1000 + duration->tv_nsec / 1'000'000;
    return 0;
  }
  static int sigaction(int signal, const struct sigaction* action, struct sigaction* previous) {
    if (const auto early = enter("sigaction")) return static_cast<int>(*early);
    // As in the kernel, these two can have no handler; asking for their present action is still
    // allowed.
    if (action != nullptr && (signal == SIGKILL || signal == SIGSTOP)) return refuse(EINVAL);
    // The old action is copied out before the new one is stored. A signal never set has no entry
    // and reads as all zeros, which is SIG_DFL with an empty mask.
    const auto found = f().actions_.find(signal);
    if (previous != nullptr) {
      *previous = {};
      if (found != f().actions_.end()) *previous = found->second;
    }
    if (action != nullptr) f().actions_[signal] = *action;
    return 0;
  }
  static int sigprocmask(int how, const sigset_t* set, sigset_t* previous) {
    if (const auto early = enter("sigprocmask")) return static_cast<int>(*early);
    if (previous != nullptr) *previous = f().mask_;
    // A null set only asks for the mask. After the process's end the mask stays as it was.
    if (set == nullptr || f().ended()) return 0;
    if (how == SIG_BLOCK) sigorset(&f().mask_, &f().mask_, set);
    if (how == SIG_SETMASK) f().mask_ = *set;
    if (how == SIG_UNBLOCK) {
      for (int s = 1; s < NSIG; ++s) {
        if (sigismember(set, s) == 1) sigdelset(&f().mask_, s);
      }
    }
    // Neither can be blocked.
    sigdelset(&f().mask_, SIGKILL);
    sigdelset(&f().mask_, SIGSTOP);
    // The log keeps just whether SIGTERM is held; SIGTERM serves as the sign for the whole mask.
    f().note(
        {.name = "mask", .detail = f().blocked(SIGTERM) ? "holds SIGTERM" : "lets SIGTERM in"});
    // Pending signals that the new mask lets in are handled before the call returns, as a real
    // process would see it.
    f().deliver();
    return 0;
  }
  static int raise(int signal) {
    if (const auto early = enter("raise")) return static_cast<int>(*early);
    f().send(signal);
    return 0;
  }
  // Never waits: it takes the lowest-numbered pending signal of the set off the pending ones,
  // without running its handler, or fails with EAGAIN. The timeout is not looked at and the
  // siginfo is not filled.
  static int sigtimedwait(const sigset_t* set, siginfo_t*, const timespec*) {
    if (const auto early = enter("sigtimedwait")) return static_cast<int>(*early);
    for (int s = 1; s < NSIG; ++s) {
      if (sigismember(set, s) == 1 && sigismember(&f().pending_, s) == 1) {
        sigdelset(&f().pending_, s);
        return s;
      }
    }
    return refuse(EAGAIN);
  }
  static int sigpending(sigset_t* set) {
    if (const auto early = enter("sigpending")) return static_cast<int>(*early);
    *set = f().pending_;
    return 0;
  }
  // Accepted without effect, since deliver() calls the handlers as ordinary functions on the
  // current stack.
  static int sigaltstack(const stack_t*, stack_t*) {
    if (const auto early = enter("sigaltstack")) return static_cast<int>(*early);
    return 0;
  }
};

namespace {
// The strings given to enter(), which fail() and the log go by, are the same as the member names
// here, so a new entry should keep to that.
const SystemCalls fakeCalls = {
    .open = Calls::open,
    .close = Calls::close,
    .fcntl = Calls::fcntl,
    .ioctl = Calls::ioctl,
    .tcgetattr = Calls::tcgetattr,
    .tcsetattr = Calls::tcsetattr,
    .tcgetpgrp = Calls::tcgetpgrp,
    .getpgrp = Calls::getpgrp,
    .write = Calls::write,
    .read = Calls::read,
    .lseek = Calls::lseek,
    .fstat = Calls::fstat,
    .ttyname = Calls::ttyname,
    .poll = Calls::poll,
    .ppoll = Calls::ppoll,
    .clockGettime = Calls::clockGettime,
    .nanosleep = Calls::nanosleep,
    .sigaction = Calls::sigaction,
    .sigprocmask = Calls::sigprocmask,
    .raise = Calls::raise,
    .sigtimedwait = Calls::sigtimedwait,
    .sigpending = Calls::sigpending,
    .sigaltstack = Calls::sigaltstack,
};
}  // namespace

FakeSystem::FakeSystem(Options options) : options_(std::move(options)), scope_(fakeCalls) {
  if (active != nullptr) throw std::logic_error("one fake system at a time");
  active = this;
  char name[256];
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
  slaveName_ = name;
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(master_, F_SETFL, O_NONBLOCK);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // The modes a shell leaves, the window of a PC's screen.
  setModesAsTheShellDoes();
  resize(25, 80);
  if (options_.keysReadOnly) {
    // The read-only descriptor is opened before the first one is closed, so that the terminal's
    // slave side is never without an open descriptor. slave_ then refers to the new one, which
    // still serves for modes and FIONREAD.
    keysFd = ::open(slaveName_.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    ::close(slave_);
    slave_ = keysFd;
  } else {
    keysFd = slave_;
  }
  owned_.insert(keysFd);
  // Opened separately rather than duplicated, because duplicates share their status flags:
  // O_NONBLOCK would then apply to the keys' descriptor too.
  screenFd = ::open(slaveName_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  owned_.insert(screenFd);
  if (options_.outputOnTerminal) {
    outFd = ::open(slaveName_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } else {
    int readEnd = -1;
    openPipe(readEnd, outFd);
    // Keyed by the write end, so that drain() can file the bytes under the descriptor they were
    // written to.
    readEnds_[outFd] = readEnd;
  }
  owned_.insert(outFd);
  // The standard numbers exist only as keys of standard_; the test process's own descriptors 0 to
  // 2 are not touched. One not listed here is missing for the code under test, except standard
  // error, which gets a pipe below.
  for (const int standard : options_.standardOnTerminal) {
    standard_[standard] = ::open(slaveName_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  }
  if (standard_.count(STDERR_FILENO) == 0) {
    int readEnd = -1, writeEnd = -1;
    openPipe(readEnd, writeEnd);
    standard_[STDERR_FILENO] = writeEnd;
    readEnds_[writeEnd] = readEnd;
  }
  sigemptyset(&mask_);
  sigemptyset(&pending_);
}

// Closes with the real calls, not the fake ones. slave_ needs no close of its own because it is
// the same descriptor as keysFd, which is in owned_; the pipes' write ends are in owned_ or
// standard_.
FakeSystem::~FakeSystem() {
  active = nullptr;
  for (const int fd : owned_) ::close(fd);
  for (const auto& [standard, fd] : standard_) ::close(fd);
  for (const auto& [writeEnd, readEnd] : readEnds_) ::close(readEnd);
  if (master_ >= 0) ::close(master_);
}

// Turns the caller's number into a real descriptor. The standard numbers are looked up first; any
// number the fake did not hand out gives -1, so the code under test cannot reach the test
// process's other descriptors.
int FakeSystem::real(int fd) const {
  if (const auto found = standard_.find(fd); found != standard_.end()) return found->second;
  return owned_.count(fd) != 0 ? fd : -1;
}

bool FakeSystem::isTerminal(int realFd) const {
  return ::isatty(realFd) == 1;
}

// Adds up how many bytes the master side should receive. With OPOST and ONLCR each newline arrives
// as two bytes, so "a\nb\n" counts 6 and not 4. The modes are read at each write, since the code
// under test changes them.
void FakeSystem::expectOnTerminal(std::string_view bytes) {
  expectedShown_ += bytes.size();
  const termios now = modes();
  if ((now.c_oflag & OPOST) != 0 && (now.c_oflag & ONLCR) != 0) {
    expectedShown_ += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  }
}

void FakeSystem::drain() {
  // The kernel hands what was written on to the master side a moment later:
  // it is waited for, up to a bound.
  for (int waits = 0;; ++waits) {
    readAll(master_, shown_);
    if (shown_.size() >= expectedShown_) break;
    // Up to 1000 waits of at most 10 ms each, so about ten seconds. Lowering the expected count to
    // what came keeps later calls from waiting for the same bytes again.
    if (waits == 1000) {
      ADD_FAILURE() << "the terminal got " << shown_.size() << " of " << expectedShown_ << " bytes";
      expectedShown_ = shown_.size();
      break;
    }
    pollfd readable{master_, POLLIN, 0};
    ::poll(&readable, 1, 10);
  }
  // Pipes need no waiting: what was written to one can be read from it at once.
  for (const auto& [writeEnd, readEnd] : readEnds_) readAll(readEnd, written_[writeEnd]);
}

// The bytes are filed under the real descriptor, so a number the code under test has already
// closed gives an empty string.
std::string FakeSystem::written(int fd) {
  drain();
  const int realFd = real(fd);
  return realFd >= 0 ? written_[realFd] : std::string();
}

void FakeSystem::type(std::string_view keys) {
  int before = 0;
  ::ioctl(slave_, FIONREAD, &before);
  if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    ADD_FAILURE() << "the keys did not all reach the terminal";
  }
  // The kernel hands them on to the reading side a moment later. (A line
  // not yet ended counts only once it is, in canonical mode.)
  for (int waits = 0; waits < 100; ++waits) {
    int now = 0;
    ::ioctl(slave_, FIONREAD, &now);
    // With 2 bytes unread before and 3 keys typed, this waits for 5. A line not yet ended in
    // canonical mode never gets there; the loop then ends after 100 rounds of a millisecond,
    // without a failure.
    if (now >= before + static_cast<int>(keys.size())) break;
    pollfd moment{-1, 0, 0};
    ::poll(&moment, 0, 1);
  }
}

// Only the kernel's record of the size changes. The simulated process gets no SIGWINCH from this;
// a test has to send() one.
void FakeSystem::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

void FakeSystem::setModesAsTheShellDoes() {
  // Starts from the present settings, so that the fields not assigned below keep their values.
  termios modes{};
  ::tcgetattr(slave_, &modes);
  modes.c_iflag = ICRNL | IXON;
  modes.c_oflag = OPOST | ONLCR;
  modes.c_lflag = ECHO | ICANON | ISIG | IEXTEN;
  modes.c_cc[VERASE] = 127;
  ::tcsetattr(slave_, TCSANOW, &modes);
}

termios FakeSystem::modes() const {
  termios now{};
  ::tcgetattr(slave_, &now);
  return now;
}

// With a budget of 1000, calls 1 to 1000 pass and the next one reports the failure. overBudget_
// then refuses all later calls without repeating the message.
bool FakeSystem::counted() {
  if (overBudget_) return false;
  if (++calls_ <= options_.budget) return true;
  ADD_FAILURE() << "more than " << options_.budget << " system calls: a loop without end?";
  overBudget_ = true;
  return false;
}

// A negative `times` makes every call fail from now on. Otherwise the errors queue up in order:
// EINTR twice, then EIO once, gives EINTR, EINTR, EIO, and after that the call works again.
void FakeSystem::fail(const std::string& call, int error, int times) {
  if (times < 0) {
    everyCall_[call] = error;
  } else {
    for (int i = 0; i < times; ++i) failures_[call].push_back(error);
  }
}

// Gives the errno to fail with, or 0 for none. A lasting failure goes before the queued ones and
// leaves their queue as it is.
int FakeSystem::failing(const char* call) {
  if (const auto every = everyCall_.find(call); every != everyCall_.end()) return every->second;
  auto& queue = failures_[call];
  if (queue.empty()) return 0;
  const int error = queue.front();
  queue.pop_front();
  return error;
}

void FakeSystem::send(int signal) {
  if (ended()) return;
  // A stop discards a pending SIGCONT, and a SIGCONT the pending stops.
  if (isStop(signal)) sigdelset(&pending_, SIGCONT);
  if (signal == SIGCONT) {
    for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU, SIGSTOP}) sigdelset(&pending_, stop);
  }
  // Pending signals are a set, so one sent twice while blocked is delivered once.
  sigaddset(&pending_, signal);
  deliver();
}

int FakeSystem::count(const std::string& name, const std::string& detail) const {
  return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const Call& call) {
    return call.name == name && (detail.empty() || call.detail == detail);
  }));
}

// Gives an index into the log, or -1. Passing that index plus one as `from` finds the next entry,
// which is how an order of calls can be checked.
int FakeSystem::find(const std::string& name, int from, const std::string& detail) const {
  for (std::size_t i = static_cast<std::size_t>(std::max(from, 0)); i < log.size(); ++i) {
    if (log[i].name == name && (detail.empty() || log[i].detail == detail)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Counts from `from` up to but not including `to`, a negative `to` meaning the log's end. The
// empty detail leaves out writes that an injected failure refused, which are logged as "failed".
int FakeSystem::writesTo(int fd, int from, int to) const {
  const int end =
      to < 0 ? static_cast<int>(log.size()) : std::min(to, static_cast<int>(log.size()));
  int writes = 0;
  for (int i = std::max(from, 0); i < end; ++i) {
    if (log[i].name == "write" && log[i].fd == fd && log[i].detail.empty()) ++writes;
  }
  return writes;
}

// Hands over the pending signals that the mask lets in, lowest number first, until none is left or
// the process has ended. `returnTo` is the mask to restore after the first handler, in place of
// the one in force before it.
void FakeSystem::deliver(const sigset_t* returnTo) {
  for (int signal = 1; signal < NSIG && !ended(); ++signal) {
    if (sigismember(&pending_, signal) != 1) continue;
    const bool unblockable = signal == SIGKILL || signal == SIGSTOP;
    if (sigismember(&mask_, signal) == 1 && !unblockable) continue;
    sigdelset(&pending_, signal);
    // All zeros means SIG_DFL, which is what a signal without an entry gets, and SIGKILL and
    // SIGSTOP whatever the table holds.
    struct sigaction action {};
    if (const auto found = actions_.find(signal); found != actions_.end() && !unblockable) {
      action = found->second;
    }
    if (action.sa_handler == SIG_IGN) continue;
    if (action.sa_handler == SIG_DFL) {
      defaultAction(signal);
      continue;
    }
    note({.name = "handler", .value = signal});
    const sigset_t before = mask_;
    // While the handler runs, its own signal and those in sa_mask stay blocked. A fake call made
    // inside the handler may therefore deliver other signals, nested in this one.
    sigorset(&mask_, &mask_, &action.sa_mask);
    sigaddset(&mask_, signal);
    // Reset before the handler is called, so the same signal raised inside it meets the default
    // action once the mask lets it in.
    if ((action.sa_flags & SA_RESETHAND) != 0) actions_[signal] = {};
    if ((action.sa_flags & SA_SIGINFO) != 0) {
      siginfo_t info{};
      info.si_signo = signal;
      info.si_code = SI_USER;
      // The third argument is null: a handler run here has no machine context to look at.
      action.sa_sigaction(signal, &info, nullptr);
    } else {
      action.sa_handler(signal);
    }
    // Suppose the flow blocks SIGTERM and SIGWINCH, both are pending, and ppoll's mask lets both
    // in. SIGTERM's handler runs first, then the flow's mask returns, and SIGWINCH stays pending
    // for the next ppoll.
    mask_ = returnTo != nullptr ? *returnTo : before;
    returnTo = nullptr;
    signal = 0;  // the handler's return may let in others: from the start again
  }
}

// Does what the kernel does for a signal without a handler: nothing, a stop, or the end of the
// process. A stop does not suspend the test; it is recorded and the job is continued at once.
void FakeSystem::defaultAction(int signal) {
  if (ignoredByDefault(signal)) return;
  if (isStop(signal)) {
    // As in an orphaned process group, where the kernel discards the terminal's stop signals but
    // SIGSTOP still stops.
    if (stopsAreDropped && signal != SIGSTOP) return;
    stops.push_back(signal);
    note({.name = "stop", .value = signal});
    // Decided before the count goes down: with continuesInBackground at 2, the first two stops
    // continue in the background and the third in the foreground.
    foreground = continuesInBackground == 0;
    if (continuesInBackground > 0) --continuesInBackground;
    // The shell continues the job: SIGCONT, which discards pending stops.
    for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU, SIGSTOP}) sigdelset(&pending_, stop);
    sigaddset(&pending_, SIGCONT);
    return;
  }
  // The test's own code keeps running after this; recording the signal is what makes later calls
  // do nothing.
  endedBy_ = signal;
  note({.name = "ended", .value = signal});
}

}  // namespace nameswap::fakes
