// What the terminal can do, as plain facts for the views; the terminal layer
// reads them (terminal/terminfo.h). The capabilities only choose among the
// ECMA-48 sequences the renderer sends; none of terminfo's own strings is
// sent.
#pragma once

namespace nameswap {

enum class ColourDepth {
  sixteen,  // 30-37 and 90-97 for the foregrounds
  eight,    // 30-37 only; a bright foreground is bold
  none,     // monochrome: reverse, bold, underline
};

struct TerminalCaps {
  // The cursor can be placed, with ECMA-48's sequence. Without it there is
  // no form, only the plain dialogue.
  bool addressable = true;
  // Erased cells take the current background (bce). Without it, the cells a
  // clear or a scroll blanks are painted with blanks in the current colours.
  bool backgroundColourErase = true;
  ColourDepth colours = ColourDepth::sixteen;
  friend bool operator==(const TerminalCaps&, const TerminalCaps&) = default;
};

}  // namespace nameswap
