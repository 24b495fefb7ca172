// The keyboard: keys read from a file descriptor, decoded by KeyDecoder, from
// a terminal in raw mode or as plain bytes (a pipe, or a terminal left to its
// own line editing).
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "console/line_input.h"
#include "platform/key_decoder.h"

namespace nameswap {

// What the keyboard's wait needs from the terminal around it.
class KeyWait {
 public:
  // No key is pending and the keyboard is about to wait: the time to send
  // what the screen operations produced.
  virtual void beforeWait() = 0;
  // The signal mask while waiting: the signals that may wake the wait.
  virtual const sigset_t* waitMask() = 0;
  // A signal woke the wait (a stop and continue, a resize).
  virtual void afterSignal() = 0;

 protected:
  ~KeyWait() = default;
};

struct KeyboardSetup {
  // Raw terminal bytes (escape sequences, CR is Enter); otherwise plain
  // bytes, a line end being Enter.
  bool rawTerminal = true;
  std::uint8_t eraseChar = 127;
  // How many of the first bytes the line discipline had handled already
  // (typed ahead before raw mode): their line feeds are Enter.
  std::size_t cookedBytes = 0;
};

class RawKeyboard final : public Keyboard {
 public:
  // REQUIRES: `fd` stays open while keys are read; a raw terminal is in raw
  // mode; `wait` outlives this object.
  RawKeyboard(int fd, KeyboardSetup setup, KeyWait& wait);

  // Takes bytes already waiting without a word to the terminal; when none
  // are, tells KeyWait and waits in ppoll(2) with its mask (after an ESC at
  // most escapeDelayMs for the rest of a sequence). None at end of input:
  // end of file, a hung-up terminal, or a read error.
  std::optional<Key> readKey() override;

  static constexpr int escapeDelayMs = 50;

 private:
  void feed(const char* bytes, std::size_t length);

  int fd_;
  KeyWait& wait_;
  KeyDecoder decoder_;
  std::size_t cookedLeft_;
  bool ended_ = false;
};

}  // namespace nameswap
