#include "terminal/output_plan.h"

#include <gtest/gtest.h>

#include <ostream>

namespace nameswap {

void PrintTo(const OutputPlan& plan, std::ostream* out) {
  *out << "{screen " << static_cast<int>(plan.screen) << ", on output " << plan.screenOnOutput
       << ", raw keys " << plan.rawKeys << ", transcript " << plan.transcript << "}";
}

namespace {

TEST(OutputPlan, WhereTheScreenAndThePlainTextGo) {
  using enum ScreenKind;
  const struct {
    const char* name;
    bool keysAreTerminal, outputIsTerminal, addressable;
    OutputPlan plan;
  } cases[] = {
      {"both a terminal", true, true, true, {form, true, true, false}},
      {"keys from a pipe", false, true, true, {form, true, false, false}},
      {"output into a pipe: the form on the keyboard's terminal",
       true,
       false,
       true,
       {form, false, true, true}},
      {"neither a terminal: plain text only", false, false, true, {none, false, false, true}},
      {"a terminal without cursor addressing", true, true, false, {dialogue, true, false, false}},
      {"the same, output into a pipe", true, false, false, {dialogue, false, false, true}},
      {"keys from a pipe, output a dumb terminal",
       false,
       true,
       false,
       {dialogue, true, false, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(planOutput(c.keysAreTerminal, c.outputIsTerminal, c.addressable), c.plan) << c.name;
  }
}

}  // namespace
}  // namespace nameswap
