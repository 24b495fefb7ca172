// Line input: a prompt, one line typed and corrected at the keyboard with
// every key echoed on the text screen, then handed out item by item.
//
// Keys: Enter (13) ends the line; Backspace (8) and Left arrow (code 0, scan
// 4Bh) erase the last character; Esc (27) erases the whole line; every other
// key, extended keys included (as the byte 0), is appended when its bytes fit
// in the line's 255 and dropped whole and silently otherwise. A character of
// several bytes is one key: all its bytes or none, one cell, one erase. No
// other editing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_screen.h"
#include "errors/run_error.h"

namespace nameswap {

inline constexpr std::uint8_t leftArrowScan = 0x4B;

struct Key {
  std::uint8_t code = 0;  // character code; 0 for a key without a character
  std::uint8_t scan = 0;  // the key's scan code; only Left arrow's is looked at
  // A character that came as several bytes (UTF-8): its `size` bytes go into
  // the line as they came, and its one cell shows `code`. For every other
  // key `size` is 0 and the byte is `code`.
  std::uint8_t size = 0;
  std::array<std::uint8_t, 4> bytes{};
  friend bool operator==(const Key&, const Key&) = default;
};

class Keyboard {
 public:
  // Blocks until a key is pressed; none when no key will ever come again
  // (input closed or hung up).
  virtual std::optional<Key> readKey() = 0;

 protected:
  ~Keyboard() = default;
};

// How an input's line ended: by Enter, or with no more keys to come.
enum class LineEnd { enter, endOfInput };

// Told when an input begins reading keys and when its line has ended, for a
// display that shows inputs as they come rather than the screen's cells.
class LineListener {
 public:
  virtual void lineBegins() = 0;
  virtual void lineEnds(LineEnd how) = 0;

 protected:
  ~LineListener() = default;
};

struct LineBuffer {
  static constexpr std::size_t capacity = 255;
  std::string text;      // any bytes, exactly as typed; at most `capacity`
  std::size_t scan = 0;  // where the next item reader starts
  // The bytes of each character of `text`, in order: 1 but for a character
  // that came as several. An erase removes one character, one cell.
  std::vector<std::uint8_t> characterSizes;
};

class LineInput {
 public:
  // All must outlive this object; `errors` receives 14; `listener` may be
  // null.
  LineInput(TextScreen& screen, Keyboard& keyboard, ErrorSink& errors,
            LineListener* listener = nullptr)
      : screen_(screen), keyboard_(keyboard), errors_(errors), listener_(listener) {}

  // Writes `prompt` (and "? " unless `noQuestionMark`), reads one line until
  // Enter, then ends the output line unless `stayOnLine`. The cursor shows
  // while keys are read. Raises nothing. When the keyboard has no more keys,
  // the line ends empty: a line Enter did not end is never handed out.
  void inputLine(std::string_view prompt, bool noQuestionMark, bool stayOnLine);
  // The same with the options as one byte: bit 7 stayOnLine, bit 6
  // noQuestionMark, bits 0-5 the number of items less one (not used here).
  void inputLine(std::string_view prompt, std::uint8_t options);

  // The pieces of inputLine, for driving the editor key by key: begin()
  // empties the line and shows the cursor; feed() treats one key and returns
  // true on Enter; end() hides the cursor again as begin() found it. The
  // listener is told at begin() and end(), with `how`.
  void begin();
  bool feed(Key key);
  void end(bool stayOnLine, LineEnd how = LineEnd::enter);

  // The next item from the scan position: leading blanks (32, 9, 10)
  // skipped; a quoted item runs to the next double quote (or the end), with
  // blanks after it skipped; an unquoted one runs to the next comma, trailing
  // blanks and quotes included. One comma after the item is consumed.
  // Raises 14 when the item cannot be stored.
  std::string nextStringItem();

  // The next item as a number. Syntax: an optional sign, digits with an
  // optional decimal point (at least one digit in all), and an optional
  // exponent: E or D, an optional sign, digits. Leading blanks are skipped; a
  // missing or malformed number gives 0, and the rest of that item, up to
  // the next comma, is skipped so that the next reader starts at the next
  // item. One comma after the item is consumed.
  double nextNumberItem();

  const LineBuffer& buffer() const { return line_; }

 private:
  void eraseOne();
  void skipBlanks();
  void consumeComma();

  TextScreen& screen_;
  Keyboard& keyboard_;
  ErrorSink& errors_;
  LineListener* listener_;
  LineBuffer line_;
  bool cursorWasHidden_ = false;
};

}  // namespace nameswap
