// The capabilities as Debian's terminfo database (ncurses-base) has them.
#include "terminal/terminfo.h"

#include <gtest/gtest.h>

namespace nameswap {
namespace {

TEST(TerminalCaps, FromTerminfoTheEnvironmentAndTheDefaults) {
  using enum ColourDepth;
  // Depths are capped: 256 colours count as sixteen, while vt100, having no colors capability,
  // gets -1 from tigetnum and so none. An unset or empty TERM clears only addressable and leaves
  // the other defaults.
  const struct {
    const char* term;
    const char* noColor;
    // In order: addressable, backgroundColourErase, colours.
    TerminalCaps caps;
  } cases[] = {
      {"xterm-256color", nullptr, {true, true, sixteen}},
      {"screen", nullptr, {true, false, eight}},
      {"screen.xterm-256color", nullptr, {true, false, sixteen}},
      {"linux", nullptr, {true, true, eight}},
      {"vt100", nullptr, {true, false, none}},
      // Its cursor addressing is not ECMA-48's: the plain dialogue.
      {"vt52", nullptr, {false, false, none}},
      {"dumb", nullptr, {false, false, none}},
      {nullptr, nullptr, {false, true, sixteen}},
      {"", nullptr, {false, true, sixteen}},
      {"no-such-terminal", nullptr, {true, true, sixteen}},
      {"no-such-terminal", "1", {true, true, none}},
      {"xterm-256color", "1", {true, true, none}},
      {"xterm-256color", "", {true, true, sixteen}},
  };
  for (const auto& c : cases) {
    // With -1 as the descriptor the test needs no terminal; the type's name alone selects the
    // entry.
    const TerminalCaps caps = readTerminalCaps(c.term, -1, c.noColor);
    // A null pointer cannot become a std::string, so unset values are spelled out, distinct from
    // empty ones.
    SCOPED_TRACE(std::string(c.term ? c.term : "(unset)") + ", NO_COLOR " +
                 (c.noColor ? "\"" + std::string(c.noColor) + "\"" : "unset"));
    EXPECT_EQ(caps.addressable, c.caps.addressable);
    EXPECT_EQ(caps.backgroundColourErase, c.caps.backgroundColourErase);
    EXPECT_EQ(caps.colours, c.caps.colours);
  }
}

}  // namespace
}  // namespace nameswap
