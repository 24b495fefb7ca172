// One run of nameswap, from its start to its end:
//   1. --help or --version answers and ends the run; other arguments are
//      ignored.
//   2. A standard descriptor found closed is opened on /dev/null.
//   3. Terminal::start takes the terminal over: the plan of where the
//      screen goes (terminal/output_plan.h: the screen's own description of
//      its terminal, what terminfo says it can do, the form or the plain
//      dialogue), the signal guard, raw mode. Nothing is written yet.
//   4. The screen model, the keyboard, line input and the file renamer are
//      made; the procedure (swap/run_swap.h) runs under run control, which
//      ends it on every path, the fatal report included. The screen goes
//      out each time a key is awaited.
//   5. Terminal::finish ends the run: the closing screen goes out, the
//      terminal is given back, the signals are let in as they were, and the
//      closing screen's plain text goes to standard output when that is not
//      the terminal. The exit status is 0.
// A fault of the program itself (an exception) gives the terminal back and
// ends with status 70 and one line on standard error.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "console/line_input.h"
#include "console/text_screen.h"
#include "files/posix_file_calls.h"
#include "keys/key_reader.h"
#include "runctl/file_rename.h"
#include "runctl/run_control.h"
#include "swap/run_swap.h"
#include "terminal/locale.h"
#include "terminal/terminal.h"

namespace {

constexpr const char* helpText =
    "Usage: nameswap [-h | --help | --version]\n"
    "Exchange the names of two files.\n"
    "\n"
    "Asks for two file names on a form drawn on the terminal, then renames the\n"
    "first to TEMP1.TMP, the second to TEMP2.TMP, TEMP1.TMP to the second name\n"
    "and TEMP2.TMP to the first. No existing file is ever replaced; if a rename\n"
    "fails, the first file gets its name back. TEMP1.TMP and TEMP2.TMP are made\n"
    "in the current directory, so both files must be on its file system.\n"
    "\n"
    "Keys: Enter ends a name, Backspace or Left arrow erases the last character,\n"
    "Esc the whole name; an empty name cancels. Names can also come one per line\n"
    "on standard input.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Full documentation: man nameswap\n";

// The text that answers the command line, or null when the form is to run.
// Arguments other than these are ignored, as they always were.
const char* commandLineAnswer(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return helpText;
    if (std::strcmp(argv[i], "--version") == 0) return "nameswap " NAMESWAP_VERSION "\n";
  }
  return nullptr;
}

// A standard descriptor closed at the start is opened on /dev/null, so that
// nothing the program opens takes its number: the terminal opened for the
// screen must never become standard output.
void openClosedStandardDescriptors() {
  pollfd standard[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  poll(standard, 3, 0);  // POLLNVAL: not open
  for (const pollfd& descriptor : standard) {
    if ((descriptor.revents & POLLNVAL) == 0) continue;
    const int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != descriptor.fd) {
      dup2(opened, descriptor.fd);
      close(opened);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace nameswap;
  if (const char* answer = commandLineAnswer(argc, argv)) {
    std::fputs(answer, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  openClosedStandardDescriptors();
  RunControl control;
  TextScreen screen(control);
  Terminal terminal(
      {.keysFd = STDIN_FILENO,
       .outFd = STDOUT_FILENO,
       .utf8 = localeIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")),
       .term = std::getenv("TERM"),
       .noColor = std::getenv("NO_COLOR")},
      screen);
  try {
    terminal.start();
    // Where the terminal's cursor stands is never asked: the procedure
    // places its first output with locate.
    screen.initScreen({1, 1});
    KeyReader keyboard(STDIN_FILENO, terminal.keyboardSetup(), terminal);
    LineInput input(screen, keyboard, control, &terminal);
    PosixFileCalls fileCalls;
    FileRenamer files(fileCalls, control);
    const int status = runSwap({screen, input, files, terminal, control});
    // The run has ended: the closing screen goes out, the terminal is given
    // back, then the plain text. Text that could not be written is said on
    // standard error; the swap itself is done, and the status stays.
    if (const int error = terminal.finish(); error != 0) {
      std::fprintf(stderr, "nameswap: standard output: %s\n", std::strerror(error));
    }
    return status;
  } catch (const std::exception& failure) {
    // Not a run error (those end inside runSwap): a fault of the program.
    // The terminal is given back first, so the message stays readable.
    terminal.giveBack();
    std::fprintf(stderr, "nameswap: internal error: %s\n", failure.what());
    return 70;
  }
}
