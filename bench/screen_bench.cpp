// Time of the text screen's main operations, alone and with the renderer that
// turns each into terminal output.
#include <benchmark/benchmark.h>

#include <string>

#include "console/text_screen.h"
#include "views/screen_renderer.h"
#include "views/terminal_caps.h"

namespace nameswap {
namespace {

class NoErrors final : public ErrorSink {
 public:
  [[noreturn]] void raiseError(std::uint16_t) override { std::abort(); }
};

class Rendering final : public ScreenObserver {
 public:
  void screenChanged(TextScreen& screen) override {
    out.clear();
    renderer.render(screen, out);
    benchmark::DoNotOptimize(out.data());
  }
  void screenRestored(TextScreen&) override {}
  ScreenRenderer renderer{true, {25, 80}};
  std::string out;
};

struct Fixture {
  explicit Fixture(bool render) {
    if (render) screen.setObserver(&rendering);
    screen.initScreen({1, 1});
  }
  NoErrors errors;
  TextScreen screen{errors};
  Rendering rendering;
};

void panelRow(benchmark::State& state) {
  Fixture f(state.range(0) != 0);
  f.screen.setColour(0, 7);
  int colour = 0;
  for (auto _ : state) {
    // Alternate colours so that every row really changes the cells.
    f.screen.setColour(colour ^= 1, 7);
    f.screen.locate(14, 40);
    f.screen.printText(f.screen.repeatChar(39, ' '));
    f.screen.endLine();
  }
}
BENCHMARK(panelRow)->ArgName("render")->Arg(0)->Arg(1);

void echoAndErase(benchmark::State& state) {
  Fixture f(state.range(0) != 0);
  f.screen.setColour(15, 0);
  f.screen.locate(15, 60);
  f.screen.setCursorVisible(true);
  for (auto _ : state) {
    f.screen.putText("x");
    f.screen.putText("\x1d");
    f.screen.putText(" ");
    f.screen.putText("\x1d");
  }
}
BENCHMARK(echoAndErase)->ArgName("render")->Arg(0)->Arg(1);

void scrollWindow(benchmark::State& state) {
  Fixture f(state.range(0) != 0);
  f.screen.locate(24, 1);
  for (auto _ : state) {
    f.screen.putText("scrolled line");
    f.screen.endLine();
  }
}
BENCHMARK(scrollWindow)->ArgName("render")->Arg(0)->Arg(1);

void clearScreen(benchmark::State& state) {
  Fixture f(state.range(0) != 0);
  for (auto _ : state) f.screen.clearScreen();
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
