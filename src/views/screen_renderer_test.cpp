// The renderer is checked by its effect: its bytes go into a real terminal
// emulator, which must then show what the model holds.
#include "views/screen_renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/emulator.h"
#include "tests/support/fakes.h"
#include "tests/support/terminal_quirks.h"
#include "views/glyphs.h"

namespace nameswap {
namespace {

using fakes::Emulator;

// Renders every operation of the screen into an emulator that reads the
// bytes as a terminal with `caps` does (the Linux console's intensity rule,
// bce or not). The shell's picture and the model's cursor start at `cursor`,
// of which the renderer knows nothing. The tests operate on `screen`, which
// renders each operation at once unless `batched`; `model` is the text
// screen itself.
class Rendered {
 public:
  Rendered(int rows, int columns, CursorPos cursor = {1, 1}, TerminalCaps caps = {})
      : caps(caps),
        quirks(caps.backgroundColourErase),
        emulator(rows, columns),
        renderer(true, {rows, columns}, caps) {
    emulator.write(fakes::shellPicture(rows, cursor.row, 1));
    model.initScreen(cursor);
    changed();
  }
  // Renders what the operations since the last flush changed, as the
  // terminal (terminal/terminal.h) does before each wait for a key.
  void flush() {
    last.clear();
    renderer.render(model, last);
    emulator.write(quirks.filter(last));
    all += last;
  }
  void changed() {
    if (!batched) flush();
  }

  // The model's operations, each that shows something followed by changed();
  // its state as it is.
  class Operations {
   public:
    explicit Operations(Rendered& r) : r_(r) {}
    // A colour alone shows nothing: it goes out with what is written in it.
    template <typename... Args>
    void setColour(Args... args) {
      r_.model.setColour(args...);
    }
    template <typename... Args>
    void locate(Args... args) {
      r_.model.locate(args...);
      r_.changed();
    }
    void putText(std::string_view text) {
      r_.model.putText(text);
      r_.changed();
    }
    void printText(std::string_view text) {
      r_.model.printText(text);
      r_.changed();
    }
    void endLine() {
      r_.model.endLine();
      r_.changed();
    }
    void clearScreen() {
      r_.model.clearScreen();
      r_.changed();
    }
    void setCursorVisible(bool shown) {
      r_.model.setCursorVisible(shown);
      r_.changed();
    }
    // The end of the run, as the terminal ends it: the last render, then
    // the bytes that give the terminal back.
    void restoreScreen() {
      r_.model.restoreScreen();
      r_.flush();
      r_.emulator.write(r_.quirks.filter(r_.renderer.restoreSequence(r_.model)));
    }
    const Cell& cell(int row, int column) const { return r_.model.cell(row, column); }
    bool isWritten(int row, int column) const { return r_.model.isWritten(row, column); }
    CursorPos cursor() const { return r_.model.cursor(); }
    bool cursorVisible() const { return r_.model.cursorVisible(); }

   private:
    Rendered& r_;
  };

