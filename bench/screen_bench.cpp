// Time of the text screen's main operations, alone and with the renderer that
// turns each into terminal output.
#include <benchmark/benchmark.h>

#include <string>

#include "console/text_screen.h"
#include "terminal/terminfo.h"
#include "views/screen_renderer.h"

namespace nameswap {
namespace {

class NoErrors final : public ErrorSink {
 public:
  [[noreturn]] void raiseError(std::uint16_t) override { std::abort(); }
};

// The model's operations alone, or each rendered at once (`render`), the
// most the terminal ever renders.
struct Fixture {
  explicit Fixture(bool render) : render(render) { screen.initScreen({1, 1}); }
  // After each operation.
  void rendered() {
    if (!render) return;
    out.clear();
    renderer.render(screen, out);
    benchmark::DoNotOptimize(out.data());
  }
  bool render;
  NoErrors errors;
  TextScreen screen{errors};
  ScreenRenderer renderer{true, {25, 80}};
  std::string out;
};

void panelRow(benchmark::State& state) {
  Fixture f(state.range(0) != 0);
  f.screen.setColour(0, 7);
  f.rendered();
  int colour = 0;
  for (auto _ : state) {
    // Alternate colours so that every row really changes the cells.
    f.screen.setColour(colour ^= 1, 7);
    f.rendered();
    f.screen.locate(14, 40);
    f.rendered();
    f.screen.printText(f.screen.repeatChar(39, ' '));
    f.rendered();
    f.screen.endLine();
    f.rendered();
  }
}
BENCHMARK(panelRow)->ArgName("render")->Arg(0)->Arg(1);

void echoAndErase(benchmark::State& state) {
  Fixture f(state.range(0) != 0);
  f.screen.setColour(15, 0);
  f.rendered();
  f.screen.locate(15, 60);
  f.rendered();
  f.screen.setCursorVisible(true);
  for (auto _ : state) {
    f.screen.putText("x");
    f.rendered();
    f.screen.putText("\x1d");
    f.rendered();
    f.screen.putText(" ");
    f.rendered();
    f.screen.putText("\x1d");
    f.rendered();
  }
}
BENCHMARK(echoAndErase)->ArgName("render")->Arg(0)->Arg(1);

void scrollWindow(benchmark::State& state) {
  Fixture f(state.range(0) != 0);
  f.screen.locate(24, 1);
  f.rendered();
  for (auto _ : state) {
    f.screen.putText("scrolled line");
    f.rendered();
    f.screen.endLine();
    f.rendered();
  }
}
BENCHMARK(scrollWindow)->ArgName("render")->Arg(0)->Arg(1);

void clearScreen(benchmark::State& state) {
  Fixture f(state.range(0) != 0);
  for (auto _ : state) {
    f.screen.clearScreen();
    f.rendered();
  }
}
BENCHMARK(clearScreen)->ArgName("render")->Arg(0)->Arg(1);

// The start's one look into the terminfo database.
void readCapabilities(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(readTerminalCaps("xterm-256color", 1, nullptr));
  }
}
BENCHMARK(readCapabilities);

}  // namespace
}  // namespace nameswap
