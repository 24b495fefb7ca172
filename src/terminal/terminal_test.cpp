// The terminal layer in process, through the stand-in for its system calls
// (tests/support/fake_system.h): the claim, stops and continues from the
// foreground and the background, the write loop's waits, the give-back's
// order and deadline, the bounded retries and the calls that fail once.
#include "terminal/terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <string>

#include "terminal/output.h"
#include "terminal/output_plan.h"
#include "terminal/terminal_modes.h"
#include "tests/support/emulator.h"
#include "tests/support/fake_system.h"
#include "tests/support/fakes.h"

namespace nameswap {
namespace {

using fakes::FakeSystem;

// The layer over the fake: a screen, and the terminal taking it over.
struct Layer {
  FakeSystem fake;
  fakes::ThrowingErrors errors;
  TextScreen screen{errors};
  std::optional<Terminal> terminal;

  Layer() { screen.initScreen({1, 1}); }

  // The plan a run on a terminal gets: the form, raw keys, the screen on the
  // program's own open file description (or, `shared`, on one of others).
  void start(bool shared = false, bool transcript = false, TerminalCaps caps = {}) {
    terminal.emplace(TerminalSetup{.keysFd = FakeSystem::keysFd,
                                   .outFd = FakeSystem::outFd,
                                   .utf8 = true,
                                   .term = "xterm"},
                     screen);
    OutputPlan plan = chooseOutput(true, !transcript, true);
    plan.screenFd = ScreenDescriptor(FakeSystem::screenFd, !shared);
    plan.size = {fake.rows, fake.columns};
    plan.caps = caps;
    plan.foregroundFd = FakeSystem::keysFd;
    terminal->start(std::move(plan));
  }
  // Sends what the screen shows, as before a key is awaited.
  void flush() {
    const timespec none{0, 0};
    terminal->waitForKeys(FakeSystem::keysFd, &none);
  }
  void drawPanel() {
    screen.setColour(0, 7);
    for (int row = 14; row <= 19; ++row) {
      screen.locate(row, 40);
      screen.printText(std::string(39, ' '));
    }
    screen.locate(15, 45);
    screen.printText("1st Filename: ");
  }
  std::string shown() { return fake.written[FakeSystem::screenFd]; }
  std::string said() { return fake.written[STDERR_FILENO]; }
};

// The bytes that give an xterm back, after a form at (15, 59).
bool endsWithTheGiveBack(const std::string& bytes) {
  return bytes.find("\x1b[0m\x1b[?7h\x1b[") != std::string::npos &&
         bytes.rfind("\x1b[?25h") != std::string::npos;
}

TEST(TerminalClaim, FromTheForegroundRawModeAndNothingWrittenYet) {
  Layer layer;
  layer.fake.typedAhead = 1;  // a lone Enter typed before raw mode
  layer.start();
  EXPECT_EQ(layer.fake.log.back(), "tcsetattr raw");
  EXPECT_TRUE(layer.fake.stops.empty());
  EXPECT_EQ(layer.shown(), "");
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
    EXPECT_GT(layer.fake.find("tcsetattr raw"), layer.fake.find("stop")) << "raw only afterwards";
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
  EXPECT_EQ(layer.terminal->waitForKeys(FakeSystem::keysFd, &none), KeyWait::Result::ready)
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
  layer.start();
  layer.drawPanel();
  layer.flush();
  const std::size_t before = layer.shown().size();
  layer.fake.log.clear();
  layer.fake.send(SIGTSTP);  // blocked: taken in the wait
  EXPECT_TRUE(layer.fake.stops.empty()) << "a stop waits for the wait";
  layer.flush();
  ASSERT_EQ(layer.fake.stops, std::vector<int>{SIGTSTP});
  const int modesBack = layer.fake.find("tcsetattr start");
  const int bytesBack = layer.fake.find("write", modesBack);
  const int stop = layer.fake.find("stop");
  const int raw = layer.fake.find("tcsetattr raw");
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
  layer.fake.rows = 400;
  layer.fake.columns = 400;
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
  int writesBefore = 0;
  for (int i = firstWrite; i < stop; ++i) {
    if (layer.fake.log[i].rfind("write 511", 0) == 0) ++writesBefore;
  }
  EXPECT_EQ(writesBefore, 2) << "one piece, then the give-back";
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
      try {
        layer.terminal->finish();
        ADD_FAILURE() << "the signal did not end the process";
      } catch (const FakeSystem::Ended& ended) {
        EXPECT_EQ(ended.signal, signal);
      }
      const int handler = layer.fake.find("handler " + std::to_string(signal));
      ASSERT_GE(handler, 0);
      const int modesBack = layer.fake.find("tcsetattr start", handler);
      EXPECT_GT(modesBack, handler) << "the handler gave the terminal back";
      int writesAfter = 0;
      for (int i = modesBack; i >= 0 && i < static_cast<int>(layer.fake.log.size()); ++i) {
        if (layer.fake.log[i].rfind("write 511", 0) == 0) ++writesAfter;
      }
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
  layer.start(true);
  layer.drawPanel();
  layer.flush();
  layer.terminal->finish();
  int writes = 0;
  for (std::size_t i = 0; i < layer.fake.log.size(); ++i) {
    const std::string& entry = layer.fake.log[i];
    if (entry.rfind("write 511 ", 0) != 0) continue;
    ++writes;
    EXPECT_LE(std::stoul(entry.substr(10)), sharedWriteLimit) << i;
    ASSERT_GT(i, 0u);
    const std::string& waited = layer.fake.log[i - 1];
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
      layer.fake.rows = 30;
      layer.fake.columns = 100;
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
  layer.start();
  layer.drawPanel();
  layer.flush();
  layer.fake.room = 0;  // the terminal stops reading
  layer.fake.log.clear();
  const long long start = layer.fake.nowMs;
  layer.terminal->giveBack();
  const int modes = layer.fake.find("tcsetattr start");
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
    layer.start();
    layer.drawPanel();
    layer.flush();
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
  layer.start();
  layer.drawPanel();
  layer.flush();
  layer.fake.fail("tcsetattr", EIO, -1);
  EXPECT_THROW(layer.fake.send(SIGTERM), FakeSystem::Ended);
  EXPECT_EQ(layer.said(),
            "nameswap: cannot restore the terminal's modes; 'stty sane' restores them\n");
}

TEST(TerminalGiveBack, APollThatFailsForWantOfMemoryIsMadeAgain) {
  Layer layer;
  layer.start(true);
  layer.drawPanel();
  layer.flush();
  layer.fake.fail("poll", ENOMEM, 2);
  layer.terminal->giveBack();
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
  EXPECT_EQ(layer.terminal->writePlainText(FakeSystem::outFd), 0);
  const int text = layer.fake.find("write 512");
  ASSERT_GE(text, 0);
  int lastMask = -1;
  for (int i = 0; i < text; ++i) {
    if (layer.fake.log[i].rfind("mask", 0) == 0) lastMask = i;
  }
  ASSERT_GE(lastMask, 0);
  EXPECT_EQ(layer.fake.log[lastMask], "mask lets SIGTERM in")
      << "a full pipe nobody reads must not keep out a signal that ends the run";
  EXPECT_EQ(layer.fake.written[FakeSystem::outFd], "Rename Successful !!!\n");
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
    EXPECT_EQ(isTerminal(FakeSystem::keysFd), c.terminal) << c.name;
  }
}

TEST(OutputPlanOpen, TheScreensDescriptor) {
  const struct {
    const char* name;
    std::function<void(FakeSystem&)> setUp;
    int fd;  // 0: any above 2
    bool owned;
    bool transcript;
  } cases[] = {
      {"opened anew through /proc", [](FakeSystem&) {}, 600, true, true},
      {"opened as a standard descriptor's number: moved above 2",
       [](FakeSystem& f) { f.nextDescriptor = STDOUT_FILENO; }, 0, true, true},
      {"nothing to open: a descriptor of others, never a read-only one",
       [](FakeSystem& f) {
         f.fail("open", EACCES, -1);
         f.accessModes[FakeSystem::keysFd] = O_RDONLY;
         f.terminals.insert(STDERR_FILENO);
       },
       STDERR_FILENO, false, true},
      // isatty on standard output fails every time (EIO), but TIOCGDEV
      // names the screen's terminal: no plain text goes onto it.
      {"standard output the same terminal, though isatty failed",
       [](FakeSystem& f) {
         f.terminals.insert(FakeSystem::outFd);
         f.fail("tcgetattr", EIO, callRetries);
       },
       600, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    c.setUp(fake);
    const OutputPlan plan =
        planOutput(true, FakeSystem::keysFd, FakeSystem::outFd, "xterm", nullptr);
    if (c.fd == 0) {
      EXPECT_GT(plan.screenFd.fd(), STDERR_FILENO);
      EXPECT_NE(fake.find("close 1"), -1) << "the standard number given up";
    } else {
      EXPECT_EQ(plan.screenFd.fd(), c.fd);
    }
    EXPECT_EQ(plan.screenFd.owned(), c.owned);
    EXPECT_EQ(plan.screen, ScreenKind::form);
    EXPECT_EQ(plan.transcript, c.transcript);
  }
}

}  // namespace
}  // namespace nameswap
