// One run of nameswap, from its start to its end:
//   1. The command line (cli/command_line.h): --help or --version answers
//      and ends the run; a usage error is said on standard error (status
//      64). Otherwise the names are asked for, or given as two operands.
//   2. For the form, a standard descriptor found closed is opened on
//      /dev/null.
//   3. Terminal::start takes the terminal over: the plan of where the
//      screen goes (terminal/output_plan.h), the signal guard, raw mode;
//      with the names given, only the guard. Nothing is written yet.
//   4. The procedure (swap/run_swap.h) runs under run control, which ends
//      it on every path, the fatal report included. The screen goes out
//      each time a key is awaited.
//   5. Terminal::finish ends the run: the closing screen goes out, the
//      terminal is given back and the signals are let in as they were. A
//      run that did not swap then says on standard error why
//      (cli/diagnostics.h), with a screen or without; last, the closing
//      screen's plain text, unless quiet. The exit status says where the
//      files are (SwapStatus).
// A fault of the program itself (an exception) gives the terminal back and
// says so on standard error; the status is the outcome's when the run had
// one, else 70.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <span>
#include <string_view>

#include "cli/command_line.h"
#include "cli/diagnostics.h"
#include "console/line_input.h"
#include "console/text_screen.h"
#include "files/posix_file_calls.h"
#include "keys/key_reader.h"
#include "runctl/file_rename.h"
#include "runctl/run_control.h"
#include "swap/run_swap.h"
#include "terminal/locale.h"
#include "terminal/output.h"
#include "terminal/terminal.h"

namespace nameswap {
namespace {

// The exit statuses that are not a run's outcome.
constexpr int usageStatus = 64;      // a command line that asks for nothing the program does
constexpr int internalFault = 70;    // an exception: a fault of the program itself
constexpr int answerUnwritten = 74;  // --help or --version could not be written

void sayOutputFailed(const Diagnostics& say, int error) {
  say.line().words("standard output: ").words(std::strerror(error)).end();
}

// The answer to --help or --version: 0, or answerUnwritten when standard
// output did not take it. SIGPIPE keeps the action it came with: a reader
// that has gone ends the program, as it ends cat.
int answer(const Diagnostics& say, std::string_view text) {
  const int error = writeText(STDOUT_FILENO, text);
  if (error == 0) return 0;
  sayOutputFailed(say, error);
  return answerUnwritten;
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

// A run without a screen says once that it waits for the folder's turn,
// unless quiet: progress, not a failure.
class WaitSaid final : public TurnNotice {
 public:
  WaitSaid(const Diagnostics& say, bool wanted) : say_(say), wanted_(wanted) {}
  void stillWaiting() override {
    if (wanted_) sayWaitingForTurn(say_);
  }

 private:
  const Diagnostics& say_;
  bool wanted_;
};

// One run of the procedure, either way: the names typed at the form (or
// read from standard input), or given as operands. The terminal, the
// screen, run control and the file renamer are the same services for both.
int runTheSwap(const CommandLine& line, bool utf8, const Diagnostics& say) {
  const bool given = line.action == CommandLine::Action::givenNames;
  if (!given) openClosedStandardDescriptors();
  RunControl control;
  TextScreen screen(control);
  PosixFileCalls fileCalls;
  FileRenamer files(fileCalls, control);
  Terminal terminal({.namesGiven = given,
                     .keysFd = STDIN_FILENO,
                     .outFd = STDOUT_FILENO,
                     .utf8 = utf8,
                     .term = std::getenv("TERM"),
                     .noColor = std::getenv("NO_COLOR")},
                    screen);
  SwapAccount account;
  std::optional<int> status;  // the outcome, once the run has one
  bool told = false;
  try {
    terminal.start();
    // Where the terminal's cursor stands is never asked: the procedure
    // places its first output with locate.
    screen.initScreen({1, 1});
    std::optional<KeyReader> keyboard;
    std::optional<LineInput> input;
    std::optional<GivenNames> names;
    if (given) {
      names.emplace(GivenNames{line.operands[0], line.operands[1]});
    } else {
      keyboard.emplace(STDIN_FILENO, terminal.keyboardSetup(), terminal);
      input.emplace(screen, *keyboard, control, &terminal);
    }
    WaitSaid waitSaid(say, terminal.screenless() && !line.quiet);
    status = runSwap({screen, input ? &*input : nullptr, files, terminal, control, &waitSaid},
                     names ? &*names : nullptr, &account);
    // The run has ended: the closing screen goes out, the terminal is given
    // back, then why the run failed, and what a script reads. The run's
    // outcome stands, and so does its status, whatever could not be
    // written. A terminating signal that came during the renames ends the
    // run once the failure is said (release); the lines then get a bounded
    // time, as the closing screen did.
    terminal.finish();
    // The form's give-back leaves the cursor at the start of the row below
    // its closing text, where these lines begin.
    if (wentWrong(account)) {
      sayWhatWentWrong(terminal.signalWaits() ? say.within(restoreWaitMs) : say, account,
                       files.failures());
    }
    told = true;
    terminal.release();
    if (!line.quiet && terminal.wantsPlainText()) {
      // Given names: after a failure the closing text is an error's.
      const int textFd = given && *status != 0 ? STDERR_FILENO : STDOUT_FILENO;
      const int error = terminal.writePlainText(textFd);
      if (error != 0 && textFd == STDOUT_FILENO) sayOutputFailed(say, error);
    }
    return *status;
  } catch (const std::exception& failure) {
    // Not a run error (those end inside runSwap): a fault of the program.
    // The terminal is given back first, so the message stays readable.
    // Nothing here allocates, so that a program out of memory still says
    // it. A fault after the outcome keeps the outcome's status; before it,
    // the line says where the files are. The folder's turn ended with the
    // procedure.
    terminal.release();
    if (status && !told) sayWhatWentWrong(say, account, files.failures());
    sayInternalError(say, failure.what(), status ? nullptr : &account);
    return status ? *status : internalFault;
  }
}

}  // namespace
}  // namespace nameswap

int main(int argc, char** argv) {
  using namespace nameswap;
  const bool utf8 =
      localeIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  const Diagnostics say(STDERR_FILENO, utf8);
  const CommandLine line =
      parseCommandLine(std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0), utf8);
  switch (line.action) {
    case CommandLine::Action::help:
      return answer(say, helpText());
    case CommandLine::Action::version:
      return answer(say, versionText());
    case CommandLine::Action::usageError:
      say.line().words(line.problem).end();
      writeText(STDERR_FILENO, usageLine);
      return usageStatus;
    case CommandLine::Action::givenNames:
    case CommandLine::Action::form:
      break;
  }
  return runTheSwap(line, utf8, say);
}
