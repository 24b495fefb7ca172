// Bytes the real procedure sends to an 80x25 terminal, counted in process
// through the same renderer the program uses, with keys from a script.
#include <cstdio>
#include <string>
#include <vector>

#include "console/line_input.h"
#include "console/text_screen.h"
#include "platform/posix_file_calls.h"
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
    sent += out;
  }
  void screenRestored(TextScreen& screen) override {
    screenChanged(screen);
    sent += renderer.restoreSequence(screen);
  }
  ScreenRenderer renderer{true, {25, 80}};
  std::string out;
  std::string sent;
};

// Types `keys` and notes how many bytes had been sent before each key.
class ScriptedKeyboard final : public Keyboard {
 public:
  ScriptedKeyboard(std::string keys, const CountingDisplay& display)
      : keys_(std::move(keys)), display_(display) {}
  std::optional<Key> readKey() override {
    sentBeforeKey.push_back(display_.sent.size());
    if (at_ >= keys_.size()) return std::nullopt;
    return Key{static_cast<std::uint8_t>(keys_[at_++]), 0};
  }
  std::vector<std::size_t> sentBeforeKey;

 private:
  std::string keys_;
  const CountingDisplay& display_;
  std::size_t at_ = 0;
};

struct Run {
  explicit Run(std::string keys) : keyboard(std::move(keys), display) {
    control.useScreen(screen);
    screen.setObserver(&display);
    screen.initScreen({22, 1});
    runSwap({screen, input, files, signals, control});
  }
  CountingDisplay display;
  RunControl control;
  TextScreen screen{control};
  ScriptedKeyboard keyboard;
  LineInput input{screen, keyboard, control};
  // The script ends in an empty name: nothing is renamed.
  PosixFileCalls calls;
  FileRenamer files{calls, control};
  struct : SignalHold {
    void hold() override {}
  } signals;
};

}  // namespace
}  // namespace nameswap

int main() {
  using namespace nameswap;
  const std::string name(40, 'n');
  Run run(name + "\r\r");
  const auto& before = run.keyboard.sentBeforeKey;
  // Before the first key: the start modes, the panel, the first prompt and
  // the cursor shown at the input.
  std::printf(
      "start modes, entry panel, first prompt: %zu bytes (goal for the panel: at most 360)\n",
      before[0]);
  std::printf("echo of a 40-character name: %.2f bytes per character (goal: at most 2)\n",
              static_cast<double>(before[40] - before[0]) / 40.0);
  std::printf("whole run, the 40-character name then an empty one: %zu bytes\n",
              run.display.sent.size());
}
