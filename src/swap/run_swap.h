// The swap procedure: the entry form, the two names, and the four renames
// through TEMP1.TMP and TEMP2.TMP that exchange them.
#pragma once

#include <string>
#include <string_view>

#include "console/line_input.h"
#include "console/text_screen.h"
#include "runctl/file_rename.h"
#include "runctl/run_control.h"
#include "runctl/signal_hold.h"

namespace nameswap {

struct SwapServices {
  TextScreen& screen;
  LineInput* input;  // null where the names are given
  FileRenamer& files;
  SignalHold& signals;
  RunControl& control;
};

// The two names from the command line, in place of the entry form: taken as
// they are, without the line editor's item rules.
struct GivenNames {
  std::string first, second;
};

// The temporary names of the swap: no drive and no folder, so they always
// name entries of the current folder.
inline constexpr std::string_view tempName1 = "TEMP1.TMP";
inline constexpr std::string_view tempName2 = "TEMP2.TMP";

// What a run did to the two files, in the procedure's terms, for whoever
// tells the user afterwards; why a rename failed is the file service's
// record (FileRenamer::failures), whose names are views of these.
struct SwapAccount {
  enum class Undo {
    none,     // not needed: no rename failed, or none was tried
    done,     // the first file has its name back
    failed,   // the undo rename was refused (FileRenamer::failures)
    notMade,  // TEMP1.TMP did not hold the first file by this run's rename
              // (before the first rename succeeded, or after the third)
  };
  // The names the renames were given; set before the first rename.
  std::string firstName, secondName;
  bool renaming = false;  // the renames began
  // The folder's lock was still another run's when the wait for it ended:
  // the renames went on without it.
  bool withoutLock = false;
  int renamesMade = 0;  // of the four, in order
  Undo undo = Undo::none;
};

// How long a run waits for its turn in the folder (runs in one folder take
// turns at the renames), and how often it asks.
inline constexpr int lockWaitMs = 2000;
inline constexpr int lockRetryMs = 10;

// The program's procedure, run once from top to bottom: with `names` null,
// the entry form asks for the names (services.input); otherwise the swap of
// `names` starts at once, and nothing is drawn before the closing screen.
// `account`, when given, is kept up to date as the run goes. REQUIRES: the
// screen is initialised and `control` is Unarmed; `account` outlives the
// use of services.files.failures(). Returns the exit status once endProgram
// has ended the run (RunOutcome):
//   done       the names were exchanged ("Rename Successful !!!");
//   cancelled  an empty name: nothing was renamed;
//   recovered  a rename failed and the undo succeeded ("File(s) Not Found");
//   fatalReport  the undo failed too (the fatal report).
int runSwap(const SwapServices& services, const GivenNames* names = nullptr,
            SwapAccount* account = nullptr);

}  // namespace nameswap
