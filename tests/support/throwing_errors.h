// An ErrorSink for unit tests: a raised error becomes a C++ exception that the
// test catches, so a service can be tested without run control.
#pragma once

#include <cstdint>

#include "runctl/run_error.h"

namespace nameswap::fakes {

struct Raised {
  std::uint16_t number;
};

class ThrowingErrors final : public ErrorSink {
 public:
  [[noreturn]] void raiseError(std::uint16_t number) override { throw Raised{number}; }
};

}  // namespace nameswap::fakes
