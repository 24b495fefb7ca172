#include "tests/support/fake_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace nameswap::fakes {

namespace {
FakeSystem* active = nullptr;

bool isStop(int signal) {
  return signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU || signal == SIGSTOP;
}
bool ignoredByDefault(int signal) {
  return signal == SIGCONT || signal == SIGWINCH || signal == SIGCHLD || signal == SIGURG;
}
}  // namespace

// Log entries: "tcsetattr raw" / "tcsetattr start" (the modes set, by what
// they are), "write FD N", "ppoll", "poll", "stop SIGNAL", "handler SIGNAL",
// "mask lets SIGTERM in" / "mask holds SIGTERM" after each mask change,
// "close FD", "open PATH".
struct Calls {
  static FakeSystem& f() { return *active; }

  static int open(const char* path, int) {
    if (f().ended) return -1;
    f().log.push_back(std::string("open ") + path);
    if (const int e = f().failing("open")) return errno = e, -1;
    const int fd = f().nextDescriptor++;
    const std::string name(path);
    const std::string proc = "/proc/self/fd/";
    if (name == "/dev/tty" ||
        (name.rfind(proc, 0) == 0 && f().terminals.count(std::stoi(name.substr(proc.size()))))) {
      f().terminals.insert(fd);
    }
    return fd;
  }
  static int close(int fd) {
    f().log.push_back("close " + std::to_string(fd));
    return 0;
  }
  static int fcntl(int fd, int command, int argument) {
    if (const int e = f().failing("fcntl")) return errno = e, -1;
    if (command == F_GETFL) {
      const auto found = f().accessModes.find(fd);
      return found == f().accessModes.end() ? O_RDWR : found->second;
    }
    if (command == F_DUPFD_CLOEXEC) {
      const int moved = std::max(argument, f().nextDescriptor++);
      if (f().terminals.count(fd) != 0) f().terminals.insert(moved);
      return moved;
    }
    return 0;
  }
  static int ioctl(int fd, unsigned long request, void* argument) {
    if (const int e = f().failing("ioctl")) return errno = e, -1;
    const bool terminal = f().terminals.count(fd) != 0;
    if (!terminal) return errno = ENOTTY, -1;
    if (request == FIONREAD) {
      *static_cast<int*>(argument) = f().typedAhead;
    } else if (request == TIOCGWINSZ) {
      auto* size = static_cast<winsize*>(argument);
      *size = {};
      size->ws_row = static_cast<unsigned short>(f().rows);
      size->ws_col = static_cast<unsigned short>(f().columns);
    } else if (request == TIOCGDEV) {
      *static_cast<unsigned int*>(argument) = f().terminalDevice;
    }
    return 0;
  }
  static int tcgetattr(int fd, termios* modes) {
    if (const int e = f().failing("tcgetattr")) return errno = e, -1;
    if (f().terminals.count(fd) == 0) return errno = ENOTTY, -1;
    *modes = f().modes;
    return 0;
  }
  static int tcsetattr(int fd, int, const termios* modes) {
    if (f().ended) return 0;
    if (const int e = f().failing("tcsetattr")) {
      f().log.push_back("tcsetattr failed");
      return errno = e, -1;
    }
    if (f().terminals.count(fd) == 0) return errno = ENOTTY, -1;
    f().modes = *modes;
    const bool raw = (modes->c_lflag & ICANON) == 0;
    f().log.push_back(raw ? "tcsetattr raw" : "tcsetattr start");
    return 0;
  }
  static pid_t tcgetpgrp(int fd) {
    if (f().terminals.count(fd) == 0) return errno = ENOTTY, -1;
    return f().foreground ? FakeSystem::group : FakeSystem::shellGroup;
  }
  static pid_t getpgrp() { return FakeSystem::group; }
  static ssize_t write(int fd, const void* data, std::size_t length) {
    if (f().ended) return static_cast<ssize_t>(length);
    if (const int e = f().failing("write")) {
      f().log.push_back("write " + std::to_string(fd) + " failed");
      return errno = e, -1;
    }
    const bool screen = f().terminals.count(fd) != 0;
    if (screen && f().onScreenWrite) f().onScreenWrite(length);
    std::size_t n = length;
    if (screen) {
      n = std::min(length, f().room);
      if (n == 0) return errno = EAGAIN, -1;
      if (f().room != static_cast<std::size_t>(-1)) f().room -= n;
    }
    f().written[fd].append(static_cast<const char*>(data), n);
    f().log.push_back("write " + std::to_string(fd) + " " + std::to_string(n));
    return static_cast<ssize_t>(n);
  }
  // Whether `fds` are ready now; fills revents.
  static int ready(pollfd* fds, nfds_t count) {
    int n = 0;
    for (nfds_t i = 0; i < count; ++i) {
      fds[i].revents = 0;
      const bool screen = f().terminals.count(fds[i].fd) != 0 && fds[i].fd != FakeSystem::keysFd;
      if ((fds[i].events & POLLOUT) != 0 && (!screen || f().room > 0)) fds[i].revents |= POLLOUT;
      if (screen && f().hungUp) fds[i].revents |= POLLHUP;
      if (fds[i].revents != 0) ++n;
    }
    return n;
  }
  static int poll(pollfd* fds, nfds_t count, int timeoutMs) {
    f().log.push_back("poll");
    if (const int e = f().failing("poll")) return errno = e, -1;
    const int n = ready(fds, count);
    if (n == 0 && timeoutMs > 0) f().nowMs += timeoutMs;
    return n;
  }
  static int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
    f().log.push_back("ppoll");
    if (const int e = f().failing("ppoll")) return errno = e, -1;
    for (int attempt = 0;; ++attempt) {
      // The wait's mask lets pending signals in first, as the kernel does
      // when the call would wait.
      const sigset_t flow = f().mask_;
      int n = ready(fds, count);
      if (n == 0 && mask != nullptr) {
        // A handler returns to the mask ppoll was called with, not to the
        // wait's.
        f().mask_ = *mask;
        const int before = f().count("handler");
        f().deliver(&flow);
        f().mask_ = flow;
        if (f().count("handler") != before) return errno = EINTR, -1;
      }
      if (n > 0) return n;
      if (timeout != nullptr) {
        f().nowMs += timeout->tv_sec * 1000 + timeout->tv_nsec / 1'000'000;
        return 0;
      }
      if (!f().onBlock || attempt > 100) {
        ADD_FAILURE() << "a wait with no time limit that nothing would ever end";
        throw FakeSystem::Ended{0};
      }
      f().onBlock();
    }
  }
  static int clockGettime(clockid_t, timespec* now) {
    now->tv_sec = f().nowMs / 1000;
    now->tv_nsec = (f().nowMs % 1000) * 1'000'000;
    return 0;
  }
  static int nanosleep(const timespec* duration, timespec*) {
    f().nowMs += duration->tv_sec * 1000 + duration->tv_nsec / 1'000'000;
    return 0;
  }
  static int sigaction(int signal, const struct sigaction* action, struct sigaction* previous) {
    if (const int e = f().failing("sigaction")) return errno = e, -1;
    const auto found = f().actions_.find(signal);
    if (previous != nullptr) {
      *previous = {};
      if (found != f().actions_.end()) *previous = found->second;
    }
    if (action != nullptr) f().actions_[signal] = *action;
    return 0;
  }
  static void noteMask() {
    f().log.push_back(f().blocked(SIGTERM) ? "mask holds SIGTERM" : "mask lets SIGTERM in");
  }
  static int sigprocmask(int how, const sigset_t* set, sigset_t* previous) {
    if (previous != nullptr) *previous = f().mask_;
    if (set == nullptr) return 0;
    if (how == SIG_BLOCK) sigorset(&f().mask_, &f().mask_, set);
    if (how == SIG_SETMASK) f().mask_ = *set;
    if (how == SIG_UNBLOCK) {
      for (int s = 1; s < NSIG; ++s) {
        if (sigismember(set, s) == 1) sigdelset(&f().mask_, s);
      }
    }
    sigdelset(&f().mask_, SIGKILL);
    noteMask();
    f().deliver();
    return 0;
  }
  static int raise(int signal) {
    f().send(signal);
    return 0;
  }
  static int sigtimedwait(const sigset_t* set, siginfo_t*, const timespec*) {
    for (int s = 1; s < NSIG; ++s) {
      if (sigismember(set, s) == 1 && sigismember(&f().pending_, s) == 1) {
        sigdelset(&f().pending_, s);
        return s;
      }
    }
    return errno = EAGAIN, -1;
  }
  static int sigaltstack(const stack_t*, stack_t*) {
    if (const int e = f().failing("sigaltstack")) return errno = e, -1;
    return 0;
  }
};

