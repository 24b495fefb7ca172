// The terminal layer in process, through the stand-in for its system calls
// (tests/support/fake_system.h), over a pseudo-terminal of the fake's: the
// claim, stops and continues from the foreground and the background, the
// write loop's waits, the give-back's order and deadline, the bounded
// retries, the calls that fail once, and the keys.
#include "terminal/terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "terminal/output.h"
#include "terminal/output_plan.h"
#include "terminal/terminal_modes.h"
#include "terminal/terminfo.h"
#include "tests/support/emulator.h"
#include "tests/support/fake_system.h"
#include "tests/support/fakes.h"
#include "tests/support/terminal_quirks.h"

namespace nameswap {
namespace {

using fakes::FakeSystem;

// The layer over the fake: a screen, and the terminal taking it over.
struct Layer {
  explicit Layer(FakeSystem::Options options = {}) : fake(std::move(options)) {
    screen.initScreen({1, 1});
  }

  FakeSystem fake;
  fakes::ThrowingErrors errors;
  TextScreen screen{errors};
  std::optional<Terminal> terminal;

  // The plan a run on a terminal gets: the form, raw keys, the screen on the
  // program's own open file description (or, `shared`, on the keys' own,
  // which is of others).
  void start(bool shared = false, bool transcript = false, TerminalCaps caps = {}) {
    terminal.emplace(
        TerminalSetup{.keysFd = fake.keysFd, .outFd = fake.outFd, .utf8 = true, .term = "xterm"},
        screen);
    OutputPlan plan = chooseOutput(true, !transcript, true);
    plan.screenFd =
        shared ? ScreenDescriptor(fake.keysFd, false) : ScreenDescriptor(fake.screenFd, true);
    plan.size = terminalSize(fake.keysFd);
    plan.caps = caps;
    plan.foregroundFd = fake.keysFd;
    terminal->start(std::move(plan));
  }
  // Started, with the panel and the first prompt sent, as at the first key.
  void startWithPanel(bool shared = false) {
    start(shared);
    drawPanel();
    flush();
  }
  // Sends what the screen shows, as before a key is awaited.
  void flush() {
    const timespec none{0, 0};
    terminal->waitForKeys(fake.keysFd, &none);
  }
  // The descriptor the screen goes out on.
  int screenFd(bool shared = false) const { return shared ? fake.keysFd : fake.screenFd; }
  void drawPanel() {
    screen.setColour(0, 7);
    for (int row = 14; row <= 19; ++row) {
      screen.locate(row, 40);
      screen.printText(std::string(39, ' '));
    }
    screen.locate(15, 45);
    screen.printText("1st Filename: ");
  }
  std::string shown() { return fake.shown(); }
  std::string said() { return fake.written(STDERR_FILENO); }
};

// Writes into `emulator` what its window shows after the layer's bytes: the
// window holding `shellText` at the start, and the shell writing it over the
// window again while the program was stopped (until the terminal was taken
// over after the stop).
void showAfterAStop(Layer& layer, const std::string& shellText, fakes::Emulator& emulator) {
  const int claimedAgain = layer.fake.find("tcsetattr", layer.fake.find("handler"), "raw");
  ASSERT_GE(claimedAgain, 0) << "the terminal taken over again after the stop";
  const std::size_t resumedAt = layer.fake.log[claimedAgain].shown;
  fakes::TerminalQuirks quirks(false);
  emulator.write(shellText);
  emulator.write(quirks.filter(layer.shown().substr(0, resumedAt)));
  emulator.write("\x1b[0m" + shellText + "\x1b[0m");
  emulator.write(quirks.filter(layer.shown().substr(resumedAt)));
}

// The cells beyond the 80x25 grid that are not blanks on `background`.
int cellsBeyondTheGridNotBlank(const fakes::Emulator& emulator, int rows, int columns,
                               int background) {
  int notBlank = 0;
  for (int row = 1; row <= rows; ++row) {
    for (int column = row <= 25 ? 81 : 1; column <= columns; ++column) {
      const fakes::ShownCell cell = emulator.cell(row, column);
      if (cell.text != " " || cell.background != background) ++notBlank;
    }
  }
  return notBlank;
}

// The bytes that give an xterm back, after a form at (15, 59).
bool endsWithTheGiveBack(const std::string& bytes) {
  return bytes.find("\x1b[0m\x1b[?7h\x1b[") != std::string::npos &&
         bytes.rfind("\x1b[?25h") != std::string::npos;
}

TEST(TerminalClaim, FromTheForegroundRawModeAndNothingWrittenYet) {
  Layer layer;
  layer.fake.type("\r");  // a lone Enter typed before raw mode
  layer.start();
  EXPECT_EQ(layer.fake.log.back().name, "tcsetattr");
  EXPECT_EQ(layer.fake.log.back().detail, "raw");
  EXPECT_TRUE(layer.fake.stops.empty());
  EXPECT_EQ(layer.fake.count("write"), 0) << "nothing written yet";
  const KeyboardSetup keys = layer.terminal->keyboardSetup();
  EXPECT_TRUE(keys.rawTerminal);
  EXPECT_EQ(keys.cookedBytes, 1u) << "a byte the line discipline had handled";
}

TEST(TerminalClaim, FromTheBackgroundItStopsFirstAsTheSystemWould) {
  const struct {
    const char* name;
    int continuesInBackground;
  } cases[] = {{"continued in the foreground", 0}, {"continued in the background first", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Layer layer;
    layer.fake.foreground = false;
    layer.fake.continuesInBackground = c.continuesInBackground;
    layer.start();
    EXPECT_EQ(layer.fake.stops, std::vector<int>(1 + c.continuesInBackground, SIGTTOU));
    EXPECT_GT(layer.fake.find("tcsetattr", 0, "raw"), layer.fake.find("stop"))
        << "raw only afterwards";
    layer.drawPanel();
    layer.flush();
    EXPECT_NE(layer.shown().find("1st Filename: "), std::string::npos);
  }
}

// An orphaned process group: the system drops the stop, and the terminal is
// never touched.
TEST(TerminalClaim, WhereItCannotStopTheTerminalIsLeftAlone) {
  Layer layer;
  layer.fake.foreground = false;
  layer.fake.stopsAreDropped = true;
  layer.start();
  layer.drawPanel();
  const timespec none{0, 0};
  EXPECT_EQ(layer.terminal->waitForKeys(layer.fake.keysFd, &none), KeyWait::Result::ready)
      << "the read ends the input";
  layer.terminal->finish();
  EXPECT_EQ(layer.fake.count("tcsetattr"), 0);
  EXPECT_EQ(layer.shown(), "");
}

// A read that failed with EIO: from the background it is the system's stop
// (SIGTTIN, as for a read); in the foreground the terminal has gone, and it
// is not made again.
TEST(TerminalClaim, AFailedReadIsMadeAgainOnlyFromTheBackground) {
  Layer layer;
  layer.start();
  EXPECT_FALSE(layer.terminal->backInForeground());
  EXPECT_TRUE(layer.fake.stops.empty());
  layer.fake.foreground = false;
  EXPECT_TRUE(layer.terminal->backInForeground());
  EXPECT_EQ(layer.fake.stops, std::vector<int>{SIGTTIN});
}

TEST(TerminalStop, GivesBackThenStopsThenTakesOverAndPaintsAnew) {
  Layer layer;
  layer.startWithPanel();
  const std::size_t before = layer.shown().size();
  layer.fake.log.clear();
  layer.fake.send(SIGTSTP);  // blocked: taken in the wait
  EXPECT_TRUE(layer.fake.stops.empty()) << "a stop waits for the wait";
  layer.flush();
  ASSERT_EQ(layer.fake.stops, std::vector<int>{SIGTSTP});
  const int modesBack = layer.fake.find("tcsetattr", 0, "start");
  const int bytesBack = layer.fake.find("write", modesBack);
  const int stop = layer.fake.find("stop");
  const int raw = layer.fake.find("tcsetattr", 0, "raw");
  const int repaint = layer.fake.find("write", raw);
  EXPECT_TRUE(modesBack >= 0 && modesBack < bytesBack && bytesBack < stop && stop < raw &&
              raw < repaint)
      << "modes back, bytes back, stop, raw, repaint";
  const std::string after = layer.shown().substr(before);
  EXPECT_TRUE(endsWithTheGiveBack(after.substr(0, after.find("\x1b[?25l"))));
  EXPECT_NE(after.find("1st Filename: ", after.find("\x1b[?25h")), std::string::npos)
      << "the form painted anew after the continue";
}

// The form drawn in a window of 400 by 400 without bce, whose clear is then
// painted in pieces.
void startInAHugeWindowWithoutBce(Layer& layer) {
  layer.fake.resize(400, 400);
  layer.start(false, false, {.backgroundColourErase = false});
  layer.drawPanel();
  layer.flush();
}

TEST(TerminalStop, AStopInALongPaintActsWithinOnePiece) {
  Layer layer;
  startInAHugeWindowWithoutBce(layer);
  int pieces = 0;
  layer.fake.onScreenWrite = [&](std::size_t) {
    if (++pieces == 1 && layer.fake.stops.empty()) layer.fake.send(SIGTSTP);
  };
  layer.screen.setColour(15, 0);
  layer.screen.clearScreen();
  const int firstWrite = static_cast<int>(layer.fake.log.size());
  layer.flush();
  ASSERT_EQ(layer.fake.stops, std::vector<int>{SIGTSTP});
  const int stop = layer.fake.find("stop");
  EXPECT_EQ(layer.fake.writesTo(layer.screenFd(), firstWrite, stop), 2)
      << "one piece, then the give-back";
}

// After the renames a terminating signal waits for the wait. In a long
// closing paint it comes in before the next piece, whether the terminal has
// room (ppoll lets nothing in then) or does not read (in ppoll itself), and
// once the handler has given the terminal back, nothing more is written.
TEST(TerminalSignals, ATerminatingSignalInALongPaintEndsItAfterTheGiveBack) {
  for (const bool terminalReads : {true, false}) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(strsignal(signal)) +
                   (terminalReads ? ", the terminal reading" : ", the terminal not reading"));
      Layer layer;
      startInAHugeWindowWithoutBce(layer);
      layer.terminal->hold();
      layer.screen.setColour(15, 0);
      layer.screen.clearScreen();
      layer.screen.printText("Rename Successful !!!");
      int pieces = 0;
      layer.fake.onScreenWrite = [&](std::size_t) {
        if (++pieces != 2) return;
        if (terminalReads) {
          layer.fake.send(signal);
        } else {
          layer.fake.room = 0;
          layer.fake.onBlock = [&] { layer.fake.send(signal); };
        }
      };
      layer.terminal->finish();
      EXPECT_EQ(layer.fake.endedBy(), signal) << "the signal ended the process";
      const int handler = layer.fake.find("handler");
      ASSERT_GE(handler, 0);
      EXPECT_EQ(layer.fake.log[handler].value, signal);
      const int modesBack = layer.fake.find("tcsetattr", handler, "start");
      EXPECT_GT(modesBack, handler) << "the handler gave the terminal back";
      const int writesAfter = modesBack < 0 ? 0 : layer.fake.writesTo(layer.screenFd(), modesBack);
      // The give-back's bytes, where the terminal takes them, and nothing else.
      EXPECT_EQ(writesAfter, terminalReads ? 1 : 0) << "nothing written after the give-back";
      if (terminalReads) {
        const std::string& shown = layer.shown();
        EXPECT_TRUE(endsWithTheGiveBack(shown.substr(shown.rfind("\x1b[0m"))));
      }
      EXPECT_LE(pieces, 3) << "ended within a piece of the signal";
    }
  }
}

