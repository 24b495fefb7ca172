#include "terminal/signal_guard.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "system/system_calls.h"
#include "terminal/give_back.h"
#include "terminal/output.h"

namespace nameswap {

namespace {

// Signals whose default action ends the process and that only come from
// outside the program's own code; the real-time signals are added at
// install().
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
constexpr int faults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS};
constexpr int stops[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr int noted[] = {SIGCONT, SIGWINCH};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "handlers read these atomics");

// Everything a handler reads. The plain members are written by the
// program's flow only before the guard is armed; the restore bytes are
// double-buffered behind `slot`.
struct Emergency {
  GiveBackHandle terminal;
  char bytes[2][128]{};
  std::size_t length[2]{};
  std::atomic<int> slot{0};
  std::atomic<bool> armed{false};
};
Emergency emergency;

// Whether the program's flow deals with the stops (from install() to
// release()); the hold, for faults sent from outside; the one that waits.
std::atomic<bool> flowTakesStops{false};
std::atomic<bool> holdingFaults{false};
std::atomic<int> deferredFault{0};

// The one guard there may be: the state above is the process's.
std::atomic<bool> aGuardExists{false};

std::atomic<int> stopNoted{0};
std::atomic<bool> continueNoted{false}, resizeNoted{false};

sigset_t terminating, faultSet, stopSet, notedSet;
// What a handler runs with blocked: every signal above but the faults.
sigset_t handlerMask;
bool ours[NSIG];  // the signals whose disposition install() took over

// A fault handler needs a stack of its own when the fault is an overflow.
alignas(16) char alternateStack[64 * 1024];

sigset_t setOf(const int* signals, std::size_t count) {
  sigset_t set;
  sigemptyset(&set);
  for (std::size_t i = 0; i < count; ++i) sigaddset(&set, signals[i]);
  return set;
}

sigset_t unionOf(const sigset_t& a, const sigset_t& b) {
  sigset_t both;
  sigorset(&both, &a, &b);
  return both;
}

void giveBackInEmergency() {
  if (!emergency.armed.exchange(false)) return;
  const int slot = emergency.slot.load(std::memory_order_acquire);
  if (restoreTerminal(emergency.terminal, emergency.bytes[slot], emergency.length[slot]) != 0) {
    sayModesNotRestored(nullptr);
  }
}

void setDefault(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sys().sigaction(signal, &action, nullptr);
}

// Takes `signal` with its default action now, whatever the mask the handler
// would return to: raised while blocked in the handler, then let in.
void endWith(int signal) {
  sys().raise(signal);
  const sigset_t only = setOf(&signal, 1);
  sys().sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

extern "C" void onTerminatingSignal(int signal) {
  const int savedErrno = errno;
  giveBackInEmergency();
  // SA_RESETHAND has put the default action back. Ended here, not as the
  // handler returns: it may return into a mask that blocks the signal (a
  // wait's, during the closing screen), and then the flow would write on
  // after the terminal was given back.
  endWith(signal);
  errno = savedErrno;
}

extern "C" void onFault(int signal, siginfo_t* info, void*) {
  const int savedErrno = errno;
  // kill(2), tgkill(2) and sigqueue(3) give codes of 0 and below.
  const bool sentFromOutside = info->si_code <= 0;
  if (sentFromOutside && holdingFaults.load()) {
    deferredFault.store(signal);
  } else {
    giveBackInEmergency();
    setDefault(signal);
    // Taken as the handler returns, also for a fault that would not repeat
    // (a breakpoint's SIGTRAP): the default action, a core dump included.
    sys().raise(signal);
  }
  errno = savedErrno;
}

extern "C" void onNotedSignal(int signal) {
  const int savedErrno = errno;
  if (signal == SIGCONT) {
    continueNoted.store(true);
  } else if (signal == SIGWINCH) {
    resizeNoted.store(true);
  } else if (flowTakesStops.load()) {
    stopNoted.store(signal);
  } else {
    // The run is over: a stop is what it always is.
    setDefault(signal);
    sys().raise(signal);
  }
  errno = savedErrno;
}

// The action of the stops and the noted signals.
struct sigaction notingAction() {
  struct sigaction action {};
  action.sa_mask = handlerMask;
  action.sa_handler = onNotedSignal;
  action.sa_flags = SA_RESTART;
  return action;
}

// One sigaction(2) that both sets and reads back; what was not at its
// default action gets it again.
void takeOver(int signal, const struct sigaction& action) {
  struct sigaction previous {};
  if (sys().sigaction(signal, &action, &previous) != 0) return;
  if (previous.sa_handler == SIG_DFL) {
    ours[signal] = true;
  } else {
    sys().sigaction(signal, &previous, nullptr);
  }
}

}  // namespace

SignalGuard::SignalGuard() {
  if (aGuardExists.exchange(true)) {
    throw std::logic_error("a second signal guard: the signal dispositions have one owner");
  }
}

SignalGuard::~SignalGuard() {
  release();
  aGuardExists.store(false);
}

void SignalGuard::install(bool handlers) {
  if (installed_) return;
  // Nothing has been sent to the terminal yet: nothing to undo.
  publishRestoreBytes({});
  std::fill(std::begin(ours), std::end(ours), false);
  sigemptyset(&terminating);
  for (const int signal : fixedTerminating) sigaddset(&terminating, signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&terminating, signal);
  faultSet = setOf(faults, std::size(faults));
  stopSet = setOf(stops, std::size(stops));
  notedSet = setOf(noted, std::size(noted));
  handlerMask = unionOf(unionOf(terminating, stopSet), notedSet);
  const sigset_t everything = unionOf(handlerMask, faultSet);

  // A write into a pipe whose reader has gone fails instead of ending the run.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  handlers_ = handlers;
  if (!handlers) {
    sys().sigprocmask(SIG_BLOCK, nullptr, &maskAtInstall_);
    sys().sigaction(SIGPIPE, &ignore, nullptr);
    waitMask_ = maskAtInstall_;
    waitMaskBeforeHold_ = waitMask_;
    installed_ = true;
    return;
  }
  // Nothing is let in until every disposition is settled.
  sys().sigprocmask(SIG_BLOCK, &everything, &maskAtInstall_);
  sys().sigaction(SIGPIPE, &ignore, nullptr);
  struct sigaction action {};
  action.sa_mask = handlerMask;
  action.sa_handler = onTerminatingSignal;
  action.sa_flags = SA_RESETHAND;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&terminating, signal) == 1) takeOver(signal, action);
  }
  action.sa_sigaction = onFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (const int signal : faults) takeOver(signal, action);
  if (std::any_of(std::begin(faults), std::end(faults), [](int s) { return ours[s]; })) {
    const stack_t stack{alternateStack, 0, sizeof alternateStack};
    if (sys().sigaltstack(&stack, nullptr) != 0) {
      // The handlers still run for every fault but a stack overflow.
      const std::string line = std::string("nameswap: no stack for the fault handlers (") +
                               std::strerror(errno) +
                               "): a stack overflow would not give the terminal back\n";
      writeWithin(STDERR_FILENO, true, line.data(), line.size(), restoreWaitMs);
    }
  }
  for (const int signal : stops) takeOver(signal, notingAction());
  for (const int signal : noted) takeOver(signal, notingAction());
  flowTakesStops.store(true);

  // The run's mask: the stops and the noted signals wait for the wait.
  const sigset_t runMask = unionOf(unionOf(maskAtInstall_, stopSet), notedSet);
  sys().sigprocmask(SIG_SETMASK, &runMask, nullptr);
  waitMask_ = maskAtInstall_;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&stopSet, signal) == 1 || sigismember(&notedSet, signal) == 1) {
      sigdelset(&waitMask_, signal);
    }
  }
  waitMaskBeforeHold_ = waitMask_;
  installed_ = true;
}

