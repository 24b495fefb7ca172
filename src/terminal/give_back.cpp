/*
 * Hands the terminal back in a fixed order (foreground check, modes, bytes) and words the one-line
 * notice for modes that stayed changed; both functions send their bytes through writeWithin, with
 * restoreWaitMs as its limit.
 */
#include "terminal/give_back.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "terminal/output.h"
#include "terminal/terminal_modes.h"

namespace nameswap {

int restoreTerminal(const GiveBackHandle& terminal, const char* bytes, std::size_t length) {
  if (!inForeground(terminal.foregroundFd, terminal.group)) return 0;
  const int error = terminal.modesFd >= 0 ? setModes(terminal.modesFd, terminal.modes) : 0;
  writeWithin(terminal.screenFd, terminal.screenShared, bytes, length, restoreWaitMs);
  return error;
}

// Only strlen and the write loop: no allocation, no locale.
void sayModesNotRestored(const char* reason) {
  char line[256];
  std::size_t length = 0;
  const auto append = [&](const char* text) {
    // Clipped to the room left in `line`: with 250 of its 256 bytes used, a text of 20 adds 6, and
    // later ones add nothing.
    const std::size_t n = std::min(std::strlen(text), sizeof line - length);
    std::memcpy(line + length, text, n);
    length += n;
  };
  append("nameswap: cannot restore the terminal's modes");
  if (reason != nullptr) {
    append(": ");
    append(reason);
  }
  append("; 'stty sane' restores them\n");
  writeWithin(STDERR_FILENO, true, line, length, restoreWaitMs);
}

}  // namespace nameswap
