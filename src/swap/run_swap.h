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
  // Where each file is, recorded at each rename and at the undo: under its
  // own name, a temporary name, or the name the other file had. A rename
  // whose two names were one entry leaves a file under its own name there
  // (nameswap x TEMP2.TMP).
  enum class Place { ownName, temp1, temp2, otherName };
  Place firstAt = Place::ownName, secondAt = Place::ownName;
  // A file is also under a second name: a rename made as a link whose old
  // name could not be unlinked, nor the link taken back.
  bool secondNameLeft = false;
};

// The exit status of a run, by the state of the files, so that a script
// knows from it alone whether to look at them.
enum SwapStatus : int {
  exchanged = 0,   // the names were exchanged, and no file is under a second name
  cancelled = 1,   // an empty name: nothing was renamed
  asTheyWere = 2,  // not exchanged, and each file under its own name and only it
  aFileMoved = 3,  // a file under a temporary name, the other's, or a second name
};

// The status that `account` and the screen's `outcome` give.
int swapStatus(const SwapAccount& account, RunOutcome outcome);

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
// last rename or the undo, before any closing output. Once endProgram has
// ended the run, returns its SwapStatus (swapStatus). The screen shows the
// outcome (RunOutcome):
//   done       the names were exchanged ("Rename Successful !!!");
//   cancelled  an empty name: nothing was renamed;
//   recovered  a rename failed and the undo succeeded, or the turn was not
//              had and nothing was renamed ("File(s) Not Found");
//   fatalReport  the undo failed too, or there was none to make (the fatal
//              report).
int runSwap(const SwapServices& services, const GivenNames* names = nullptr,
            SwapAccount* account = nullptr);

}  // namespace nameswap
