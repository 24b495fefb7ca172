/*
 * Checks run control from outside: what run() returns, which state it leaves and what stands on
 * the screen. Runtime pairs a control with a cleared screen; the procedures are lambdas that may
 * install a handler, set a place with at() and raise a number. The report is read back from the
 * screen's cells after the run has ended.
 */
#include "runctl/run_control.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace nameswap {
namespace {

std::string rowText(const TextScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= TextScreen::columns; ++column) {
    text += static_cast<char>(screen.cell(row, column).ch);
  }
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is empty.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Run control over a cleared screen, as after the handler's clear.
struct Runtime {
  Runtime() {
    screen.initScreen({1, 1});
    screen.clearScreen();
  }
  // Declared before screen, which takes it in its initialiser: members are built in this order and
  // destroyed in reverse.
  RunControl control;
  TextScreen screen{control};
};

TEST(RunControlReport, FormatsNumbersWithSignPositionAndTrailingBlank) {
  // 4294967295 is the largest place number, as a place has 32 bits; long long keeps it positive.
  const std::pair<long long, std::string> cases[] = {{53, " 53 "},   {463, " 463 "},
                                                     {0, " 0 "},     {-7, "-7 "},
                                                     {255, " 255 "}, {4294967295, " 4294967295 "}};
  for (const auto& [number, text] : cases) {
    EXPECT_EQ(RunControl::formatReportNumber(number), text) << number;
  }
}

// The handlers count their own runs through the reference, so one called twice would show as 2.
struct PathCase {
  const char* name;
  std::function<void(Runtime&, int& handlerRuns)> procedure;
  int handlerRuns;
  std::string reportRow2;  // empty: no report
  RunOutcome outcome;
};

TEST(RunControlPaths, DeliverToTheHandlerOnceAndReportWhatIsNotTrapped) {
  // The report has two blanks before "at": one ends " 53 ", the other starts " at pgm-ctr:".
  // rowText drops the blank after the place.
  const PathCase cases[] = {
      {"unarmed: the report",
       [](Runtime& r, int&) {
         r.control.at(463);
         r.control.raiseError(53);
       },
       0, "Error 53  at pgm-ctr: 463", RunOutcome::fatalReport},
      {"armed: to the handler, which ends the run",
       [](Runtime& r, int& runs) {
         r.control.setErrorHandler([&r, &runs] {
           ++runs;
           EXPECT_EQ(r.control.state(), RunState::handling);
           EXPECT_TRUE(r.control.inHandler());
           EXPECT_EQ(r.control.lastError(), (RunError{58, 7}));
           r.control.endProgram(RunOutcome::recovered);
         });
         r.control.at(7);
         r.control.raiseError(58);
       },
       1, "", RunOutcome::recovered},
      {"an error in the handler: the report, not the handler again",
       [](Runtime& r, int& runs) {
         r.control.setErrorHandler([&r, &runs] {
           ++runs;
           // The report must name this place and not 3, where the first error was raised: the
           // second error replaces the record.
           r.control.at(463);
           r.control.raiseError(64);
         });
         r.control.at(3);
         r.control.raiseError(53);
       },
       1, "Error 64  at pgm-ctr: 463", RunOutcome::fatalReport},
      {"removing the handler while handling reports the last error",
       [](Runtime& r, int& runs) {
         r.control.setErrorHandler([&r, &runs] {
           ++runs;
           r.control.setErrorHandler({});
         });
         r.control.at(12);
         r.control.raiseError(5);
       },
       1, "Error 5  at pgm-ctr: 12", RunOutcome::fatalReport},
      {"removed before any error: unarmed again",
       [](Runtime& r, int& runs) {
         r.control.setErrorHandler([&runs] { ++runs; });
         r.control.setErrorHandler({});
         r.control.at(1);
         r.control.raiseError(14);
       },
       0, "Error 14  at pgm-ctr: 1", RunOutcome::fatalReport},
      {"a procedure that returns ends the run", [](Runtime&, int&) {}, 0, "", RunOutcome::done},
      {"a handler that returns ends the run",
       [](Runtime& r, int& runs) {
         r.control.setErrorHandler([&runs] { ++runs; });
         r.control.raiseError(53);
       },
       1, "", RunOutcome::done},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime runtime;
    int handlerRuns = 0;
    const int status =
        runtime.control.run(runtime.screen, [&] { c.procedure(runtime, handlerRuns); });
    EXPECT_EQ(status, static_cast<int>(c.outcome));
    EXPECT_EQ(handlerRuns, c.handlerRuns);
    EXPECT_EQ(runtime.control.state(), RunState::ended);
    EXPECT_TRUE(runtime.screen.restored());
    EXPECT_EQ(rowText(runtime.screen, 1), "");
    EXPECT_EQ(rowText(runtime.screen, 2), c.reportRow2);
  }
}

TEST(RunControlReport, IsOneLineInLightGreyAfterAnEndOfLine) {
  Runtime runtime;
  // Other colours are set first, so that 0x07 in the cells can come only from the report's own
  // setColour(7, 0).
  runtime.screen.setColour(15, 1);
  runtime.control.run(runtime.screen, [&] {
    runtime.control.at(463);
    runtime.control.raiseError(53);
  });
  const std::string expected = "Error 53  at pgm-ctr: 463 ";
  // 5 for "Error", 4 for " 53 ", 12 for " at pgm-ctr:" and 5 for " 463 " make 26 columns, so the
  // cursor stops at 27.
  for (int column = 1; column <= 26; ++column) {
    EXPECT_EQ(runtime.screen.cell(2, column),
              (Cell{static_cast<std::uint8_t>(expected[column - 1]), 0x07}))
        << column;
  }
  EXPECT_EQ(runtime.screen.cursor(), (CursorPos{2, 27}));
}

TEST(RunControlReport, FromTheBottomRowScrollsLikeAnEndOfLine) {
  Runtime runtime;
  runtime.screen.locate(25, 1);
  runtime.screen.putText("bottom");
  runtime.control.run(runtime.screen, [&] {
    runtime.control.at(9);
    runtime.control.raiseError(72);
  });
  // The end of line before the report leaves row 25 as it was, and the report goes to row 24.
  EXPECT_EQ(rowText(runtime.screen, 24), "Error 72  at pgm-ctr: 9");
  EXPECT_EQ(rowText(runtime.screen, 25), "bottom");
}

// Outside run() there is no procedure to unwind to: a run error or an end
// there is a fault of the program, which the caller's catch of std::exception
// takes, and nothing is written on the screen.
TEST(RunControlReport, ARunErrorOrAnEndOutsideTheRunIsAFaultOfTheProgram) {
  Runtime runtime;
  runtime.control.at(7);
  EXPECT_THROW(runtime.control.raiseError(51), std::logic_error);
  EXPECT_THROW(runtime.control.endProgram(RunOutcome::done), std::logic_error);
  // raiseError and endProgram test running_ before they change anything, so the state is still the
  // starting one.
  EXPECT_EQ(runtime.control.state(), RunState::unarmed);
  EXPECT_EQ(rowText(runtime.screen, 2), "");
}

}  // namespace
}  // namespace nameswap
