// Writing to a file descriptor: the screen, the plain text on standard
// output, and the bytes that give a terminal back, which must never wait
// long on a terminal that does not take output. One write loop for all.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string_view>

#include "system/system_calls.h"

namespace nameswap {

// How long giving the terminal back waits for a terminal that does not take
// output, in all.
inline constexpr int restoreWaitMs = 250;

// What poll(2) reports of a descriptor whose terminal or reader has gone.
inline constexpr short hungUpEvents = POLLERR | POLLHUP | POLLNVAL;

// What one write may send on an open file description of a terminal that
// is shared with others, so never made non-blocking: a terminal says it has room
// (POLLOUT) while it holds fewer than 256 bytes to send.
inline constexpr std::size_t sharedWriteLimit = 256;

// The one write loop. Writes `length` bytes of `data` to `fd`: on an open
// file description of the program's own (non-blocking) as much as each write
// takes, calling `wait` after EAGAIN; on a `shared` one at most
// sharedWriteLimit bytes a write, each after `wait`. `wait()` returns once
// `fd` can take more, true to go on, false to give up. Returns 0 when every
// byte went out; else the errno of the write that failed (the terminal or
// the reader has gone), or ECANCELED when `wait` gave up: the rest is
// dropped. Async-signal-safe when `wait` is.
template <typename Wait>
int writeLoop(int fd, bool shared, const char* data, std::size_t length, Wait&& wait) {
  bool waitFirst = shared;
  while (length > 0) {
    if (waitFirst && !wait()) return ECANCELED;
    const ssize_t n = sys().write(fd, data, shared ? std::min(length, sharedWriteLimit) : length);
    if (n > 0) {
      data += n;
      length -= static_cast<std::size_t>(n);
      waitFirst = shared;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return errno;
    waitFirst = true;
  }
  return 0;
}

// Writes all of `bytes`, retrying on EINTR and short writes; blocks while the
// reader is slow, also on a descriptor that is non-blocking (EAGAIN: it
// waits until the descriptor takes more). Returns 0, or the errno of the
// failure (a full disk, a pipe whose reader has gone): the rest of the bytes
// is lost.
int writeAll(int fd, std::string_view bytes);

// Async-signal-safe. Writes what `fd` takes within `waitMs` milliseconds in
// all; what a terminal that does not read cannot take by then is dropped.
// `fd` is non-blocking unless `shared`; a shared one gets at most
// sharedWriteLimit bytes a write, each after poll(2) says it has room. A
// poll that fails for want of memory (ENOMEM, EAGAIN) is made again, a
// millisecond later, until the time is up.
void writeWithin(int fd, bool shared, const char* data, std::size_t length, int waitMs);

}  // namespace nameswap
