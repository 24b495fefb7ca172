// The same picture in other terminals: inside GNU screen with its default
// settings (no bce), on a monochrome terminal or under NO_COLOR, and the plain
// dialogue on a terminal whose cursor cannot be placed.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/expectations.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/scratch_files.h"
#include "tests/support/terminal_quirks.h"

namespace nameswap::e2e {
namespace {

// What a person sees of the whole 80x25 window: glyphs, colours (a bold 0-7
// foreground as its bright colour, as xterm shows it) and the cursor.
struct Picture {
  std::vector<std::string> cells;
  std::pair<int, int> cursor;
  bool operator==(const Picture&) const = default;
};

Picture pictureOf(const PtySession& session) {
  Picture picture;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const ShownCell cell = session.cell(row, column);
      picture.cells.push_back(cell.text + " " + std::to_string(cell.shownForeground()) + "/" +
                              std::to_string(cell.background) + (cell.reverse ? " reverse" : ""));
    }
  }
  picture.cursor = session.cursor();
  return picture;
}

void expectSamePicture(const Picture& inside, const Picture& direct, const char* what) {
  for (std::size_t i = 0; i < direct.cells.size(); ++i) {
    ASSERT_EQ(inside.cells[i], direct.cells[i])
        << what << " at row " << i / 80 + 1 << ", column " << i % 80 + 1;
  }
  EXPECT_EQ(inside.cursor, direct.cursor) << what;
}

// At its end, kills every process in the session of each child of
// `parent`: what a program (GNU screen) started in sessions of their own.
class EndsItsChildrensSessions {
 public:
  explicit EndsItsChildrensSessions(pid_t parent) : parent_(parent) {}
  ~EndsItsChildrensSessions() {
    struct Process {
      pid_t pid, parent, session;
    };
    std::vector<Process> processes;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      // "pid (command) state ppid pgrp session ...": the command may hold
      // blanks and parentheses.
      const std::size_t end = line.rfind(')');
      if (end == std::string::npos) continue;
      std::istringstream rest(line.substr(end + 2));
      char state = 0;
      Process p{};
      p.pid = static_cast<pid_t>(std::atoi(line.c_str()));
      pid_t group = 0;
      if (rest >> state >> p.parent >> group >> p.session) processes.push_back(p);
    }
    for (const Process& child : processes) {
      if (child.parent != parent_ || child.session == child.parent) continue;
      for (const Process& p : processes) {
        if (p.session == child.session) kill(p.pid, SIGKILL);
      }
    }
  }
  EndsItsChildrensSessions(const EndsItsChildrensSessions&) = delete;
  EndsItsChildrensSessions& operator=(const EndsItsChildrensSessions&) = delete;

 private:
  pid_t parent_;
};

// The form with one letter typed, and the success screen.
struct TwoPictures {
  Picture form, success;
};

// A direct run's pictures are whole once its last bytes are in: the echo's
// cursor, and the cursor shown by the give-back. A terminal in between (GNU
// screen) redraws its window in pieces of its own: its pictures are taken
// once they are the direct run's, or as they stand when that never comes.
TwoPictures runAndLook(PtySession& session, const ScratchFiles& files,
                       const TwoPictures* direct = nullptr) {
  TwoPictures pictures;
  session.start();
  waitForFirstPrompt(session);
  session.type("a");
  EXPECT_TRUE(session.waitFor([&] {
    return session.cursor() == std::make_pair(15, 61) &&
           (direct == nullptr || pictureOf(session) == direct->form);
  }));
  pictures.form = pictureOf(session);
  session.type("\rb\r");
  EXPECT_TRUE(session.waitFor([&] {
    return session.rowText(2).find("Rename Successful !!!") == 0 && session.cursorVisible() &&
           (direct == nullptr || pictureOf(session) == direct->success);
  }));
  pictures.success = pictureOf(session);
  EXPECT_EQ(files.contents("a"), "file B");
  return pictures;
}

TEST(OtherTerminals, InsideGnuScreenTheFormAndTheSuccessScreenAsInADirectRun) {
  TwoPictures direct;
  {
    ScratchFiles files;
    PtySession session({.directory = files.path()});
    direct = runAndLook(session, files);
    EXPECT_EQ(session.waitExit(), 0);
  }
  ScratchFiles files;
  // screen's sockets and its user's files in a directory of the test's own.
  const std::string home = (files.path() / "home").string();
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  PtySession session(
      {.directory = files.path(),
       .environment = {"LANG=C.UTF-8", "TERM=xterm-256color", "HOME=" + home, "SCREENDIR=" + home},
       .command = {"/usr/bin/screen", "-q", "/bin/sh", "-c", "\"$0\"; read line",
                   NAMESWAP_BINARY}});
  // GNU screen's own server leaves the program's session; it is ended with
  // everything in its session, also when a step fails.
  const EndsItsChildrensSessions cleanup(session.pid());
  const TwoPictures inside = runAndLook(session, files, &direct);
  expectSamePicture(inside.form, direct.form, "the form");
  expectSamePicture(inside.success, direct.success, "the success screen");
  session.type("\r");
  EXPECT_EQ(session.waitExit(), 0);
}

