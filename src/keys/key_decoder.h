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
// waits and nothing is an escape sequence.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "console/line_input.h"

namespace nameswap {

class KeyDecoder {
 public:
  enum class Source { terminal, pipe };

  explicit KeyDecoder(Source source, std::uint8_t eraseChar = 127)
      : source_(source), eraseChar_(eraseChar) {}

  // `cooked`: the byte was handled by the line discipline before raw mode.
  void push(std::uint8_t byte, bool cooked = false);
  // Bytes are held for the rest of a sequence: call timeout() when none
  // comes within the delay.
  bool waiting() const { return state_ != State::ground; }
  // Ends what is held: a lone ESC becomes Esc, a cut-off sequence one key.
  void timeout();
  std::optional<Key> next();

 private:
  enum class State { ground, escape, csi, ss3, linuxFunctionKey };

  void ground(std::uint8_t byte, bool cooked);
  void emit(std::uint8_t code, std::uint8_t scan = 0) { keys_.push_back({code, scan}); }
  void endSequence(Key key);

  Source source_;
  std::uint8_t eraseChar_;
  State state_ = State::ground;
  bool afterCarriageReturn_ = false;  // pipe: a following LF is part of CR LF
  // Whether the CSI seen so far has no parameter or intermediate byte.
  bool csiPlain_ = true;
  std::deque<Key> keys_;
};

}  // namespace nameswap
