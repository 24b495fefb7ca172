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
// of its name that no other option's begins with ("--vers", "--q"). A lone
// "-" is an operand, and so is everything after "--". `utf8`: how an
// argument is quoted in `problem`.
CommandLine parseCommandLine(std::span<const char* const> arguments, bool utf8);

// The options the parser knows, one row each: --help and -h, --version,
// --quiet and -q.
struct Option {
  enum class Kind {
    help,     // answers with the help text
    version,  // answers with the version
    quiet,    // a flag: no closing text where it goes out as plain text
  };
  std::string_view longName;  // without the "--"
  char shortName;             // '\0' for none
  Kind kind;
};
std::span<const Option> options();

// The row of `options` whose long name is `name` or, failing that, the one
// whose long name begins with it; nullptr when none does, and `ambiguous`
// set when more than one does.
const Option* findLongOption(std::string_view name, std::span<const Option> options,
                             bool& ambiguous);

// The usage line, ended by a line end.
extern const std::string_view usageLine;
// The answer to --help: the usage line, then the summary.
std::string helpText();
// The answer to --version.
std::string versionText();

}  // namespace nameswap
