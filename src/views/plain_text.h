// The text screen as plain text, for output that is not a terminal and for
// terminals whose cursor cannot be placed. No control byte is ever produced.
#pragma once

#include <string>

#include "console/text_screen.h"

namespace nameswap {

// Rows 1 to the last row holding a character other than a blank, each
// without its trailing blanks and ended by "\n"; empty when every row is
// blank. Characters as appendGlyph shows them; cells the program has not
// written are blanks.
std::string screenText(const TextScreen& screen, bool utf8);

// The text before the cursor on its row, its leading blanks dropped: the
// prompt that an input at the cursor answers.
std::string promptText(const TextScreen& screen, bool utf8);

}  // namespace nameswap
