// The plain dialogue, for a terminal whose cursor cannot be placed: each
// prompt as plain text when its input begins, the name typed with the
// terminal's own line editing, and the closing screen's plain text at the
// end. Never a control byte but the line ends.
#pragma once

#include <string>

#include "views/view.h"

namespace nameswap {

class DialogueView final : public View {
 public:
  // `keysEchoed`: the keys come from the terminal, which echoes them, line
  // end included; from a pipe, the view ends each line itself.
  // REQUIRES: `screen` outlives the view.
  DialogueView(const TextScreen& screen, bool utf8, bool keysEchoed)
      : screen_(screen), utf8_(utf8), keysEchoed_(keysEchoed) {}

  void render(std::string& out) override;
  std::string restoreSequence() const override { return {}; }
  // The prompt is the text before the cursor on its row.
  void lineBegins() override;
  // A line Enter ended is ended by the terminal's echo, where it echoes; an
  // end of input is echoed nowhere.
  void lineEnds(LineEnd how) override;
  // An open input's prompt, and what was typed of it, again on a line of
  // their own: once, and only when the prompt had gone out.
  void resume(TerminalSize size) override;
  void resize(TerminalSize) override {}
  void finish() override;

 private:
  const TextScreen& screen_;
  bool utf8_;
  bool keysEchoed_;
  std::string pending_;
  bool inputOpen_ = false;
  bool promptSent_ = false;
};

}  // namespace nameswap
