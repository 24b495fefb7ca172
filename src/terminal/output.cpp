/*
 * Gives writeLoop two ways to wait for room: writeAll polls with no time limit and reports
 * failures, while writeWithin polls against one deadline and reports nothing.
 */
#include "terminal/output.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace nameswap {

namespace {
long long nowMs() {
  timespec now{};
  sys().clockGettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}
}  // namespace

int writeAll(int fd, std::string_view bytes) {
  int waitError = 0;
  const auto wait = [&] {
    pollfd writable{fd, POLLOUT, 0};
    while (sys().poll(&writable, 1, -1) < 0) {
      if (errno == EINTR) continue;
      waitError = errno;
      return false;
    }
    return true;
  };
  const int error = writeLoop(fd, false, bytes.data(), bytes.size(), wait);
  // ECANCELED only says that the wait gave up; the caller gets the errno that poll left.
  return error == ECANCELED ? waitError : error;
}

// Only async-signal-safe calls: write, poll, clock_gettime, nanosleep.
void writeWithin(int fd, bool shared, const char* data, std::size_t length, int waitMs) {
  if (length == 0 || fd < 0) return;
  // A signal handler may call this between a failed call and the flow's reading of errno, so the
  // value is put back at the end.
  const int savedErrno = errno;
  const long long deadline = nowMs() + waitMs;
  writeLoop(fd, shared, data, length, [&] {
    for (;;) {
      // Worked out anew on each turn, so interruptions and short writes do not extend the limit:
      // 100 ms into a waitMs of 250, poll gets 150.
      const long long left = deadline - nowMs();
      if (left <= 0) return false;
      pollfd writable{fd, POLLOUT, 0};
      const int ready = sys().poll(&writable, 1, static_cast<int>(left));
      if (ready > 0) return (writable.revents & hungUpEvents) == 0;
      if (ready < 0 && (errno == ENOMEM || errno == EAGAIN)) {
        const timespec aMoment{0, 1'000'000};
        sys().nanosleep(&aMoment, nullptr);
      } else if (ready < 0 && errno != EINTR) {
        return false;
      }
    }
  });
  errno = savedErrno;
}

}  // namespace nameswap
