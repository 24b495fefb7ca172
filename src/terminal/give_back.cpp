#include "terminal/give_back.h"

#include "terminal/output.h"
#include "terminal/terminal_modes.h"

namespace nameswap {

void giveBack(const GiveBackHandle& terminal, const char* bytes, std::size_t length) {
  if (!inForeground(terminal.foregroundFd, terminal.group)) return;
  if (terminal.modesFd >= 0) setModes(terminal.modesFd, terminal.modes);
  writeWithin(terminal.screenFd, terminal.screenShared, bytes, length, restoreWaitMs);
}

}  // namespace nameswap
