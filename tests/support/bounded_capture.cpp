/*
 * A thread started by the constructor empties the pipe until end of file, so code under test may
 * write more than a pipe holds without blocking.
 */
#include "tests/support/bounded_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace nameswap::fakes {

BoundedCapture::BoundedCapture(std::size_t bound) : bound_(bound) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  read_ = ends[0];
  write_ = ends[1];
  reader_ = std::thread([this] {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(read_, buffer, sizeof buffer);
      if (n <= 0) return;
      if (text_.size() + static_cast<std::size_t>(n) > bound_) {
        // The test's own thread may never come back to look: it ends here.
        std::fprintf(stderr,
                     "BoundedCapture: more than %zu bytes were written: the code under test "
                     "writes without end; the test fails\n",
                     bound_);
        // _Exit() runs no destructors and flushes nothing, so the message is flushed by hand.
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
      }
      text_.append(buffer, static_cast<std::size_t>(n));
    }
  });
}

// The reader is joined through text() before the descriptor it reads from is closed.
BoundedCapture::~BoundedCapture() {
  text();
  close(read_);
}

const std::string& BoundedCapture::text() {
  // Closing the write end gives the reader its end of file; join() would otherwise wait without
  // end.
  if (write_ >= 0) {
    close(write_);
    write_ = -1;
  }
  if (reader_.joinable()) reader_.join();
  return text_;
}

}  // namespace nameswap::fakes