TEST(TerminalOutput, ATerminalThatTakesOutputSlowlyGetsEveryByteInOrder) {
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "a descriptor of others" : "the program's own description");
    Layer layer;
    layer.start(shared);
    layer.fake.room = 100;
    int blocked = 0;
    layer.fake.onBlock = [&] {
      ++blocked;
      layer.fake.room = 100;
    };
    layer.fake.fail("write", EINTR);
    layer.drawPanel();
    layer.flush();
    EXPECT_GT(blocked, 0);
    fakes::Emulator emulator(25, 80);
    emulator.write(layer.shown());
    EXPECT_EQ(emulator.rowText(15).substr(44, 14), "1st Filename: ");
    EXPECT_EQ(emulator.cell(19, 78).background, 7);
  }
}

// On a descriptor of others (never made non-blocking) a write that the
// terminal cannot take would block with the signals held: each write is at
// most sharedWriteLimit bytes and comes after the wait says there is room,
// the bytes that give the terminal back included.
TEST(TerminalOutput, OnADescriptorOfOthersEachWriteIsSmallAndWaitedFor) {
  Layer layer;
  layer.startWithPanel(true);
  layer.terminal->finish();
  int writes = 0;
  for (std::size_t i = 0; i < layer.fake.log.size(); ++i) {
    const FakeSystem::Call& call = layer.fake.log[i];
    if (call.name != "write" || call.fd != layer.screenFd(true)) continue;
    ++writes;
    EXPECT_LE(call.value, static_cast<long long>(sharedWriteLimit)) << i;
    ASSERT_GT(i, 0u);
    const std::string& waited = layer.fake.log[i - 1].name;
    EXPECT_TRUE(waited == "ppoll" || waited == "poll") << i << ": after " << waited;
  }
  EXPECT_GE(writes, 3) << "the screen in pieces, then the give-back";
  EXPECT_TRUE(endsWithTheGiveBack(layer.shown()));
}

