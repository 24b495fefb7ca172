// A real terminal emulator (libvterm) to read back what the program's bytes
// show: cells, colours in PC numbering, the cursor.
#pragma once

#include <vterm.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace nameswap::fakes {

struct ShownCell {
  std::string text;  // UTF-8 of the cell; " " for an empty cell
  int foreground;    // PC colour number 0-15, -1 for the terminal's default
  int background;    // PC colour number 0-7, -1 for the terminal's default
  bool blink;
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  // The colour a bold foreground 0-7 shows in, as xterm and the Linux console
  // show it: the bright one.
  int shownForeground() const {
    return bold && foreground >= 0 && foreground < 8 ? foreground + 8 : foreground;
  }
};

class Emulator {
 public:
  Emulator(int rows, int columns);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void write(std::string_view bytes);
  // As a terminal window does: cells beyond the new size are lost.
  void resize(int rows, int columns);
  // Where the terminal's answers (to ESC [ 6 n) go; dropped when unset.
  void onAnswer(std::function<void(std::string_view)> sink) { answer_ = std::move(sink); }

  ShownCell cell(int row, int column) const;  // 1-based
  std::string rowText(int row) const;         // every column, trailing blanks kept
  std::pair<int, int> cursor() const;         // row, column, 1-based
  bool cursorVisible() const { return cursorVisible_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }

 private:
  static int onTermProp(VTermProp prop, VTermValue* value, void* user);
  static void onOutput(const char* bytes, size_t length, void* user);

  int rows_, columns_;
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  bool cursorVisible_ = true;
  std::function<void(std::string_view)> answer_;
};

// Every row filled with a recognisable text, as a shell leaves it, and the
// cursor at (row, column).
std::string shellPicture(int rows, int row, int column);

}  // namespace nameswap::fakes
