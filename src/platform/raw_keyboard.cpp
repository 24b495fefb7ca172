/*
 * Turns bytes from a descriptor into keys, one per call. Each round hands out a key the decoder
 * already holds, else polls without waiting, and sleeps in ppoll only when nothing is there. Bytes
 * read pass through feed into the decoder, and the end of input is kept in ended_.
 */
#include "platform/raw_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace nameswap {

RawKeyboard::RawKeyboard(int fd, KeyboardSetup setup, KeyWait& wait)
    : fd_(fd),
      wait_(wait),
      decoder_(setup.rawTerminal ? KeyDecoder::Source::terminal : KeyDecoder::Source::pipe,
               setup.eraseChar),
      cookedLeft_(setup.rawTerminal ? setup.cookedBytes : 0) {}

std::optional<Key> RawKeyboard::readKey() {
  for (;;) {
    if (std::optional<Key> key = decoder_.next()) return key;
    // No more bytes can come, so the decoder gets its timeout at once instead of after the escape
    // delay.
    if (ended_) {
      decoder_.timeout();
      return decoder_.next();
    }
    pollfd ready{fd_, POLLIN, 0};
    // Bytes already there are taken before anything is sent, so that a name
    // typed ahead or pasted goes out in one write.
    int waited = poll(&ready, 1, 0);
    if (waited == 0) {
      wait_.beforeWait();
      const timespec escapeDelay{0, escapeDelayMs * 1'000'000L};
      // The mask is swapped and the sleep begun in one step, so a blocked signal already pending
      // still ends the wait.
      waited = ppoll(&ready, 1, decoder_.waiting() ? &escapeDelay : nullptr, wait_.waitMask());
      if (waited < 0 && errno == EINTR) {
        wait_.afterSignal();
        continue;
      }
      if (waited == 0) {
        decoder_.timeout();
        continue;
      }
    }
    if (waited < 0) {
      if (errno == EINTR) continue;
      ended_ = true;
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
    // The count runs on across reads: with cookedBytes 3 and a first read of 5 bytes, the first
    // three are pushed as cooked, the last two not.
    const bool cooked = cookedLeft_ > 0;
    if (cooked) --cookedLeft_;
    decoder_.push(static_cast<std::uint8_t>(bytes[i]), cooked);
  }
}

}  // namespace nameswap