TEST(TerminalOutput, OnlyAHangUpOrAFailedWriteMeansTheTerminalHasGone) {
  const struct {
    const char* name;
    std::function<void(FakeSystem&)> fault;
    bool gone;
    int ppolls = 0;  // how many waits there were, where that is the point
  } cases[] = {
      {"a write that fails", [](FakeSystem& f) { f.fail("write", EIO); }, true},
      {"a hang-up",
       [](FakeSystem& f) {
         f.room = 0;
         f.hungUp = true;
       },
       true},
      {"a wait that fails once",
       [](FakeSystem& f) {
         f.room = 0;
         f.fail("ppoll", ENOMEM);
         f.onBlock = [&f] { f.room = static_cast<std::size_t>(-1); };
       },
       false},
      {"a wait that always fails: gone after the retries",
       [](FakeSystem& f) {
         f.room = 0;
         f.fail("ppoll", ENOMEM, -1);
       },
       true, 2 * callRetries},  // the screen's wait, then the keys'
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Layer layer;
    layer.start();
    c.fault(layer.fake);
    layer.drawPanel();
    layer.flush();
    if (c.ppolls != 0) {
      EXPECT_EQ(layer.fake.count("ppoll"), c.ppolls) << "bounded";
    }
    layer.fake.room = static_cast<std::size_t>(-1);
    layer.fake.hungUp = false;
    const std::size_t before = layer.shown().size();
    layer.screen.locate(15, 60);
    layer.screen.printText("x");
    layer.flush();
    EXPECT_EQ(layer.shown().size() > before, !c.gone) << "drawn after the fault";
  }
}

