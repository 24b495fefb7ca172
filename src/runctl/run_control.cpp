/*
 * Drives a run as a loop that calls the current entry and is steered by two private exceptions.
 * raiseError records the number with the last place given to at(), then throws HandlerJump, which
 * makes the loop call the handler; endProgram restores the screen and throws RunEnded, which
 * leaves the loop. The handler is thus called from the loop, on a stack already unwound.
 */
#include "runctl/run_control.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace nameswap {

namespace {
// Thrown only by run control and caught only by RunControl::run; nothing in
// between catches exceptions, so these unwind straight to the top level.
struct HandlerJump {};
struct RunEnded {};
}  // namespace

int RunControl::run(TextScreen& screen, const Entry& procedure) {
  screen_ = &screen;
  running_ = true;
  Entry next = procedure;
  for (;;) {
    try {
      next();
      // Inside the try, so that its RunEnded is caught just below.
      endProgram(RunOutcome::done);
    } catch (const HandlerJump&) {
      next = handlerEntry_;
    } catch (const RunEnded&) {
      running_ = false;
      return status();
    }
  }
}

void RunControl::setErrorHandler(Entry entry) {
  handlerEntry_ = std::move(entry);
  // A new handler set while handling does not arm again, so a further error is still reported.
  if (state_ == RunState::handling) {
    if (!handlerEntry_) reportFatalError();
    return;
  }
  state_ = handlerEntry_ ? RunState::armed : RunState::unarmed;
}

void RunControl::raiseError(std::uint16_t number) {
  if (!running_) throw std::logic_error("run error " + std::to_string(number) + " outside a run");
  lastError_ = {number, place_};
  if (state_ != RunState::armed) reportFatalError();
  state_ = RunState::handling;
  throw HandlerJump{};
}

void RunControl::endProgram(RunOutcome outcome) {
  if (!running_) throw std::logic_error("the end of a run outside a run");
  screen_->restoreScreen();
  state_ = RunState::ended;
  outcome_ = outcome;
  throw RunEnded{};
}

void RunControl::reportFatalError() {
  TextScreen& screen = *screen_;
  screen.setColour(7, 0);
  screen.endLine();
  screen.putText("Error");
  screen.putText(formatReportNumber(lastError_.number));
  screen.putText(" at pgm-ctr:");
  screen.putText(formatReportNumber(lastError_.place));
  endProgram(RunOutcome::fatalReport);
}

std::string RunControl::formatReportNumber(long long number) {
  const bool negative = number < 0;
  // Digits of the magnitude without negating, so the most negative value works.
  std::string digits;
  do {
    // The remainder takes the sign of the dividend: -7 % 10 is -7, negated to the digit 7.
    const long long digit = number % 10;
    digits.insert(digits.begin(), static_cast<char>('0' + (negative ? -digit : digit)));
    number /= 10;
  } while (number != 0);
  return (negative ? "-" : " ") + digits + " ";
}

}  // namespace nameswap
