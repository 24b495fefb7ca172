// The command line: what the arguments ask for, and the texts that answer
// --help and --version or say what is wrong with them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nameswap {

struct CommandLine {
  enum class Action {
    form,        // no operands: the names are asked for
    givenNames,  // two operands: the names
    help,
    version,
    usageError,
  };
  Action action = Action::form;
  std::vector<std::string> operands;
  // -q, --quiet: no closing text where it goes out as plain text.
  bool quiet = false;
  // For a usage error: what is wrong, an argument quoted (cli/quoting.h).
  std::string problem;
};

// The arguments after the program's name. Options are taken wherever they
// stand before "--": -h and --help, --version, -q and --quiet; the first
// one that answers (help, version) or is wrong decides, and short options
// may be clustered ("-qh"). A long option may be shortened to any beginning
// of its name ("--vers", "--q"). A lone "-" is an operand, and so is
// everything after "--". `utf8`: how an argument is quoted in `problem`.
CommandLine parseCommandLine(std::span<const char* const> arguments, bool utf8);

// The usage line, ended by a line end.
extern const std::string_view usageLine;
// The answer to --help: the usage line, then the summary.
std::string helpText();
// The answer to --version.
std::string versionText();

}  // namespace nameswap
