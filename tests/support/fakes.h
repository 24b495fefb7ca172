// Stand-ins for unit tests. ThrowingErrors: an ErrorSink whose raised error
// becomes a C++ exception that the test catches, so a service can be tested
// without run control. ScriptedKeys: a keyboard that plays back keys.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "console/line_input.h"
#include "console/text_screen.h"
#include "errors/run_error.h"

namespace nameswap::fakes {

struct Raised {
  std::uint16_t number;
};

class ThrowingErrors final : public ErrorSink {
 public:
  [[noreturn]] void raiseError(std::uint16_t number) override { throw Raised{number}; }
};

// Plays back its keys, then reports the end of input.
class ScriptedKeys final : public Keyboard {
 public:
  explicit ScriptedKeys(const std::vector<Key>& keys) : keys_(keys.begin(), keys.end()) {}
  // Each byte of `text` as the key of that code.
  explicit ScriptedKeys(std::string_view text) {
    for (char c : text) keys_.push_back({static_cast<std::uint8_t>(c), 0});
  }
  std::optional<Key> readKey() override {
    if (keys_.empty()) return std::nullopt;
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
  }

 private:
  std::deque<Key> keys_;
};

}  // namespace nameswap::fakes

namespace nameswap {
// How test failures print a cursor position.
inline void PrintTo(const CursorPos& at, std::ostream* out) {
  *out << "(row " << at.row << ", column " << at.column << ")";
}
}  // namespace nameswap
