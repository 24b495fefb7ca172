/*
 * Rewrites a terminal byte stream while tracking the pen its SGR sequences leave. The filter runs
 * a small state machine over plain bytes, two-byte escapes and CSI sequences, holding an
 * incomplete sequence back until its last byte arrives, even in a later call. An SGR updates the
 * pen and goes out as the whole pen; without bce, whatever may expose blank cells is wrapped in a
 * reset and a pen restore. The free functions at the end keep no state and only search bytes for
 * colour parameters.
 */
#include "tests/support/terminal_quirks.h"

#include <sstream>
#include <vector>

namespace nameswap::fakes {

namespace {

std::vector<int> parameters(std::string_view text) {
  std::vector<int> numbers;
  std::string field;
  std::istringstream in{std::string(text)};
  while (std::getline(in, field, ';')) numbers.push_back(field.empty() ? 0 : std::stoi(field));
  // An empty list means 0, so "\x1b[m" resets the pen just as "\x1b[0m" does.
  if (numbers.empty()) numbers.push_back(0);
  return numbers;
}

bool erases(char final) {
  return std::string_view("JKXLMST@P").find(final) != std::string_view::npos;
}

}  // namespace

std::string TerminalQuirks::filter(std::string_view bytes) {
  std::string out;
  for (const char byte : bytes) {
    switch (state_) {
      case State::ground:
        if (byte == '\x1b') {
          state_ = State::escape;
          sequence_ = byte;
        } else if (!bce_ && (byte == '\n' || byte == '\v' || byte == '\f')) {
          // A line feed is wrapped whether or not it scrolls, since the cursor's row isn't tracked
          // here.
          out += withDefaultBackground(std::string(1, byte));
        } else {
          out += byte;
        }
        break;
      case State::escape:
        sequence_ += byte;
        if (byte == '[') {
          state_ = State::csi;
        } else {
          state_ = State::ground;
          const bool scrolls = byte == 'D' || byte == 'E' || byte == 'M';
          out += !bce_ && scrolls ? withDefaultBackground(sequence_) : sequence_;
        }
        break;
      case State::csi:
        sequence_ += byte;
        // Bytes outside 0x40-0x7E are parameters or intermediates, so the sequence goes on.
        if (byte < 0x40 || byte > 0x7E) break;
        state_ = State::ground;
        // Index 2 exists even without parameters, because the final byte is already appended.
        const bool isPrivate =
            std::string_view("<=>?").find(sequence_[2]) != std::string_view::npos;
        if (byte == 'm' && !isPrivate) {
          // Drops "\x1b[" and the final 'm': the 7 bytes of "\x1b[1;31m" leave the 4 of "1;31".
          applySgr(std::string_view(sequence_).substr(2, sequence_.size() - 3));
          out += penSequence();
        } else if (!bce_ && erases(byte) && !isPrivate) {
          out += withDefaultBackground(sequence_);
        } else {
          out += sequence_;
        }
        break;
    }
  }
  return out;
}

void TerminalQuirks::applySgr(std::string_view text) {
  for (const int code : parameters(text)) {
    if (code == 0) {
      pen_ = {};
    } else if (code == 1) {
      pen_.bold = true;
    } else if (code == 22) {
      pen_.bold = false;
    } else if (code == 4 || code == 24) {
      pen_.underline = code == 4;
    } else if (code == 5 || code == 25) {
      pen_.blink = code == 5;
    } else if (code == 7 || code == 27) {
      pen_.reverse = code == 7;
    } else if (code >= 30 && code <= 37) {
      pen_.foreground = code - 30;
    } else if (code == 39) {
      pen_.foreground = -1;
    } else if (code >= 40 && code <= 47) {
      pen_.background = code - 40;
    } else if (code == 49) {
      pen_.background = -1;
    } else if (code >= 90 && code <= 97) {
      pen_.foreground = code - 90;
      // Bold outlives the colour: after 92, a 39 restores the default foreground but leaves bold
      // on.
      pen_.bold = true;
    }
  }
}

std::string TerminalQuirks::penSequence() const {
  // Starting from 0 makes the result independent of earlier attributes: bold, foreground 1 and
  // background 4 give "\x1b[0;1;91;44m".
  std::string out = "\x1b[0";
  if (pen_.bold) out += ";1";
  if (pen_.underline) out += ";4";
  if (pen_.blink) out += ";5";
  if (pen_.reverse) out += ";7";
  if (pen_.foreground >= 0) {
    out += ';' + std::to_string((pen_.bold ? 90 : 30) + pen_.foreground);
  }
  if (pen_.background >= 0) out += ';' + std::to_string(40 + pen_.background);
  return out + 'm';
}

// Without bce an erased cell is the terminal's default in every respect.
std::string TerminalQuirks::withDefaultBackground(std::string_view erasing) const {
  return "\x1b[0m" + std::string(erasing) + penSequence();
}

// Whether an SGR in `bytes` has a parameter that `matches`.
template <typename Match>
bool anySgrParameter(std::string_view bytes, Match matches) {
  for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
    // A sequence cut off by the end of `bytes` is ignored, as no state is kept between calls.
    if (end >= bytes.size() || bytes[end] != 'm') continue;
    const std::string_view text = bytes.substr(at + 2, end - at - 2);
    if (!text.empty() && (text[0] < '0' || text[0] > '9') && text[0] != ';') continue;
    for (const int code : parameters(text)) {
      if (matches(code)) return true;
    }
  }
  return false;
}

bool setsAColour(std::string_view bytes) {
  // The range includes 39 and 49, so choosing a default colour counts too, while a plain reset
  // does not.
  return anySgrParameter(
      bytes, [](int code) { return (code >= 30 && code <= 49) || (code >= 90 && code <= 107); });
}

bool setsABrightColour(std::string_view bytes) {
  return anySgrParameter(
      bytes, [](int code) { return (code >= 90 && code <= 97) || (code >= 100 && code <= 107); });
}

}  // namespace nameswap::fakes