  TerminalCaps caps;
  fakes::TerminalQuirks quirks;
  bool batched = false;  // render only at flush()
  fakes::ThrowingErrors errors;
  TextScreen model{errors};
  Operations screen{*this};
  Emulator emulator;
  ScreenRenderer renderer;
  std::string last;
  std::string all;  // every byte sent
};

std::string glyph(std::uint8_t byte) {
  std::string text;
  appendGlyph(text, byte, true);
  return text;
}

// Every cell the program wrote shows its glyph and colours (or, without
// colours, its monochrome look); the cursor, when shown, stands where the
// model's does.
void expectInStep(const Rendered& r, const std::string& context) {
  const int rows = std::min(r.emulator.rows(), TextScreen::rows);
  const int columns = std::min(r.emulator.columns(), TextScreen::columns);
  const bool mono = r.caps.colours == ColourDepth::none;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      if (!r.screen.isWritten(row, column)) continue;
      const Cell model = r.screen.cell(row, column);
      const int foreground = model.attr & 0x0F, background = (model.attr >> 4) & 0x07;
      const fakes::ShownCell shown = r.emulator.cell(row, column);
      const std::string at = context + " at " + std::to_string(row) + "," + std::to_string(column);
      if (!mono) {
        ASSERT_EQ(shown.blink, (model.attr & 0x80) != 0) << at;
        ASSERT_EQ(shown.text, glyph(model.ch)) << at;
        ASSERT_EQ(shown.shownForeground(), foreground) << at;
        ASSERT_EQ(shown.background, background) << at;
        continue;
      }
      const bool blackOnBlack = foreground == 0 && background == 0;
      ASSERT_EQ(shown.text, blackOnBlack ? " " : glyph(model.ch)) << at;
      ASSERT_EQ(shown.foreground, -1) << at;
      ASSERT_EQ(shown.background, -1) << at;
      ASSERT_EQ(shown.reverse, foreground == 0 && background == 7) << at;
      ASSERT_EQ(shown.underline, (foreground & 7) == 1 && background == 0) << at;
      // Bold and blink show only in a glyph.
      if (shown.text == " " || shown.text == "\u00a0") continue;
      ASSERT_EQ(shown.bold, foreground >= 8) << at;
      ASSERT_EQ(shown.blink, (model.attr & 0x80) != 0) << at;
    }
  }
  const CursorPos at = r.screen.cursor();
  const bool fits = at.row <= r.emulator.rows() && at.column <= r.emulator.columns();
  ASSERT_EQ(r.emulator.cursorVisible(), r.screen.cursorVisible() && fits) << context;
  if (r.emulator.cursorVisible()) {
    ASSERT_EQ(r.emulator.cursor(), std::make_pair(at.row, at.column)) << context;
  }
}

TEST(ScreenRenderer, ColoursMapFromPcNumbersToTheTerminalsOrder) {
  // Every foreground with every background, blinking and not.
  Rendered r(25, 80);
  for (int attr = 0; attr < 256; ++attr) {
    r.screen.setColour((attr & 0x0F) | (attr & 0x80 ? 16 : 0), (attr >> 4) & 7);
    r.screen.locate(attr / 80 + 1, attr % 80 + 1);
    r.screen.putText("#");
  }
  for (int attr = 0; attr < 256; ++attr) {
    const auto shown = r.emulator.cell(attr / 80 + 1, attr % 80 + 1);
    EXPECT_EQ(shown.foreground, attr & 0x0F) << attr;
    EXPECT_EQ(shown.background, (attr >> 4) & 7) << attr;
    EXPECT_EQ(shown.blink, (attr & 0x80) != 0) << attr;
  }
}

TEST(ScreenRenderer, ShowsThePcCharacterSetAsUtf8) {
  Rendered r(25, 80);
  r.screen.locate(1, 1);
  for (int byte = 0; byte < 256; ++byte) {
    if (byte == 7 || byte == 9 || byte == 10 || byte == 11 || byte == 12 || byte == 13 ||
        (byte >= 28 && byte <= 31)) {
      continue;  // the control bytes act instead
    }
    r.screen.putText(std::string(1, static_cast<char>(byte)));
  }
  std::string shown;
  for (int row = 1; row <= 4; ++row) shown += r.emulator.rowText(row);
  EXPECT_EQ(shown.rfind(" ☺☻♥♦♣♠◘", 0), 0u) << "byte 0 as a blank";
  for (const char* run : {"!\"#$%&'()*+,-./0123456789:;<=>?@ABC", "xyz{|}~⌂ÇüéâäàåçêëèïîìÄÅ",
                          "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",
                          "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0"}) {
    EXPECT_NE(shown.find(run), std::string::npos) << run;
  }
  expectInStep(r, "all bytes");
}

TEST(ScreenRenderer, WithoutUtf8OnlyPrintableAsciiGoesOut) {
  std::string out;
  for (int byte = 0; byte < 256; ++byte) appendGlyph(out, static_cast<std::uint8_t>(byte), false);
  ASSERT_EQ(out.size(), 256u);
  for (int byte = 0; byte < 256; ++byte) {
    const char expected = byte == 0                    ? ' '
                          : (byte >= 32 && byte < 127) ? static_cast<char>(byte)
                                                       : '?';
    EXPECT_EQ(out[byte], expected) << byte;
  }
}

