// The swap procedure: the entry form, the two names, and the four renames
// through TEMP1.TMP and TEMP2.TMP that exchange them.
#pragma once

#include <string>
#include <string_view>

#include "console/line_input.h"
#include "console/text_screen.h"
#include "runctl/file_rename.h"
#include "runctl/folder_turn.h"
#include "runctl/run_control.h"
#include "runctl/signal_hold.h"

namespace nameswap {

// Told when a run has waited turnNoticeMs for its turn in the folder.
class TurnNotice {
 public:
  virtual void stillWaiting() = 0;

 protected:
  ~TurnNotice() = default;
};

struct SwapServices {
  TextScreen& screen;
  LineInput* input;  // null where the names are given
  FileRenamer& files;
  SignalHold& signals;
  RunControl& control;
  TurnNotice* notice = nullptr;  // none: nothing is told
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
  // The folder's turn (runctl/folder_turn.h).
  enum class Turn {
    none,         // not asked for yet
    taken,        // held from before the first rename until the run ends
    notHad,       // another process kept it for turnWaitMs: nothing was renamed
    unavailable,  // the folder cannot be locked: the renames went on without it
  };
  Turn turn = Turn::none;
  int turnError = 0;      // unavailable: the errno of the open or the lock
  long turnHolder = 0;    // notHad: the process that held it, where known, else 0
  bool renaming = false;  // the renames began
  int renamesMade = 0;    // of the four, in order
  Undo undo = Undo::none;
};

// How long a run waits for its turn in the folder, on the monotonic clock
// (stopped time counts); how often it tries meanwhile, so that a run
// already waiting takes a freed turn before one that starts later can; and
// after how long the wait is told (TurnNotice).
inline constexpr int turnWaitMs = 10'000;
inline constexpr int turnRetryMs = 1;
inline constexpr int turnNoticeMs = 1'000;

// The program's procedure, run once from top to bottom: with `names` null,
// the entry form asks for the names (services.input); otherwise the swap of
// `names` starts at once, and nothing is drawn before the closing screen.
// `account`, when given, is kept up to date as the run goes. REQUIRES: the
// screen is initialised and `control` is Unarmed; `account` outlives the
// use of services.files.failures(). Before the first rename the run waits
// for the folder's turn, up to turnWaitMs, the signals acting as at a
// prompt; the turn is given back as runSwap returns or unwinds, after the
// last rename or the undo, before any closing output. Returns the exit
// status once endProgram has ended the run (RunOutcome):
//   done       the names were exchanged ("Rename Successful !!!");
//   cancelled  an empty name: nothing was renamed;
//   recovered  a rename failed and the undo succeeded, or the turn was not
//              had and nothing was renamed ("File(s) Not Found");
//   fatalReport  the undo failed too (the fatal report).
int runSwap(const SwapServices& services, const GivenNames* names = nullptr,
            SwapAccount* account = nullptr);

}  // namespace nameswap
