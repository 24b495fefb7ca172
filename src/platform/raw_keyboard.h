// The keyboard: keys read from a file descriptor in raw mode (a terminal) or
// as plain bytes (a pipe), through KeyDecoder.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "console/line_input.h"
#include "platform/key_decoder.h"

namespace nameswap {

struct KeyboardSetup {
  bool isTerminal = true;
  std::uint8_t eraseChar = 127;
  // Bytes already read from `fd` (while asking for the cursor position), to
  // be taken before anything else.
  std::string typeAhead;
  // How many of the first bytes the line discipline had cooked already.
  std::size_t cookedBytes = 0;
  // A cursor position query went unanswered; its answer may still come.
  bool cursorReportMayFollow = false;
};

class RawKeyboard final : public Keyboard {
 public:
  // REQUIRES: `fd` stays open while keys are read; a terminal is in raw mode.
  RawKeyboard(int fd, KeyboardSetup setup);

  // Blocks in poll(2) until bytes arrive; after an ESC it waits at most
  // escapeDelay for the rest of a sequence. None at end of input: end of
  // file, a hung-up terminal, or a read error.
  std::optional<Key> readKey() override;

  static constexpr int escapeDelayMs = 50;

 private:
  void feed(const char* bytes, std::size_t length);

  int fd_;
  KeyDecoder decoder_;
  std::size_t cookedLeft_;
  bool ended_ = false;
};

}  // namespace nameswap