TEST(ScreenRenderer, SendsOnlyWhatChangedAndEchoesInOneByte) {
  Rendered r(25, 80);
  EXPECT_EQ(r.last, "\x1b[?25l\x1b[?7l") << "the start modes, no move and no question";
  r.screen.setColour(15, 0);
  r.screen.locate(15, 60);
  r.screen.setCursorVisible(true);
  // The first move is absolute; waiting for a key, the terminal takes the
  // colours of the echo to come (the shell's were unknown), so the echo
  // itself is one byte.
  EXPECT_EQ(r.last, "\x1b[0;97;40m\x1b[15;60H\x1b[?25h");
  r.screen.putText("a");
  EXPECT_EQ(r.last, "a");
  r.screen.putText("b");
  EXPECT_EQ(r.last, "b");
  r.screen.locate(15, 60);
  EXPECT_EQ(r.last, "\x1b[15;60H");
  r.screen.putText("a");   // the same cell again: only the cursor moves, the
  EXPECT_EQ(r.last, "a");  // shortest way being to write the known cell again
  r.screen.locate(15, 60);
  r.screen.putText(std::string(1, '\0'));  // a glyph of more than one byte: a move instead
  r.screen.locate(15, 60);
  r.screen.putText(std::string(1, '\0'));
  EXPECT_EQ(r.last, "\x1b[C");
  r.screen.setColour(1, 0);
  r.screen.putText("c");
  EXPECT_EQ(r.last, "\x1b[22;34mc") << "only the part of the colour that changed, and the "
                                       "bright foreground's intensity ended";
  expectInStep(r, "echo");
}

TEST(ScreenRenderer, ScrollingMovesTheShellsTextAndKeepsRow25) {
  Rendered r(25, 80, CursorPos{24, 1});
  const std::string row2 = r.emulator.rowText(2);
  const std::string row25 = r.emulator.rowText(25);
  r.screen.setColour(7, 1);
  r.screen.endLine();
  EXPECT_EQ(r.emulator.rowText(1), row2);
  EXPECT_EQ(r.emulator.rowText(25), row25);
  EXPECT_EQ(r.emulator.cell(24, 1).background, 1);
  EXPECT_EQ(r.emulator.rowText(24), std::string(80, ' '));
}

// A row written below a small terminal's last row shows once scrolling
// brings it up, also when one operation scrolls more rows than the terminal has.
TEST(ScreenRenderer, RowsBelowASmallTerminalShowWhenScrolledIntoIt) {
  Rendered r(16, 60);
  r.screen.locate(24, 1);
  r.screen.putText("X");
  r.screen.locate(24, 1);
  r.screen.putText(std::string(17, '\n'));
  EXPECT_EQ(r.emulator.cell(7, 1).text, "X");
  expectInStep(r, "after 17 scrolls");
}

// With bce the clear itself covers the window; without, the cells beyond the
// grid are painted too.
// Wider and taller, and only taller: the rows below the grid are painted
// though the grid's rows have nothing beyond column 80.
TEST(ScreenRenderer, ClearBlanksTheWholeWindowOfALargerTerminal) {
  for (const auto& [rows, columns] : {std::pair{40, 120}, {30, 80}}) {
    for (const bool bce : {true, false}) {
      SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns) +
                   (bce ? " bce" : " no bce"));
      Rendered r(rows, columns, {1, 1}, {true, bce, ColourDepth::sixteen});
      r.screen.setColour(15, 0);
      r.screen.clearScreen();
      for (int row = 1; row <= rows; ++row) {
        EXPECT_EQ(r.emulator.rowText(row), std::string(columns, ' ')) << row;
        for (int column : {1, 80, 81, 120}) {
          if (column > columns) continue;
          EXPECT_EQ(r.emulator.cell(row, column).background, 0) << row << "," << column;
        }
      }
    }
  }
}

