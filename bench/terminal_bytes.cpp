// Bytes the real procedure sends to an 80x25 terminal, counted in process
// through the same renderer the program uses, with keys from a script typed
// one at a time: as the terminal does, what the screen operations
// produced is rendered each time a key is waited for, and at the end.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/line_input.h"
#include "console/text_screen.h"
#include "files/posix_file_calls.h"
#include "runctl/run_control.h"
#include "swap/run_swap.h"
#include "views/screen_renderer.h"

namespace nameswap {
namespace {

// Renders as the terminal does: before each wait for a key, and once at the
// end of the run with the bytes that give the terminal back.
class CountingDisplay {
 public:
  CountingDisplay(TextScreen& screen, TerminalCaps caps)
      : screen(screen), renderer(true, {25, 80}, caps) {}
  void flush() { renderer.render(screen, sent); }
  void finish() {
    flush();
    sent += renderer.restoreSequence(screen);
  }
  TextScreen& screen;
  ScreenRenderer renderer;
  std::string sent;
};

// Types `keys`, one wait for each, and notes how many bytes had been sent
// before each key.
class ScriptedKeyboard final : public Keyboard {
 public:
  ScriptedKeyboard(std::string keys, CountingDisplay& display)
      : keys_(std::move(keys)), display_(display) {}
  std::optional<Key> readKey() override {
    display_.flush();
    sentBeforeKey.push_back(display_.sent.size());
    if (at_ >= keys_.size()) return std::nullopt;
    return Key{static_cast<std::uint8_t>(keys_[at_++]), 0};
  }
  std::vector<std::size_t> sentBeforeKey;

 private:
  std::string keys_;
  CountingDisplay& display_;
  std::size_t at_ = 0;
};

struct Run {
  Run(std::string keys, TerminalCaps caps)
      : display(screen, caps), keyboard(std::move(keys), display) {
    screen.initScreen({22, 1});
    runSwap({screen, &input, files, signals, control});
    display.finish();
  }
  RunControl control;
  TextScreen screen{control};
  CountingDisplay display;
  ScriptedKeyboard keyboard;
  LineInput input{screen, keyboard, control};
  PosixFileCalls calls;
  FileRenamer files{calls, control};
  struct : SignalHold {
    void pause(int) override {}
    std::int64_t monotonicMs() override { return 0; }
    void hold() override {}
  } signals;
};

}  // namespace
}  // namespace nameswap

int main() {
  using namespace nameswap;
  const std::string name(40, 'n');
  {
    // The script ends in an empty name: nothing is renamed.
    Run run(name + "\r\r", {});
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
  // A success run in a scratch directory, on a terminal without bce, whose
  // closing screen is painted cell by cell.
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "nameswap-bytes-XXXXXX").string();
  const fs::path directory = mkdtemp(pattern.data());
  const fs::path previous = fs::current_path();
  fs::current_path(directory);
  std::ofstream("alpha") << "A";
  std::ofstream("bravo") << "B";
  const struct {
    TerminalCaps caps;
    const char* what;
    const char* goal;
  } terminals[] = {
      {TerminalCaps{}, "with bce", ""},
      {TerminalCaps{true, false, ColourDepth::sixteen}, "without bce", " (goal: at most 2,500)"},
      {TerminalCaps{true, false, ColourDepth::none}, "monochrome without bce",
       " (goal: at most 600)"},
  };
  for (const auto& terminal : terminals) {
    Run run("alpha\rbravo\r", terminal.caps);
    std::printf("success run, two 5-character names typed, %s: %zu bytes%s\n", terminal.what,
                run.display.sent.size(), terminal.goal);
  }
  fs::current_path(previous);
  fs::remove_all(directory);
}
