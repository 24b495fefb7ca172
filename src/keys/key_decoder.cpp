#include "keys/key_decoder.h"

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
  if (source_ == Source::pipe) {
    const bool partOfCrLf = byte == lf && afterCarriageReturn_;
    afterCarriageReturn_ = byte == cr;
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

void KeyDecoder::timeout() {
  if (state_ == State::escape) {
    endSequence(escKey);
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
