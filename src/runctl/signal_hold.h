// What the procedure needs of the signals that would end or stop the
// process: a wait in which they act as they do at a prompt, with the clock
// that such waits are measured by, and, from hold() on, a hold that makes
// them wait until the run has ended and the terminal is given back, so that
// work which must not be cut in half (the renames) is finished first.
#pragma once

#include <cstdint>

namespace nameswap {

class SignalHold {
 public:
  // Waits about `milliseconds`; meanwhile a stop gives the terminal back and
  // stops, and a signal that ends the run ends it. REQUIRES: not held yet.
  virtual void pause(int milliseconds) = 0;
  // The monotonic clock (CLOCK_MONOTONIC), in milliseconds: it goes on
  // while the process is stopped, and no signal changes it.
  virtual std::int64_t monotonicMs() = 0;
  // May be called more than once.
  virtual void hold() = 0;

 protected:
  ~SignalHold() = default;
};

}  // namespace nameswap
