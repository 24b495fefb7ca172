/*
 * Turns a stream of bytes into queued keys with a small state machine. push handles a byte
 * according to the current state; from ground it becomes a key or opens an escape sequence or
 * UTF-8 character, and whatever closes that queues its keys and returns to ground. State and queue
 * live in the object, so input may arrive in pieces of any size. The caller takes keys out with
 * next, and calls timeout when an unfinished sequence gets no further byte.
 */
#include "keys/key_decoder.h"

#include "console/character_set.h"
#include "console/text_screen.h"

namespace nameswap {

namespace {
constexpr std::uint8_t esc = 27, cr = 13, lf = 10, ctrlH = 8;
constexpr Key escKey{esc, 0}, extendedKey{0, 0}, leftKey{0, leftArrowScan};
}  // namespace

void KeyDecoder::push(std::uint8_t byte, bool cooked) {
  switch (state_) {
    case State::ground:
      ground(byte, cooked);
      return;
    case State::character:
      continueCharacter(byte, cooked);
      return;
    case State::escape:
      if (byte == '[') {
        state_ = State::csi;
        csiPlain_ = true;
      } else if (byte == 'O') {
        state_ = State::ss3;
      } else if (byte >= 0x20 && byte <= 0x7F) {
        endSequence(extendedKey);  // Alt with a key
      } else {
        endSequence(escKey);
        // The byte is decoded afresh only after endSequence has queued Esc and restored ground: a
        // second ESC thus opens a new sequence, and ESC CR gives Esc, then Enter.
        ground(byte, cooked);
      }
      return;
    case State::linuxFunctionKey:
    case State::ss3:
      if (byte >= 0x40 && byte <= 0x7E) {
        endSequence(byte == 'D' ? leftKey : extendedKey);
      } else {
        endSequence(extendedKey);
        ground(byte, cooked);
      }
      return;
    case State::csi:
      if (byte >= 0x20 && byte <= 0x3F) {
        // One such byte is enough to rule out the left arrow: in ESC [ 1 ; 5 D the 1 clears the
        // flag, so D ends the sequence as the extended key.
        csiPlain_ = false;
      } else if (byte == '[' && csiPlain_) {
        state_ = State::linuxFunctionKey;
      } else if (byte >= 0x40 && byte <= 0x7E) {
        endSequence(byte == 'D' && csiPlain_ ? leftKey : extendedKey);
      } else {
        endSequence(extendedKey);
        ground(byte, cooked);
      }
      return;
  }
}

void KeyDecoder::ground(std::uint8_t byte, bool cooked) {
  if (utf8_ && byte >= 0x80 && startCharacter(byte)) return;
  if (source_ == Source::pipe) {
    const bool partOfCrLf = byte == lf && afterCarriageReturn_;
    afterCarriageReturn_ = byte == cr;
    // The flag was updated before this return, so only one LF is swallowed: CR LF LF makes two
    // Enters.
    if (partOfCrLf) return;
    emit(byte == lf ? cr : byte);
    return;
  }
  if (byte == esc) {
    state_ = State::escape;
  } else if (byte == lf && cooked) {
    emit(cr);
  } else if (byte == eraseChar_ || byte == ctrlH) {
    emit(ctrlH);
  } else {
    emit(byte);
  }
}

// A lead byte of a UTF-8 character of 2 to 4 bytes starts gathering it.
bool KeyDecoder::startCharacter(std::uint8_t byte) {
  const int length = byte >= 0xC2 && byte <= 0xDF   ? 2
                     : byte >= 0xE0 && byte <= 0xEF ? 3
                     : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                    : 0;
  if (length == 0) return false;
  character_ = {};
  character_.bytes[0] = byte;
  character_.size = 1;
  characterLength_ = static_cast<std::uint8_t>(length);
  afterCarriageReturn_ = false;
  state_ = State::character;
  return true;
}

void KeyDecoder::continueCharacter(std::uint8_t byte, bool cooked) {
  // The second byte's range excludes overlong forms, surrogates and code
  // points beyond U+10FFFF.
  const std::uint8_t lead = character_.bytes[0];
  const bool second = character_.size == 1;
  const std::uint8_t low = second && lead == 0xE0 ? 0xA0 : second && lead == 0xF0 ? 0x90 : 0x80;
  const std::uint8_t high = second && lead == 0xED ? 0x9F : second && lead == 0xF4 ? 0x8F : 0xBF;
  if (byte < low || byte > high) {
    dropCharacter();
    ground(byte, cooked);
    return;
  }
  character_.bytes[character_.size++] = byte;
  if (character_.size < characterLength_) return;
  // The mask drops the length marker from the lead byte: for E2 82 AC, length 3 gives the mask 0Fh
  // and the value 2, then 82h, then U+20AC.
  char32_t point = lead & (0x7F >> characterLength_);
  for (int i = 1; i < characterLength_; ++i) point = point << 6 | (character_.bytes[i] & 0x3F);
  // A code the screen would act on (a line feed's glyph, say) cannot be
  // the echo of a character.
  const std::optional<std::uint8_t> code = codeOf(point);
  const bool shows = code && *code != 0 && !actsOnScreen(*code);
  character_.code = shows ? *code : standInCode;
  keys_.push_back(character_);
  state_ = State::ground;
}

// The bytes gathered do not make a character: each is a key of its own.
void KeyDecoder::dropCharacter() {
  // Emitted directly, not through ground, where the lead byte would start gathering a character
  // again.
  for (int i = 0; i < character_.size; ++i) emit(character_.bytes[i]);
  state_ = State::ground;
}

void KeyDecoder::timeout() {
  if (state_ == State::escape) {
    endSequence(escKey);
  } else if (state_ == State::character) {
    dropCharacter();
  } else if (state_ != State::ground) {
    endSequence(extendedKey);
  }
}

void KeyDecoder::endSequence(Key key) {
  keys_.push_back(key);
  state_ = State::ground;
}

std::optional<Key> KeyDecoder::next() {
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace nameswap
