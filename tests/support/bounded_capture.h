// A descriptor for code under test to write into, and what it wrote: a pipe
// that a thread of its own reads, up to a bound. Code that writes without
// end (a buffer never emptied) ends the test at the bound, saying so, in
// the time it takes to write that much, and never fills the machine's
// memory or disk.
#pragma once

#include <cstddef>
#include <string>
#include <thread>

namespace nameswap::fakes {

class BoundedCapture {
 public:
  static constexpr std::size_t defaultBound = 1 << 20;

  explicit BoundedCapture(std::size_t bound = defaultBound);
  ~BoundedCapture();
  BoundedCapture(const BoundedCapture&) = delete;
  BoundedCapture& operator=(const BoundedCapture&) = delete;

  // The write end, until text() closes it.
  int fd() const { return write_; }
  // Everything written: closes the write end and waits for the reader.
  // Later calls give the same text.
  const std::string& text();

 private:
  std::size_t bound_;
  int read_ = -1;
  int write_ = -1;
  std::string text_;
  std::thread reader_;
};

}  // namespace nameswap::fakes
