// The keyboard: keys read from a file descriptor and decoded by KeyDecoder,
// from a terminal in raw mode, or as plain bytes from a pipe, a file or a
// terminal left to its own line editing.
#pragma once

#include <time.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "console/line_input.h"
#include "keys/key_decoder.h"

namespace nameswap {

// The wait the keyboard needs from the terminal's owner.
class KeyWait {
 public:
  enum class Result { ready, timedOut, interrupted };
  // No key byte is waiting: sends what the screen shows, then waits until
  // `fd` can be read (or has ended), `timeout` has passed (null: no limit),
  // or a signal has been dealt with (a stop and continue, a resize).
  virtual Result waitForKeys(int fd, const timespec* timeout) = 0;
  // A read of the keys failed with EIO: true when that was a read from the
  // background and the process is in the foreground again, so the read may
  // be made again.
  virtual bool backInForeground() = 0;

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

class KeyReader final : public Keyboard {
 public:
  // REQUIRES: `fd` stays open while keys are read; a raw terminal is in raw
  // mode; `wait` outlives this object.
  KeyReader(int fd, KeyboardSetup setup, KeyWait& wait);

  // Takes bytes already waiting first; when none are, waits with KeyWait
  // (after an ESC at most escapeDelayMs for the rest of a sequence). None at
  // the end of input: end of file, a hung-up terminal, or a read error.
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
