#include "terminal/output.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace nameswap {

namespace {
long long nowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}
}  // namespace

int writeAll(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t length = bytes.size();
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n >= 0) {
      data += n;
      length -= static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return errno;
    pollfd writable{fd, POLLOUT, 0};
    if (poll(&writable, 1, -1) < 0 && errno != EINTR) return errno;
  }
  return 0;
}

// Only async-signal-safe calls: write, poll, clock_gettime.
void writeWithin(int fd, bool shared, const char* data, std::size_t length, int waitMs) {
  if (length == 0 || fd < 0) return;
  const int savedErrno = errno;
  const long long deadline = nowMs() + waitMs;
  bool wait = shared;
  while (length > 0) {
    if (wait) {
      const long long left = deadline - nowMs();
      if (left <= 0) break;
      pollfd writable{fd, POLLOUT, 0};
      const int ready = poll(&writable, 1, static_cast<int>(left));
      if (ready < 0 && errno != EINTR) break;
      if (ready <= 0) continue;
    }
    const ssize_t n = ::write(fd, data, shared ? std::min(length, sharedWriteLimit) : length);
    if (n > 0) {
      data += n;
      length -= static_cast<std::size_t>(n);
      wait = shared;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) break;
    wait = true;
  }
  errno = savedErrno;
}

}  // namespace nameswap
