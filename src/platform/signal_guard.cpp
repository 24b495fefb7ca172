#include "platform/signal_guard.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/output.h"

namespace nameswap {

namespace {

// How long a handler waits for a terminal to take the restore bytes.
constexpr int restoreWaitMs = 250;

// Signals whose default action ends the process, that come from outside the
// program's own code; the real-time signals are added at install().
constexpr int fixedTerminating[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGABRT,   SIGUSR1, SIGUSR2, SIGALRM,
    SIGTERM,   SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
constexpr int noted[] = {SIGTSTP, SIGCONT, SIGWINCH};

// Everything a handler reads. Written by the program's flow only while the
// handlers cannot run, or (the restore bytes) double-buffered.
struct Emergency {
  int modesFd = -1;
  termios modes{};
  bool haveModes = false;
  int outFd = -1;
  char bytes[2][128]{};
  std::size_t length[2]{};
  volatile sig_atomic_t slot = 0;
  volatile sig_atomic_t armed = 0;
};
Emergency emergency;

volatile sig_atomic_t stopNoted = 0, continueNoted = 0, resizeNoted = 0;

sigset_t terminating;  // filled at install()
// What a handler runs with blocked: every terminating and noted signal.
sigset_t handlerMask;
bool ours[NSIG];  // the signals whose disposition install() changed
struct sigaction previous[NSIG];

void giveBackInEmergency() {
  if (!emergency.armed) return;
  emergency.armed = 0;
  if (emergency.haveModes) tcsetattr(emergency.modesFd, TCSANOW, &emergency.modes);
  const int slot = emergency.slot;
  std::atomic_signal_fence(std::memory_order_acquire);
  writeWithin(emergency.outFd, emergency.bytes[slot], emergency.length[slot], restoreWaitMs);
}

extern "C" void onTerminatingSignal(int signal) {
  const int savedErrno = errno;
  giveBackInEmergency();
  // SA_RESETHAND has put the default action back. The signal is blocked
  // while this runs; raised again, it takes effect as the handler returns.
  raise(signal);
  errno = savedErrno;
}

extern "C" void onNotedSignal(int signal) {
  if (signal == SIGTSTP) stopNoted = 1;
  if (signal == SIGCONT) continueNoted = 1;
  if (signal == SIGWINCH) resizeNoted = 1;
}

void setAction(int signal, void (*handler)(int), int flags, const sigset_t& mask) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  action.sa_mask = mask;
  sigaction(signal, &action, nullptr);
}

// Takes over `signal` unless the caller ignored it; remembers what it had.
void takeOver(int signal, void (*handler)(int), int flags, const sigset_t& mask) {
  if (sigaction(signal, nullptr, &previous[signal]) != 0) return;  // reserved by the C library
  if (previous[signal].sa_handler == SIG_IGN) return;
  setAction(signal, handler, flags, mask);
  ours[signal] = true;
}

}  // namespace

void SignalGuard::install() {
  if (installed_) return;
  sigemptyset(&terminating);
  for (const int signal : fixedTerminating) sigaddset(&terminating, signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&terminating, signal);

  handlerMask = terminating;
  for (const int signal : noted) sigaddset(&handlerMask, signal);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&terminating, signal) == 1) {
      takeOver(signal, onTerminatingSignal, SA_RESETHAND, handlerMask);
    }
  }
  // SIGCONT's previous action is put back too, though it is never ignored.
  for (const int signal : noted) takeOver(signal, onNotedSignal, SA_RESTART, handlerMask);
  // Output into a pipe whose reader has gone must not end the run with the
  // keyboard raw; the write fails instead and is dropped.
  sigaction(SIGPIPE, nullptr, &previous[SIGPIPE]);
  setAction(SIGPIPE, SIG_IGN, 0, handlerMask);
  ours[SIGPIPE] = true;

  sigset_t notedSet;
  sigemptyset(&notedSet);
  for (const int signal : noted) sigaddset(&notedSet, signal);
  sigprocmask(SIG_BLOCK, &notedSet, &maskAtInstall_);
  waitMask_ = maskAtInstall_;
  for (const int signal : noted) sigdelset(&waitMask_, signal);
  installed_ = true;
}

void SignalGuard::setTerminal(int modesFd, const termios* modes, int outFd) {
  emergency.modesFd = modesFd;
  emergency.haveModes = modes != nullptr;
  if (modes != nullptr) emergency.modes = *modes;
  emergency.outFd = outFd;
  emergency.armed = 1;
}

void SignalGuard::publishRestoreBytes(std::string_view bytes) {
  const int next = 1 - emergency.slot;
  const std::size_t length = std::min(bytes.size(), sizeof emergency.bytes[next]);
  std::memcpy(emergency.bytes[next], bytes.data(), length);
  emergency.length[next] = length;
  // The copy must be complete before a handler can see the new slot.
  std::atomic_signal_fence(std::memory_order_release);
  emergency.slot = next;
}

void SignalGuard::hold() {
  if (!installed_) return;
  sigset_t held = terminating;
  sigaddset(&held, SIGTSTP);
  sigprocmask(SIG_BLOCK, &held, nullptr);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&held, signal) == 1) sigaddset(&waitMask_, signal);
  }
}

SignalGuard::Events SignalGuard::takeEvents() {
  // The noted signals are blocked here, so no handler changes these meanwhile.
  Events events{stopNoted != 0, continueNoted != 0, resizeNoted != 0};
  stopNoted = 0;
  continueNoted = 0;
  resizeNoted = 0;
  return events;
}

void SignalGuard::stopProcess() {
  if (!ours[SIGTSTP]) return;
  sigset_t stopSet;
  sigemptyset(&stopSet);
  sigaddset(&stopSet, SIGTSTP);
  setAction(SIGTSTP, SIG_DFL, 0, stopSet);
  raise(SIGTSTP);                               // pending: SIGTSTP is blocked
  sigprocmask(SIG_UNBLOCK, &stopSet, nullptr);  // stops here until SIGCONT
  sigprocmask(SIG_BLOCK, &stopSet, nullptr);
  setAction(SIGTSTP, onNotedSignal, SA_RESTART, handlerMask);
  // The SIGCONT that ended the stop is dealt with by the caller already.
  sigset_t continueSet;
  sigemptyset(&continueSet);
  sigaddset(&continueSet, SIGCONT);
  const timespec now{0, 0};
  while (sigtimedwait(&continueSet, nullptr, &now) == SIGCONT) {
  }
  continueNoted = 0;
}

void SignalGuard::blockTerminating() {
  if (installed_) sigprocmask(SIG_BLOCK, &terminating, nullptr);
}

void SignalGuard::disarm() {
  emergency.armed = 0;
}

void SignalGuard::release() {
  if (!installed_) return;
  installed_ = false;
  blockTerminating();
  emergency.armed = 0;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (ours[signal]) sigaction(signal, &previous[signal], nullptr);
    ours[signal] = false;
  }
  sigprocmask(SIG_SETMASK, &maskAtInstall_, nullptr);
}

}  // namespace nameswap