// Without bce the painting of a clear beyond the grid goes out in pieces:
// each render at most a piece and a row, whatever the window's size, until
// the whole window is painted.
TEST(ScreenRenderer, AHugeWindowIsPaintedInBoundedPieces) {
  Rendered r(300, 400, {1, 1}, {true, false, ColourDepth::sixteen});
  r.batched = true;
  r.screen.setColour(15, 1);
  r.screen.clearScreen();
  r.screen.printText("done");
  r.screen.setCursorVisible(true);
  int renders = 0;
  do {
    r.flush();
    ++renders;
    // A piece, a row, and the grid's own cells at a few bytes each.
    ASSERT_LE(r.last.size(), ScreenRenderer::pieceBytes + 400 + 80 * 25 * 4)
        << "render " << renders;
    // Every piece ends with the cursor at the input.
    ASSERT_EQ(r.emulator.cursor(), std::make_pair(1, 5)) << "render " << renders;
  } while (r.renderer.pending());
  EXPECT_GT(renders, 3);
  for (const auto& [row, column] : {std::pair{1, 81}, {25, 400}, {26, 1}, {300, 400}, {150, 200}}) {
    EXPECT_EQ(r.emulator.cell(row, column).background, 1) << row << "," << column;
  }
  expectInStep(r, "after the pieces");
}

// Without bce a clear leaves the terminal's default blanks: they are painted
// over only where the clear's blank looks otherwise, which on a monochrome
// terminal it does only in reverse video or underlined.
TEST(ScreenRenderer, AClearPaintsOnlyWhereTheErasedCellsLookOtherwise) {
  const struct {
    const char* name;
    TerminalCaps caps;
    int foreground, background;
    bool painted;
  } cases[] = {
      {"colours: the default background is not black",
       {true, false, ColourDepth::sixteen},
       15,
       0,
       true},
      {"monochrome, bright on black: a bold blank is a blank",
       {true, false, ColourDepth::none},
       15,
       0,
       false},
      {"monochrome, black on light grey: reverse video",
       {true, false, ColourDepth::none},
       0,
       7,
       true},
      {"monochrome, blue on black: underlined", {true, false, ColourDepth::none}, 1, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rendered r(25, 80, {1, 1}, c.caps);
    r.screen.setColour(c.foreground, c.background);
    r.screen.clearScreen();
    EXPECT_EQ(r.last.size() > 2000, c.painted) << r.last.size() << " bytes";
    expectInStep(r, "after the clear");
  }
}

// While the input's cell is beyond a window made smaller, the cursor is
// hidden, not left where the last output stopped; it shows at the input
// again once the window is large enough.
TEST(ScreenRenderer, ACursorBeyondTheWindowIsHiddenUntilItFitsAgain) {
  Rendered r(25, 80);
  r.screen.setColour(15, 0);
  r.screen.locate(15, 60);
  r.screen.putText("a.txt");
  r.screen.setCursorVisible(true);
  ASSERT_TRUE(r.emulator.cursorVisible());
  ASSERT_EQ(r.emulator.cursor(), std::make_pair(15, 65));
  const struct {
    int rows, columns;
    bool shown;
  } sizes[] = {{20, 60, false}, {14, 80, false}, {25, 64, false}, {25, 80, true}, {15, 65, true}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.columns));
    r.emulator.resize(size.rows, size.columns);
    r.renderer.resize({size.rows, size.columns});
    r.flush();
    EXPECT_EQ(r.emulator.cursorVisible(), size.shown);
    if (size.shown) {
      EXPECT_EQ(r.emulator.cursor(), std::make_pair(15, 65));
    }
  }
}

// The shell's prompt begins a line of its own.
TEST(ScreenRenderer, RestoreEndsTheLineUnlessTheCursorIsInColumn1) {
  const struct {
    CursorPos at;
    std::pair<int, int> after;
  } cases[] = {{{2, 27}, {3, 1}}, {{3, 1}, {3, 1}}, {{25, 10}, {25, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.row) + "," + std::to_string(c.at.column));
    Rendered r(25, 80);
    r.screen.locate(c.at.row, c.at.column);
    r.screen.putText("");
    r.screen.setCursorVisible(true);
    const std::string row25 = r.emulator.rowText(25);
    r.screen.restoreScreen();
    EXPECT_EQ(r.emulator.cursor(), c.after);
    if (c.at.row == 25) {
      EXPECT_EQ(r.emulator.rowText(24), row25) << "the window scrolled";
    }
  }
}

