// What a caller is told: every outcome of a run, whichever way the names
// come (typed at the form, piped in one per line, or given as operands),
// gives its own exit status, its closing text and the files it says.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/expectations.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/scratch_files.h"

namespace nameswap::e2e {
namespace {

const std::string banner(bannerLine);

enum class Way { form, pipe, operands };

const char* wayName(Way way) {
  switch (way) {
    case Way::form:
      return "typed at the form";
    case Way::pipe:
      return "piped in";
    case Way::operands:
      return "as operands";
  }
  return "";
}

struct OutcomeCase {
  const char* name;
  std::map<std::string, std::string> extraFiles;  // besides a and b: name -> contents
  // The names as each way gives them; no value: that way cannot give them.
  std::optional<std::string> typed;  // keys at the form, both Enters included
  std::optional<std::string> piped;
  std::optional<std::vector<std::string>> operands;
  int status;
  std::string text;  // the closing screen's plain text
  // Afterwards: every name in the folder and the name its file had before.
  std::map<std::string, std::string> after;
};

struct Before {
  ino_t inode;
  std::string contents;
};

ino_t inodeOf(const std::filesystem::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The terminal's rows from the first, trailing blanks and blank rows at the
// end dropped, as the plain text has them.
std::string screenLines(const PtySession& session) {
  std::vector<std::string> rows;
  for (int row = 1; row <= 25; ++row) {
    std::string text = session.rowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string out;
  for (const auto& row : rows) out += row + "\n";
  return out;
}

// The terminal turns each line end into CR LF.
std::string asTheTerminalShowsIt(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(Outcome, EachOutcomeHasItsStatusWhicheverWayTheNamesCome) {
  const std::string report53 = "\nError 53  at pgm-ctr: 463\n";
  const OutcomeCase cases[] = {
      {"both exist: exchanged",
       {},
       "a\rb\r",
       "a\nb\n",
       {{"a", "b"}},
       swapped,
       banner + "\nRename Successful !!!\n",
       {{"a", "b"}, {"b", "a"}}},
      {"an empty second name: cancelled",
       {},
       "a\r\r",
       "a\n\n",
       std::nullopt,
       cancelled,
       banner + "\nRenaming Aborted by User !!!\n",
       {{"a", "a"}, {"b", "b"}}},
      {"the second missing: the first put back",
       {},
       "a\rmissing\r",
       "a\nmissing\n",
       {{"a", "missing"}},
       putBack,
       "File(s) Not Found\n",
       {{"a", "a"}, {"b", "b"}}},
      {"the first missing: the error report",
       {},
       "missing\rb\r",
       "missing\nb\n",
       {{"missing", "b"}},
       errorReport,
       report53,
       {{"a", "a"}, {"b", "b"}}},
      {"a TEMP1.TMP of the user's, the first missing: never moved",
       {{"TEMP1.TMP", "precious"}},
       "missing\rb\r",
       "missing\nb\n",
       {{"missing", "b"}},
       errorReport,
       report53,
       {{"a", "a"}, {"b", "b"}, {"TEMP1.TMP", "TEMP1.TMP"}}},
      {"a TEMP1.TMP of the user's, both present: the undo finds the first name taken",
       {{"TEMP1.TMP", "precious"}},
       "a\rb\r",
       "a\nb\n",
       {{"a", "b"}},
       errorReport,
       "\nError 58  at pgm-ctr: 463\n",
       {{"a", "a"}, {"b", "b"}, {"TEMP1.TMP", "TEMP1.TMP"}}},
      // Up arrow at the form, the byte itself from a pipe: the name cut at
      // the zero would be "a", which exists.
      {"the byte 0 in the first name: refused whole",
       {},
       "a\x1b[Ax\rb\r",
       std::string("a\0x\nb\n", 6),
       std::nullopt,
       errorReport,
       "\nError 64  at pgm-ctr: 463\n",
       {{"a", "a"}, {"b", "b"}}},
      {"the byte 0 in the second name: the first put back",
       {},
       "a\rb\x1b[Ax\r",
       std::string("a\nb\0x\n", 6),
       std::nullopt,
       putBack,
       "File(s) Not Found\n",
       {{"a", "a"}, {"b", "b"}}},
  };
  for (const auto& c : cases) {
    for (const Way way : {Way::form, Way::pipe, Way::operands}) {
      if ((way == Way::form && !c.typed) || (way == Way::pipe && !c.piped) ||
          (way == Way::operands && !c.operands)) {
        continue;
      }
      SCOPED_TRACE(std::string(c.name) + ", " + wayName(way));
      ScratchFiles files;
      for (const auto& [name, contents] : c.extraFiles)
        std::ofstream(files.path() / name) << contents;
      std::map<std::string, Before> before;
      for (const auto& name : files.names()) {
        before[name] = {inodeOf(files.path() / name), files.contents(name)};
      }

      SessionOptions options{.directory = files.path()};
      if (way != Way::form) options.standardOutput = StandardOutput::pipe;
      if (way == Way::pipe) options.pipedInput = *c.piped;
      if (way == Way::operands) {
        options.command = {NAMESWAP_BINARY};
        options.command.insert(options.command.end(), c.operands->begin(), c.operands->end());
      }
      PtySession session(options);
      session.start();
      if (way == Way::form) {
        waitForFirstPrompt(session);
        session.type(*c.typed);
      }
      ASSERT_EQ(session.waitExit(), c.status);

      switch (way) {
        case Way::form:
          EXPECT_EQ(screenLines(session), c.text);
          break;
        case Way::pipe:
          EXPECT_EQ(session.stdoutText(), c.text);
          break;
        case Way::operands:
          // After a swap on standard output, after a failure on standard
          // error (the terminal here), and nothing drawn; output() holds
          // the pipe's bytes too.
          EXPECT_EQ(session.stdoutText(), c.status == swapped ? c.text : "");
          EXPECT_EQ(session.output(), c.status == swapped ? c.text : asTheTerminalShowsIt(c.text));
          break;
      }

      std::vector<std::string> expectedNames;
      for (const auto& [name, original] : c.after) {
        expectedNames.push_back(name);
        EXPECT_EQ(inodeOf(files.path() / name), before.at(original).inode)
            << name << " should be the file that was " << original;
        EXPECT_EQ(files.contents(name), before.at(original).contents) << name;
      }
      EXPECT_EQ(files.names(), expectedNames) << "no other entry is left";
    }
  }
}

// A name after "--" may begin with "-", and options stand anywhere before it.
TEST(Outcome, OperandsAfterTheEndOfTheOptions) {
  ScratchFiles files;
  std::ofstream(files.path() / "-a") << "file -A";
  PtySession session({.directory = files.path(),
                      .command = {NAMESWAP_BINARY, "--", "-a", "b"},
                      .standardOutput = StandardOutput::pipe});
  session.start();
  ASSERT_EQ(session.waitExit(), swapped);
  EXPECT_EQ(files.contents("-a"), "file B");
  EXPECT_EQ(files.contents("b"), "file -A");
}

// Given as operands, the names are swapped without the form: the terminal's
// modes stay as they are and the keys typed meanwhile are the shell's, and
// a SIGTERM between two renames (each slowed down) waits for the fourth.
TEST(Outcome, OperandsTouchNoTerminalAndASignalWaitsForTheFourthRename) {
  ScratchFiles files;
  PtySession session(
      {.directory = files.path(),
       .environment = {"LANG=C.UTF-8", "TERM=xterm-256color", preload(SLOW_RENAME_SHIM),
                       "ASAN_OPTIONS=verify_asan_link_order=0"},
       .command = {NAMESWAP_BINARY, "a", "b"}});
  const termios settings = session.settings();
  session.start();
  ASSERT_TRUE(session.waitFor([&] { return files.has("TEMP1.TMP"); }, 5s));
  session.type("ls\r");
  session.signal(SIGTERM);
  EXPECT_EQ(session.waitExit(10s), 128 + SIGTERM) << session.output();
  EXPECT_EQ(files.contents("a"), "file B");
  EXPECT_EQ(files.contents("b"), "file A");
  EXPECT_EQ(files.names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(session.output().find('\x1b'), std::string::npos) << "nothing drawn";
  expectSameModes(session, settings);
  EXPECT_NE(session.pendingInput().find("ls"), std::string::npos) << "standard input not read";
}

}  // namespace
}  // namespace nameswap::e2e