// A resize while the terminal does not read: the half-sent picture is
// dropped and the window painted anew at once, and drawing goes on.
TEST(TerminalOutput, AResizeWhileTheTerminalDoesNotReadPaintsAnewAtOnce) {
  Layer layer;
  layer.start();
  layer.drawPanel();
  layer.fake.room = 200;
  std::size_t beforeResize = 0;
  int blocks = 0;
  layer.fake.onBlock = [&] {
    if (++blocks == 1) {
      beforeResize = layer.shown().size();
      layer.fake.resize(30, 100);
      layer.fake.send(SIGWINCH);
    } else {
      layer.fake.room = static_cast<std::size_t>(-1);
    }
  };
  layer.flush();
  ASSERT_GE(blocks, 2);
  fakes::Emulator emulator(25, 80);
  emulator.write(layer.shown().substr(0, beforeResize));
  // A terminal may move what it shows anywhere at a resize: at worst it is
  // all gone.
  emulator.resize(30, 100);
  emulator.write("\x1b[H\x1b[2J");
  emulator.write(layer.shown().substr(beforeResize));
  EXPECT_EQ(emulator.rowText(15).substr(44, 14), "1st Filename: ");
  for (int row = 14; row <= 19; ++row) {
    for (int column = 40; column <= 78; ++column) {
      ASSERT_EQ(emulator.cell(row, column).background, 7) << row << "," << column;
    }
  }
  const std::size_t drawn = layer.shown().size();
  layer.screen.locate(15, 60);
  layer.screen.setColour(15, 0);
  layer.screen.printText("x");
  layer.flush();
  emulator.write(layer.shown().substr(drawn));
  EXPECT_EQ(emulator.cell(15, 60).text, "x") << "drawing goes on";
}

TEST(TerminalGiveBack, ModesFirstThenTheBytesWithinTheDeadline) {
  Layer layer;
  layer.startWithPanel();
  layer.fake.room = 0;  // the terminal stops reading
  layer.fake.log.clear();
  const long long start = layer.fake.nowMs;
  layer.terminal->release();
  const int modes = layer.fake.find("tcsetattr", 0, "start");
  ASSERT_GE(modes, 0);
  EXPECT_LT(modes, layer.fake.find("poll"));
  EXPECT_LE(layer.fake.nowMs - start, restoreWaitMs) << "it waited no longer than the deadline";
  EXPECT_GE(layer.fake.nowMs - start, restoreWaitMs - 1) << "it did wait for room";
}

