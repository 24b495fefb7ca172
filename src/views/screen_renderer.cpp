#include "views/screen_renderer.h"

#include <algorithm>

#include "views/glyphs.h"

namespace nameswap {

namespace {

constexpr int cellIndex(int row, int column) {
  return (row - 1) * TextScreen::columns + column - 1;
}

// PC colour bits are blue 1, green 2, red 4; terminal colour bits red 1,
// green 2, blue 4.
constexpr int terminalColour(int pcColour) {
  return ((pcColour & 1) << 2) | (pcColour & 2) | ((pcColour & 4) >> 2);
}

void appendNumber(std::string& out, int number) {
  out += std::to_string(number);
}

// As the PC's monochrome adapter shows attributes: black on light grey
// reversed, a bright foreground bold, foreground 1 on black underlined.
enum Look { reverse = 1, bold = 2, underline = 4, blinking = 8 };
int monochromeLook(TextAttribute attr) {
  const int foreground = attr & 0x0F, background = (attr >> 4) & 0x07;
  return (foreground == 0 && background == 7 ? reverse : 0) | (foreground >= 8 ? bold : 0) |
         ((foreground & 7) == 1 && background == 0 ? underline : 0) | (attr & 0x80 ? blinking : 0);
}

}  // namespace

ScreenRenderer::ScreenRenderer(bool utf8, TerminalSize size, TerminalCaps caps)
    : utf8_(utf8), size_(size), caps_(caps) {}

void ScreenRenderer::render(TextScreen& screen, std::string& out) {
  if (!started_) {
    out += "\x1b[?25l\x1b[?7l";
    cursorShown_ = false;
    started_ = true;
  }
  const ScreenChanges changes = screen.takeChanges();
  if (changes.cleared) {
    window_ = Window::cleared;
    windowAttr_ = changes.clearAttr;
  }
  if (clearWindow_ && !changes.cleared) {
    // After a resize nobody knows where the terminal moved what it showed:
    // the window is blanked in its default colours and painted anew.
    clearWindow_ = false;
    clearAgain_ = false;
    window_ = Window::blanked;
    out += "\x1b[0m\x1b[H\x1b[2J";
    attribute_.reset();
    cursor_ = CursorPos{1, 1};
    known_.reset();
    plain_.set();
    staleRows_.set();
  }
  if (changes.cleared || clearAgain_) {
    // A clear, or the one the window had before it was given back.
    clearWindow_ = false;
    clearAgain_ = false;
    const TextAttribute attr = windowAttr_;
    setAttribute(attr, out);
    out += "\x1b[H\x1b[2J";
    cursor_ = CursorPos{1, 1};
    shown_.fill(Cell{' ', attr});
    // Without bce the cells are blank in the terminal's default colours:
    // every cell of the window that does not look so is painted below.
    if (caps_.backgroundColourErase) {
      known_.set();
      plain_.reset();
    } else {
      known_.reset();
      plain_.set();
      if (!looksErased(Cell{' ', attr})) {
        paintRow_ = 1;
        paintAttr_ = attr;
      }
    }
  }
  if (changes.scrolls > 0) scroll(changes.scrolls, changes.scrollAttr, out);
  staleRows_ |= changes.rows;

  const int rows = std::min(size_.rows, TextScreen::rows);
  const int columns = std::min(size_.columns, TextScreen::columns);
  for (int row = 1; row <= rows; ++row) {
    if (!staleRows_[row - 1]) continue;
    staleRows_[row - 1] = false;
    for (int column = 1; column <= columns; ++column) {
      const int at = cellIndex(row, column);
      const Cell& cell = screen.cell(row, column);
      if (!screen.isWritten(row, column) || (known_[at] && shown_[at] == cell) ||
          (plain_[at] && looksErased(cell))) {
        continue;
      }
      moveTo(row, column, out);
      setAttribute(cell.attr, out);
      appendGlyph(out, shownByte(cell), utf8_);
      shown_[at] = cell;
      known_[at] = true;
      plain_[at] = false;
      // In the last column the terminal's cursor stays put or sits on the
      // edge; where exactly differs between terminals. Its row is sure.
      cursor_->column = column < size_.columns ? column + 1 : unknownColumn;
    }
  }
  if (changes.bells > 0) out += '\a';
  paintBeyondTheGrid(out);

  const CursorPos at = screen.cursor();
  if (screen.cursorVisible()) {
    // Keys are awaited: the terminal takes the colours of the next echo, so
    // that what it fills by itself (a window grown) is not the panel's.
    setAttribute(screen.attribute(), out);
  }
  // A cursor whose cell lies beyond a smaller window is not shown at all:
  // the terminal's would stand wherever the last output left it.
  if (screen.cursorVisible() && at.row <= size_.rows && at.column <= size_.columns) {
    moveTo(at.row, at.column, out);
    if (!cursorShown_) out += "\x1b[?25h";
    cursorShown_ = true;
  } else if (cursorShown_) {
    out += "\x1b[?25l";
    cursorShown_ = false;
  }
}

void ScreenRenderer::resize(TerminalSize size) {
  size_ = size;
  forgetPicture();
  if (started_) clearWindow_ = true;
  // The region was set for the old height; set it again at the next scroll.
  if (regionBottom_ != 0) regionBottom_ = -1;
}

void ScreenRenderer::repaint(TerminalSize size) {
  size_ = size;
  started_ = false;
  cursorShown_ = true;
  attribute_.reset();
  regionBottom_ = 0;
  forgetPicture();
  // The shell may have written over the window: it is filled as it was.
  clearAgain_ = window_ == Window::cleared;
  clearWindow_ = window_ == Window::blanked;
}

std::string ScreenRenderer::restoreSequence(const TextScreen& screen) const {
  if (!started_) return {};
  std::string out = "\x1b[0m";
  if (regionBottom_ != 0) out += "\x1b[r";
  out += "\x1b[?7h\x1b[";
  const CursorPos at = screen.cursor();
  appendNumber(out, std::min(at.row, size_.rows));
  out += ';';
  appendNumber(out, std::min(at.column, size_.columns));
  out += "H\x1b[?25h";
  // The shell's prompt begins a line of its own (a line feed from the last
  // row scrolls, as it would for the shell).
  if (at.column != 1) out += "\r\n";
  return out;
}

void ScreenRenderer::moveTo(int row, int column, std::string& out) {
  if (cursor_ && column == 1) {
    // A carriage return goes to column 1 from wherever the cursor is in its
    // row; a line feed then goes down a row where that does not scroll.
    if (cursor_->row == row) {
      if (cursor_->column != 1) out += '\r';
      cursor_->column = 1;
      return;
    }
    if (cursor_->row + 1 == row && cursor_->row < lineFeedBottom()) {
      out += "\r\n";
      cursor_ = CursorPos{row, 1};
      return;
    }
  }
  if (cursor_ && cursor_->row == row && cursor_->column != unknownColumn) {
    if (cursor_->column == column) return;
    if (cursor_->column < column) {
      const int distance = column - cursor_->column;
      if (distance <= 3 && rewriteGap(row, cursor_->column, column, out)) return;
      out += "\x1b[";
      if (distance > 1) appendNumber(out, distance);
      out += 'C';
      cursor_->column = column;
      return;
    }
  }
  out += "\x1b[";
  if (row != 1 || column != 1) appendNumber(out, row);
  if (column != 1) {
    out += ';';
    appendNumber(out, column);
  }
  out += 'H';
  cursor_ = CursorPos{row, column};
}

// The row whose line feed scrolls: the bottom of the scroll region; 0 while
// the region is not known (after a resize).
int ScreenRenderer::lineFeedBottom() const {
  return regionBottom_ == 0 ? size_.rows : std::max(regionBottom_, 0);
}

// Rewriting up to three known cells in the current colours is shorter than a
// cursor move over them (ESC [ n C); only single-byte glyphs qualify.
bool ScreenRenderer::rewriteGap(int row, int from, int to, std::string& out) {
  if (!attribute_) return false;
  for (int column = from; column < to; ++column) {
    const int at = cellIndex(row, column);
    const std::uint8_t ch = shownByte(shown_[at]);
    if (!known_[at] || shown_[at].attr != *attribute_ || ch < 0x20 || ch > 0x7E) return false;
  }
  for (int column = from; column < to; ++column)
    out += static_cast<char>(shownByte(shown_[cellIndex(row, column)]));
  cursor_->column = to;
  return true;
}

void ScreenRenderer::setAttribute(TextAttribute attr, std::string& out) {
  if (attribute_ == attr) return;
  std::string codes;
  const auto add = [&codes](int code) {
    if (!codes.empty()) codes += ';';
    appendNumber(codes, code);
  };
  const bool blink = attr & 0x80;
  if (caps_.colours == ColourDepth::none) {
    if (attribute_ && monochromeLook(*attribute_) == monochromeLook(attr)) {
      attribute_ = attr;
      return;
    }
    const int wanted = monochromeLook(attr);
    add(0);
    if (wanted & bold) add(1);
    if (wanted & underline) add(4);
    if (wanted & blinking) add(5);
    if (wanted & reverse) add(7);
  } else {
    const bool eight = caps_.colours == ColourDepth::eight;
    const auto bright = [](TextAttribute a) { return (a & 0x08) != 0; };
    const auto foreground = [eight, bright](TextAttribute a) {
      return (bright(a) && !eight ? 90 : 30) + terminalColour(a & 0x07);
    };
    const auto background = [](TextAttribute a) { return 40 + terminalColour((a >> 4) & 0x07); };
    if (!attribute_) {
      // Whatever the shell left (bold, underline, reverse...) goes first.
      add(0);
      if (eight && bright(attr)) add(1);
      add(foreground(attr));
      add(background(attr));
      if (blink) add(5);
    } else {
      const bool dimmed = bright(*attribute_) && !bright(attr);
      if (dimmed) add(22);
      if (eight && bright(attr) && !bright(*attribute_)) add(1);
      if (foreground(*attribute_) != foreground(attr)) add(foreground(attr));
      if (background(*attribute_) != background(attr)) add(background(attr));
      if (bool(*attribute_ & 0x80) != blink) add(blink ? 5 : 25);
    }
  }
  out += "\x1b[" + codes + 'm';
  attribute_ = attr;
}

void ScreenRenderer::scroll(int count, TextAttribute attr, std::string& out) {
  const int bottom = std::min(size_.rows, TextScreen::windowRows);
  if (regionBottom_ != bottom) {
    out += "\x1b[1;";
    appendNumber(out, bottom);
    out += 'r';
    regionBottom_ = bottom;
    cursor_.reset();  // setting the region homes the cursor
  }
  moveTo(bottom, 1, out);
  setAttribute(attr, out);
  // The model's rows moved up as well; marks of rows not yet shown go along.
  for (int i = 0; i < std::min(count, TextScreen::windowRows); ++i) scrollRowMarks(staleRows_);
  // A line feed may or may not bring a carriage return with it; the column
  // was 1 already.
  count = std::min(count, bottom);
  out.append(static_cast<std::size_t>(count), '\n');
  const int kept = (bottom - count) * TextScreen::columns;
  const int shift = count * TextScreen::columns;
  std::copy(shown_.begin() + shift, shown_.begin() + shift + kept, shown_.begin());
  for (int i = 0; i < kept; ++i) known_[i] = known_[i + shift];
  // Without bce the rows brought in are blank in the default colours: they
  // are painted as the model's rows.
  for (int i = 0; i < kept; ++i) plain_[i] = plain_[i + shift];
  for (int i = kept; i < bottom * TextScreen::columns; ++i) {
    shown_[i] = Cell{' ', attr};
    known_[i] = caps_.backgroundColourErase;
    plain_[i] = !caps_.backgroundColourErase;
  }
}

// Without bce, a clear leaves the cells beyond the grid (a window larger than
// 80x25) in the default colours too: they get blanks in the clear's colours
// (unless such a blank looks the same), up to pieceBytes a render, so that a
// huge window costs neither memory nor the wait's turn.
void ScreenRenderer::paintBeyondTheGrid(std::string& out) {
  const std::size_t start = out.size();
  for (; paintRow_ != 0 && paintRow_ <= size_.rows && out.size() - start < pieceBytes;
       ++paintRow_) {
    const int from = paintRow_ <= TextScreen::rows ? TextScreen::columns + 1 : 1;
    if (from > size_.columns) continue;
    moveTo(paintRow_, from, out);
    setAttribute(paintAttr_, out);
    out.append(static_cast<std::size_t>(size_.columns - from + 1), ' ');
    cursor_.reset();  // in the last column: where exactly differs between terminals
  }
  // Past the last row: nothing is pending.
  if (paintRow_ > size_.rows) paintRow_ = 0;
}

// On a monochrome terminal a blank without reverse video or underline looks
// exactly like a cell the terminal erased in its default colours.
bool ScreenRenderer::looksErased(const Cell& cell) const {
  if (caps_.colours != ColourDepth::none) return false;
  const std::uint8_t ch = shownByte(cell);
  return (ch == ' ' || ch == 0) && (monochromeLook(cell.attr) & (reverse | underline)) == 0;
}

// On a monochrome terminal black on black shows as blanks, as on the PC.
std::uint8_t ScreenRenderer::shownByte(const Cell& cell) const {
  return caps_.colours == ColourDepth::none && (cell.attr & 0x7F) == 0 ? ' ' : cell.ch;
}

void ScreenRenderer::forgetPicture() {
  // The window is blanked or written over: what was left to paint is moot.
  paintRow_ = 0;
  known_.reset();
  plain_.reset();
  staleRows_.set();
  cursor_.reset();
}

}  // namespace nameswap