// On a terminal without colours, and under NO_COLOR: black on light grey is
// reverse video, bright white bold, and no colour is ever sent.
TEST(OtherTerminals, MonochromeAsTheMonochromeAdapterShowsIt) {
  const std::vector<std::string> settings[] = {
      {"LANG=C.UTF-8", "TERM=vt100"}, {"LANG=C.UTF-8", "TERM=xterm-256color", "NO_COLOR=1"}};
  for (const auto& environment : settings) {
    SCOPED_TRACE(environment.back());
    PtySession session({.environment = environment});
    session.start();
    waitForFirstPrompt(session);
    session.type("ab");
    ASSERT_TRUE(session.waitFor([&] { return session.cursor() == std::make_pair(15, 62); }));
    for (int row = 14; row <= 19; ++row) {
      for (int column = 40; column <= 78; ++column) {
        const bool typed = row == 15 && column >= 59 && column <= 61;
        const ShownCell cell = session.cell(row, column);
        ASSERT_EQ(cell.reverse, !typed) << row << "," << column;
        ASSERT_EQ(cell.bold, typed) << row << "," << column;
        ASSERT_EQ(cell.foreground, -1) << row << "," << column;
        ASSERT_EQ(cell.background, -1) << row << "," << column;
      }
    }
    EXPECT_EQ(cellsText(session, 15, 45, 17), "1st Filename:  ab");
    session.type("\x1b\r");
    ASSERT_EQ(session.waitExit(), cancelled);
    EXPECT_TRUE(session.cell(2, 1).bold);
    EXPECT_EQ(session.rowText(2).substr(0, 28), "Renaming Aborted by User !!!");
    EXPECT_FALSE(fakes::setsAColour(session.output()));
  }
}

const std::string banner(bannerLine);

// Where the cursor cannot be placed: plain prompts, the terminal's own line
// editing (its echo of an erase included), the plain text of the closing
// screen, and no control sequence. The terminal turns each line end into
// CR LF.
TEST(Dialogue, ADumbTerminalGetsPlainPromptsAndTheClosingText) {
  const std::string closing = banner + "\r\nRename Successful !!!\r\n";
  const std::string typedDialogue = "1st Filename:  ax\b \b\r\n2nd Filename:  b\r\n";
  const struct {
    const char* name;
    const char* term;
    std::optional<std::string> pipedInput;
    StandardOutput standardOutput;
    std::string onTerminal;
    std::string onStandardOutput;  // when it is a file
  } cases[] = {
      {"TERM=dumb", "TERM=dumb", std::nullopt, StandardOutput::terminal, typedDialogue + closing,
       ""},
      {"TERM empty", "TERM=", std::nullopt, StandardOutput::terminal, typedDialogue + closing, ""},
      {"TERM=vt52: a cursor addressing that is not ECMA-48's", "TERM=vt52", std::nullopt,
       StandardOutput::terminal, typedDialogue + closing, ""},
      {"names from a pipe: the program ends each prompt's line", "TERM=dumb", "a\nb\n",
       StandardOutput::terminal, "1st Filename:  \r\n2nd Filename:  \r\n" + closing, ""},
      {"output into a file: the dialogue stays on the terminal", "TERM=dumb", std::nullopt,
       StandardOutput::file, typedDialogue + closing, banner + "\nRename Successful !!!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFiles files;
    PtySession session({.directory = files.path(),
                        .environment = {"LANG=C.UTF-8", c.term},
                        .pipedInput = c.pipedInput,
                        .standardOutput = c.standardOutput});
    const termios settings = session.settings();
    session.start();
    if (!c.pipedInput) {
      ASSERT_TRUE(session.waitFor(
          [&] { return session.output().find("1st Filename:  ") != std::string::npos; }));
      session.type("ax\x7f\r");
      ASSERT_TRUE(session.waitFor(
          [&] { return session.output().find("2nd Filename:  ") != std::string::npos; }));
      session.type("b\r");
    }
    ASSERT_EQ(session.waitExit(), 0);
    EXPECT_EQ(files.contents("a"), "file B");
    EXPECT_EQ(files.contents("b"), "file A");
    // A file's text is appended to what the terminal got, once the run is over.
    EXPECT_EQ(session.output(), c.onTerminal + c.onStandardOutput);
    expectSameModes(session, settings);  // never changed: the terminal's own line editing
  }
}

// The terminal's own keys at a dialogue's prompt: Ctrl-D ends the input,
// and the closing text begins a line of its own; Ctrl-C ends the run as it
// ends any command, the terminal's settings untouched.
TEST(Dialogue, CtrlDEndsTheInputAndCtrlCTheRun) {
  for (const bool interrupt : {false, true}) {
    SCOPED_TRACE(interrupt ? "Ctrl-C" : "Ctrl-D");
    ScratchFiles files;
    PtySession session({.directory = files.path(), .environment = {"LANG=C.UTF-8", "TERM=dumb"}});
    const termios settings = session.settings();
    session.start();
    ASSERT_TRUE(session.waitFor(
        [&] { return session.output().find("1st Filename:  ") != std::string::npos; }));
    session.type(interrupt ? "\x03" : "\x04");
    if (interrupt) {
      EXPECT_EQ(session.waitExit(), 128 + SIGINT);
    } else {
      ASSERT_EQ(session.waitExit(), cancelled);
      EXPECT_EQ(session.output(),
                "1st Filename:  \r\n" + banner + "\r\nRenaming Aborted by User !!!\r\n");
    }
    EXPECT_EQ(files.contents("a"), "file A");
    expectSameModes(session, settings);
  }
}

// A printing terminal (hc in terminfo) keeps every byte it is sent: the plain
// dialogue, whatever else the entry says it can do.
TEST(Dialogue, AHardcopyTerminalGetsThePlainDialogue) {
  ScratchFiles files;
  const auto terminfo = files.path() / "terminfo";
  {
    std::ofstream(files.path() / "hardcopy.src")
        << "hardcopy|a printing terminal,\n\thc, os, cols#80, cup=\\E[%i%p1%d;%p2%dH,\n"
           "\tbel=^G, cr=\\r, cud1=\\n, ind=\\n,\n";
  }
  const std::string compile = "tic -o '" + terminfo.string() + "' '" +
                              (files.path() / "hardcopy.src").string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(compile.c_str()), 0);
  PtySession session(
      {.directory = files.path(),
       .environment = {"LANG=C.UTF-8", "TERM=hardcopy", "TERMINFO=" + terminfo.string()}});
  session.start();
  ASSERT_TRUE(session.waitFor(
      [&] { return session.output().find("1st Filename:  ") != std::string::npos; }));
  session.type("\r");
  ASSERT_EQ(session.waitExit(), cancelled);
  EXPECT_EQ(session.output(),
            "1st Filename:  \r\n" + banner + "\r\nRenaming Aborted by User !!!\r\n");
}

