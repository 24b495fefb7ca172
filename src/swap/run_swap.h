// The swap procedure: the entry form, and (as it grows) the name entry and
// the four renames that exchange two file names.
#pragma once

#include "console/line_input.h"
#include "console/text_screen.h"
#include "runctl/run_control.h"

namespace nameswap {

struct SwapServices {
  TextScreen& screen;
  LineInput& input;
  RunControl& control;
};

// The program's procedure, run once from top to bottom. REQUIRES: the screen
// is initialised and `control` is Unarmed. Returns the exit status once
// endProgram has ended the run (always 0).
int runSwap(const SwapServices& services);

}  // namespace nameswap
