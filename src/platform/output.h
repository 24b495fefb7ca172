// Writing to a file descriptor: the program's output, and the bytes that give
// a terminal back, which must never wait long on a terminal that does not read.
#pragma once

#include <cstddef>
#include <string_view>

namespace nameswap {

// Writes all of `bytes`, retrying on EINTR and short writes; blocks while the
// reader is slow. Returns false when the descriptor fails (a terminal gone, a
// pipe whose reader has gone): the rest of the bytes is lost.
bool writeAll(int fd, std::string_view bytes);

// Async-signal-safe. Writes what `fd` takes within `waitMs` milliseconds in
// all; what a terminal that does not read cannot take by then is dropped.
// The descriptor's file status flags are as before afterwards.
void writeWithin(int fd, const char* data, std::size_t length, int waitMs);

}  // namespace nameswap
