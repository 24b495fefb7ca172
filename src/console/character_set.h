// The PC's character set, code page 437: what each of the 256 codes a cell
// holds looks like, and which code a character typed stands for.
#pragma once

#include <cstdint>
#include <optional>

namespace nameswap {

// The glyph of `code` as a Unicode code point. Code 0 is a blank; the control
// codes have the PC's glyphs (1 a smiling face, 3 a heart, ...).
char32_t glyphOf(std::uint8_t code);

// The code whose glyph `character` is, for a character beyond ASCII
// (U+0080 and above) that the set has; none for the others.
std::optional<std::uint8_t> codeOf(char32_t character);

}  // namespace nameswap
