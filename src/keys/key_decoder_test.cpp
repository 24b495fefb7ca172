/*
 * Checks the decoder by feeding it byte strings and comparing the keys that come out. decode feeds
 * the chunks and drains the queue after each one and again at the end, after a timeout if asked;
 * shown turns a key into text for the UTF-8 table. The two tables cover terminal sequences and
 * UTF-8 characters, and the shorter tests cover waiting, typed-ahead line feeds, another erase
 * character and pipes. No terminal or clock is needed, since a timeout is just a call.
 */
#include "keys/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nameswap {
namespace {

// Escape sequences other than the left arrow share the extended key, so these tests can tell that
// a sequence became one key, but not which one it was.
constexpr Key leftArrow{0, leftArrowScan}, extended{0, 0}, enter{13, 0}, esc{27, 0},
    backspace{8, 0};

Key ch(char c) {
  return {static_cast<std::uint8_t>(c), 0};
}

// `reads` are the chunks as read(2) returns them; "|" in a case's bytes
// would be ambiguous, so chunks are listed apart. A timeout follows the last
// chunk when `timeoutAtEnd`.
struct Case {
  const char* name;
  std::vector<std::string> reads;
  bool timeoutAtEnd;
  std::vector<Key> keys;
};

// The decoder is the caller's and is not reset, so a sequence split between chunks carries on, and
// its state can still be checked after the call.
std::vector<Key> decode(KeyDecoder& decoder, const std::vector<std::string>& reads,
                        bool timeoutAtEnd) {
  std::vector<Key> keys;
  for (const auto& chunk : reads) {
    for (char c : chunk) decoder.push(static_cast<std::uint8_t>(c));
    while (auto key = decoder.next()) keys.push_back(*key);
  }
  if (timeoutAtEnd) decoder.timeout();
  while (auto key = decoder.next()) keys.push_back(*key);
  return keys;
}

TEST(KeyDecoder, TerminalSequencesAsXtermLinuxConsoleTmuxAndScreenSendThem) {
  // Where no timeout is asked for, the bytes alone must finish the sequence. In ESC [ 1 C3 x, C3
  // cannot continue the CSI, so the extended key comes first, then C3 and x as keys of their own.
  const Case cases[] = {
      {"left, CSI", {"\x1b[D"}, false, {leftArrow}},
      {"left, SS3 (application cursor keys)", {"\x1bOD"}, false, {leftArrow}},
      {"ctrl-left is not left", {"\x1b[1;5D"}, false, {extended}},
      {"up, down, right", {"\x1b[A\x1b[B\x1bOC"}, false, {extended, extended, extended}},
      {"delete", {"\x1b[3~"}, false, {extended}},
      {"F1 from SS3", {"\x1bOP"}, false, {extended}},
      {"F5", {"\x1b[15~"}, false, {extended}},
      {"F1 from the Linux console", {"\x1b[[A"}, false, {extended}},
      {"paste start", {"\x1b[200~"}, false, {extended}},
      {"home and end, tmux and screen", {"\x1b[1~\x1b[4~"}, false, {extended, extended}},
      {"alt-x", {"\x1bx"}, false, {extended}},
      {"alt-backspace is one key, not esc and an erase", {"\x1b\x7f"}, false, {extended}},
      {"a lone esc after the delay", {"\x1b"}, true, {esc}},
      {"esc esc", {"\x1b\x1b"}, true, {esc, esc}},
      {"esc before a control byte", {"\x1b\r"}, false, {esc, enter}},
      {"split across reads", {"\x1b", "[", "D"}, false, {leftArrow}},
      {"split after the parameters", {"\x1b[1;", "5D"}, false, {extended}},
      {"cut off by the delay", {"\x1b[1;5"}, true, {extended}},
      {"malformed: a control byte inside", {"\x1b[1\r"}, false, {extended, enter}},
      {"malformed: an 8-bit byte inside", {"\x1b[1\xc3x"}, false, {extended, ch('\xc3'), ch('x')}},
      {"enter and ctrl-j", {"\r\n"}, false, {enter, ch('\n')}},
      {"erase character and ctrl-h", {"\x7f\x08"}, false, {backspace, backspace}},
      {"ctrl-c is a character", {"\x03"}, false, {ch('\x03')}},
      {"utf-8 bytes one key each outside a UTF-8 locale",
       {"\xc3\xa9"},
       false,
       {ch('\xc3'), ch('\xa9')}},
      {"modified F3 (the shape of a cursor report) is a key", {"\x1b[1;5R"}, false, {extended}},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder(KeyDecoder::Source::terminal);
    EXPECT_EQ(decode(decoder, c.reads, c.timeoutAtEnd), c.keys) << c.name;
    // The same bytes one read each decode the same.
    std::vector<std::string> bytes;
    for (const auto& chunk : c.reads) {
      // One-byte strings make decode drain the queue after every byte, so each sequence is split
      // at every possible point.
      for (char b : chunk) bytes.emplace_back(1, b);
    }
    KeyDecoder bytewise(KeyDecoder::Source::terminal);
    EXPECT_EQ(decode(bytewise, bytes, c.timeoutAtEnd), c.keys) << c.name << ", byte by byte";
  }
}

// The bytes of a key as a string, for the UTF-8 table: a character's bytes,
// or the one byte; then its cell code after a slash.
std::string shown(const Key& key) {
  // Size 0 marks a key that was not gathered as a character: a plain a gives a/97, while é gives
  // its two bytes and /130.
  std::string text = key.size == 0 ? std::string(1, static_cast<char>(key.code))
                                   : std::string(key.bytes.begin(), key.bytes.begin() + key.size);
  return text + "/" + std::to_string(key.code);
}

TEST(KeyDecoder, InAUtf8LocaleACharacterIsOneKey) {
  // The refused forms fail at different steps: C0 is no lead byte at all, whereas ED is taken as
  // one until A0 exceeds its limit of 9F, and then comes out as a key by itself. In C3 C3 A9 the
  // second C3 ends the first and then starts a character.
  const struct {
    const char* name;
    std::vector<std::string> reads;
    bool timeoutAtEnd;
    std::vector<std::string> keys;  // shown()
  } cases[] = {
      {"é: its PC code", {"\xc3\xa9"}, false, {"\xc3\xa9/130"}},
      {"ß, £, ñ",
       {"\xc3\x9f\xc2\xa3\xc3\xb1"},
       false,
       {"\xc3\x9f/225", "\xc2\xa3/156", "\xc3\xb1/164"}},
      {"a box-drawing character, 3 bytes", {"\xe2\x94\x82"}, false, {"\xe2\x94\x82/179"}},
      {"€ is not in the set: the stand-in", {"\xe2\x82\xac"}, false, {"\xe2\x82\xac/254"}},
      {"4 bytes", {"\xf0\x9f\x98\x80"}, false, {"\xf0\x9f\x98\x80/254"}},
      {"• has a code the screen acts on (7): the stand-in",
       {"\xe2\x80\xa2"},
       false,
       {"\xe2\x80\xa2/254"}},
      {"☺ (1) and ← (27) are glyphs the screen shows",
       {"\xe2\x98\xba\xe2\x86\x90"},
       false,
       {"\xe2\x98\xba/1", "\xe2\x86\x90/27"}},
      {"♪ (13) and ∟ ↔ ▲ ▼ (28-31) would end the line and move the cursor: the stand-in",
       {"\xe2\x99\xaa\xe2\x88\x9f\xe2\x86\x94\xe2\x96\xb2\xe2\x96\xbc"},
       false,
       {"\xe2\x99\xaa/254", "\xe2\x88\x9f/254", "\xe2\x86\x94/254", "\xe2\x96\xb2/254",
        "\xe2\x96\xbc/254"}},
      {"split across reads", {"\xe2", "\x82", "\xac"}, false, {"\xe2\x82\xac/254"}},
      {"a lone continuation byte stays a byte",
       {"\xa9"
        "a"},
       false,
       {"\xa9/169", "a/97"}},
      {"a lead byte cut off by another byte",
       {"\xc3"
        "a"},
       false,
       {"\xc3/195", "a/97"}},
      {"an overlong form is not a character", {"\xc0\xaf"}, false, {"\xc0/192", "\xaf/175"}},
      {"a surrogate is not a character",
       {"\xed\xa0\x80"},
       false,
       {"\xed/237", "\xa0/160", "\x80/128"}},
      {"cut off by the delay", {"\xe2\x82"}, true, {"\xe2/226", "\x82/130"}},
      {"then a lead byte starts a new one", {"\xc3\xc3\xa9"}, false, {"\xc3/195", "\xc3\xa9/130"}},
  };
  for (const auto& c : cases) {
    // Both sources must agree here because the table has no ESC, CR, LF, DEL or Ctrl-H, the bytes
    // that a terminal and a pipe treat differently.
    for (const auto source : {KeyDecoder::Source::terminal, KeyDecoder::Source::pipe}) {
      KeyDecoder decoder(source, 127, true);
      std::vector<std::string> keys;
      for (const Key& key : decode(decoder, c.reads, c.timeoutAtEnd)) keys.push_back(shown(key));
      EXPECT_EQ(keys, c.keys) << c.name;
    }
  }
  // In other locales every byte is a key.
  KeyDecoder decoder(KeyDecoder::Source::terminal, 127, false);
  EXPECT_EQ(decode(decoder, {"\xc3\xa9"}, false), (std::vector<Key>{ch('\xc3'), ch('\xa9')}));
}

TEST(KeyDecoder, WaitsOnlyWhileASequenceIsOpen) {
  KeyDecoder decoder(KeyDecoder::Source::terminal);
  decoder.push('a');
  EXPECT_FALSE(decoder.waiting());
  decoder.push(27);
  EXPECT_TRUE(decoder.waiting());
  decoder.push('[');
  // The bracket moves from one held state to another, so the decoder still waits; the final D
  // returns it to ground.
  EXPECT_TRUE(decoder.waiting());
  decoder.push('D');
  EXPECT_FALSE(decoder.waiting());
}

TEST(KeyDecoder, TypedAheadLineFeedsAreEnter) {
  KeyDecoder decoder(KeyDecoder::Source::terminal);
  decoder.push('a', true);
  decoder.push('\n', true);
  // The same byte without the flag is Ctrl-J and keeps its code 10.
  decoder.push('\n', false);
  std::vector<Key> keys;
  while (auto key = decoder.next()) keys.push_back(*key);
  EXPECT_EQ(keys, (std::vector<Key>{ch('a'), enter, ch('\n')}));
}

TEST(KeyDecoder, AnotherEraseCharacterLeavesDelAsACharacter) {
  // DEL is compared with the configured character, not a fixed 127, so here it passes through
  // unchanged.
  KeyDecoder decoder(KeyDecoder::Source::terminal, 8);
  EXPECT_EQ(decode(decoder, {"\x7f\x08"}, false), (std::vector<Key>{ch('\x7f'), backspace}));
}

TEST(KeyDecoder, FromAPipeBytesAreKeysAndLineEndsAreEnter) {
  KeyDecoder decoder(KeyDecoder::Source::pipe);
  // The CR that ends the first chunk gives an Enter, and the LF that opens the second is
  // swallowed, since the decoder remembers the CR between reads. LF CR CR before it is three
  // Enters, as only an LF after a CR joins it.
  EXPECT_EQ(decode(decoder, {"ab\r\ncd\n\r\r", "\n\x1b[D\x7f"}, false),
            (std::vector<Key>{ch('a'), ch('b'), enter, ch('c'), ch('d'), enter, enter, enter, esc,
                              ch('['), ch('D'), ch('\x7f')}));
  // ESC from a pipe became a key at once, so no sequence is open.
  EXPECT_FALSE(decoder.waiting());
}

}  // namespace
}  // namespace nameswap
