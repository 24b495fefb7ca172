#include "terminal/output_plan.h"

namespace nameswap {

OutputPlan planOutput(bool keysAreTerminal, bool outputIsTerminal, bool addressable) {
  OutputPlan plan;
  plan.transcript = !outputIsTerminal;
  plan.screenOnOutput = outputIsTerminal;
  if (outputIsTerminal || keysAreTerminal) {
    plan.screen = addressable ? ScreenKind::form : ScreenKind::dialogue;
  }
  plan.rawKeys = keysAreTerminal && plan.screen == ScreenKind::form;
  return plan;
}

}  // namespace nameswap
