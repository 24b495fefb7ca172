// Stand-ins for unit tests. ThrowingErrors: an ErrorSink whose raised error
// becomes a C++ exception that the test catches, so a service can be tested
// without run control.
#pragma once

#include <cstdint>
#include <ostream>

#include "console/text_screen.h"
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

namespace nameswap {
// How test failures print a cursor position.
inline void PrintTo(const CursorPos& at, std::ostream* out) {
  *out << "(row " << at.row << ", column " << at.column << ")";
}
}  // namespace nameswap
