#include "keys/key_reader.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "system/system_calls.h"

namespace nameswap {

KeyReader::KeyReader(int fd, KeyboardSetup setup, KeyWait& wait)
    : fd_(fd),
      wait_(wait),
      decoder_(setup.rawTerminal ? KeyDecoder::Source::terminal : KeyDecoder::Source::pipe,
               setup.eraseChar, setup.utf8),
      seekable_(!setup.rawTerminal && sys().lseek(fd, 0, SEEK_CUR) >= 0),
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
    if (waiting_ == 0) {
      int count = 0;
      if (sys().ioctl(fd_, FIONREAD, &count) == 0 && count > 0)
        waiting_ = static_cast<std::size_t>(count);
    }
    if (waiting_ == 0) {
      const timespec escapeDelay{0, escapeDelayMs * 1'000'000L};
      const KeyWait::Result waited =
          wait_.waitForKeys(fd_, decoder_.waiting() ? &escapeDelay : nullptr);
      if (waited == KeyWait::Result::timedOut) {
        decoder_.timeout();
        continue;
      }
    } else {
      --waiting_;
    }
    std::uint8_t byte = 0;
    if (!readByte(byte)) {
      ended_ = true;
      continue;
    }
    feed(byte);
    if (byte == '\r' && seekable_) {
      // The rest of a CR LF line end, from a file that can take a byte back.
      std::uint8_t next = 0;
      if (readByte(next)) {
        if (next == '\n') {
          feed(next);
        } else {
          sys().lseek(fd_, -1, SEEK_CUR);
        }
      }
      waiting_ = 0;
    }
  }
}

// False at the end of input. A read that finds nothing (EAGAIN: a
// non-blocking input) waits for the keys and is made again, callRetries
// times in a row at most: a wait that says there are keys when reads keep
// finding none (one that keeps failing) ends the input, as the end of input
// does, rather than spin.
bool KeyReader::readByte(std::uint8_t& byte) {
  for (int empty = 0;;) {
    const ssize_t n = sys().read(fd_, &byte, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && ++empty < callRetries) {
      waiting_ = 0;
      if (wait_.waitForKeys(fd_, nullptr) == KeyWait::Result::ready) continue;
    }
    if (n < 0 && errno == EIO && wait_.backInForeground()) continue;
    return false;
  }
}

void KeyReader::feed(std::uint8_t byte) {
  const bool cooked = cookedLeft_ > 0;
  if (cooked) --cookedLeft_;
  decoder_.push(byte, cooked);
}

}  // namespace nameswap