// The retries have bounds, and modes that cannot be put back are said.
TEST(TerminalGiveBack, ModesThatCannotBePutBackAreSaid) {
  const struct {
    const char* name;
    int error, times;
    int calls;
    std::string said;
  } cases[] = {
      {"EINTR once: made again", EINTR, 1, 2, ""},
      {"EINTR for ever: the retries run out", EINTR, -1, callRetries,
       "nameswap: cannot restore the terminal's modes: Interrupted system call; 'stty sane' "
       "restores them\n"},
      {"EIO: not made again", EIO, 1, 1,
       "nameswap: cannot restore the terminal's modes: Input/output error; 'stty sane' restores "
       "them\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Layer layer;
    layer.startWithPanel();
    layer.fake.log.clear();
    layer.fake.fail("tcsetattr", c.error, c.times);
    layer.terminal->finish();
    EXPECT_EQ(layer.fake.count("tcsetattr"), c.calls);
    EXPECT_EQ(layer.said(), c.said);
    EXPECT_TRUE(endsWithTheGiveBack(layer.shown())) << "the bytes go out all the same";
  }
}

// The give-back from a signal handler says it too, without the reason.
TEST(TerminalGiveBack, AHandlersGiveBackSaysModesItCannotPutBack) {
  Layer layer;
  layer.startWithPanel();
  layer.fake.fail("tcsetattr", EIO, -1);
  layer.fake.send(SIGTERM);
  EXPECT_EQ(layer.fake.endedBy(), SIGTERM);
  EXPECT_EQ(layer.said(),
            "nameswap: cannot restore the terminal's modes; 'stty sane' restores them\n");
}

TEST(TerminalGiveBack, APollThatFailsForWantOfMemoryIsMadeAgain) {
  Layer layer;
  layer.startWithPanel(true);
  layer.fake.fail("poll", ENOMEM, 2);
  layer.terminal->release();
  EXPECT_TRUE(endsWithTheGiveBack(layer.shown()));
}

TEST(TerminalFinish, TheSignalsAreLetInBeforeThePlainTextGoesOut) {
  Layer layer;
  layer.start(false, true);
  layer.drawPanel();
  layer.flush();
  layer.terminal->hold();  // the renames
  layer.screen.clearScreen();
  layer.screen.printText("Rename Successful !!!");
  layer.fake.log.clear();
  layer.terminal->finish();
  EXPECT_EQ(layer.terminal->writePlainText(layer.fake.outFd), 0);
  int text = -1, lastMask = -1;
  for (int i = 0; i < static_cast<int>(layer.fake.log.size()) && text < 0; ++i) {
    const FakeSystem::Call& call = layer.fake.log[i];
    if (call.name == "write" && call.fd == layer.fake.outFd) text = i;
    if (call.name == "mask") lastMask = i;
  }
  ASSERT_GE(text, 0);
  ASSERT_GE(lastMask, 0);
  EXPECT_EQ(layer.fake.log[lastMask].detail, "lets SIGTERM in")
      << "a full pipe nobody reads must not keep out a signal that ends the run";
  EXPECT_EQ(layer.fake.written(layer.fake.outFd), "Rename Successful !!!\n");
}

// A terminating signal that came during the renames waits through the end
// of the run, so that the run can say what it must: the closing screen
// goes out (a terminal that does not read gets restoreWaitMs), the
// terminal is given back, and the signal ends the process at release().
TEST(TerminalFinish, ASignalHeldDuringTheRenamesWaitsForRelease) {
  for (const bool terminalReads : {true, false}) {
    SCOPED_TRACE(terminalReads ? "the terminal reading" : "the terminal not reading");
    Layer layer;
    layer.start(false, true);
    layer.drawPanel();
    layer.flush();
    layer.terminal->hold();  // the renames
    layer.fake.send(SIGTERM);
    layer.screen.clearScreen();
    layer.screen.printText("File(s) Not Found");
    if (!terminalReads) layer.fake.room = 0;
    const long long start = layer.fake.nowMs;
    layer.terminal->finish();
    EXPECT_FALSE(layer.fake.ended()) << "the signal waits";
    EXPECT_TRUE(layer.terminal->signalWaits());
    EXPECT_LE(layer.fake.nowMs - start, 2 * restoreWaitMs)
        << "the closing screen's time is bounded";
    EXPECT_GE(layer.fake.find("tcsetattr", 0, "start"), 0) << "the modes given back";
    if (terminalReads) {
      EXPECT_NE(layer.shown().find("File(s) Not Found"), std::string::npos);
      EXPECT_TRUE(endsWithTheGiveBack(layer.shown()));
    }
    layer.terminal->release();
    EXPECT_EQ(layer.fake.endedBy(), SIGTERM);
  }
}

TEST(TerminalStart, ARawModeRefusedGivesThePlainDialogue) {
  Layer layer;
  layer.fake.fail("tcsetattr", EIO);
  layer.start();
  EXPECT_FALSE(layer.terminal->keyboardSetup().rawTerminal);
  layer.drawPanel();
  layer.flush();
  EXPECT_EQ(layer.shown().find('\x1b'), std::string::npos) << "no form: plain text";
}

TEST(TerminalModesTest, TheQuestionsAtTheStartSurviveOneFailure) {
  const struct {
    const char* name;
    int error, times;
    bool terminal;
  } cases[] = {
      {"EINTR once", EINTR, 1, true},
      {"EIO once", EIO, 1, true},
      {"EIO every time", EIO, -1, false},
      {"ENOTTY: no terminal", ENOTTY, 1, false},
  };
  for (const auto& c : cases) {
    FakeSystem fake;
    fake.fail("tcgetattr", c.error, c.times);
    EXPECT_EQ(isTerminal(fake.keysFd), c.terminal) << c.name;
  }
}

// The capabilities a test gives, instead of the host's terminfo.
TerminalCaps anEcma48Terminal(const char*, int, const char*) {
  return {};
}

TEST(OutputPlanOpen, TheScreensDescriptor) {
  const struct {
    const char* name;
    FakeSystem::Options options;
    std::function<void(FakeSystem&)> setUp;
    bool standardError;  // the screen on standard error's descriptor
    bool owned;
    bool transcript;
  } cases[] = {
      {"opened anew through /proc, non-blocking", {}, [](FakeSystem&) {}, false, true, true},
      {"opened as a standard descriptor's number: moved above 2",
       {.openGivesStandard = STDOUT_FILENO},
       [](FakeSystem&) {},
       false,
       true,
       true},
      // /dev/tty is not there either (not the controlling terminal): only
      // the name ttyname_r answers leads to the terminal.
      {"/proc refused: opened anew by the terminal's own name",
       {.controlling = false},
       [](FakeSystem& f) { f.fail("open", EACCES, 1); },
       false,
       true,
       true},
      {"nothing to open: a descriptor of others, never a read-only one",
       {.keysReadOnly = true, .standardOnTerminal = {STDERR_FILENO}},
       [](FakeSystem& f) { f.fail("open", EACCES, -1); },
       true,
       false,
       true},
      // isatty on standard output fails every time (EIO), but TIOCGDEV
      // names the screen's terminal: no plain text goes onto it.
      {"standard output the same terminal, though isatty failed",
       {.outputOnTerminal = true},
       [](FakeSystem& f) { f.fail("tcgetattr", EIO, callRetries); },
       false,
       true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake(c.options);
    c.setUp(fake);
    const OutputPlan plan =
        planOutput(true, fake.keysFd, fake.outFd, "xterm", nullptr, anEcma48Terminal);
    if (c.standardError) {
      EXPECT_EQ(plan.screenFd.fd(), STDERR_FILENO);
    } else {
      ASSERT_GT(plan.screenFd.fd(), STDERR_FILENO);
      EXPECT_NE(plan.screenFd.fd(), fake.keysFd);
      EXPECT_NE(plan.screenFd.fd(), fake.outFd);
      EXPECT_TRUE(fcntl(plan.screenFd.fd(), F_GETFL) & O_NONBLOCK)
          << "a terminal that stops reading must never hold a write";
    }
    if (c.options.openGivesStandard >= 0) {
      const int closed = fake.find("close");
      ASSERT_GE(closed, 0);
      EXPECT_EQ(fake.log[closed].fd, c.options.openGivesStandard) << "the standard number given up";
    }
    EXPECT_EQ(plan.screenFd.owned(), c.owned);
    EXPECT_EQ(plan.screen, ScreenKind::form);
    EXPECT_EQ(plan.transcript, c.transcript);
  }
}

// A terminal that is not the process's controlling one has no foreground
// process group: nothing stops a process that touches it, and the program
// takes it over at once.
TEST(TerminalClaim, ATerminalThatIsNotTheControllingOneIsTakenAtOnce) {
  Layer layer({.controlling = false});
  layer.fake.foreground = false;  // what tcgetpgrp would say, if it could
  layer.startWithPanel();
  EXPECT_TRUE(layer.fake.stops.empty());
  EXPECT_GE(layer.fake.find("tcsetattr", 0, "raw"), 0);
  EXPECT_NE(layer.shown().find("1st Filename: "), std::string::npos);
}

// SIGSTOP cannot be caught: the continue alone says the shell may have
// changed the modes and written over the picture, so the form is claimed
// and painted anew.
TEST(TerminalStop, AContinueAfterAStopThatCannotBeCaughtPaintsAnew) {
  Layer layer;
  layer.startWithPanel();
  const std::size_t before = layer.shown().size();
  layer.fake.send(SIGSTOP);
  ASSERT_EQ(layer.fake.stops, std::vector<int>{SIGSTOP});
  layer.fake.setModesAsTheShellDoes();
  layer.flush();
  EXPECT_NE(layer.shown().find("1st Filename: ", before), std::string::npos) << "painted anew";
  EXPECT_EQ(layer.fake.modes().c_lflag & ICANON, 0u) << "raw again";
}

// Keys typed on the terminal reach the key reader through the table; a read
// that finds nothing waits for the keys, and a read refused from the
// background is made again once the process is in the foreground.
TEST(TerminalKeys, TypedKeysAndReadsThatFail) {
  const struct {
    const char* name;
    std::function<void(FakeSystem&)> fault;
    std::vector<int> codes;  // -1: the end of input
    std::vector<int> stops;
  } cases[] = {
      {"typed keys", [](FakeSystem&) {}, {'a', 'b', 13}, {}},
      {"a read that finds nothing (EAGAIN) waits, then reads",
       [](FakeSystem& f) { f.fail("read", EAGAIN); },
       {'a', 'b', 13},
       {}},
      {"EIO in the foreground: the terminal has gone, the input ends",
       [](FakeSystem& f) { f.fail("read", EIO); },
       {-1},
       {}},
      {"EIO from the background: stopped as the system would, then read",
       [](FakeSystem& f) {
         f.fail("read", EIO);
         // As the shell makes the job a background one, just then.
         f.onRead = [&f, first = true]() mutable {
           if (std::exchange(first, false)) f.foreground = false;
         };
       },
       {'a', 'b', 13},
       {SIGTTIN}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Layer layer;
    layer.start();
    KeyReader keyboard(layer.fake.keysFd, layer.terminal->keyboardSetup(), *layer.terminal);
    layer.fake.type("ab\r");
    c.fault(layer.fake);
    std::vector<int> codes;
    while (codes.size() < c.codes.size()) {
      const std::optional<Key> key = keyboard.readKey();
      codes.push_back(key ? key->code : -1);
      if (!key) break;
    }
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(layer.fake.stops, c.stops);
  }
}

// --- Faults that only a pinned moment shows.

// A key wait whose ppoll keeps failing (for want of memory) is no time-out:
// the reader would spin, and cut a key sequence split across reads as if the
// escape delay had passed. After the bounded retries the read tells.
TEST(TerminalKeys, AWaitThatKeepsFailingIsNoTimeOut) {
  Layer layer;
  layer.startWithPanel();
  layer.fake.fail("ppoll", ENOMEM, -1);
  const int before = layer.fake.count("ppoll");
  const timespec escapeDelay{0, KeyReader::escapeDelayMs * 1'000'000L};
  EXPECT_EQ(layer.terminal->waitForKeys(layer.fake.keysFd, &escapeDelay), KeyWait::Result::ready);
  EXPECT_EQ(layer.fake.count("ppoll") - before, callRetries);
}

// Reads that keep finding nothing while the wait says there are keys end
// the input after callRetries of them, as the end of input does.
TEST(TerminalKeys, ReadsThatKeepFindingNothingEndTheInput) {
  Layer layer;
  layer.start();
  KeyReader keyboard(layer.fake.keysFd, layer.terminal->keyboardSetup(), *layer.terminal);
  layer.fake.type("a");  // the wait finds the terminal readable
  layer.fake.fail("read", EAGAIN, -1);
  EXPECT_EQ(keyboard.readKey(), std::nullopt);
  EXPECT_EQ(layer.fake.count("read", "failed"), callRetries);
}

// Reads that find nothing now and then, each followed by one that finds
// the key: the bound is on such reads in a row, not in all, so every key
// comes.
TEST(TerminalKeys, ReadsThatFindNothingNowAndThenLoseNoKey) {
  Layer layer;
  layer.start();
  KeyReader keyboard(layer.fake.keysFd, layer.terminal->keyboardSetup(), *layer.terminal);
  const std::string typed = "abcdefghij";
  layer.fake.type(typed);
  std::string read;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    layer.fake.fail("read", EAGAIN);
    const std::optional<Key> key = keyboard.readKey();
    if (!key) break;
    read += static_cast<char>(key->code);
  }
  EXPECT_EQ(read, typed);
  EXPECT_EQ(layer.fake.count("read", "failed"), static_cast<int>(typed.size()));
}

// The hold ended, faults sent from outside act again: while the closing
// screen waits for a terminal that does not read, kill -SEGV ends the run.
TEST(TerminalSignals, AFaultSentAfterTheHoldActsAtOnce) {
  Layer layer;
  layer.startWithPanel();
  layer.terminal->hold();
  layer.screen.setColour(15, 0);
  layer.screen.clearScreen();
  layer.screen.printText("Rename Successful !!!");
  layer.fake.room = 0;
  int blocks = 0;
  layer.fake.onBlock = [&] {
    if (++blocks == 1) {
      layer.fake.send(SIGSEGV);
    } else {
      layer.fake.room = static_cast<std::size_t>(-1);
    }
  };
  layer.terminal->finish();
  EXPECT_EQ(layer.fake.endedBy(), SIGSEGV);
  EXPECT_EQ(blocks, 1) << "ended in the wait it was sent in";
}

// A signal the caller had blocked, and that is pending, stays so through a
// closing screen in pieces: the wait after the hold lets in what it let in
// before it, no more.
TEST(TerminalSignals, ASignalTheCallerBlockedStaysBlockedThroughTheClosingScreen) {
  Layer layer;
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sys().sigprocmask(SIG_BLOCK, &usr1, nullptr);
  layer.fake.send(SIGUSR1);
  startInAHugeWindowWithoutBce(layer);
  layer.terminal->hold();
  layer.screen.setColour(15, 0);
  layer.screen.clearScreen();
  layer.terminal->finish();
  EXPECT_GT(layer.fake.writesTo(layer.screenFd()), 3) << "in pieces";
  EXPECT_FALSE(layer.fake.ended());
  EXPECT_TRUE(layer.fake.blocked(SIGUSR1)) << "the caller's mask back";
}

// Without handlers (names given, or no terminal) the hold is the mask
// alone: a fault sent from outside waits for the end of the run too.
TEST(TerminalSignals, WithoutHandlersAFaultSentDuringTheHoldWaits) {
  FakeSystem fake;
  fakes::ThrowingErrors errors;
  TextScreen screen(errors);
  Terminal terminal({.namesGiven = true}, screen);
  terminal.start();
  terminal.hold();
  fake.send(SIGSEGV);
  EXPECT_FALSE(fake.ended()) << "it waits for the renames";
  terminal.finish();
  EXPECT_EQ(fake.endedBy(), SIGSEGV) << "once the run has ended";
}

// The restore bytes are published before the write that needs them: a
// terminating signal while the first paint is held up gives the terminal
// back with the colours reset and the cursor shown.
TEST(TerminalSignals, ASignalDuringTheFirstPaintFindsTheBytesThatUndoIt) {
  Layer layer;
  layer.start();
  layer.drawPanel();
  layer.fake.onScreenWrite = [&](std::size_t) {
    if (!layer.fake.ended()) layer.fake.send(SIGTERM);
  };
  layer.flush();
  EXPECT_EQ(layer.fake.endedBy(), SIGTERM);
  EXPECT_TRUE(endsWithTheGiveBack(layer.shown())) << "the handler sent the bytes";
}

// The bytes a handler or a give-back out of memory sends are the last ones
// published, whichever of the two slots they went into.
TEST(SignalGuardBytes, TheLastPublicationIsTheOneRead) {
  SignalGuard guard;
  for (const std::string_view bytes :
       {"\x1b[0m\x1b[1;1H", "\x1b[0m\x1b[?7h\x1b[3;1H\x1b[?25h", "x"}) {
    guard.publishRestoreBytes(bytes);
    EXPECT_EQ(guard.publishedRestoreBytes(), bytes);
  }
}

// The end of the run and a signal at its two last moments: during the write
// of the give-back's bytes (the handler gives the terminal back once more),
// and between that give-back and the guard's release (nothing more is
// written). Either way the terminal ends in its own modes.
TEST(TerminalSignals, ASignalDuringTheLastGiveBack) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "after the renames: let in at the release"
                      : "nothing held: taken in the give-back's write");
    Layer layer;
    layer.startWithPanel();
    if (held) layer.terminal->hold();
    layer.screen.setColour(15, 0);
    layer.screen.clearScreen();
    layer.screen.printText("Renaming Aborted by User !!!");
    layer.flush();
    const int giveBack = static_cast<int>(layer.fake.log.size());
    layer.fake.onScreenWrite = [&](std::size_t) {
      if (!layer.fake.ended() && layer.fake.count("handler") == 0) layer.fake.send(SIGTERM);
    };
    layer.terminal->finish();
    EXPECT_EQ(layer.fake.endedBy(), SIGTERM);
    EXPECT_NE(layer.fake.modes().c_lflag & ICANON, 0u) << "the shell's modes";
    EXPECT_TRUE(endsWithTheGiveBack(layer.shown()));
    EXPECT_EQ(layer.fake.writesTo(layer.screenFd(), giveBack), 1)
        << "the give-back's bytes once: the flow's, or, where the signal cut into that write, "
           "the handler's";
  }
}

