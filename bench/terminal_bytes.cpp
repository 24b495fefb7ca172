// Bytes the real procedure sends to an 80x25 terminal, counted in process
// through the same renderer the program uses.
#include <cstdio>
#include <string>

#include "console/text_screen.h"
#include "platform/screen_renderer.h"
#include "runctl/run_control.h"
#include "swap/run_swap.h"

namespace nameswap {
namespace {

class CountingDisplay final : public ScreenObserver {
 public:
  void screenChanged(TextScreen& screen) override {
    out.clear();
    renderer.render(screen, out);
    total += out.size();
    // The panel ends where the first prompt begins.
    if (!promptShown && screen.cell(15, 45).ch == '1') promptShown = true;
    if (!promptShown) panel += out.size();
  }
  void screenRestored(TextScreen& screen) override {
    screenChanged(screen);
    total += renderer.restoreSequence(screen).size();
  }
  ScreenRenderer renderer{true, {25, 80}, CursorPos{22, 1}};
  std::string out;
  std::size_t total = 0, panel = 0;
  bool promptShown = false;
};

}  // namespace
}  // namespace nameswap

int main() {
  using namespace nameswap;
  CountingDisplay display;
  RunControl control;
  TextScreen screen(control);
  control.useScreen(screen);
  screen.setObserver(&display);
  screen.initScreen({22, 1});
  runSwap({screen, control});
  std::printf("entry panel (start modes and six rows): %zu bytes (goal: at most 360)\n",
              display.panel);
  std::printf("whole run: %zu bytes\n", display.total);
}
