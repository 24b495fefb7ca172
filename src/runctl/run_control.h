// Run control: error trapping, the fatal report and the end of every run.
//
// States: Unarmed (start: no handler) -> Armed (setErrorHandler) -> Handling
// (a RunError was delivered to the handler) -> Ended (endProgram). A RunError
// raised while Unarmed or Handling ends the run with the fatal report, one
// line in light grey on black: "Error", the number, " at pgm-ctr:", the place.
//
// The transfer to the handler and the end of the run unwind the C++ stack to
// run(): the procedure and the services below it hold no state that needs
// anything but destructors, and the process itself ends only in main. Run
// errors and the end of the run belong inside run(): raised or ended
// outside it, they are a fault of the program (std::logic_error).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "console/text_screen.h"
#include "errors/run_error.h"

namespace nameswap {

enum class RunState { unarmed, armed, handling, ended };

// How a run ended, as its last screen shows it.
enum class RunOutcome {
  done = 0,         // the procedure did its work (the names are exchanged)
  cancelled = 1,    // the user asked for nothing to be done
  recovered = 2,    // a failure, handled: the handler's work is done
  fatalReport = 3,  // a run error no handler took: the one-line report
};

class RunControl final : public ErrorSink {
 public:
  using Entry = std::function<void()>;

  // Runs `procedure` and, after a delivered RunError, the handler entry, until
  // endProgram ends the run; the fatal report goes to `screen`, and the end
  // of the run restores it. A procedure or handler that returns is ended as
  // if it had called endProgram(RunOutcome::done). Returns the outcome
  // endProgram was given, as an int.
  int run(TextScreen& screen, const Entry& procedure);

  // Installs `entry` as the handler; an empty entry removes it, which while
  // Handling ends the run with the report of lastError().
  void setErrorHandler(Entry entry);

  // The placeNumber of the procedure call about to be made; carried by any
  // RunError raised until the next call of at().
  void at(std::uint32_t placeNumber) { place_ = placeNumber; }

  // Never returns: delivers the error to the handler, or ends the run with
  // the fatal report on the screen of run(). Outside run(): throws
  // std::logic_error.
  [[noreturn]] void raiseError(std::uint16_t number) override;
  // Ends the run with `outcome`, which run() returns.
  // Outside run(): throws std::logic_error.
  [[noreturn]] void endProgram(RunOutcome outcome);

  RunState state() const { return state_; }
  // Set from the delivery of a RunError to the handler until the run ends:
  // a run error now is reported, never delivered again.
  bool inHandler() const { return state_ == RunState::handling; }
  // The outcome of the run that ended, as an int.
  int status() const { return static_cast<int>(outcome_); }
  const RunError& lastError() const { return lastError_; }

  // A sign position (blank, or "-"), the decimal digits, one trailing blank:
  // 53 gives " 53 ".
  static std::string formatReportNumber(long long number);

 private:
  [[noreturn]] void reportFatalError();

  TextScreen* screen_ = nullptr;  // the screen of run(): where the fatal report goes
  bool running_ = false;          // inside run()
  Entry handlerEntry_;
  // The one record of the error-trapping state, inHandler() included.
  RunState state_ = RunState::unarmed;
  RunOutcome outcome_ = RunOutcome::done;
  std::uint32_t place_ = 0;
  RunError lastError_;
};

}  // namespace nameswap