// A stop and a continue during the closing screen of a large window without
// bce, also a stop the system discards: the window is cleared again and
// painted to its last cell, whatever the shell wrote over it meanwhile.
TEST(TerminalStop, AStopDuringTheClosingScreenLeavesNoShellTextInTheWindow) {
  // Large enough that the closing clear goes out in more than one piece.
  const int rows = 100, columns = 400;
  std::string shellText;
  for (int row = 1; row <= rows; ++row) {
    shellText += "\x1b[" + std::to_string(row) + ";1H" + std::string(columns, 'S');
  }
  for (const bool dropped : {false, true}) {
    SCOPED_TRACE(dropped ? "the stop discarded" : "stopped and continued");
    Layer layer;
    layer.fake.resize(rows, columns);
    layer.start(false, false, {.backgroundColourErase = false});
    layer.drawPanel();
    layer.flush();
    layer.fake.stopsAreDropped = dropped;
    layer.terminal->hold();
    layer.screen.setColour(15, 0);
    layer.screen.clearScreen();
    layer.screen.printText("Rename Successful !!!");
    int writes = 0;
    layer.fake.onScreenWrite = [&](std::size_t) {
      if (++writes == 1) layer.fake.send(SIGTSTP);
    };
    layer.terminal->finish();
    fakes::Emulator emulator(rows, columns);
    ASSERT_NO_FATAL_FAILURE(showAfterAStop(layer, shellText, emulator));
    const int shellCells = cellsBeyondTheGridNotBlank(emulator, rows, columns, 0);
    EXPECT_EQ(shellCells, 0) << "cells beyond the grid not blanked in the closing colours";
    EXPECT_EQ(emulator.rowText(1).substr(0, 21), "Rename Successful !!!");
  }
}

