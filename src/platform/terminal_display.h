// Shows the text screen on a terminal: after every screen operation, the
// renderer's bytes for it go out in one write.
#pragma once

#include <string>

#include "console/text_screen.h"
#include "platform/screen_renderer.h"
#include "platform/terminal.h"

namespace nameswap {

class TerminalDisplay final : public ScreenObserver {
 public:
  // REQUIRES: `terminal` is started and outlives this object.
  TerminalDisplay(Terminal& terminal, bool utf8)
      : terminal_(terminal), renderer_(utf8, terminal.size(), terminal.startCursor()) {}

  void screenChanged(TextScreen& screen) override;
  // Gives the terminal back (Terminal::restore) with the cursor at the
  // screen's cursor.
  void screenRestored(TextScreen& screen) override;

 private:
  Terminal& terminal_;
  ScreenRenderer renderer_;
  std::string buffer_;
};

}  // namespace nameswap
