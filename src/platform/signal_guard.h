// The signal dispositions of a run, and the emergency restore of the
// terminal. From install() to release() this unit owns: a handler for every
// terminating signal, handlers for SIGTSTP, SIGCONT and SIGWINCH, SIGPIPE
// ignored, the hold, and what a handler needs to give the terminal back.
//
// Terminating signals: every catchable signal whose default action ends the
// process (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, ...,
// the real-time signals), but for the faults of the program's own code
// (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS), which keep their
// actions, and SIGPIPE. The handler gives the terminal back (its modes first,
// then the restore bytes, never waiting long on a terminal that does not
// read) and lets the signal take its default action. While a handler runs,
// every other terminating signal waits. A signal that was ignored at
// install() stays ignored.
//
// SIGTSTP, SIGCONT and SIGWINCH are blocked but while the keyboard waits with
// waitMask(); their handlers only note them, for takeEvents(). So a stop or a
// resize is dealt with in the program's own flow, never inside a handler.
//
// Handlers reach the guard through process-wide state: one guard at a time.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>

#include "runctl/signal_hold.h"

namespace nameswap {

class SignalGuard final : public SignalHold {
 public:
  SignalGuard() = default;
  ~SignalGuard() { release(); }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  void install();

  // What the emergency restore gives back: `modes` to the terminal `modesFd`
  // (nothing when `modes` is null) and the published bytes to `outFd`
  // (nothing when it is -1). `modes` must live until release().
  void setTerminal(int modesFd, const termios* modes, int outFd);
  // The bytes that give the terminal back as it stands now (at most 128).
  // A handler that interrupts this sees either the bytes before or these,
  // whole.
  void publishRestoreBytes(std::string_view bytes);

  // Blocks the terminating signals and SIGTSTP until release().
  void hold() override;

  // The signal mask for the keyboard's wait: SIGTSTP, SIGCONT and SIGWINCH
  // let through, the rest as in the run.
  const sigset_t* waitMask() const { return &waitMask_; }

  struct Events {
    bool stop = false;       // SIGTSTP
    bool continued = false;  // SIGCONT
    bool resized = false;    // SIGWINCH
  };
  // What the handlers noted since the last call.
  Events takeEvents();

  // Stops the process as SIGTSTP's default action does, and returns once it
  // is continued. The caller gives the terminal back first.
  void stopProcess();

  // The end of the run: blocks every terminating signal until release(), so
  // that no handler cuts into giving the terminal back.
  void blockTerminating();
  // The terminal is given back: a handler no longer touches it.
  void disarm();
  // Puts back the dispositions and the signal mask found at install(); a
  // signal held meanwhile then takes its effect. Later calls do nothing.
  void release();

 private:
  bool installed_ = false;
  sigset_t maskAtInstall_{};
  sigset_t waitMask_{};
};

}  // namespace nameswap
