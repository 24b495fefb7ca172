// Holds the signals that would end or stop the process: from hold() on they
// wait until the run has ended and the terminal is given back, so that work
// which must not be cut in half (the renames) is finished first.
#pragma once

namespace nameswap {

class SignalHold {
 public:
  // May be called more than once.
  virtual void hold() = 0;

 protected:
  ~SignalHold() = default;
};

}  // namespace nameswap
