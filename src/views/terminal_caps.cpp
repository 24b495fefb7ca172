#include "views/terminal_caps.h"

// terminfo's header defines macros for every capability name; it comes last
// and nothing after it uses such a name.
#include <curses.h>
#include <term.h>

namespace nameswap {

namespace {

bool present(const char* capability) {
  return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
}

}  // namespace

TerminalCaps readTerminalCaps(const char* term, int fd, const char* noColor) {
  TerminalCaps caps;
  if (term == nullptr || *term == '\0') {
    caps.addressable = false;
  } else {
    int error = 0;
    // Only standard capabilities are asked for: the extended ones (many, in
    // the common entries) need not be read.
    use_extended_names(FALSE);
    const int found = setupterm(term, fd, &error);
    if (found != OK && error == 1) {
      // A hardcopy terminal: a printer keeps every byte it is sent.
      caps.addressable = false;
    } else if (found == OK) {
      caps.addressable = present(tigetstr("cup"));
      caps.backgroundColourErase = tigetflag("bce") > 0;
      const int colours = tigetnum("colors");
      caps.colours = colours >= 16  ? ColourDepth::sixteen
                     : colours >= 8 ? ColourDepth::eight
                                    : ColourDepth::none;
      del_curterm(cur_term);
      cur_term = nullptr;
    }
  }
  if (noColor != nullptr && *noColor != '\0') caps.colours = ColourDepth::none;
  return caps;
}

}  // namespace nameswap