void SignalGuard::setTerminal(const GiveBackHandle& terminal) {
  emergency.armed.store(false);
  emergency.terminal = terminal;
  emergency.armed.store(handlers_);
}

void SignalGuard::publishRestoreBytes(std::string_view bytes) {
  const int next = 1 - emergency.slot.load(std::memory_order_relaxed);
  const std::size_t length = std::min(bytes.size(), sizeof emergency.bytes[next]);
  if (length > 0) std::memcpy(emergency.bytes[next], bytes.data(), length);
  emergency.length[next] = length;
  emergency.slot.store(next, std::memory_order_release);
}

std::string_view SignalGuard::publishedRestoreBytes() const {
  const int slot = emergency.slot.load(std::memory_order_acquire);
  return {emergency.bytes[slot], emergency.length[slot]};
}

void SignalGuard::hold() {
  if (!installed_) return;
  sigset_t held = unionOf(terminating, stopSet);
  // Without handlers a fault sent from outside can wait in the mask; with
  // them it is the handler that defers it, since a real fault must not be
  // blocked.
  if (!handlers_) held = unionOf(held, faultSet);
  holdingFaults.store(true);
  sys().sigprocmask(SIG_BLOCK, &held, nullptr);
  sigorset(&waitMask_, &waitMask_, &held);
}

void SignalGuard::endHold() {
  if (!installed_) return;
  holdingFaults.store(false);
  waitMask_ = waitMaskBeforeHold_;
}

void SignalGuard::letSignalsIn() {
  if (!installed_) return;
  sigset_t flowMask;
  sys().sigprocmask(SIG_SETMASK, &waitMask_, &flowMask);
  sys().sigprocmask(SIG_SETMASK, &flowMask, nullptr);
}

SignalGuard::Events SignalGuard::takeEvents() {
  return {stopNoted.exchange(0), continueNoted.exchange(false), resizeNoted.exchange(false)};
}

bool SignalGuard::terminatingPending() const {
  if (!installed_) return false;
  sigset_t pending;
  if (sys().sigpending(&pending) != 0) return false;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&terminating, signal) == 1 && sigismember(&pending, signal) == 1) return true;
  }
  return false;
}

bool SignalGuard::stopProcess(int signal) {
  if (!installed_ || !ours[signal]) return false;
  setDefault(signal);
  const sigset_t only = setOf(&signal, 1);
  sys().raise(signal);                             // pending: the stops are blocked here
  sys().sigprocmask(SIG_UNBLOCK, &only, nullptr);  // stops here until SIGCONT
  sys().sigprocmask(SIG_BLOCK, &only, nullptr);
  const struct sigaction noting = notingAction();
  sys().sigaction(signal, &noting, nullptr);
  // The SIGCONT that ended the stop waits, blocked; there is none when the
  // stop was discarded.
  const int continueSignal = SIGCONT;
  const sigset_t continueSet = setOf(&continueSignal, 1);
  const timespec now{0, 0};
  const bool continued = sys().sigtimedwait(&continueSet, nullptr, &now) == SIGCONT;
  continueNoted.store(false);
  return continued;
}

void SignalGuard::release() {
  if (!installed_) return;
  installed_ = false;
  emergency.armed.store(false);
  flowTakesStops.store(false);
  holdingFaults.store(false);
  sys().sigprocmask(SIG_SETMASK, &maskAtInstall_, nullptr);
  // A fault sent during the hold, now with its default action.
  if (const int fault = deferredFault.exchange(0); fault != 0) {
    setDefault(fault);
    sys().raise(fault);
  }
}

}  // namespace nameswap
