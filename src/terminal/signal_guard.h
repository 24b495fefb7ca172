// The signal dispositions of a run, and the emergency give-back of the
// terminal. Process-wide state: one guard at a time (a second one is
// refused).
//
// From install() on, with handlers:
//   terminating  every catchable signal whose default action ends the process
//                and that comes from outside: SIGHUP SIGINT SIGQUIT SIGABRT
//                SIGUSR1 SIGUSR2 SIGALRM SIGTERM SIGXCPU SIGXFSZ SIGVTALRM
//                SIGPROF SIGPOLL SIGSTKFLT SIGPWR and the real-time signals
//                (34-64; 32 and 33 belong to the C library). The handler gives
//                the terminal back and ends the process with the signal's
//                default action, there and then.
//   faults       SIGSEGV SIGBUS SIGILL SIGFPE SIGTRAP SIGSYS: the same, on an
//                alternate stack, so that a stack overflow is covered too. One
//                sent from outside (kill) during the hold waits for release();
//                a real fault cannot wait and does not. Without an
//                alternate stack (sigaltstack refused) standard error says
//                so, and the handlers run on the program's own stack.
//   stops        SIGTSTP SIGTTIN SIGTTOU: noted, for the program's flow to give
//                the terminal back and stop (stopProcess).
//   noted        SIGCONT SIGWINCH: noted.
//   SIGPIPE      ignored: a write into a pipe whose reader has gone fails.
// Every handler runs with all of the above but the faults blocked: none
// cuts into another, and SIGTTOU cannot stop one. A signal that was not at
// its default action at install() (ignored under nohup, or a sanitizer's
// handler) keeps what it had. The emergency give-back is the flow's
// (terminal/give_back.h), with the restore bytes last published.
//
// The guard's states, and what each kind of signal does in each, in the
// program's flow and in the one wait (waitMask(), the mask ppoll waits
// with, and letSignalsIn(), which lets in what ppoll would). "acts": its
// handler runs (terminating: the terminal given back, the process ended;
// stops and noted: noted, for the flow to deal with). "pending": blocked,
// it waits for a place or a state in which it acts.
//
//   state (entered by)   terminating     stops           noted           faults (sent / real)
//   installed (install)  flow: acts;     flow: pending;  flow: pending;  acts / acts
//                        wait: acts      wait: acts      wait: acts
//   held (hold)          flow: pending;  flow: pending;  flow: pending;  deferred until
//                        wait: pending   wait: pending   wait: acts      release / acts
//   hold ended (endHold) flow: pending;  flow: pending;  flow: pending;  acts / acts
//                        wait: acts      wait: acts      wait: acts
//   released (release)   default action  default action  noted, unused   default / default
//
// Each mask is its column read down: the flow's is the caller's at
// install() with the stops and the noted signals added, and from hold() on
// the terminating signals too; the wait's is the caller's without the stops
// and the noted signals, with the terminating signals and the stops added
// by hold() and taken out again by endHold(); release() puts back the
// caller's. A terminating signal the caller blocked stays blocked
// throughout: no mask lets it in. Without handlers (no
// terminal to give back) nothing is caught and every signal has its own
// action but in the hold, where the terminating signals, the stops and the
// faults sent from outside are pending until release().
//
// After release() the handlers stay, disarmed: a terminating signal or a
// fault then takes its default action, a stop stops.
#pragma once

#include <signal.h>

#include <string_view>

#include "terminal/give_back.h"

namespace nameswap {

class SignalGuard final {
 public:
  // Throws std::logic_error while another guard exists.
  SignalGuard();
  ~SignalGuard();
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  // `handlers` false: there is no terminal to give back, so no handler is
  // installed; the hold is the signal mask alone.
  void install(bool handlers);

  // What the emergency give-back gives back, with the published bytes. It
  // is copied.
  void setTerminal(const GiveBackHandle& terminal);
  // The bytes that give the terminal back as it stands now (at most 128).
  // A handler that interrupts this sees either the bytes before or these,
  // whole.
  void publishRestoreBytes(std::string_view bytes);
  // The bytes last published.
  std::string_view publishedRestoreBytes() const;

  // Until endHold() or release(): the terminating signals and the stops
  // wait, and so do faults sent from outside.
  void hold();
  // The work that must not be cut in half is done: the terminating signals
  // and the stops act again in the wait (and letSignalsIn). Until release()
  // nothing else lets in a terminating signal, so that what is being sent
  // goes out whole, a piece at a time.
  void endHold();

  // The signal mask for the one wait: the stops and the noted signals let
  // through (but for the stops while held), the rest as in the run.
  const sigset_t* waitMask() const { return &waitMask_; }
  // Lets in what is pending of the signals the wait lets through, as the
  // wait would: ppoll(2) lets none in when it need not wait (the descriptor
  // is ready at once).
  void letSignalsIn();

  struct Events {
    int stop = 0;  // the stop signal noted last, or 0
    bool continued = false;
    bool resized = false;
  };
  // What the handlers noted since the last call.
  Events takeEvents();

  // Whether a terminating signal waits, held (it came during the hold).
  bool terminatingPending() const;

  // Stops the process with `signal`'s default action. Returns true once it
  // has been continued; false at once when it did not stop: the system
  // discards stops in an orphaned process group, and a stop signal the
  // caller ignored is not taken.
  bool stopProcess(int signal);

  // The end of the run: a handler no longer touches the terminal, and the
  // signal mask found at install() is put back, so that whatever waited
  // takes its effect now. Later calls do nothing.
  void release();

 private:
  bool installed_ = false;
  bool handlers_ = false;
  sigset_t maskAtInstall_{};
  sigset_t waitMask_{};
  sigset_t waitMaskBeforeHold_{};
};

}  // namespace nameswap
