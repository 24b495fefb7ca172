// Run errors: the one way a service of this program fails.
//
// A failing service never returns an error code. It calls raiseError on the
// ErrorSink it was given, and that call does not return: run control either
// transfers control to the procedure's error handler or ends the run with the
// one-line fatal report (runctl/run_control.h).
#pragma once

#include <cstdint>

namespace nameswap {

// The error numbers this program can meet.
namespace errnum {
inline constexpr std::uint16_t illegalArgument = 5;  // an argument out of range
inline constexpr std::uint16_t outOfStringSpace = 14;
inline constexpr std::uint16_t otherSystemFailure = 51;
inline constexpr std::uint16_t fileNotFound = 53;
inline constexpr std::uint16_t deviceFailure = 57;
inline constexpr std::uint16_t accessDenied = 58;  // also: the new name exists
inline constexpr std::uint16_t badFileName = 64;
inline constexpr std::uint16_t writeProtected = 70;
inline constexpr std::uint16_t driveNotReady = 71;
inline constexpr std::uint16_t mediaError = 72;
inline constexpr std::uint16_t differentDrive = 74;
inline constexpr std::uint16_t pathNotFound = 76;
}  // namespace errnum

struct RunError {
  std::uint16_t number = 0;  // 1-255 for every error this program raises
  std::uint32_t place = 0;   // placeNumber of the procedure call that was running
  friend bool operator==(const RunError&, const RunError&) = default;
};

class ErrorSink {
 public:
  // Never returns to the caller.
  [[noreturn]] virtual void raiseError(std::uint16_t number) = 0;

 protected:
  ~ErrorSink() = default;
};

}  // namespace nameswap