namespace {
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
    .poll = Calls::poll,
    .ppoll = Calls::ppoll,
    .clockGettime = Calls::clockGettime,
    .nanosleep = Calls::nanosleep,
    .sigaction = Calls::sigaction,
    .sigprocmask = Calls::sigprocmask,
    .raise = Calls::raise,
    .sigtimedwait = Calls::sigtimedwait,
    .sigaltstack = Calls::sigaltstack,
};
}  // namespace

FakeSystem::FakeSystem() : scope_(fakeCalls) {
  active = this;
  modes.c_iflag = ICRNL | IXON;
  modes.c_oflag = OPOST | ONLCR;
  modes.c_lflag = ECHO | ICANON | ISIG | IEXTEN;
  modes.c_cc[VERASE] = 127;
  sigemptyset(&mask_);
  sigemptyset(&pending_);
}

FakeSystem::~FakeSystem() {
  active = nullptr;
}

void FakeSystem::fail(const std::string& call, int error, int times) {
  if (times < 0) {
    everyCall_[call] = error;
  } else {
    for (int i = 0; i < times; ++i) failures_[call].push_back(error);
  }
}

int FakeSystem::failing(const char* call) {
  if (const auto every = everyCall_.find(call); every != everyCall_.end()) return every->second;
  auto& queue = failures_[call];
  if (queue.empty()) return 0;
  const int error = queue.front();
  queue.pop_front();
  return error;
}