// A stop after a resize, before any clear: the window was blanked in the
// terminal's default colours, and after the continue it is blanked so
// again, whatever the shell wrote over it meanwhile.
TEST(TerminalStop, AStopAfterAResizeBlanksTheWindowInTheDefaultColoursAgain) {
  const int rows = 40, columns = 120;
  std::string shellText;
  for (int row = 1; row <= rows; ++row) {
    shellText += "\x1b[" + std::to_string(row) + ";1H\x1b[44m" + std::string(columns, 'S');
  }
  Layer layer;
  layer.start(false, false, {.backgroundColourErase = false});
  layer.drawPanel();
  layer.flush();
  layer.fake.resize(rows, columns);
  layer.fake.send(SIGWINCH);
  layer.flush();
  layer.fake.send(SIGTSTP);
  layer.flush();
  fakes::Emulator emulator(rows, columns);
  ASSERT_NO_FATAL_FAILURE(showAfterAStop(layer, shellText, emulator));
  const int notBlank = cellsBeyondTheGridNotBlank(emulator, rows, columns, -1);
  EXPECT_EQ(notBlank, 0) << "cells beyond the grid not blank in the default colours";
  EXPECT_EQ(emulator.rowText(15).substr(44, 14), "1st Filename: ");
}

}  // namespace
}  // namespace nameswap
