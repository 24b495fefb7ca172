#include "runctl/run_control.h"

#include <utility>

namespace nameswap {

namespace {
// Thrown only by run control and caught only by RunControl::run; nothing in
// between catches exceptions, so these unwind straight to the top level.
struct HandlerJump {};
struct RunEnded {};
}  // namespace

int RunControl::run(const Entry& procedure) {
  Entry next = procedure;
  for (;;) {
    try {
      next();
      endProgram();
    } catch (const HandlerJump&) {
      next = handlerEntry_;
    } catch (const RunEnded&) {
      return 0;
    }
  }
}

void RunControl::setErrorHandler(Entry entry) {
  handlerEntry_ = std::move(entry);
  if (handlerEntry_) {
    if (!inHandler_) state_ = RunState::armed;
  } else if (inHandler_) {
    reportFatalError();
  } else {
    state_ = RunState::unarmed;
  }
}

void RunControl::raiseError(std::uint16_t number) {
  lastError_ = {number, place_};
  if (inHandler_ || !handlerEntry_) reportFatalError();
  inHandler_ = true;
  state_ = RunState::handling;
  throw HandlerJump{};
}

void RunControl::endProgram() {
  if (screen_ != nullptr) screen_->restoreScreen();
  state_ = RunState::ended;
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
  inHandler_ = false;
  endProgram();
}

std::string RunControl::formatReportNumber(long long number) {
  const bool negative = number < 0;
  // Digits of the magnitude without negating, so the most negative value works.
  std::string digits;
  do {
    const long long digit = number % 10;
    digits.insert(digits.begin(), static_cast<char>('0' + (negative ? -digit : digit)));
    number /= 10;
  } while (number != 0);
  return (negative ? "-" : " ") + digits + " ";
}

}  // namespace nameswap
