// The form: the text screen drawn on a terminal whose cursor can be placed,
// with its colours, as the renderer (views/screen_renderer.h) sends it. The
// renderer is pure over whichever screen it is given, which the tests and
// benchmarks use; the view binds it to the run's one screen.
#pragma once

#include "views/screen_renderer.h"
#include "views/view.h"

namespace nameswap {

class FormView final : public View {
 public:
  // REQUIRES: `screen` outlives the view.
  FormView(TextScreen& screen, bool utf8, TerminalSize size, TerminalCaps caps)
      : screen_(screen), renderer_(utf8, size, caps) {}

  void render(std::string& out) override { renderer_.render(screen_, out); }
  bool pending() const override { return renderer_.pending(); }
  std::string restoreSequence() const override { return renderer_.restoreSequence(screen_); }
  void resume(TerminalSize size) override { renderer_.repaint(size); }
  void resize(TerminalSize size) override { renderer_.resize(size); }

 private:
  TextScreen& screen_;
  ScreenRenderer renderer_;
};

}  // namespace nameswap
