// The command line: --help and --version on a terminal (plain text on
// standard output, exit 0), and the usage errors (a line on standard error,
// exit 64); neither the terminal's settings nor any file touched.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tests/e2e/expectations.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/scratch_files.h"

namespace nameswap::e2e {
namespace {

const std::string usage =
    "Usage: nameswap [-q | --quiet] [-h | --help | --version] [--] [FIRST SECOND]";

TEST(CommandLine, HelpAndVersionAnswerAndTouchNothing) {
  const struct {
    std::vector<std::string> arguments;
    std::string firstLine;
  } cases[] = {
      {{"--version"}, "nameswap " NAMESWAP_VERSION},
      {{"--help"}, usage},
      {{"-h"}, usage},
      {{"--vers"}, "nameswap " NAMESWAP_VERSION},
      {{"a", "--version"}, "nameswap " NAMESWAP_VERSION},
      {{"a", "b", "c", "-h"}, usage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    ScratchFiles files;
    std::vector<std::string> command = {NAMESWAP_BINARY};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    PtySession session({.directory = files.path(), .command = command});
    const termios before = session.settings();
    session.start();
    ASSERT_EQ(session.waitExit(), 0);
    // The terminal turns the program's line ends into CR LF.
    const std::string& output = session.output();
    EXPECT_EQ(output.substr(0, output.find("\r\n")), c.firstLine);
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << "no control sequence";
    expectSameModes(session, before);
    EXPECT_EQ(files.names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(files.contents("a"), "file A");
  }
}

// An answer that could not be written is a failure, said as cat says it; a
// reader that has gone ends the program by SIGPIPE, as it ends cat.
TEST(CommandLine, AnAnswerThatCannotBeWrittenFails) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(std::string(option) + " into a pipe whose reader has gone");
    PtySession session(
        {.command = {NAMESWAP_BINARY, option}, .standardOutput = StandardOutput::closedPipe});
    session.start();
    EXPECT_EQ(session.waitExit(), 128 + SIGPIPE);
    EXPECT_EQ(session.output(), "");
  }
  const struct {
    const char* option;
    const char* redirection;
    const char* reason;
  } cases[] = {
      {"--version", ">/dev/full", "No space left on device"},
      {"--help", ">/dev/full", "No space left on device"},
      {"--help", ">&-", "Bad file descriptor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + c.redirection);
    PtySession session({.command = {"/bin/sh", "-c", std::string("\"$0\" \"$1\" ") + c.redirection,
                                    NAMESWAP_BINARY, c.option}});
    session.start();
    EXPECT_EQ(session.waitExit(), 74);
    EXPECT_EQ(session.output(), std::string("nameswap: standard output: ") + c.reason + "\r\n");
  }
}

// A command line that asks for nothing the program does: one line that says
// why and the usage line on standard error, status 64, and nothing renamed,
// drawn or changed on the terminal.
TEST(CommandLine, UsageErrors) {
  const struct {
    std::vector<std::string> arguments;
    std::string problem;
  } cases[] = {
      // The parser's rows are its unit test's (src/cli/command_line_test.cpp);
      // these prove the wiring: a count, an option, a quoted argument.
      {{"a"}, "missing the second file name"},
      {{"a", "b", "--hlep"}, "unknown option '--hlep'"},
      {{"a", "b", "c\x1b[2J"}, "extra operand 'c\\033[2J'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    ScratchFiles files;
    std::vector<std::string> command = {NAMESWAP_BINARY};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    PtySession session(
        {.directory = files.path(), .command = command, .standardOutput = StandardOutput::pipe});
    const termios before = session.settings();
    session.start();
    ASSERT_EQ(session.waitExit(), usageError);
    EXPECT_EQ(session.output(), "nameswap: " + c.problem + "\r\n" + usage + "\r\n");
    EXPECT_EQ(session.stdoutText(), "");
    expectSameModes(session, before);
    EXPECT_EQ(files.names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(files.contents("a"), "file A");
    EXPECT_EQ(files.contents("b"), "file B");
  }
}

}  // namespace
}  // namespace nameswap::e2e
