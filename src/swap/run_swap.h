// The swap procedure: the entry form, the two names, and the four renames
// through TEMP1.TMP and TEMP2.TMP that exchange them.
#pragma once

#include "console/line_input.h"
#include "console/text_screen.h"
#include "runctl/file_rename.h"
#include "runctl/run_control.h"
#include "runctl/signal_hold.h"

namespace nameswap {

struct SwapServices {
  TextScreen& screen;
  LineInput& input;
  FileRenamer& files;
  SignalHold& signals;
  RunControl& control;
};

// The program's procedure, run once from top to bottom. REQUIRES: the screen
// is initialised and `control` is Unarmed. Returns the exit status once
// endProgram has ended the run (always 0).
int runSwap(const SwapServices& services);

}  // namespace nameswap
