/*
 * Sends bytes to a descriptor in two ways. One loops on write(2) until all is out or an error
 * stops it, blocking as long as the reader does. The other makes the descriptor non-blocking and
 * alternates write and poll up to a deadline, which bounds the time a signal handler spends in it.
 */
#include "platform/output.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace nameswap {

namespace {
long long nowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}
}  // namespace

bool writeAll(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t length = bytes.size();
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// Only async-signal-safe calls: fcntl, write, poll, clock_gettime.
void writeWithin(int fd, const char* data, std::size_t length, int waitMs) {
  if (length == 0 || fd < 0) return;
  const int savedErrno = errno;
  // The open file description may be shared with the shell: O_NONBLOCK is
  // set only for these writes and taken off again.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  // Fixed once for the whole call, so short writes do not extend it: with waitMs 250 and 100 ms
  // used up, the next poll gets 150.
  const long long deadline = nowMs() + waitMs;
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n > 0) {
      data += n;
      length -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means no room at present and goes on to poll; other errors end the attempt.
    if (n < 0 && errno != EAGAIN) break;
    const long long left = deadline - nowMs();
    if (left <= 0) break;
    pollfd writable{fd, POLLOUT, 0};
    if (poll(&writable, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
  }
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags);
  errno = savedErrno;
}

}  // namespace nameswap
