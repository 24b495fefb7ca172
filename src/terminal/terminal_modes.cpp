/*
 * Reads the keyboard terminal's settings once and derives raw mode from that saved copy, so
 * entering it again after a stop starts from the same settings. The system calls that change or
 * query modes have bounded retries.
 */
#include "terminal/terminal_modes.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "system/system_calls.h"

namespace nameswap {

bool isTerminal(int fd, termios* modes) {
  termios found{};
  for (int attempt = 0; attempt < callRetries; ++attempt) {
    if (sys().tcgetattr(fd, &found) == 0) {
      if (modes != nullptr) *modes = found;
      return true;
    }
    if (errno == ENOTTY || errno == EBADF || errno == EINVAL) return false;
  }
  return false;
}

TerminalModes::TerminalModes(int fd) : fd_(fd) {
  // The qualified name is needed because the member isTerminal() hides the free function.
  isTerminal_ = fd >= 0 && nameswap::isTerminal(fd, &original_);
}

int setModes(int fd, const termios& modes) {
  const int savedErrno = errno;
  int error = 0;
  for (int attempt = 0; attempt < callRetries; ++attempt) {
    if (sys().tcsetattr(fd, TCSANOW, &modes) == 0) {
      error = 0;
      break;
    }
    error = errno;
    if (error != EINTR) break;
  }
  // A handler may interrupt code about to read errno, so the failure travels in the return value
  // alone.
  errno = savedErrno;
  return error;
}

bool TerminalModes::enterRaw(std::size_t& waiting) {
  waiting = 0;
  if (!isTerminal_) return false;
  termios raw = original_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (setModes(fd_, raw) != 0) return false;
  // Asked after the switch, so bytes handled up to that moment are counted.
  int count = 0;
  if (sys().ioctl(fd_, FIONREAD, &count) != 0) {
    waiting = unknownWaiting;
  } else if (count > 0) {
    waiting = static_cast<std::size_t>(count);
  }
  return true;
}

std::uint8_t TerminalModes::eraseChar() const {
  const cc_t erase = original_.c_cc[VERASE];
  return isTerminal_ && erase != _POSIX_VDISABLE && erase != 0 ? erase : 127;
}

bool inForeground(int fd, pid_t group) {
  if (fd < 0) return true;
  const int savedErrno = errno;
  const pid_t foreground = sys().tcgetpgrp(fd);
  errno = savedErrno;
  // A failed query (-1) counts as yes; for group 500, a foreground of 700 gives false.
  return foreground < 0 || foreground == group;
}

}  // namespace nameswap
