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
  enum class Result { ready, timedOut };
  // No key byte is waiting: sends what the screen shows, then waits until
  // `fd` can be read (or has ended) or `timeout` has passed (null: no
  // limit). Signals that come meanwhile (a stop and continue, a resize) are
  // dealt with inside, the screen sent again, and the wait goes on.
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
  bool utf8 = false;  // a UTF-8 character is one key
  // How many of the first bytes the line discipline had handled already
  // (typed ahead before raw mode): their line feeds are Enter. Where the
  // terminal did not say how many, SIZE_MAX: every line feed is Enter.
  std::size_t cookedBytes = 0;
};

// Reads one byte at a time, so that nothing past the key that ends the last
// line is taken: what follows is there for the next reader of the terminal,
// the pipe or the file. In a file, the LF of a CR LF line end is taken with
// it (and a byte that is not one is put back); a pipe cannot put a byte back,
// so there a line ending in CR LF leaves its LF.
class KeyReader final : public Keyboard {
 public:
  // REQUIRES: `fd` stays open while keys are read; a raw terminal is in raw
  // mode; `wait` outlives this object.
  KeyReader(int fd, KeyboardSetup setup, KeyWait& wait);

  // Takes bytes already waiting first; when none are, waits with KeyWait
  // (after an ESC at most escapeDelayMs for the rest of a sequence or a
  // character). None at the end of input: end of file, a hung-up terminal,
  // or a read error.
  std::optional<Key> readKey() override;

  static constexpr int escapeDelayMs = 50;

 private:
  bool readByte(std::uint8_t& byte);
  void feed(std::uint8_t byte);

  int fd_;
  KeyWait& wait_;
  KeyDecoder decoder_;
  bool seekable_;
  std::size_t cookedLeft_;
  std::size_t waiting_ = 0;  // bytes known to be there to read
  bool ended_ = false;
};

}  // namespace nameswap
