// The keyboard's terminal: the settings found at the start, raw mode, and
// whether the process may touch a terminal now.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>

#include "system/system_calls.h"

namespace nameswap {

// Whether `fd` is a terminal (tcgetattr(3)), its settings in `modes` when it
// is. ENOTTY, EBADF and EINVAL answer at once; any other failure (EINTR, a
// passing EIO) is asked again, up to callRetries times.
bool isTerminal(int fd, termios* modes = nullptr);

class TerminalModes {
 public:
  // Reads the settings of `fd`, if it is a terminal; changes nothing. -1:
  // no keyboard, nothing asked.
  explicit TerminalModes(int fd);

  bool isTerminal() const { return isTerminal_; }
  int fd() const { return fd_; }

  // Raw mode, derived from the settings found: no echo, no line editing, no
  // signal keys, no flow control (Ctrl-S and Ctrl-Q are keys), no CR/LF
  // translation, one byte at a time. Set with TCSANOW, so keys typed ahead
  // survive. False when the terminal refuses (the modes are unchanged then).
  // `waiting` gets how many input bytes were waiting then, which the line
  // discipline had already handled; unknownWaiting when the terminal does
  // not say. May be called again once the settings found are back (after a
  // stop: terminal/give_back.h).
  bool enterRaw(std::size_t& waiting);
  static constexpr std::size_t unknownWaiting = static_cast<std::size_t>(-1);

  // The settings found; null when `fd` is not a terminal.
  const termios* original() const { return isTerminal_ ? &original_ : nullptr; }
  // The terminal's erase character (VERASE); DEL when it has none.
  std::uint8_t eraseChar() const;

 private:
  int fd_;
  bool isTerminal_ = false;
  termios original_{};
};

// Async-signal-safe. tcsetattr(3) with TCSANOW, made again up to callRetries
// times while a signal interrupts it. Returns 0, or the errno of the last
// failure (the terminal has gone, or is no terminal; EINTR when the retries
// ran out).
int setModes(int fd, const termios& modes);

// Async-signal-safe. Whether the process group `group` may touch the
// terminal `fd` now: it is the terminal's foreground process group, or the
// terminal is not the controlling terminal at all (then it has no
// foreground process group to ask about, and nothing stops a process that
// touches it). True for -1.
bool inForeground(int fd, pid_t group);

}  // namespace nameswap