// A signal before the first output gives back nothing: the cursor stays where
// the shell left it.
TEST(ScreenRenderer, NothingToRestoreBeforeAnythingWasSent) {
  fakes::ThrowingErrors errors;
  TextScreen screen(errors);
  screen.initScreen({1, 1});
  ScreenRenderer renderer(true, {25, 80});
  EXPECT_EQ(renderer.restoreSequence(screen), "");
  std::string out;
  renderer.render(screen, out);
  EXPECT_NE(renderer.restoreSequence(screen), "");
}

TEST(ScreenRenderer, RestoreGivesTheCursorAndModesBack) {
  Rendered r(30, 80);
  r.screen.locate(24, 1);
  r.screen.setColour(0, 7);
  r.screen.endLine();  // sets the scroll region
  r.screen.locate(3, 1);
  r.screen.restoreScreen();
  EXPECT_TRUE(r.emulator.cursorVisible());
  EXPECT_EQ(r.emulator.cursor(), std::make_pair(3, 1));
  r.emulator.write("\x1b[30;1H\n");  // the whole window scrolls again
  EXPECT_EQ(r.emulator.rowText(29).substr(0, 7), "shell0-");
  r.emulator.write("\x1b[1;78Hxyzw");  // and wraps at the edge again
  EXPECT_EQ(r.emulator.cursor(), std::make_pair(2, 2));
  EXPECT_EQ(r.emulator.cell(1, 78).background, -1);
}

struct CapabilitySet {
  const char* name;
  TerminalCaps caps;
};

constexpr CapabilitySet capabilitySets[] = {
    {"xterm_16_colours_bce", {true, true, ColourDepth::sixteen}},
    {"tmux_16_colours_no_bce", {true, false, ColourDepth::sixteen}},
    {"screen_8_colours_no_bce", {true, false, ColourDepth::eight}},
    {"linux_8_colours_bce", {true, true, ColourDepth::eight}},
    {"vt100_no_colours_no_bce", {true, false, ColourDepth::none}},
    {"no_color_no_colours_bce", {true, true, ColourDepth::none}},
};

// The procedure's screens and the edge cases of colour and erasing, through
// an emulator that reads the bytes as a terminal with those capabilities
// does (the Linux console's intensity rule always): every written cell shows
// as intended after each rendering.
TEST(ScreenRenderer, EveryCapabilitySetShowsTheIntendedCells) {
  const struct {
    const char* name;
    void (*operations)(TextScreen&);
  } steps[] = {
      {"the panel",
       [](TextScreen& s) {
         s.setColour(0, 7);
         for (int row = 14; row <= 19; ++row) {
           s.locate(row, 40);
           s.printText(std::string(39, ' '));
           s.endLine();
         }
         s.locate(15, 45);
         s.printText("1st Filename: ");
       }},
      {"the echo, bright",
       [](TextScreen& s) {
         s.setColour(15, 0);
         s.putText(" name");
       }},
      {"normal after bright: the second prompt",
       [](TextScreen& s) {
         s.locate(17, 45);
         s.setColour(0, 7);
         s.printText("2nd Filename: ");
       }},
      {"blue on black, bright blue, black on black",
       [](TextScreen& s) {
         s.locate(20, 1);
         s.setColour(1, 0);
         s.putText("under");
         s.setColour(9, 0);
         s.putText("bold");
         s.setColour(0, 0);
         s.putText("hidden");
         s.setColour(14, 7);
         s.putText("x");
       }},
      {"a clear in bright white on black",
       [](TextScreen& s) {
         s.setColour(15, 0);
         s.clearScreen();
         s.printText("--- nameswap: file name swap ---");
         s.endLine();
       }},
      {"the report: light grey after bright white",
       [](TextScreen& s) {
         s.setColour(7, 0);
         s.endLine();
         s.putText("Error 53  at pgm-ctr: 463 ");
       }},
      {"an echo that scrolled, then a cell on row 25 from the region's bottom",
       [](TextScreen& s) {
         s.setColour(15, 0);
         s.locate(24, 76);
         s.putText("abcdefgh");
         s.locate(25, 1);
         s.putText("z");
       }},
      {"two rows scrolled in on blue",
       [](TextScreen& s) {
         s.setColour(7, 1);
         s.locate(24, 1);
         s.endLine();
         s.endLine();
       }},
  };
  for (const auto& set : capabilitySets) {
    SCOPED_TRACE(set.name);
    Rendered r(25, 80, {24, 1}, set.caps);
    r.batched = true;
    for (const auto& step : steps) {
      step.operations(r.model);
      r.flush();
      expectInStep(r, step.name);
      if (testing::Test::HasFatalFailure()) return;
    }
    if (set.caps.colours == ColourDepth::eight) {
      EXPECT_FALSE(fakes::setsABrightColour(r.all)) << "8 colours: bright is bold, never 90-97";
    }
    if (set.caps.colours == ColourDepth::none) {
      EXPECT_FALSE(fakes::setsAColour(r.all)) << "no colour sequence on a monochrome terminal";
    } else {
      EXPECT_EQ(r.emulator.cell(25, 80).background, 0) << "the clear reached every grid cell";
      EXPECT_EQ(r.emulator.cell(24, 80).background, 1) << "the rows scrolled in are painted";
      EXPECT_EQ(r.emulator.cell(23, 80).background, 1);
    }
  }
}

