// One run of nameswap, from its start to its end:
//   1. The command line: --help or --version answers and ends the run; a
//      usage error is said on standard error (status 64); two operands are
//      the names, swapped without the form (swapGivenNames).
//   2. A standard descriptor found closed is opened on /dev/null.
//   3. Terminal::start takes the terminal over: the plan of where the
//      screen goes (terminal/output_plan.h: the screen's own open file
//      description of its terminal, what terminfo says it can do, the form
//      or the plain dialogue), the signal guard, raw mode. Nothing is
//      written yet.
//   4. The screen model, the keyboard, line input and the file renamer are
//      made; the procedure (swap/run_swap.h) runs under run control, which
//      ends it on every path, the fatal report included. The screen goes
//      out each time a key is awaited.
//   5. Terminal::finish ends the run: the closing screen goes out, the
//      terminal is given back, the signals are let in as they were, and the
//      closing screen's plain text goes to standard output when that is not
//      the terminal. The exit status is the run's outcome (RunOutcome).
// A fault of the program itself (an exception) gives the terminal back and
// ends with status 70 and one line on standard error.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/line_input.h"
#include "console/text_screen.h"
#include "files/posix_file_calls.h"
#include "keys/key_reader.h"
#include "runctl/file_rename.h"
#include "runctl/run_control.h"
#include "swap/run_swap.h"
#include "terminal/locale.h"
#include "terminal/output.h"
#include "terminal/signal_guard.h"
#include "terminal/terminal.h"
#include "views/plain_text.h"

namespace nameswap {
namespace {

// The exit statuses that are not a run's outcome.
constexpr int usageStatus = 64;      // a command line that asks for nothing the program does
constexpr int internalFault = 70;    // an exception: a fault of the program itself
constexpr int answerUnwritten = 74;  // --help or --version could not be written

constexpr const char* usageLine = "Usage: nameswap [-h | --help | --version] [--] [FIRST SECOND]\n";

constexpr const char* helpText =
    "Exchange the names of two files.\n"
    "\n"
    "Renames FIRST to TEMP1.TMP, SECOND to TEMP2.TMP, TEMP1.TMP to SECOND and\n"
    "TEMP2.TMP to FIRST. No existing file is ever replaced; if a rename fails,\n"
    "the first file gets its name back. TEMP1.TMP and TEMP2.TMP are made in the\n"
    "current directory, so both files must be on its file system.\n"
    "\n"
    "Without names, asks for them on a form drawn on the terminal, or reads\n"
    "them one per line from standard input. Keys: Enter ends a name, Backspace\n"
    "or Left arrow erases the last character, Esc the whole name; an empty name\n"
    "cancels.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "  --             end the options: a name after it may begin with '-'\n"
    "\n"
    "Exit status: 0 the names were exchanged, 1 cancelled, 2 a rename failed\n"
    "and the first file has its name back, 3 the error report, 64 a usage error.\n"
    "\n"
    "Full documentation: man nameswap\n";

struct CommandLine {
  enum class Action { form, givenNames, help, version, usageError } action = Action::form;
  std::vector<std::string> operands;
  std::string problem;  // for a usage error: what is wrong
};

// `text` in single quotes, with control bytes as octal escapes, so that a
// message never carries a byte that acts on the terminal.
std::string quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      const char escape[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                             static_cast<char>('0' + ((byte >> 3) & 7)),
                             static_cast<char>('0' + (byte & 7)), '\0'};
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Options are taken wherever they stand before "--", as getopt_long takes
// them, and the first one that answers or is wrong decides; a long option
// may be shortened to any prefix ("--vers"). Everything else is an operand.
CommandLine parseCommandLine(int argc, char** argv) {
  using Action = CommandLine::Action;
  CommandLine line;
  const auto fail = [](std::string problem) {
    return CommandLine{Action::usageError, {}, std::move(problem)};
  };
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      line.operands.emplace_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument.starts_with("--")) {
      const std::string_view name = argument.substr(2, argument.find('=') - 2);
      for (const auto& [option, action] :
           {std::pair{std::string_view("help"), Action::help}, {"version", Action::version}}) {
        if (name.empty() || !option.starts_with(name)) continue;
        if (name.size() + 2 < argument.size()) {
          return fail("option '--" + std::string(option) + "' doesn't allow an argument");
        }
        return {action, {}, {}};
      }
      return fail("unknown option " + quoted(argument));
    } else {
      // A cluster of short options; -h is the only one.
      if (argument[1] != 'h') return fail("unknown option " + quoted(argument.substr(0, 2)));
      return {Action::help, {}, {}};
    }
  }
  switch (line.operands.size()) {
    case 0:
      return line;
    case 1:
      return fail("missing the second file name");
    case 2:
      if (line.operands[0].empty() || line.operands[1].empty()) {
        return fail("a file name cannot be empty");
      }
      line.action = Action::givenNames;
      return line;
    default:
      return fail("extra operand " + quoted(line.operands[2]));
  }
}

