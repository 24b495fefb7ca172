#include "views/glyphs.h"

#include "console/character_set.h"

namespace nameswap {

void appendGlyph(std::string& out, std::uint8_t byte, bool utf8) {
  if (!utf8) {
    // Without UTF-8 only ASCII is sure to show as itself; never send a
    // control byte, which the terminal would act on.
    out += byte == 0 ? ' ' : (byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?');
    return;
  }
  const char32_t cp = glyphOf(byte);
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace nameswap
