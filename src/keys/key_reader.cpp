#include "keys/key_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace nameswap {

KeyReader::KeyReader(int fd, KeyboardSetup setup, KeyWait& wait)
    : fd_(fd),
      wait_(wait),
      decoder_(setup.rawTerminal ? KeyDecoder::Source::terminal : KeyDecoder::Source::pipe,
               setup.eraseChar),
      cookedLeft_(setup.rawTerminal ? setup.cookedBytes : 0) {}

std::optional<Key> KeyReader::readKey() {
  for (;;) {
    if (std::optional<Key> key = decoder_.next()) return key;
    if (ended_) {
      decoder_.timeout();
      return decoder_.next();
    }
    // Bytes already there are taken before anything is sent, so that a name
    // typed ahead or pasted goes out in one write.
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, 0) == 0) {
      const timespec escapeDelay{0, escapeDelayMs * 1'000'000L};
      const KeyWait::Result waited =
          wait_.waitForKeys(fd_, decoder_.waiting() ? &escapeDelay : nullptr);
      if (waited == KeyWait::Result::timedOut) decoder_.timeout();
      if (waited != KeyWait::Result::ready) continue;
    }
    char buffer[256];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0 && errno == EIO && wait_.backInForeground()) continue;
    if (n <= 0) {
      ended_ = true;
      continue;
    }
    feed(buffer, static_cast<std::size_t>(n));
  }
}

void KeyReader::feed(const char* bytes, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const bool cooked = cookedLeft_ > 0;
    if (cooked) --cookedLeft_;
    decoder_.push(static_cast<std::uint8_t>(bytes[i]), cooked);
  }
}

}  // namespace nameswap
