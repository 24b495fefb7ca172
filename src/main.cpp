// Wires the Linux terminal to the swap procedure.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "console/line_input.h"
#include "console/text_screen.h"
#include "platform/glyphs.h"
#include "platform/posix_file_calls.h"
#include "platform/raw_keyboard.h"
#include "platform/terminal.h"
#include "platform/terminal_display.h"
#include "runctl/file_rename.h"
#include "runctl/run_control.h"
#include "swap/run_swap.h"

int main() {
  using namespace nameswap;
  Terminal terminal(STDIN_FILENO, STDOUT_FILENO);
  try {
    terminal.start();
    TerminalDisplay display(terminal, localeIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                                   std::getenv("LANG")));
    RunControl control;
    TextScreen screen(control);
    control.useScreen(screen);
    screen.setObserver(&display);
    screen.initScreen(terminal.startCursor().value_or(CursorPos{1, 1}));
    RawKeyboard keyboard(terminal.inputFd(),
                         {.isTerminal = terminal.inputIsTerminal(),
                          .eraseChar = terminal.eraseChar(),
                          .typeAhead = terminal.takeTypeAhead(),
                          .cookedBytes = terminal.cookedBytes(),
                          .cursorReportMayFollow = terminal.cursorQueryUnanswered()});
    LineInput input(screen, keyboard, control);
    PosixFileCalls fileCalls;
    FileRenamer files(fileCalls, control);
    return runSwap({screen, input, files, terminal, control});
  } catch (const std::exception& failure) {
    // Not a run error (those end inside runSwap): a fault of the program.
    // The terminal is given back first, so the message stays readable.
    terminal.giveBack();
    std::fprintf(stderr, "nameswap: internal error: %s\n", failure.what());
    return 70;
  }
}
