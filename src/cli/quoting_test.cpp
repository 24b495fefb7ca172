/*
 * Runs one table of byte strings through quoted() twice, as UTF-8 and as any other locale, and
 * compares each result with the exact bytes expected. Since quoted() only joins the pieces quote()
 * puts out, the template is checked through it. Many rows sit at the limits of the rules: the last
 * C1 character, overlong forms, surrogates, U+10FFFF, cut sequences.
 */
#include "cli/quoting.h"

#include <gtest/gtest.h>

#include <string>

namespace nameswap {
namespace {

TEST(Quoting, EscapesWhatCanActOnATerminalAndNothingElse) {
  const struct {
    const char* name;
    // A std::string, not a pointer, so that a row can hold a NUL: the C0 row gives its length, 7,
    // because a bare literal would end at its first byte.
    std::string text;
    std::string utf8, other;  // quoted in a UTF-8 locale, and in any other
  } cases[] = {
      {"plain text and a blank", "a b.txt", "'a b.txt'", "'a b.txt'"},
      {"the empty name", "", "''", "''"},
      {"C0 controls and DEL", std::string("\0\x1b[2J\n\x7f", 7), "'\\000\\033[2J\\012\\177'",
       "'\\000\\033[2J\\012\\177'"},
      {"the quote and the backslash", "it's a\\b", "'it\\047s a\\134b'", "'it\\047s a\\134b'"},
      {"C1 as a character",
       "\xC2\x9B"
       "1m",
       "'\\302\\2331m'", "'\xC2\\2331m'"},
      {"the last C1 character and the first after it", "\xC2\x9F\xC2\xA0", "'\\302\\237\xC2\xA0'",
       "'\xC2\\237\xC2\xA0'"},
      {"a lone C1 byte",
       "\x9B"
       "2J",
       "'\\2332J'", "'\\2332J'"},
      {"valid UTF-8 stands; in another locale its bytes 0x80-0x9F do not", "€ П é", "'€ П é'",
       "'\xE2\\202\xAC \xD0\\237 \xC3\xA9'"},
      {"Latin-1 bytes", "caf\xE9", "'caf\\351'", "'caf\xE9'"},
      {"an overlong form", "\xC0\xAF", "'\\300\\257'", "'\xC0\xAF'"},
      // E0 80 9B would decode as CSI on a lenient terminal.
      {"an overlong three-byte form", "\xE0\x80\x9B", "'\\340\\200\\233'", "'\xE0\\200\\233'"},
      {"the first three-byte character", "\xE0\xA0\x80", "'\xE0\xA0\x80'", "'\xE0\xA0\\200'"},
      {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", "'\\360\\217\\277\\277'",
       "'\xF0\\217\xBF\xBF'"},
      {"a surrogate", "\xED\xA0\x80", "'\\355\\240\\200'", "'\xED\xA0\\200'"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "'\\364\\220\\200\\200'", "'\xF4\\220\\200\\200'"},
      {"the largest code point", "\xF4\x8F\xBF\xBF", "'\xF4\x8F\xBF\xBF'", "'\xF4\\217\xBF\xBF'"},
      {"a sequence cut short", "\xE2\x82", "'\\342\\202'", "'\xE2\\202'"},
      {"a continuation byte alone", "\xBF", "'\\277'", "'\xBF'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quoted(c.text, true), c.utf8);
    // Bytes are judged singly here: of C2 9B, C2 stands and only 9B becomes \233, where UTF-8
    // escapes both.
    EXPECT_EQ(quoted(c.text, false), c.other);
  }
}

}  // namespace
}  // namespace nameswap
