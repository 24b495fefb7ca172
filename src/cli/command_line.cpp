/*
 * Turns the program's arguments into a single decision and holds the texts it prints about itself.
 * One table of options serves the short and the long forms alike, and options() shows the same
 * table to callers. Parsing walks the arguments once, left to right, and stops at the first that
 * answers or is wrong; operands are judged by their number only after that walk. Nothing is
 * printed here: a usage error goes back to the caller as text in the result.
 */
#include "cli/command_line.h"

#include <algorithm>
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
  // The macro has to expand to a string literal, since it is joined to its neighbours by
  // adjacency.
  return "nameswap " NAMESWAP_VERSION "\n";
}

namespace {
// A new row beginning with h, v or q would make "--h", "--v" or "--q" ambiguous. A new kind needs
// a branch in the parser too, which takes whatever is not quiet as an option that answers.
constexpr Option knownOptions[] = {
    {"help", 'h', Option::Kind::help},
    {"version", '\0', Option::Kind::version},
    {"quiet", 'q', Option::Kind::quiet},
};
}  // namespace

std::span<const Option> options() {
  return knownOptions;
}

const Option* findLongOption(std::string_view name, std::span<const Option> table,
                             bool& ambiguous) {
  ambiguous = false;
  const Option* found = nullptr;
  for (const Option& option : table) {
    if (option.longName == name) return &option;
    // Every name starts with the empty string, so without this test "--=x" would match each row
    // and be called ambiguous, not unknown.
    if (name.empty() || !option.longName.starts_with(name)) continue;
    if (found != nullptr) ambiguous = true;
    found = &option;
  }
  return ambiguous ? nullptr : found;
}

// The program's own parser, on purpose, rather than getopt_long: every
// argument a message names is quoted by the one rule of the program's
// messages (cli/quoting.h), and options are taken after operands too,
// whatever POSIXLY_CORRECT says.
CommandLine parseCommandLine(std::span<const char* const> arguments, bool utf8) {
  using Action = CommandLine::Action;
  using Kind = Option::Kind;
  CommandLine line;
  // The result is built afresh, so operands and a quiet flag already gathered are dropped: "-qx"
  // reports quiet as false.
  const auto fail = [](std::string problem) {
    return CommandLine{.action = Action::usageError, .problem = std::move(problem)};
  };
  // Whatever is not help becomes version here, so quiet must be ruled out before the call.
  const auto answer = [](Kind kind) {
    return CommandLine{.action = kind == Kind::help ? Action::help : Action::version};
  };
  bool optionsEnded = false;
  for (const char* const raw : arguments) {
    const std::string_view argument = raw;
    // The size test comes before the look at the first character, since an empty argument has
    // none. An empty argument thus becomes an operand, to be refused after the walk.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      line.operands.emplace_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument.starts_with("--")) {
      // With no '=', find gives npos, and npos - 2 is still long enough to reach the end. In
      // "--vers=1" the '=' is at 6, so the name is the 4 characters "vers".
      const std::string_view name = argument.substr(2, argument.find('=') - 2);
      bool ambiguous = false;
      const Option* option = findLongOption(name, knownOptions, ambiguous);
      if (ambiguous) return fail("option " + quoted(argument, utf8) + " is ambiguous");
      if (option == nullptr) return fail("unknown option " + quoted(argument, utf8));
      // Anything left after the name begins with '=': "--help=" has 7 characters against 4 + 2, so
      // even an empty value is refused.
      if (name.size() + 2 < argument.size()) {
        return fail("option '--" + std::string(option->longName) + "' doesn't allow an argument");
      }
      if (option->kind != Kind::quiet) return answer(option->kind);
      line.quiet = true;
    } else {
      // A cluster of short options.
      const std::string_view letters = argument.substr(1);
      for (std::size_t at = 0; at < letters.size(); ++at) {
        const Option* option = nullptr;
        for (const Option& known : knownOptions) {
          if (known.shortName != '\0' && known.shortName == letters[at]) option = &known;
        }
        if (option == nullptr) {
          // The letter whole: in a UTF-8 locale all the bytes of its
          // character; elsewhere a byte is a character.
          const std::size_t length =
              utf8 ? std::max<std::size_t>(1, utf8SequenceLength(letters.substr(at))) : 1;
          return fail("unknown option " +
                      quoted(std::string("-") + std::string(letters.substr(at, length)), utf8));
        }
        if (option->kind != Kind::quiet) return answer(option->kind);
        line.quiet = true;
      }
    }
  }
  // Counted only now, so that "a --help" still answers instead of missing a second name.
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
