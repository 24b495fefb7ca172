// Random operations of the text screen on a terminal of a random size and
// random capabilities (bce or not; 16, 8 or no colours), rendered at random
// points through the renderer into a real terminal emulator (libvterm, read
// as that terminal reads bytes: tests/support/terminal_quirks.h). After each
// rendering the emulator must show every written cell that fits as the model
// holds it, and the cursor where the model's is; a monochrome terminal never
// gets a colour, an 8-colour one never a bright colour. Any difference aborts.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "console/text_screen.h"
#include "tests/support/emulator.h"
#include "tests/support/terminal_quirks.h"
#include "views/glyphs.h"
#include "views/screen_renderer.h"

namespace {

using namespace nameswap;

class AbortOnError final : public ErrorSink {
 public:
  [[noreturn]] void raiseError(std::uint16_t) override { std::abort(); }
};

void check(bool holds) {
  if (!holds) std::abort();
}

std::string glyph(std::uint8_t byte) {
  std::string text;
  appendGlyph(text, byte, true);
  return text;
}

// The emulator shows what the model holds: colours as the PC numbers them,
// or on a monochrome terminal the monochrome adapter's looks.
void expectInStep(const TextScreen& screen, const fakes::Emulator& emulator, TerminalCaps caps) {
  const int rows = std::min(emulator.rows(), TextScreen::rows);
  const int columns = std::min(emulator.columns(), TextScreen::columns);
  const bool mono = caps.colours == ColourDepth::none;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      if (!screen.isWritten(row, column)) continue;
      const Cell model = screen.cell(row, column);
      const int foreground = model.attr & 0x0F, background = (model.attr >> 4) & 0x07;
      const fakes::ShownCell shown = emulator.cell(row, column);
      if (!mono) {
        check(shown.text == glyph(model.ch));
        check(shown.shownForeground() == foreground && shown.background == background);
        check(shown.blink == ((model.attr & 0x80) != 0));
        continue;
      }
      const bool blackOnBlack = foreground == 0 && background == 0;
      check(shown.text == (blackOnBlack ? " " : glyph(model.ch)));
      check(shown.reverse == (foreground == 0 && background == 7));
      check(shown.underline == ((foreground & 7) == 1 && background == 0));
      if (shown.text != " " && shown.text != "\u00a0") check(shown.bold == (foreground >= 8));
    }
  }
  const CursorPos at = screen.cursor();
  const bool fits = at.row <= emulator.rows() && at.column <= emulator.columns();
  check(emulator.cursorVisible() == (screen.cursorVisible() && fits));
  if (emulator.cursorVisible()) check(emulator.cursor() == std::make_pair(at.row, at.column));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const int rows = input.ConsumeIntegralInRange(4, 60);
  const int columns = input.ConsumeIntegralInRange(10, 150);
  TerminalCaps caps;
  caps.backgroundColourErase = input.ConsumeBool();
  caps.colours =
      input.PickValueInArray({ColourDepth::sixteen, ColourDepth::eight, ColourDepth::none});

  AbortOnError errors;
  TextScreen screen(errors);
  fakes::Emulator emulator(rows, columns);
  fakes::TerminalQuirks quirks(caps.backgroundColourErase);
  ScreenRenderer renderer(true, {rows, columns}, caps);
  emulator.write(fakes::shellPicture(rows, std::min(rows, 25), 1));
  screen.initScreen({input.ConsumeIntegralInRange(1, 25), 1});
  std::string sent;

  const auto render = [&] {
    do {
      std::string out;
      renderer.render(screen, out);
      emulator.write(quirks.filter(out));
      sent += out;
    } while (renderer.pending());
    expectInStep(screen, emulator, caps);
  };

  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange(0, 9)) {
      case 0:
        screen.locate(input.ConsumeIntegralInRange(1, 25), input.ConsumeIntegralInRange(1, 80));
        break;
      case 1:
        screen.setColour(input.ConsumeIntegralInRange(0, 31), input.ConsumeIntegralInRange(0, 15));
        break;
      case 2:
        screen.setCursorVisible(input.ConsumeBool());
        break;
      case 3:
        screen.clearScreen();
        break;
      case 4:
        screen.endLine();
        break;
      case 5: {
        // A window change: the terminal keeps what fits, the renderer is told.
        const int newRows = input.ConsumeIntegralInRange(4, 60);
        const int newColumns = input.ConsumeIntegralInRange(10, 150);
        emulator.resize(newRows, newColumns);
        renderer.resize({newRows, newColumns});
        break;
      }
      default:
        screen.putText(input.ConsumeRandomLengthString(120));
    }
    if (input.ConsumeBool()) render();
  }
  render();
  if (caps.colours == ColourDepth::none) check(!fakes::setsAColour(sent));
  if (caps.colours == ColourDepth::eight) check(!fakes::setsABrightColour(sent));
  return 0;
}
