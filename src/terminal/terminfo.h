// What the terminal is: its capabilities, read once at the start from the
// terminfo database (the program's one use of ncurses' terminfo library),
// and its window's size. The views get these as plain facts.
#pragma once

#include "views/terminal_caps.h"
#include "views/view.h"

namespace nameswap {

// The capabilities of the terminal type `term` (the TERM variable; null when
// unset) on `fd`, and `noColor` (the NO_COLOR variable). Writes nothing.
//   TERM unset or empty: not addressable.
//   A type terminfo does not know: the defaults (an ECMA-48 terminal with 16
//   colours and bce).
//   A known type: bce and colors as terminfo has them, fewer than 8 colours
//   being monochrome; addressable when its cup moves the cursor as ECMA-48's
//   ESC [ row ; column H does (padding aside): a VT52 or an ADM-3A, whose
//   cursor addressing is another, is not. A hardcopy type (hc): not
//   addressable.
//   NO_COLOR set and not empty: monochrome, whatever the terminal.
TerminalCaps readTerminalCaps(const char* term, int fd, const char* noColor);

// The size of the terminal on `fd`; 25 rows by 80 columns when it does not
// say.
TerminalSize terminalSize(int fd);

}  // namespace nameswap
