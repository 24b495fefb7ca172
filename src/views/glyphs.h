// How the screen's bytes look on a terminal.
#pragma once

#include <cstdint>
#include <string>

namespace nameswap {

// Appends what shows the byte `byte` of the PC character set: its UTF-8 glyph
// when `utf8`, else the byte itself for printable ASCII and "?" for the rest.
// Byte 0 is a blank either way. Never appends a control byte.
void appendGlyph(std::string& out, std::uint8_t byte, bool utf8);

}  // namespace nameswap