void FakeSystem::send(int signal) {
  if (ended) return;
  sigaddset(&pending_, signal);
  deliver();
}

int FakeSystem::count(const std::string& call) const {
  return static_cast<int>(std::count_if(
      log.begin(), log.end(), [&](const std::string& entry) { return entry.rfind(call, 0) == 0; }));
}

int FakeSystem::find(const std::string& prefix, int from) const {
  for (std::size_t i = static_cast<std::size_t>(from); i < log.size(); ++i) {
    if (log[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  }
  return -1;
}

bool FakeSystem::handled(int signal) const {
  const auto found = actions_.find(signal);
  return found != actions_.end() && found->second.sa_handler != SIG_DFL &&
         found->second.sa_handler != SIG_IGN;
}

void FakeSystem::deliver(const sigset_t* returnTo) {
  for (int signal = 1; signal < NSIG && !ended; ++signal) {
    if (sigismember(&pending_, signal) != 1 || sigismember(&mask_, signal) == 1) continue;
    sigdelset(&pending_, signal);
    struct sigaction action {};
    if (const auto found = actions_.find(signal); found != actions_.end()) action = found->second;
    if (action.sa_handler == SIG_IGN) continue;
    if (action.sa_handler == SIG_DFL) {
      defaultAction(signal);
      continue;
    }
    log.push_back("handler " + std::to_string(signal));
    const sigset_t before = mask_;
    sigorset(&mask_, &mask_, &action.sa_mask);
    sigaddset(&mask_, signal);
    if ((action.sa_flags & SA_RESETHAND) != 0) actions_[signal] = {};
    if ((action.sa_flags & SA_SIGINFO) != 0) {
      siginfo_t info{};
      info.si_signo = signal;
      info.si_code = SI_USER;
      action.sa_sigaction(signal, &info, nullptr);
    } else {
      action.sa_handler(signal);
    }
    mask_ = returnTo != nullptr ? *returnTo : before;
    returnTo = nullptr;
    signal = 0;  // the handler's return may let in others: from the start again
  }
}

void FakeSystem::defaultAction(int signal) {
  if (ignoredByDefault(signal)) return;
  if (isStop(signal)) {
    if (stopsAreDropped) return;
    stops.push_back(signal);
    log.push_back("stop " + std::to_string(signal));
    foreground = continuesInBackground == 0;
    if (continuesInBackground > 0) --continuesInBackground;
    sigaddset(&pending_, SIGCONT);
    return;
  }
  ended = true;
  log.push_back("ended " + std::to_string(signal));
  throw Ended{signal};
}

}  // namespace nameswap::fakes
