// What a caller is told: every outcome of a run, whichever way the names
// come (typed at the form, piped in one per line, or given as operands),
// gives its own exit status, its closing text and the files it says.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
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
  // Besides a and b: name -> contents; a name ending in "/" is a folder.
  std::map<std::string, std::string> extraFiles;
  // The names as each way gives them; no value: that way cannot give them.
  std::optional<std::string> typed;  // keys at the form, both Enters included
  std::optional<std::string> piped;
  std::optional<std::vector<std::string>> operands;
  int status;
  std::string text;  // the closing screen's plain text
  // Afterwards: every name in the folder and the name its file had before.
  std::map<std::string, std::string> after;
  // What the run says on standard error (before the text, without a
  // screen; after the form's closing screen, with one).
  std::string said;
  // The renameat2 call that fails with EIO, or 0.
  int failingRename = 0;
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

TEST(Outcome, EachOutcomeHasItsStatusWhicheverWayTheNamesCome) {
  const std::string report53 = "\nError 53  at pgm-ctr: 463\n";
  const std::string firstBack = "nameswap: 'a' has its own name again\n";
  const std::string nothingRenamed = "nameswap: nothing was renamed\n";
  const OutcomeCase cases[] = {
      {"both exist: exchanged",
       {},
       "a\rb\r",
       "a\nb\n",
       {{"a", "b"}},
       swapped,
       banner + "\nRename Successful !!!\n",
       {{"a", "b"}, {"b", "a"}},
       ""},
      {"an empty second name: cancelled",
       {},
       "a\r\r",
       "a\n\n",
       std::nullopt,
       cancelled,
       banner + "\nRenaming Aborted by User !!!\n",
       {{"a", "a"}, {"b", "b"}},
       ""},
      {"the second missing: the first put back",
       {},
       "a\rmissing\r",
       "a\nmissing\n",
       {{"a", "missing"}},
       asTheyWere,
       "File(s) Not Found\n",
       {{"a", "a"}, {"b", "b"}},
       "nameswap: cannot rename 'missing' to 'TEMP2.TMP': No such file or directory\n" + firstBack},
      {"the first missing: the error report",
       {},
       "missing\rb\r",
       "missing\nb\n",
       {{"missing", "b"}},
       asTheyWere,
       report53,
       {{"a", "a"}, {"b", "b"}},
       "nameswap: cannot rename 'missing' to 'TEMP1.TMP': No such file or directory\n" +
           nothingRenamed},
      {"a TEMP1.TMP of the user's, the first missing: never moved",
       {{"TEMP1.TMP", "precious"}},
       "missing\rb\r",
       "missing\nb\n",
       {{"missing", "b"}},
       asTheyWere,
       report53,
       {{"a", "a"}, {"b", "b"}, {"TEMP1.TMP", "TEMP1.TMP"}},
       "nameswap: cannot rename 'missing' to 'TEMP1.TMP': No such file or directory\n" +
           nothingRenamed},
      {"a TEMP1.TMP of the user's, both present: the undo finds the first name taken",
       {{"TEMP1.TMP", "precious"}},
       "a\rb\r",
       "a\nb\n",
       {{"a", "b"}},
       asTheyWere,
       "\nError 58  at pgm-ctr: 463\n",
       {{"a", "a"}, {"b", "b"}, {"TEMP1.TMP", "TEMP1.TMP"}},
       "nameswap: cannot rename 'a' to 'TEMP1.TMP': File exists\n" + nothingRenamed},
      // Up arrow at the form, the byte itself from a pipe: the name cut at
      // the zero would be "a", which exists.
      {"the byte 0 in the first name: refused whole",
       {},
       "a\x1b[Ax\rb\r",
       std::string("a\0x\nb\n", 6),
       std::nullopt,
       asTheyWere,
       "\nError 64  at pgm-ctr: 463\n",
       {{"a", "a"}, {"b", "b"}},
       "nameswap: cannot rename 'a\\000x' to 'TEMP1.TMP': the old name holds the byte 0\n" +
           nothingRenamed},
      {"the byte 0 in the second name: the first put back",
       {},
       "a\rb\x1b[Ax\r",
       std::string("a\nb\0x\n", 6),
       std::nullopt,
       asTheyWere,
       "File(s) Not Found\n",
       {{"a", "a"}, {"b", "b"}},
       "nameswap: cannot rename 'b\\000x' to 'TEMP2.TMP': the old name holds the byte 0\n" +
           firstBack},
      {"a folder as the second name: the first put back",
       {{"d/", ""}},
       "a\rd\r",
       "a\nd\n",
       {{"a", "d"}},
       asTheyWere,
       "File(s) Not Found\n",
       {{"a", "a"}, {"b", "b"}, {"d", "d"}},
       "nameswap: cannot rename 'd' to 'TEMP2.TMP': the old name is a directory\n" + firstBack},
      {"a wildcard in the first name: refused, nothing renamed",
       {},
       "a*\rb\r",
       "a*\nb\n",
       {{"a*", "b"}},
       asTheyWere,
       "\nError 64  at pgm-ctr: 463\n",
       {{"a", "a"}, {"b", "b"}},
       "nameswap: cannot rename 'a*' to 'TEMP1.TMP': the old name holds a wildcard ('?' or "
       "'*')\n" +
           nothingRenamed},
      {"the same name twice: said, the first put back",
       {},
       "a\ra\r",
       "a\na\n",
       {{"a", "a"}},
       asTheyWere,
       "File(s) Not Found\n",
       {{"a", "a"}, {"b", "b"}},
       "nameswap: 'a' and 'a' are the same file\n" + firstBack},
      {"one file by two names: said, the first put back",
       {},
       "a\r./a\r",
       "a\n./a\n",
       {{"a", "./a"}},
       asTheyWere,
       "File(s) Not Found\n",
       {{"a", "a"}, {"b", "b"}},
       "nameswap: 'a' and './a' are the same file\n" + firstBack},
      {"TEMP1.TMP second: the name the first file takes on the way",
       {},
       "a\rTEMP1.TMP\r",
       "a\nTEMP1.TMP\n",
       {{"a", "TEMP1.TMP"}},
       asTheyWere,
       "File(s) Not Found\n",
       {{"a", "a"}, {"b", "b"}},
       "nameswap: 'TEMP1.TMP' is the name the first file takes on the way\n" + firstBack},
      {"TEMP2.TMP second, a file: never swapped, each under its own name",
       {{"TEMP2.TMP", "temp two"}},
       "a\rTEMP2.TMP\r",
       "a\nTEMP2.TMP\n",
       {{"a", "TEMP2.TMP"}},
       asTheyWere,
       "File(s) Not Found\n",
       {{"a", "a"}, {"b", "b"}, {"TEMP2.TMP", "TEMP2.TMP"}},
       "nameswap: cannot rename 'TEMP1.TMP' to 'TEMP2.TMP': File exists\n" + firstBack},
      {"the third rename fails: the second file left as TEMP2.TMP",
       {},
       "a\rb\r",
       "a\nb\n",
       {{"a", "b"}},
       aFileMoved,
       "File(s) Not Found\n",
       {{"a", "a"}, {"TEMP2.TMP", "b"}},
       "nameswap: cannot rename 'TEMP1.TMP' to 'b': Input/output error\n" + firstBack +
           "nameswap: 'b' is left as 'TEMP2.TMP'\n",
       3},
      {"the fourth rename fails: the first file under the second name",
       {},
       "a\rb\r",
       "a\nb\n",
       {{"a", "b"}},
       aFileMoved,
       report53,
       {{"b", "a"}, {"TEMP2.TMP", "b"}},
       "nameswap: cannot rename 'TEMP2.TMP' to 'a': Input/output error\n"
       "nameswap: 'TEMP1.TMP' is not renamed back to 'a': it no longer holds that file\n"
       "nameswap: 'a' is left as 'b'\n"
       "nameswap: 'b' is left as 'TEMP2.TMP'\n",
       4},
  };
  for (const auto& c : cases) {
    for (const Way way : {Way::form, Way::pipe, Way::operands}) {
      if ((way == Way::form && !c.typed) || (way == Way::pipe && !c.piped) ||
          (way == Way::operands && !c.operands)) {
        continue;
      }
      SCOPED_TRACE(std::string(c.name) + ", " + wayName(way));
      ScratchFiles files;
      for (const auto& [name, contents] : c.extraFiles) {
        if (name.ends_with('/')) {
          std::filesystem::create_directory(files.path() / name);
        } else {
          std::ofstream(files.path() / name) << contents;
        }
      }
      std::map<std::string, Before> before;
      for (const auto& name : files.names()) {
        before[name] = {inodeOf(files.path() / name), files.contents(name)};
      }

      SessionOptions options{.directory = files.path(), .standardErrorPipe = true};
      if (c.failingRename != 0) {
        options.environment = {"LANG=C.UTF-8",
                               "TERM=xterm-256color",
                               preload(SLOW_RENAME_SHIM),
                               "SLOW_RENAME_MS=0",
                               "FAIL_RENAME_AT=" + std::to_string(c.failingRename),
                               "ASAN_OPTIONS=verify_asan_link_order=0"};
      }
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

      // Why a run failed is said on standard error: after the form's
      // closing screen, and without a screen before the closing text; the
      // names' closing text goes to standard error after a failure. Nothing
      // is drawn on the terminal then.
      switch (way) {
        case Way::form:
          EXPECT_EQ(screenLines(session), c.text);
          EXPECT_EQ(session.stderrText(), c.said);
          break;
        case Way::pipe:
          EXPECT_EQ(session.stdoutText(), c.text);
          EXPECT_EQ(session.stderrText(), c.said);
          EXPECT_EQ(session.output(), c.text) << "only the pipe's bytes";
          break;
        case Way::operands:
          EXPECT_EQ(session.stdoutText(), c.status == swapped ? c.text : "");
          EXPECT_EQ(session.stderrText(), c.said + (c.status == swapped ? "" : c.text));
          EXPECT_EQ(session.output(), session.stdoutText()) << "only the pipe's bytes";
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

// A run without a screen, with the names given as operands or piped in, as
// a script makes it: the status, the two streams, and the files by inode.
struct ScriptRun {
  int status = -1;
  std::string out, err;
};

ScriptRun runAsAScript(Way way, const std::filesystem::path& directory, const std::string& first,
                       const std::string& second, std::vector<std::string> options = {},
                       std::optional<uid_t> asUser = std::nullopt,
                       const std::string& program = NAMESWAP_BINARY) {
  SessionOptions session{.directory = directory,
                         .standardOutput = StandardOutput::pipe,
                         .standardErrorPipe = true,
                         .asUser = asUser};
  session.command = {program};
  session.command.insert(session.command.end(), options.begin(), options.end());
  if (way == Way::operands) {
    session.command.insert(session.command.end(), {"--", first, second});
  } else {
    session.pipedInput = first + "\n" + second + "\n";
  }
  PtySession run(session);
  run.start();
  ScriptRun result;
  result.status = run.waitExit();
  result.out = run.stdoutText();
  result.err = run.stderrText();
  EXPECT_EQ(run.output(), result.out) << "nothing on the terminal";
  return result;
}

// Causes that need more than the folder: a file on another file system (a
// tmpfs beside the folder), and a folder the user may not write to (the run
// made as another user). At the form the screen is the one it always was,
// and the cause is said below it once the terminal is given back.
TEST(Outcome, ACauseBeyondTheFolderIsSaid) {
  const std::filesystem::path shm = "/dev/shm";
  struct stat shmStat {
  }, scratchStat{};
  ScratchFiles probe;
  std::string why;
  std::string pattern = (shm / "nameswap-e2e-XXXXXX").string();
  if (stat(shm.c_str(), &shmStat) != 0) {
    why = "no /dev/shm";
  } else if (stat(probe.path().c_str(), &scratchStat) == 0 &&
             shmStat.st_dev == scratchStat.st_dev) {
    why = "the scratch folders are on /dev/shm's file system";
  } else if (mkdtemp(pattern.data()) == nullptr) {
    why = "/dev/shm cannot be written: " + std::string(std::strerror(errno));
  }
  if (why.empty()) {
    const std::filesystem::path elsewhere = std::filesystem::path(pattern) / "b";
    std::ofstream(elsewhere) << "file elsewhere";
    for (const Way way : {Way::operands, Way::pipe, Way::form}) {
      for (const bool second : {true, false}) {
        SCOPED_TRACE(std::string(wayName(way)) +
                     (second ? ", the second elsewhere" : ", the first elsewhere"));
        ScratchFiles files;
        const ino_t a = inodeOf(files.path() / "a"), far = inodeOf(elsewhere);
        const std::string refused = "nameswap: cannot rename '" + elsewhere.string() + "' to '" +
                                    (second ? "TEMP2.TMP" : "TEMP1.TMP") +
                                    "': Invalid cross-device link\n";
        const std::string said = refused + (second ? "nameswap: 'a' has its own name again\n"
                                                   : "nameswap: nothing was renamed\n");
        const std::string text = second ? "File(s) Not Found\n" : "\nError 53  at pgm-ctr: 463\n";
        if (way == Way::form) {
          // Standard error the terminal: the lines below the closing text.
          PtySession session({.directory = files.path()});
          session.start();
          waitForFirstPrompt(session);
          session.type(second ? "a\r" + elsewhere.string() + "\r" : elsewhere.string() + "\ra\r");
          EXPECT_EQ(session.waitExit(), asTheyWere);
          const int row = second ? 1 : 2;
          const std::string closing = second ? "File(s) Not Found" : "Error 53  at pgm-ctr: 463";
          EXPECT_EQ(session.rowText(row).substr(0, closing.size()), closing);
          // The first line, a long one, wraps onto a second row.
          const std::string shown = session.rowText(row + 1) + session.rowText(row + 2);
          EXPECT_EQ(shown.substr(0, refused.size() - 1), refused.substr(0, refused.size() - 1))
              << "the cause below the closing text";
        } else {
          const ScriptRun run = second ? runAsAScript(way, files.path(), "a", elsewhere)
                                       : runAsAScript(way, files.path(), elsewhere, "a");
          EXPECT_EQ(run.status, asTheyWere);
          EXPECT_EQ(run.err, way == Way::operands ? said + text : said);
          EXPECT_EQ(run.out, way == Way::operands ? "" : text);
        }
        EXPECT_EQ(inodeOf(files.path() / "a"), a);
        EXPECT_EQ(inodeOf(elsewhere), far);
        EXPECT_EQ(files.names(), (std::vector<std::string>{"a", "b"}));
      }
    }
    std::filesystem::remove_all(pattern);
  }
  if (!why.empty()) std::cout << "a file on another file system test: skipped: " << why << "\n";

  if (geteuid() != 0)
    GTEST_SKIP() << "a folder the user may not write to: needs root to run the "
                    "program as another user, who may not write to it";
  const uid_t nobody = 65534;
  const ProgramCopy program(nobody);
  if (program.path().empty()) GTEST_SKIP() << program.whyNot();
  for (const Way way : {Way::operands, Way::pipe}) {
    SCOPED_TRACE(std::string("a folder the user may not write to, ") + wayName(way));
    ScratchFiles files;
    std::filesystem::permissions(files.path(), std::filesystem::perms(0755));
    const ino_t a = inodeOf(files.path() / "a"), b = inodeOf(files.path() / "b");
    const ScriptRun run = runAsAScript(way, files.path(), "a", "b", {}, nobody, program.path());
    const std::string said =
        "nameswap: cannot rename 'a' to 'TEMP1.TMP': Permission denied\n"
        "nameswap: nothing was renamed\n";
    const std::string text = "\nError 53  at pgm-ctr: 463\n";
    EXPECT_EQ(run.status, asTheyWere);
    EXPECT_EQ(run.err, way == Way::operands ? said + text : said);
    EXPECT_EQ(run.out, way == Way::operands ? "" : text);
    EXPECT_EQ(inodeOf(files.path() / "a"), a);
    EXPECT_EQ(inodeOf(files.path() / "b"), b);
  }
}

// -q, --quiet: no closing text; a failure is still said.
TEST(Outcome, QuietWritesNoClosingTextButSaysAFailure) {
  for (const Way way : {Way::operands, Way::pipe}) {
    for (const char* option : {"-q", "--quiet", "--q"}) {
      SCOPED_TRACE(std::string(wayName(way)) + ", " + option);
      ScratchFiles swapping;
      const ScriptRun done = runAsAScript(way, swapping.path(), "a", "b", {option});
      EXPECT_EQ(done.status, swapped);
      EXPECT_EQ(done.out, "");
      EXPECT_EQ(done.err, "");
      EXPECT_EQ(swapping.contents("a"), "file B");

      ScratchFiles failing;
      const ScriptRun failed = runAsAScript(way, failing.path(), "a", "missing", {option});
      EXPECT_EQ(failed.status, asTheyWere);
      EXPECT_EQ(failed.out, "");
      EXPECT_EQ(failed.err,
                "nameswap: cannot rename 'missing' to 'TEMP2.TMP': No such file or directory\n"
                "nameswap: 'a' has its own name again\n");
    }
  }
  // At the form, the screen is the report: drawn as ever, and a file as
  // standard output gets nothing.
  ScratchFiles files;
  PtySession session({.directory = files.path(),
                      .command = {NAMESWAP_BINARY, "--quiet"},
                      .standardOutput = StandardOutput::file});
  session.start();
  waitForFirstPrompt(session);
  session.type("a\rb\r");
  ASSERT_EQ(session.waitExit(), swapped);
  EXPECT_EQ(session.rowText(2).substr(0, 21), "Rename Successful !!!");
  EXPECT_EQ(session.stdoutText(), "");
}

// Every byte a message quotes is one that cannot act on a terminal: the C0
// and C1 controls, DEL, invalid UTF-8, and the quote and backslash that
// would make the quoting ambiguous are escaped, in a name the diagnostics
// quote and in an argument a usage message quotes. Valid UTF-8 stands.
TEST(Outcome, AMessageCarriesNoByteThatActsOnTheTerminal) {
  std::string hostile = "x";
  for (int byte = 1; byte < 0x20; ++byte) hostile += static_cast<char>(byte);
  hostile += "\x7f'\\ ";
  for (int byte = 0x80; byte < 0xA0; ++byte) hostile += {'\xC2', static_cast<char>(byte)};
  hostile += "\x9b\x9d\xff\xC0\xAF\xED\xA0\x80";  // lone C1 bytes, overlong, surrogate
  hostile += "€П";
  for (const char* locale : {"LANG=C.UTF-8", "LANG=C"}) {
    SCOPED_TRACE(locale);
    const bool utf8 = std::string_view(locale).ends_with("UTF-8");
    for (const bool usage : {false, true}) {
      SCOPED_TRACE(usage ? "a usage message" : "a failure's lines");
      ScratchFiles files;
      std::vector<std::string> command = {NAMESWAP_BINARY, "--", hostile, "b"};
      if (usage) command.push_back(hostile);
      PtySession session({.directory = files.path(),
                          .environment = {locale, "TERM=xterm-256color"},
                          .command = command,
                          .standardOutput = StandardOutput::pipe,
                          .standardErrorPipe = true});
      session.start();
      EXPECT_EQ(session.waitExit(), usage ? usageError : asTheyWere);
      const std::string& said = session.stderrText();
      EXPECT_NE(said.find("'x\\001\\002"), std::string::npos) << said;
      EXPECT_NE(said.find("\\177\\047\\134 "), std::string::npos) << "DEL, ', \\; a blank stands";
      EXPECT_EQ(said.find("€П") != std::string::npos, utf8) << said;
      for (std::size_t at = 0; at < said.size(); ++at) {
        const auto byte = static_cast<unsigned char>(said[at]);
        EXPECT_FALSE((byte < 0x20 && byte != '\n') || byte == 0x7F)
            << "byte " << int(byte) << " at " << at;
        if (utf8) {
          EXPECT_FALSE(byte == 0xC2 && at + 1 < said.size() &&
                       static_cast<unsigned char>(said[at + 1]) < 0xA0)
              << "a C1 character at " << at;
        } else {
          EXPECT_FALSE(byte >= 0x80 && byte < 0xA0) << "byte " << int(byte) << " at " << at;
        }
      }
      if (utf8) {
        // What is not ASCII is valid UTF-8: a lone 0x9B is not there.
        EXPECT_EQ(said.find('\x9b'), std::string::npos);
        EXPECT_EQ(said.find('\xff'), std::string::npos);
      }
    }
  }
}

// Given names, standard output a full pipe nobody reads: once the renames
// are done the signals act again, so SIGTERM ends the run while it waits to
// write the closing text.
TEST(Outcome, ASignalEndsAGivenNamesRunThatWaitsForAFullPipe) {
  ScratchFiles files;
  PtySession session({.directory = files.path(),
                      .command = {NAMESWAP_BINARY, "a", "b"},
                      .standardOutput = StandardOutput::fullNonBlockingPipe});
  session.start();
  ASSERT_TRUE(session.waitFor([&] {
    return (files.contents("a") == "file B" && session.inSystemCall(pollCall)) ||
           !session.running();
  })) << "the swap is done and the program waits for room";
  ASSERT_TRUE(session.running()) << "ended with " << session.waitExit();
  session.signal(SIGTERM);
  EXPECT_EQ(session.waitExit(), 128 + SIGTERM);
  EXPECT_EQ(files.contents("b"), "file A");
}

// A terminating signal during the renames waits for them, and for the
// undo; the run then says where each file is, and only then ends by the
// signal: with a screen (after the closing screen and the give-back) or
// without.
TEST(Outcome, ASignalDuringTheRenamesEndsTheRunAfterItsLines) {
  for (const Way way : {Way::operands, Way::form}) {
    SCOPED_TRACE(wayName(way));
    ScratchFiles files;
    SessionOptions options{
        .directory = files.path(),
        .environment = {"LANG=C.UTF-8", "TERM=xterm-256color", preload(SLOW_RENAME_SHIM),
                        "SLOW_RENAME_MS=150", "FAIL_RENAME_AT=3",
                        "ASAN_OPTIONS=verify_asan_link_order=0"},
        .standardErrorPipe = true};
    if (way == Way::operands) {
      options.command = {NAMESWAP_BINARY, "-q", "a", "b"};
      options.standardOutput = StandardOutput::pipe;
    }
    PtySession session(options);
    const termios settings = session.settings();
    session.start();
    if (way == Way::form) {
      waitForFirstPrompt(session);
      session.type("a\rb\r");
    }
    ASSERT_TRUE(session.waitFor([&] { return files.has("TEMP1.TMP"); }, 5s));
    session.signal(SIGTERM);
    EXPECT_EQ(session.waitExit(10s), 128 + SIGTERM);
    EXPECT_EQ(session.stderrText(),
              "nameswap: cannot rename 'TEMP1.TMP' to 'b': Input/output error\n"
              "nameswap: 'a' has its own name again\n"
              "nameswap: 'b' is left as 'TEMP2.TMP'\n");
    EXPECT_EQ(files.contents("a"), "file A");
    EXPECT_EQ(files.contents("TEMP2.TMP"), "file B");
    if (way == Way::form) {
      EXPECT_EQ(session.rowText(1).substr(0, 17), "File(s) Not Found");
      expectSameModes(session, settings);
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