void say(const std::string& message) {
  writeAll(STDERR_FILENO, "nameswap: " + message + "\n");
}

void sayOutputFailed(int error) {
  say(std::string("standard output: ") + std::strerror(error));
}

// The answer to --help or --version: 0, or answerUnwritten when standard
// output did not take it.
int answer(const std::string& text) {
  const int error = writeAll(STDOUT_FILENO, text);
  if (error == 0) return 0;
  sayOutputFailed(error);
  return answerUnwritten;
}

// The names given on the command line, swapped without the form: the
// terminal is not touched and standard input is not read. The signal guard
// holds the signals during the renames, as in the form, with no handler:
// there is no terminal to give back. The closing screen's plain text goes
// to standard output after a swap, to standard error after a failure.
int swapGivenNames(const GivenNames& names, bool utf8) {
  SignalGuard signals;
  signals.install(false);
  RunControl control;
  TextScreen screen(control);
  screen.initScreen({1, 1});
  PosixFileCalls fileCalls;
  FileRenamer files(fileCalls, control);
  const int status = runSwap({screen, nullptr, files, signals, control}, &names);
  signals.release();
  const int textFd = status == 0 ? STDOUT_FILENO : STDERR_FILENO;
  const int error = writeAll(textFd, screenText(screen, utf8));
  if (error != 0 && textFd == STDOUT_FILENO) sayOutputFailed(error);
  return status;
}

// A standard descriptor closed at the start is opened on /dev/null, so that
// the plain text and the messages meant for it go nowhere rather than into
// a file the program opened. Each is asked on its own: one answer that
// fails leaves the others as they are. One that stays closed (no /dev/null
// to be had) is never taken by the screen's descriptor, which output_plan
// keeps above 2.
void openClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace
}  // namespace nameswap

int main(int argc, char** argv) {
  using namespace nameswap;
  const CommandLine line = parseCommandLine(argc, argv);
  const bool utf8 =
      localeIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  switch (line.action) {
    case CommandLine::Action::help:
      return answer(std::string(usageLine) + helpText);
    case CommandLine::Action::version:
      return answer("nameswap " NAMESWAP_VERSION "\n");
    case CommandLine::Action::usageError:
      say(line.problem);
      writeAll(STDERR_FILENO, usageLine);
      return usageStatus;
    case CommandLine::Action::givenNames:
      try {
        return swapGivenNames({line.operands[0], line.operands[1]}, utf8);
      } catch (const std::exception& failure) {
        say(std::string("internal error: ") + failure.what());
        return internalFault;
      }
    case CommandLine::Action::form:
      break;
  }
  openClosedStandardDescriptors();
  RunControl control;
  TextScreen screen(control);
  Terminal terminal({.keysFd = STDIN_FILENO,
                     .outFd = STDOUT_FILENO,
                     .utf8 = utf8,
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
    const int status = runSwap({screen, &input, files, terminal, control});
    // The run has ended: the closing screen goes out, the terminal is given
    // back, then the plain text. Text that could not be written is said on
    // standard error; the run's outcome stands, and so does its status.
    if (const int error = terminal.finish(); error != 0) sayOutputFailed(error);
    return status;
  } catch (const std::exception& failure) {
    // Not a run error (those end inside runSwap): a fault of the program.
    // The terminal is given back first, so the message stays readable.
    terminal.giveBack();
    say(std::string("internal error: ") + failure.what());
    return internalFault;
  }
}