// Stopped at a prompt and continued: the prompt once more on a line of its
// own, and only once; typing goes on.
// The dialogue's closing text after an empty second name.
const std::string abortText = std::string(bannerLine) + "\r\nRenaming Aborted by User !!!\r\n";

TEST(Dialogue, AfterAStopThePromptIsShownAgainOnce) {
  PtySession session({.environment = {"LANG=C.UTF-8", "TERM=dumb"}, .asJob = true});
  session.start();
  ASSERT_TRUE(session.waitFor(
      [&] { return session.output().find("1st Filename:  ") != std::string::npos; }));
  session.signal(SIGTSTP);
  ASSERT_TRUE(session.waitStopped());
  session.continueInForeground();
  ASSERT_TRUE(session.waitFor([&] { return session.output().size() >= 32; }));
  // Each later step waits for what the program shows next; the whole output
  // at the end shows that no prompt came twice.
  session.type("a\r");
  ASSERT_TRUE(session.waitFor(
      [&] { return session.output().find("2nd Filename:  ") != std::string::npos; }));
  session.type("\r");
  ASSERT_EQ(session.waitExit(), cancelled);
  EXPECT_EQ(session.output(),
            "1st Filename:  \r\n1st Filename:  a\r\n2nd Filename:  \r\n" + abortText);
}

// Started in the background (`nameswap &`): it stops before it writes
// anything, and once in the foreground each prompt comes once.
TEST(Dialogue, StartedInTheBackgroundEachPromptComesOnce) {
  PtySession session(
      {.environment = {"LANG=C.UTF-8", "TERM=dumb"}, .asJob = true, .inBackground = true});
  session.start();
  ASSERT_TRUE(session.waitStopped());
  EXPECT_EQ(session.output(), "") << "nothing from the background";
  session.continueInForeground();
  ASSERT_TRUE(session.waitFor([&] { return session.output() == "1st Filename:  "; }));
  session.type("a\r");
  ASSERT_TRUE(session.waitFor(
      [&] { return session.output().find("2nd Filename:  ") != std::string::npos; }));
  session.type("\r");
  ASSERT_EQ(session.waitExit(), cancelled);
  EXPECT_EQ(session.output(), "1st Filename:  a\r\n2nd Filename:  \r\n" + abortText);
}

}  // namespace
}  // namespace nameswap::e2e
