// Makes libvterm read a program's bytes as other terminals do, in the two
// respects where terminals differ that matter to the renderer:
//   - intensity as the Linux console reads it: SGR 1 and 90-97 set bold, and
//     only 0 and 22 end it; a bold foreground 0-7 shows bright (so does
//     xterm's, by default);
//   - without bce (background colour erase), erased cells and the rows a
//     line feed scrolls in take the default colours and no attribute, not
//     the current ones.
// It rewrites the byte stream: every SGR becomes the full pen it leaves, and
// without bce every erase and line feed runs with the default background.
#pragma once

#include <string>
#include <string_view>

namespace nameswap::fakes {

class TerminalQuirks {
 public:
  explicit TerminalQuirks(bool backgroundColourErase) : bce_(backgroundColourErase) {}

  // Stateful: a sequence may be split across calls.
  std::string filter(std::string_view bytes);

 private:
  struct Pen {
    int foreground = -1;  // terminal colour index 0-7, -1 the default
    int background = -1;
    bool bold = false, underline = false, blink = false, reverse = false;
  };
  void applySgr(std::string_view parameters);
  std::string penSequence() const;
  std::string withDefaultBackground(std::string_view erasing) const;

  bool bce_;
  Pen pen_;
  enum class State { ground, escape, csi } state_ = State::ground;
  std::string sequence_;
};

// Whether `bytes` set a colour anywhere: an SGR with a parameter in 30-49 or
// 90-107.
bool setsAColour(std::string_view bytes);
// Whether `bytes` set a bright colour of a 16-colour terminal: an SGR with a
// parameter in 90-97 or 100-107.
bool setsABrightColour(std::string_view bytes);

}  // namespace nameswap::fakes
