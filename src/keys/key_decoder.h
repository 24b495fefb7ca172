// Turns the bytes a terminal sends into PC keys (character code, scan code).
// Pure: bytes in, keys out; the caller owns reading and the clock.
//
// From a terminal:
//   CR -> Enter (13); LF -> Ctrl-J (10), or Enter for bytes the line
//   discipline had already cooked (typed ahead before raw mode).
//   The terminal's erase character (VERASE, usually DEL) and Ctrl-H -> 8.
//   ESC alone (nothing more within the caller's delay, then timeout()) -> 27.
//   ESC [ D and ESC O D -> Left arrow (0, 4Bh).
//   Every other escape sequence -> one key with code 0: CSI (ESC [, then
//   parameter bytes 30h-3Fh, intermediates 20h-2Fh, a final 40h-7Eh; also
//   the Linux console's ESC [ [ and one byte for F1-F5), SS3 (ESC O and one
//   byte) and ESC with one printable byte (Alt-x). A byte
//   that cannot continue a sequence ends it as that one key and is then
//   decoded on its own.
//   Every other byte is the key of that code, 8-bit bytes included.
// From a pipe: each byte is a key; CR, LF and CR LF are one Enter; nothing
// is an escape sequence.
// With `utf8` (a UTF-8 locale), from either: the bytes of one UTF-8
// character are one key, whose cell shows the character's code in the PC's
// character set (console/character_set.h), or standInCode where the set has
// none or only a code that would act on the screen. Bytes that do not form a
// valid character are one key each, as without `utf8`; a character cut off
// (by the caller's delay, then timeout()) too.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "console/line_input.h"

namespace nameswap {

// What a character beyond the PC's set shows as: a small square, U+25A0.
inline constexpr std::uint8_t standInCode = 0xFE;

class KeyDecoder {
 public:
  enum class Source { terminal, pipe };

  explicit KeyDecoder(Source source, std::uint8_t eraseChar = 127, bool utf8 = false)
      : source_(source), eraseChar_(eraseChar), utf8_(utf8) {}

  // `cooked`: the byte was handled by the line discipline before raw mode.
  void push(std::uint8_t byte, bool cooked = false);
  // Bytes are held for the rest of a sequence or a character: call
  // timeout() when none comes within the delay.
  bool waiting() const { return state_ != State::ground; }
  // Ends what is held: a lone ESC becomes Esc, a cut-off sequence one key,
  // the bytes of a cut-off character a key each.
  void timeout();
  std::optional<Key> next();

 private:
  enum class State { ground, escape, csi, ss3, linuxFunctionKey, character };

  void ground(std::uint8_t byte, bool cooked);
  bool startCharacter(std::uint8_t byte);
  void continueCharacter(std::uint8_t byte, bool cooked);
  void emit(std::uint8_t code, std::uint8_t scan = 0) { keys_.push_back({code, scan}); }
  void endSequence(Key key);
  void dropCharacter();

  Source source_;
  std::uint8_t eraseChar_;
  bool utf8_;
  State state_ = State::ground;
  // The character being gathered: its bytes so far, and how many it has.
  Key character_;
  std::uint8_t characterLength_ = 0;
  bool afterCarriageReturn_ = false;  // pipe: a following LF is part of CR LF
  // Whether the CSI seen so far has no parameter or intermediate byte.
  bool csiPlain_ = true;
  std::deque<Key> keys_;
};

}  // namespace nameswap
