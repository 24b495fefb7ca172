/*
 * Feeds the program's bytes to a libvterm terminal and reads the screen back as cells, with UTF-8
 * text and PC colour numbers. Bytes go in through write(); libvterm calls back into the object
 * when the cursor is shown or hidden and when the terminal has an answer to send. Rows and columns
 * are 1-based on this side and 0-based in libvterm, so one is taken off or added at each crossing.
 */
#include "tests/support/emulator.h"

#include <cstdint>

namespace nameswap::fakes {

namespace {

// Independent of the renderer's mapping for the same reason.
int pcColour(const VTermColor& colour, bool isDefault) {
  // An RGB colour has no PC number and reads as -1, just as the default does.
  if (isDefault || !VTERM_COLOR_IS_INDEXED(&colour)) return -1;
  const int index = colour.indexed.idx;
  // Red and blue change places, and bit 8, the bright one, stays: index 4 gives 1, index 11 (8 +
  // 3) gives 14 (8 + 6).
  const int low = index & 7;
  // Terminal colour bits are red 1, blue 4; the PC's blue 1, red 4.
  return ((low & 1) << 2) | (low & 2) | ((low & 4) >> 2) | (index & 8);
}

// The program has its own encoder (views/glyphs.cpp); this one is kept
// apart on purpose, so that a fault there cannot hide itself here.
void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // U+2550 becomes the bytes E2 95 90.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

Emulator::Emulator(int rows, int columns)
    : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &Emulator::onOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  callbacks_.settermprop = &Emulator::onTermProp;
  // Set before the reset, so that the cursor state the reset reports is caught too.
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_screen_reset(screen_, 1);
}

Emulator::~Emulator() {
  vterm_free(vt_);
}

void Emulator::write(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

void Emulator::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
}

ShownCell Emulator::cell(int row, int column) const {
  VTermScreenCell raw{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
  ShownCell shown;
  // A cell may hold a base character and combining ones; a zero ends them early.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
    appendUtf8(shown.text, raw.chars[i]);
  }
  // A cell never written reads as a blank, so that rowText() keeps its columns in place.
  if (shown.text.empty()) shown.text.push_back(' ');
  shown.foreground = pcColour(raw.fg, VTERM_COLOR_IS_DEFAULT_FG(&raw.fg));
  shown.background = pcColour(raw.bg, VTERM_COLOR_IS_DEFAULT_BG(&raw.bg));
  shown.blink = raw.attrs.blink != 0;
  shown.bold = raw.attrs.bold != 0;
  shown.underline = raw.attrs.underline != 0;
  shown.reverse = raw.attrs.reverse != 0;
  return shown;
}

std::string Emulator::rowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) text += cell(row, column).text;
  return text;
}

std::pair<int, int> Emulator::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row + 1, pos.col + 1};
}

int Emulator::onTermProp(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) {
    static_cast<Emulator*>(user)->cursorVisible_ = value->boolean != 0;
  }
  return 1;
}

void Emulator::onOutput(const char* bytes, size_t length, void* user) {
  auto* self = static_cast<Emulator*>(user);
  if (self->answer_) self->answer_({bytes, length});
}

std::string shellPicture(int rows, int row, int column) {
  std::string picture;
  for (int r = 1; r <= rows; ++r) {
    picture.append("\x1b[").append(std::to_string(r)).append(";1H");
    const char digit = static_cast<char>('0' + r % 10);
    // Eight pieces of 8 characters and 16 letters make the 80; the digit is the row's last one, 5
    // for row 25.
    for (int c = 0; c < 8; ++c) picture.append("shell").append(1, digit).append("-x");
    picture.append("ABCDEFGHIJKLMNOP");  // 80 columns in all
  }
  picture.append("\x1b[").append(std::to_string(row)).append(";");
  picture.append(std::to_string(column)).append("H");
  return picture;
}

}  // namespace nameswap::fakes
