// What the terminal can do: read from the terminfo database, once, at the
// start. The capabilities only choose among the ECMA-48 sequences the
// renderer sends; none of terminfo's own strings is sent.
#pragma once

namespace nameswap {

enum class ColourDepth {
  sixteen,  // 30-37 and 90-97 for the foregrounds
  eight,    // 30-37 only; a bright foreground is bold
  none,     // monochrome: reverse, bold, underline
};

struct TerminalCaps {
  // The cursor can be placed (cup). Without it there is no form, only the
  // plain dialogue.
  bool addressable = true;
  // Erased cells take the current background (bce). Without it, the cells a
  // clear or a scroll blanks are painted with blanks in the current colours.
  bool backgroundColourErase = true;
  ColourDepth colours = ColourDepth::sixteen;
  friend bool operator==(const TerminalCaps&, const TerminalCaps&) = default;
};

// The capabilities of the terminal type `term` (the TERM variable; null when
// unset) on `fd`, and `noColor` (the NO_COLOR variable). Writes nothing.
//   TERM unset or empty: not addressable.
//   A type terminfo does not know: the defaults above (an ECMA-48 terminal).
//   A known type: cup, bce and colors as terminfo has them; fewer than 8
//   colours is monochrome. A hardcopy type (hc): not addressable.
//   NO_COLOR set and not empty: monochrome, whatever the terminal.
TerminalCaps readTerminalCaps(const char* term, int fd, const char* noColor);

}  // namespace nameswap
