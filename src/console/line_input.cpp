/*
 * Reads a line key by key, echoing it on the screen, and then hands out its items as strings or
 * numbers. inputLine shows the prompt and calls begin, then feed for each key until one ends the
 * line, then end, which sets the scan position to the start. The item methods share that position
 * and move it past one comma each. Beside the text, line_ keeps the size in bytes of each
 * character, so that erasing removes a whole one.
 */
#include "console/line_input.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace nameswap {

namespace {

constexpr std::uint8_t enter = 13, backspace = 8, escape = 27;
constexpr char cursorLeft = 29;

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

void LineInput::inputLine(std::string_view prompt, bool noQuestionMark, bool stayOnLine) {
  screen_.putText(prompt);
  if (!noQuestionMark) {
    screen_.putText("?");
    screen_.putText(" ");
  }
  begin();
  LineEnd how = LineEnd::enter;
  for (;;) {
    const std::optional<Key> key = keyboard_.readKey();
    if (!key) {
      // When the keys run out, what was typed is dropped and the items read as empty or 0. The
      // sizes are cleared with the text, as the two have to stay in step.
      line_.text.clear();
      line_.characterSizes.clear();
      how = LineEnd::endOfInput;
      break;
    }
    if (feed(*key)) break;
  }
  end(stayOnLine, how);
}

// Bit 0x40 leaves out the question mark and its blank, bit 0x80 leaves the cursor on the line; the
// other bits are ignored.
void LineInput::inputLine(std::string_view prompt, std::uint8_t options) {
  inputLine(prompt, (options & 0x40) != 0, (options & 0x80) != 0);
}

void LineInput::begin() {
  line_ = {};
  // Remembered so that end hides the cursor again only if it was hidden before.
  cursorWasHidden_ = !screen_.cursorVisible();
  if (cursorWasHidden_) screen_.setCursorVisible(true);
  if (listener_ != nullptr) listener_->lineBegins();
}

bool LineInput::feed(Key key) {
  // A key that brings bytes of its own is text whatever its code, so a character whose code equals
  // 8, 13 or 27 neither edits nor ends the line.
  if (key.size == 0) {
    if (key.code == enter) return true;
    if (key.code == backspace || (key.code == 0 && key.scan == leftArrowScan)) {
      if (!line_.text.empty()) eraseOne();
      return false;
    }
    if (key.code == escape) {
      while (!line_.text.empty()) eraseOne();
      return false;
    }
  }
  const std::string_view bytes =
      key.size == 0 ? std::string_view(reinterpret_cast<const char*>(&key.code), 1)
                    : std::string_view(reinterpret_cast<const char*>(key.bytes.data()), key.size);
  // A character goes in whole or not at all, and without an echo when it does not fit. With one
  // byte of room left, a character of two bytes is dropped while a plain ASCII one still fits.
  if (line_.text.size() + bytes.size() <= LineBuffer::capacity) {
    line_.text += bytes;
    line_.characterSizes.push_back(static_cast<std::uint8_t>(bytes.size()));
    const char cell = static_cast<char>(key.code);
    screen_.putText(std::string_view(&cell, 1));
  }
  return false;
}

void LineInput::end(bool stayOnLine, LineEnd how) {
  line_.scan = 0;
  if (cursorWasHidden_) screen_.setCursorVisible(false);
  if (listener_ != nullptr) listener_->lineEnds(how);
  if (!stayOnLine) screen_.endLine();
}

// Needs a line that is not empty, which feed checks. A character takes one cell on the screen
// whatever its size, so one of three bytes shortens the text by 3 but is wiped with a single
// blank.
void LineInput::eraseOne() {
  line_.text.resize(line_.text.size() - line_.characterSizes.back());
  line_.characterSizes.pop_back();
  screen_.putText(std::string_view(&cursorLeft, 1));
  screen_.putText(" ");
  screen_.putText(std::string_view(&cursorLeft, 1));
}

void LineInput::skipBlanks() {
  while (line_.scan < line_.text.size() && isBlank(line_.text[line_.scan])) ++line_.scan;
}

void LineInput::consumeComma() {
  if (line_.scan < line_.text.size() && line_.text[line_.scan] == ',') ++line_.scan;
}

// In quotes an item may hold commas, and without a closing quote it runs to the end of the line.
// Without quotes it loses its leading blanks and keeps the trailing ones. From "a,b" ,c with those
// quotes it takes a,b and leaves the scan at c. Past the last item it gives an empty string.
std::string LineInput::nextStringItem() {
  const std::string& text = line_.text;
  skipBlanks();
  std::size_t first = line_.scan;
  std::size_t last;
  if (first < text.size() && text[first] == '"') {
    ++first;
    const std::size_t quote = text.find('"', first);
    last = quote == std::string::npos ? text.size() : quote;
    line_.scan = quote == std::string::npos ? text.size() : quote + 1;
    skipBlanks();
  } else {
    const std::size_t comma = text.find(',', first);
    last = comma == std::string::npos ? text.size() : comma;
    line_.scan = last;
  }
  consumeComma();
  std::string item;
  try {
    item.assign(text, first, last - first);
  } catch (const std::bad_alloc&) {
    errors_.raiseError(errnum::outOfStringSpace);
  }
  return item;
}

// Digits gather in `mantissa` while `scale` counts the decimal places down: -1.25E2 gives 125 and
// -2, the exponent brings the scale to 0, and the result is -125.
double LineInput::nextNumberItem() {
  const std::string& text = line_.text;
  skipBlanks();
  std::size_t at = line_.scan;
  // Past the end this gives a byte 0, which is no digit, sign or point, so the loops stop there by
  // themselves.
  const auto peek = [&] { return at < text.size() ? text[at] : '\0'; };
  bool negative = false;
  if (peek() == '+' || peek() == '-') negative = text[at++] == '-';
  double mantissa = 0;
  int digits = 0, scale = 0;
  for (; isDigit(peek()); ++at, ++digits) mantissa = mantissa * 10 + (text[at] - '0');
  if (peek() == '.') {
    for (++at; isDigit(peek()); ++at, ++digits, --scale)
      mantissa = mantissa * 10 + (text[at] - '0');
  }
  double value = 0;
  if (digits > 0) {
    const char marker = peek();
    if (marker == 'E' || marker == 'e' || marker == 'D' || marker == 'd') {
      std::size_t exponentAt = at + 1;
      bool exponentNegative = false;
      if (exponentAt < text.size() && (text[exponentAt] == '+' || text[exponentAt] == '-')) {
        exponentNegative = text[exponentAt++] == '-';
      }
      int exponent = 0;
      if (exponentAt < text.size() && isDigit(text[exponentAt])) {
        for (; exponentAt < text.size() && isDigit(text[exponentAt]); ++exponentAt) {
          // The cap keeps a long run of digits from overflowing the int.
          exponent = std::min(exponent * 10 + (text[exponentAt] - '0'), 9999);
        }
        scale += exponentNegative ? -exponent : exponent;
        // Moves on only when the exponent has a digit. In "5E" the scan stays at the E, so the
        // item counts as malformed.
        at = exponentAt;
      }
    }
    value = (negative ? -mantissa : mantissa) * std::pow(10.0, scale);
  }
  line_.scan = at;
  skipBlanks();
  const bool itemEnds = line_.scan == text.size() || text[line_.scan] == ',';
  // One stray character makes the whole item 0, and the scan goes on to the next comma so that
  // later items keep their places: "12x,7" gives 0, then 7.
  if (digits == 0 || !itemEnds) {
    value = 0;
    const std::size_t comma = text.find(',', line_.scan);
    line_.scan = comma == std::string::npos ? text.size() : comma;
  }
  consumeComma();
  return value;
}

}  // namespace nameswap
