/*
 * Feeds chooseOutput three facts per row and compares the screen kind, raw keys and transcript it
 * returns; no terminal is opened.
 */
#include "terminal/output_plan.h"

#include <gtest/gtest.h>

#include <ostream>

namespace nameswap {

namespace {

struct Choice {
  ScreenKind screen;
  bool rawKeys, transcript;
  friend bool operator==(const Choice&, const Choice&) = default;
  // GoogleTest finds this by argument-dependent lookup, so a failed row prints its fields by name.
  friend void PrintTo(const Choice& choice, std::ostream* out) {
    *out << "{screen " << static_cast<int>(choice.screen) << ", raw keys " << choice.rawKeys
         << ", transcript " << choice.transcript << "}";
  }
};

TEST(OutputPlan, WhereTheScreenAndThePlainTextGo) {
  using enum ScreenKind;
  // For the pipe row (true, false, true), the transcript is on because output is no terminal, the
  // keys' terminal still gets the form, and the two together turn raw keys on.
  const struct {
    const char* name;
    bool keysAreTerminal, outputIsTerminal, addressable;
    Choice choice;
  } cases[] = {
      {"both a terminal", true, true, true, {form, true, false}},
      {"keys from a pipe", false, true, true, {form, false, false}},
      {"output into a pipe: the form on the keyboard's terminal",
       true,
       false,
       true,
       {form, true, true}},
      {"neither a terminal: plain text only", false, false, true, {none, false, true}},
      {"a terminal without cursor addressing", true, true, false, {dialogue, false, false}},
      {"the same, output into a pipe", true, false, false, {dialogue, false, true}},
      {"keys from a pipe, output a dumb terminal", false, true, false, {dialogue, false, false}},
  };
  for (const auto& c : cases) {
    const OutputPlan plan = chooseOutput(c.keysAreTerminal, c.outputIsTerminal, c.addressable);
    // The parentheses around Choice keep the commas within its braces from splitting the macro's
    // arguments.
    EXPECT_EQ((Choice{plan.screen, plan.rawKeys, plan.transcript}), c.choice) << c.name;
  }
}

}  // namespace
}  // namespace nameswap