// Random operations on terminals of several sizes, rendered one at a time and
// several at once: after each rendering, the terminal shows every written
// cell as the model holds it.
struct InStepCase {
  int rows, columns;
  bool batched;
  CapabilitySet set;
};

class RendererInStep : public testing::TestWithParam<InStepCase> {};

TEST_P(RendererInStep, AfterEveryRendering) {
  const auto [rows, columns, batched, set] = GetParam();
  std::mt19937 random(20261222);
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  Rendered r(rows, columns, CursorPos{pick(1, 25), 1}, set.caps);
  r.batched = batched;
  for (int step = 0; step < 3000; ++step) {
    std::string done;
    switch (pick(0, 9)) {
      case 0:
        r.screen.locate(pick(1, 25), pick(1, 80));
        done = "locate";
        break;
      case 1:
        r.screen.setColour(pick(0, 31), pick(0, 15));
        done = "colour";
        break;
      case 2:
        r.screen.setCursorVisible(pick(0, 1) == 1);
        done = "cursor";
        break;
      case 3:
        if (pick(0, 20) == 0) r.screen.clearScreen();
        done = "clear";
        break;
      case 4:
        if (pick(0, 4) == 0) {
          // More scrolls in one operation than a small terminal has rows.
          r.screen.putText(std::string(static_cast<std::size_t>(pick(1, 30)), '\n'));
          done = "line feeds";
        } else {
          r.screen.endLine();
          done = "endLine";
        }
        break;
      default: {
        std::string text(static_cast<std::size_t>(pick(0, 100)), ' ');
        for (char& c : text) {
          c = static_cast<char>(pick(0, 5) == 0 ? pick(0, 31) : pick(32, 255));
          if (c == '\x0c' && pick(0, 10) != 0) c = 'x';
        }
        r.screen.printText(text);
        done = "print " + std::to_string(text.size());
      }
    }
    if (batched && pick(0, 4) != 0) continue;
    if (batched) r.flush();
    expectInStep(r, "step " + std::to_string(step) + " " + done);
    if (testing::Test::HasFatalFailure()) return;
  }
}

std::string inStepName(const testing::TestParamInfo<InStepCase>& info) {
  const InStepCase& c = info.param;
  return std::to_string(c.rows) + "x" + std::to_string(c.columns) +
         (c.batched ? "_batched_" : "_each_") + c.set.name;
}

std::vector<InStepCase> inStepCases() {
  std::vector<InStepCase> cases;
  for (const auto& [rows, columns] :
       {std::pair{25, 80}, std::pair{24, 80}, std::pair{40, 120}, std::pair{16, 60}}) {
    for (const bool batched : {false, true}) {
      cases.push_back({rows, columns, batched, capabilitySets[0]});
    }
  }
  for (const auto& set : capabilitySets) {
    if (&set != &capabilitySets[0]) cases.push_back({25, 80, true, set});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Terminals, RendererInStep, testing::ValuesIn(inStepCases()), inStepName);

}  // namespace
}  // namespace nameswap
