/*
 * Renders each screen change into one reused buffer, sends it if non-empty, then hands the
 * terminal a fresh restore sequence.
 */
#include "platform/terminal_display.h"

namespace nameswap {

void TerminalDisplay::screenChanged(TextScreen& screen) {
  // Must precede render, so that the picture is built for the current size.
  if (terminal_.sizeChanged()) renderer_.resize(terminal_.size());
  buffer_.clear();
  renderer_.render(screen, buffer_);
  if (!buffer_.empty()) terminal_.write(buffer_);
  terminal_.setRestoreSequence(renderer_.restoreSequence(screen));
}

void TerminalDisplay::screenRestored(TextScreen& screen) {
  screenChanged(screen);
  terminal_.restore(renderer_.restoreSequence(screen));
}

}  // namespace nameswap
