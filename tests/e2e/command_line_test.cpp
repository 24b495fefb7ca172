// --help and --version on a terminal: plain text on standard output, exit 0,
// and neither the terminal's settings nor any file touched.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/expectations.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/scratch_files.h"

namespace nameswap::e2e {
namespace {

TEST(CommandLine, HelpAndVersionAnswerAndTouchNothing) {
  const struct {
    std::vector<std::string> arguments;
    std::string firstLine;
  } cases[] = {
      {{"--version"}, "nameswap " NAMESWAP_VERSION},
      {{"--help"}, "Usage: nameswap [-h | --help | --version]"},
      {{"-h"}, "Usage: nameswap [-h | --help | --version]"},
      {{"ignored", "--version"}, "nameswap " NAMESWAP_VERSION},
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

TEST(CommandLine, HelpNamesTheKeysTheTemporaryNamesAndTheManual) {
  PtySession session({.command = {NAMESWAP_BINARY, "--help"}});
  session.start();
  ASSERT_EQ(session.waitExit(), 0);
  for (const char* text : {"Enter", "Backspace", "Esc", "TEMP1.TMP", "TEMP2.TMP",
                           "current directory", "man nameswap"}) {
    EXPECT_NE(session.output().find(text), std::string::npos) << text;
  }
}

// An answer that could not be written is a failure, as for any Unix tool.
TEST(CommandLine, AnAnswerThatCannotBeWrittenFails) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    PtySession session(
        {.command = {"/bin/sh", "-c", "\"$0\" \"$1\" >/dev/full", NAMESWAP_BINARY, option}});
    session.start();
    EXPECT_EQ(session.waitExit(), 1);
  }
}

TEST(CommandLine, OtherArgumentsAreIgnored) {
  PtySession session({.command = {NAMESWAP_BINARY, "--frobnicate", "a.txt"}});
  session.start();
  waitForFirstPrompt(session);
  session.type("\r");
  ASSERT_EQ(session.waitExit(), 0);
  expectAbortScreen(session);
}

}  // namespace
}  // namespace nameswap::e2e
