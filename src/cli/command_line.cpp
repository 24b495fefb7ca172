#include "cli/command_line.h"

#include <utility>

#include "cli/quoting.h"

namespace nameswap {

const std::string_view usageLine =
    "Usage: nameswap [-q | --quiet] [-h | --help | --version] [--] [FIRST SECOND]\n";

std::string helpText() {
  return std::string(usageLine) +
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
         "  -q, --quiet    no closing text where it is plain text (given names, or\n"
         "                 standard output not a terminal); a failure is still said\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and exit\n"
         "  --             end the options: a name after it may begin with '-'\n"
         "\n"
         "Exit status:\n"
         "  0   the names were exchanged\n"
         "  1   cancelled: nothing was renamed\n"
         "  2   not exchanged, each file under its own name: safe to try again\n"
         "  3   a file under another name: see RECOVERY in the man page\n"
         "  64  a usage error\n"
         "  70  a fault of the program itself\n"
         "  74  --help or --version could not write its answer\n"
         "\n"
         "Full documentation: man nameswap\n";
}

std::string versionText() {
  return "nameswap " NAMESWAP_VERSION "\n";
}

// The program's own parser rather than getopt_long: getopt_long stops at
// the first operand when POSIXLY_CORRECT is set, and its messages, written
// by the C library, would quote an argument by other rules than every other
// message of the program. Parsing by hand keeps one behaviour everywhere.
CommandLine parseCommandLine(std::span<const char* const> arguments, bool utf8) {
  using Action = CommandLine::Action;
  CommandLine line;
  const auto fail = [](std::string problem) {
    return CommandLine{.action = Action::usageError, .problem = std::move(problem)};
  };
  const auto answer = [](Action action) { return CommandLine{.action = action}; };
  bool optionsEnded = false;
  for (const char* const raw : arguments) {
    const std::string_view argument = raw;
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      line.operands.emplace_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument.starts_with("--")) {
      const std::string_view name = argument.substr(2, argument.find('=') - 2);
      bool known = false;
      for (const auto& [option, action] : {std::pair{std::string_view("help"), Action::help},
                                           {"version", Action::version},
                                           {"quiet", Action::form}}) {
        if (name.empty() || !option.starts_with(name)) continue;
        if (name.size() + 2 < argument.size()) {
          return fail("option '--" + std::string(option) + "' doesn't allow an argument");
        }
        if (action != Action::form) return answer(action);
        line.quiet = known = true;
        break;
      }
      if (!known) return fail("unknown option " + quoted(argument, utf8));
    } else {
      // A cluster of short options.
      for (const char option : argument.substr(1)) {
        if (option == 'h') return answer(Action::help);
        if (option != 'q') {
          return fail("unknown option " + quoted(std::string("-") + option, utf8));
        }
        line.quiet = true;
      }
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
      return fail("extra operand " + quoted(line.operands[2], utf8));
  }
}

}  // namespace nameswap
