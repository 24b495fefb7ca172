/*
 * Checks parseCommandLine and helpText. A table pairs argument lists with the action, operands,
 * quiet flag and problem text they must give, and one loop parses each row under a trace that
 * prints its arguments. Each parse asks for UTF-8 quoting, so the problem texts expected hold
 * octal escapes for the bytes that quoting changes. A second test ties the help text to the usage
 * line and to the option names.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nameswap {
namespace {

using Action = CommandLine::Action;

// The struct's defaults let a row stop after the last field that matters: the row for a lone "--"
// expects no operands, quiet off and an empty problem. The fields are filled by position, which is
// why the usage errors spell out {} and false before their text.
TEST(CommandLine, ArgumentsToActionOperandsAndProblem) {
  const struct {
    std::vector<const char*> arguments;
    Action action;
    std::vector<std::string> operands = {};
    bool quiet = false;
    std::string problem = {};
  } cases[] = {
      {{}, Action::form},
      {{"a", "b"}, Action::givenNames, {"a", "b"}},
      {{"-", "b"}, Action::givenNames, {"-", "b"}},  // a lone "-" is an operand
      {{"--", "--", "-h"}, Action::givenNames, {"--", "-h"}},
      {{"--"}, Action::form},
      // Options anywhere before "--"; the first that answers or is wrong
      // decides, whatever POSIXLY_CORRECT says.
      {{"a", "b", "--help"}, Action::help},
      {{"a", "--version", "--bogus"}, Action::version},
      {{"--bogus", "--help"}, Action::usageError, {}, false, "unknown option '--bogus'"},
      {{"-h"}, Action::help},
      {{"-hx"}, Action::help},
      {{"-xy"}, Action::usageError, {}, false, "unknown option '-x'"},
      {{"-qh"}, Action::help},
      {{"-qx"}, Action::usageError, {}, false, "unknown option '-x'"},
      // Long options shortened to any beginning of their name.
      {{"--h"}, Action::help},
      {{"--v"}, Action::version},
      {{"--ve"}, Action::version},
      {{"--ver"}, Action::version},
      {{"--q", "a", "b"}, Action::givenNames, {"a", "b"}, true},
      {{"a", "--quiet", "b"}, Action::givenNames, {"a", "b"}, true},
      {{"-q"}, Action::form, {}, true},
      {{"--", "-q", "b"}, Action::givenNames, {"-q", "b"}},
      {{"--=x"}, Action::usageError, {}, false, "unknown option '--=x'"},
      {{"--help="}, Action::usageError, {}, false, "option '--help' doesn't allow an argument"},
      {{"--vers=1"}, Action::usageError, {}, false, "option '--version' doesn't allow an argument"},
      {{"--quiet=no"}, Action::usageError, {}, false, "option '--quiet' doesn't allow an argument"},
      {{"--helpme"}, Action::usageError, {}, false, "unknown option '--helpme'"},
      {{"a"}, Action::usageError, {}, false, "missing the second file name"},
      {{"--", "--help"}, Action::usageError, {}, false, "missing the second file name"},
      {{"a", ""}, Action::usageError, {}, false, "a file name cannot be empty"},
      {{"a", "b", "c\x7f d"}, Action::usageError, {}, false, "extra operand 'c\\177 d'"},
      {{"a", "b", "it's"}, Action::usageError, {}, false, "extra operand 'it\\047s'"},
      {{"--\x9d"
        "2;T\x9c"},
       Action::usageError,
       {},
       false,
       "unknown option '--\\2352;T\\234'"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const char* argument : c.arguments) shown += std::string(" ") + argument;
    SCOPED_TRACE("arguments:" + shown);
    const CommandLine line = parseCommandLine(c.arguments, true);
    EXPECT_EQ(line.action, c.action);
    // The operands of the other actions are left open: "a b --help" has two, yet its row lists
    // none, so the parser may keep or drop them there.
    if (c.action == Action::givenNames) {
      EXPECT_EQ(line.operands, c.operands);
    }
    EXPECT_EQ(line.quiet, c.quiet);
    EXPECT_EQ(line.problem, c.problem);
  }
}

TEST(CommandLine, TheHelpNamesEveryOption) {
  const std::string help = helpText();
  EXPECT_TRUE(help.starts_with(usageLine));
  // The two blanks after the last "--" matter: without them the search would be met by "--quiet"
  // or "--version", and a help text that says nothing of the bare "--" would pass.
  for (const char* option : {"-q, --quiet", "-h, --help", "--version", "--  "}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace nameswap
