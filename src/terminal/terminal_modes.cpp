#include "terminal/terminal_modes.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace nameswap {

TerminalModes::TerminalModes(int fd) : fd_(fd) {
  isTerminal_ = tcgetattr(fd, &original_) == 0;
}

bool setModes(int fd, const termios& modes) {
  while (tcsetattr(fd, TCSANOW, &modes) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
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
  if (!setModes(fd_, raw)) return false;
  int count = 0;
  if (ioctl(fd_, FIONREAD, &count) != 0) {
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
  const pid_t foreground = tcgetpgrp(fd);
  return foreground < 0 || foreground == group;
}

}  // namespace nameswap
