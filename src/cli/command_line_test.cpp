#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nameswap {
namespace {

using Action = CommandLine::Action;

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
      // --version while no other option begins with v.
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
      // An unknown short option is a letter, all of its bytes.
      {{"-\xC3\xA9"}, Action::usageError, {}, false, "unknown option '-\xC3\xA9'"},
      {{"-q\xE2\x82\xAC"}, Action::usageError, {}, false, "unknown option '-\xE2\x82\xAC'"},
      {{"-\xC3"}, Action::usageError, {}, false, "unknown option '-\\303'"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const char* argument : c.arguments) shown += std::string(" ") + argument;
    SCOPED_TRACE("arguments:" + shown);
    const CommandLine line = parseCommandLine(c.arguments, true);
    EXPECT_EQ(line.action, c.action);
    if (c.action == Action::givenNames) {
      EXPECT_EQ(line.operands, c.operands);
    }
    EXPECT_EQ(line.quiet, c.quiet);
    EXPECT_EQ(line.problem, c.problem);
  }
}

// Outside a UTF-8 locale a byte is a character.
TEST(CommandLine, AnUnknownShortOptionElsewhereIsOneByte) {
  const char* const arguments[] = {"-\xC3\xA9"};
  EXPECT_EQ(parseCommandLine(arguments, false).problem, "unknown option '-\xC3'");
}

// A beginning that more than one option's name has is refused, as
// getopt_long refuses it; the whole name, or a beginning of one name only,
// is that option.
TEST(CommandLine, AnAbbreviationOfTwoOptionsIsAmbiguous) {
  const Option table[] = {{"quiet", 'q', Option::Kind::quiet},
                          {"quick", '\0', Option::Kind::quiet},
                          {"quickly", '\0', Option::Kind::version}};
  const struct {
    const char* name;
    const char* found;  // null: none
    bool ambiguous;
  } cases[] = {
      {"q", nullptr, true},      {"qui", nullptr, true},       {"quie", "quiet", false},
      {"quick", "quick", false}, {"quickl", "quickly", false}, {"x", nullptr, false},
      {"", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool ambiguous = false;
    const Option* option = findLongOption(c.name, table, ambiguous);
    EXPECT_EQ(ambiguous, c.ambiguous);
    EXPECT_EQ(option == nullptr ? "" : std::string(option->longName),
              c.found == nullptr ? "" : c.found);
  }
}

// A reader of --help finds every option the parser takes, by each of its
// names.
TEST(CommandLine, TheHelpNamesEveryOption) {
  const std::string help = helpText();
  EXPECT_TRUE(help.starts_with(usageLine));
  for (const Option& option : options()) {
    const std::string name = "--" + std::string(option.longName);
    EXPECT_NE(help.find(name), std::string::npos) << name;
    EXPECT_NE(usageLine.find(name), std::string::npos) << name;
    if (option.shortName != '\0') {
      const std::string both = std::string("-") + option.shortName + ", " + name;
      EXPECT_NE(help.find(both), std::string::npos) << both;
    }
  }
}

}  // namespace
}  // namespace nameswap
