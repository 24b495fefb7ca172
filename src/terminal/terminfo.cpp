#include "terminal/terminfo.h"

#include <sys/ioctl.h>

#include <string>

#include "system/system_calls.h"

// terminfo's header defines macros for every capability name; it comes last
// and nothing after it uses such a name.
#include <curses.h>
#include <term.h>

namespace nameswap {

namespace {

// What tigetstr(3X) returns for a name that is not a string capability;
// null is a string capability that is absent or cancelled.
const char* const notAStringCapability = reinterpret_cast<const char*>(-1);

bool present(const char* capability) {
  return capability != nullptr && capability != notAStringCapability;
}

// Whether `cup`, expanded for row 3, column 7, is ECMA-48's ESC [ 3 ; 7 H
// once terminfo's $<...> padding is taken out.
bool movesAsEcma48(const char* cup) {
  const char* expanded = tiparm(cup, 2, 6);
  if (expanded == nullptr) return false;
  std::string sequence;
  for (const char* at = expanded; *at != '\0'; ++at) {
    if (at[0] == '$' && at[1] == '<') {
      while (*at != '\0' && *at != '>') ++at;
      if (*at == '\0') break;
      continue;
    }
    sequence += *at;
  }
  return sequence == "\x1b[3;7H";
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
      const char* cup = tigetstr("cup");
      caps.addressable = present(cup) && movesAsEcma48(cup);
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

TerminalSize terminalSize(int fd) {
  winsize ws{};
  if (sys().ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    return {ws.ws_row, ws.ws_col};
  }
  return {};
}

}  // namespace nameswap
