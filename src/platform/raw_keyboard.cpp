#include "platform/raw_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace nameswap {

RawKeyboard::RawKeyboard(int fd, KeyboardSetup setup)
    : fd_(fd),
      decoder_(setup.isTerminal ? KeyDecoder::Source::terminal : KeyDecoder::Source::pipe,
               setup.eraseChar),
      cookedLeft_(setup.isTerminal ? setup.cookedBytes : 0) {
  if (setup.cursorReportMayFollow) decoder_.dropOneCursorReport();
  feed(setup.typeAhead.data(), setup.typeAhead.size());
}

std::optional<Key> RawKeyboard::readKey() {
  for (;;) {
    if (std::optional<Key> key = decoder_.next()) return key;
    if (ended_) {
      decoder_.timeout();
      return decoder_.next();
    }
    pollfd ready{fd_, POLLIN, 0};
    const int waited = poll(&ready, 1, decoder_.waiting() ? escapeDelayMs : -1);
    if (waited < 0) {
      if (errno == EINTR) continue;
      ended_ = true;
      continue;
    }
    if (waited == 0) {
      decoder_.timeout();
      continue;
    }
    char buffer[256];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      ended_ = true;
      continue;
    }
    feed(buffer, static_cast<std::size_t>(n));
  }
}

void RawKeyboard::feed(const char* bytes, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const bool cooked = cookedLeft_ > 0;
    if (cooked) --cookedLeft_;
    decoder_.push(static_cast<std::uint8_t>(bytes[i]), cooked);
  }
}

}  // namespace nameswap
