// The one rule by which a message shows a name or an argument it did not
// make: in single quotes, every byte that could act on a terminal or make
// the quoting ambiguous written as a backslash and three octal digits.
//
// Escaped: the C0 controls (0x00-0x1F), DEL (0x7F), "'" and "\". In a UTF-8
// locale also the C1 controls as characters (U+0080-U+009F, the bytes C2 80
// to C2 9F) and every byte that is not part of valid UTF-8 (a lone 0x9B is
// CSI on a terminal that takes 8-bit controls); in any other locale the
// bytes 0x80-0x9F. Everything else, a blank and valid UTF-8 text included,
// stands as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nameswap {

// The length of the valid UTF-8 sequence at the start of `text` (2-4), or 0
// when it does not start with one: an overlong form, a surrogate, a code
// point above U+10FFFF, or a sequence cut short. For a byte below 0x80, 0.
std::size_t utf8SequenceLength(std::string_view text);

// Calls `put(std::string_view)` with the pieces of `text` quoted, quotes
// included. Allocates nothing.
template <typename Put>
void quote(std::string_view text, bool utf8, Put&& put) {
  put(std::string_view("'"));
  std::size_t plain = 0;  // where the run of bytes that stand as they are began
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<std::uint8_t>(text[at]);
    std::size_t length = 1;
    bool escaped = byte < 0x20 || byte == 0x7F || byte == '\'' || byte == '\\';
    if (byte >= 0x80) {
      if (utf8) {
        length = utf8SequenceLength(text.substr(at));
        const bool c1 =
            length == 2 && byte == 0xC2 && static_cast<std::uint8_t>(text[at + 1]) < 0xA0;
        escaped = length == 0 || c1;
        if (length == 0) length = 1;
      } else {
        escaped = byte < 0xA0;
      }
    }
    if (!escaped) {
      at += length;
      continue;
    }
    put(text.substr(plain, at - plain));
    for (std::size_t i = 0; i < length; ++i) {
      const auto b = static_cast<std::uint8_t>(text[at + i]);
      const char octal[] = {'\\', static_cast<char>('0' + (b >> 6)),
                            static_cast<char>('0' + ((b >> 3) & 7)),
                            static_cast<char>('0' + (b & 7))};
      put(std::string_view(octal, sizeof octal));
    }
    at += length;
    plain = at;
  }
  put(text.substr(plain));
  put(std::string_view("'"));
}

// `text` quoted, as a string.
std::string quoted(std::string_view text, bool utf8);

}  // namespace nameswap
