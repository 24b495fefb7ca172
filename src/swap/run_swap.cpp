#include "swap/run_swap.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace nameswap {

namespace {

// Place numbers of the procedure's calls that can raise a RunError.
constexpr std::uint32_t panelColourPlace = 112;
constexpr std::uint32_t panelRowPlace = 130;
constexpr std::uint32_t firstPromptPlace = 205;
constexpr std::uint32_t firstInputPlace = 214;
constexpr std::uint32_t nameEndPlace = 248;
constexpr std::uint32_t secondPromptPlace = 262;
constexpr std::uint32_t secondInputPlace = 271;
constexpr std::uint32_t turnPlace = 290;
constexpr std::uint32_t swapColourPlace = 300;
constexpr std::uint32_t renamePlaces[] = {312, 321, 330, 339};
constexpr std::uint32_t recoveryPlace = 463;  // the undo rename; the only place a user sees

constexpr int panelTop = 14, panelBottom = 19, panelLeft = 40, panelWidth = 39;
constexpr int promptColumn = 45, firstPromptRow = 15, secondPromptRow = 17;

constexpr std::string_view bannerLine = "--- nameswap: file name swap ---";
static_assert(bannerLine.size() == 32);

// The input options: no question mark, an end of line after the input, one item.
constexpr std::uint8_t nameInputOptions = 0x40;

class SwapProcedure {
 public:
  SwapProcedure(const SwapServices& services, SwapAccount& account)
      : screen_(services.screen),
        input_(services.input),
        files_(services.files),
        signals_(services.signals),
        control_(services.control),
        notice_(services.notice),
        account_(account),
        firstName_(account.firstName),
        secondName_(account.secondName),
        turn_(services.files.calls()) {}

  void run(const GivenNames* names) {
    control_.setErrorHandler([this] { recoverAfterError(); });
    if (names != nullptr) {
      firstName_ = names->first;
      secondName_ = names->second;
      swapNames();
    }
    drawEntryPanel();
    firstName_ = readName(firstPromptRow, "1st Filename: ", firstPromptPlace, firstInputPlace);
    if (firstName_.empty()) abortByUser();
    control_.at(nameEndPlace);
    screen_.setColour(15, 0);
    screen_.endLine();
    secondName_ = readName(secondPromptRow, "2nd Filename: ", secondPromptPlace, secondInputPlace);
    if (secondName_.empty()) abortByUser();
    swapNames();
  }

 private:
  void drawEntryPanel() {
    control_.at(panelColourPlace);
    screen_.setColour(0, 7);
    for (int row = panelTop; row <= panelBottom; ++row) {
      control_.at(panelRowPlace);
      screen_.locate(row, panelLeft);
      screen_.printText(screen_.repeatChar(panelWidth, ' '));
      screen_.endLine();
    }
  }

  // The prompt in the panel's colours, then the input in bright white on black.
  std::string readName(int row, std::string_view prompt, std::uint32_t promptPlace,
                       std::uint32_t inputPlace) {
    control_.at(promptPlace);
    screen_.locate(row, promptColumn);
    screen_.setColour(0, 7);
    screen_.printText(prompt);
    control_.at(inputPlace);
    screen_.setColour(15, 0);
    input_->inputLine(" ", nameInputOptions);
    return input_->nextStringItem();
  }

  [[noreturn]] void swapNames() {
    takeTurnInTheFolder();
    // A terminating signal must not leave a file under a temporary name: it
    // waits until the run has ended.
    signals_.hold();
    control_.at(swapColourPlace);
    screen_.setColour(15, 0);
    account_.renaming = true;
    rename(0, firstName_, tempName1);
    firstUnderTemp1_ = true;
    // A second name that is the entry just made names the first file, not
    // one of the user's: it fails as a missing file.
    rename(1, secondName_, tempName2, FileRenamer::OldName::notJustMade);
    rename(2, tempName1, secondName_);
    firstUnderTemp1_ = false;
    rename(3, tempName2, firstName_);
    screen_.clearScreen();
    screen_.printText(bannerLine);
    screen_.endLine();
    screen_.printText("Rename Successful !!!");
    screen_.endLine();
    control_.endProgram(RunOutcome::done);
  }

  void rename(int step, std::string_view oldName, std::string_view newName,
              FileRenamer::OldName rule = FileRenamer::OldName::any) {
    using Place = SwapAccount::Place;
    constexpr Place placeAfter[] = {Place::temp1, Place::temp2, Place::otherName, Place::otherName};
    control_.at(renamePlaces[step]);
    const bool moved = files_.renameFile(oldName, newName, rule);
    // Renames 1 and 3 move the first file, 2 and 4 the second. One whose
    // names were one entry changed nothing: a file under its own name is
    // still there.
    Place& at = step % 2 == 0 ? account_.firstAt : account_.secondAt;
    if (moved || at != Place::ownName) at = placeAfter[step];
    account_.renamesMade = step + 1;
  }

  // Runs in one folder would share TEMP1.TMP and TEMP2.TMP: each waits for
  // the folder's turn, the signals acting as at a prompt, as nothing is
  // renamed yet. A try follows every pause, also the one a stop was in, so
  // that a continue after the deadline gets one more try. Where the folder
  // cannot be locked at all the run goes on at once. A turn not had within
  // turnWaitMs is a failure with nothing renamed: going on would race the
  // run that holds it.
  void takeTurnInTheFolder() {
    FolderTurn::Try got = turn_.tryTake();
    if (got == FolderTurn::Try::busy) {
      const std::int64_t started = signals_.monotonicMs();
      for (bool told = false; got == FolderTurn::Try::busy; got = turn_.tryTake()) {
        const std::int64_t waited = signals_.monotonicMs() - started;
        if (waited >= turnWaitMs) turnNotHad();
        if (!told && waited >= turnNoticeMs) {
          told = true;
          if (notice_ != nullptr) notice_->stillWaiting();
        }
        signals_.pause(turnRetryMs);
      }
    }
    if (got == FolderTurn::Try::taken) {
      account_.turn = SwapAccount::Turn::taken;
    } else {
      account_.turn = SwapAccount::Turn::unavailable;
      account_.turnError = turn_.error();
    }
  }

  [[noreturn]] void turnNotHad() {
    account_.turn = SwapAccount::Turn::notHad;
    account_.turnHolder = turn_.holder();
    control_.at(turnPlace);
    control_.raiseError(errnum::accessDenied);
  }

  [[noreturn]] void abortByUser() {
    screen_.clearScreen();
    screen_.printText(bannerLine);
    screen_.endLine();
    screen_.printText("Renaming Aborted by User !!!");
    screen_.endLine();
    control_.endProgram(RunOutcome::cancelled);
  }

  // Whatever failed, and wherever: only the first rename is undone. A failure
  // here ends the run with the fatal report. TEMP1.TMP is moved only while
  // it holds the first file by this run's rename (from the first rename to
  // the third): a TEMP1.TMP there before the run, or one made by another
  // process after the third rename, is never moved. The undo then fails as
  // renameFile's checks fail, or with 53 where the rename would be made.
  // A turn not had renamed nothing: there is nothing to undo.
  [[noreturn]] void recoverAfterError() {
    signals_.hold();
    screen_.clearScreen();
    control_.at(recoveryPlace);
    if (account_.turn == SwapAccount::Turn::notHad) {
      // Nothing was renamed.
    } else if (firstUnderTemp1_) {
      account_.undo = SwapAccount::Undo::failed;
      files_.renameFile(tempName1, firstName_);
      account_.undo = SwapAccount::Undo::done;
      account_.firstAt = SwapAccount::Place::ownName;
    } else {
      account_.undo = SwapAccount::Undo::notMade;
      files_.refuseRename(tempName1, firstName_);
    }
    screen_.printText("File(s) Not Found");
    screen_.endLine();
    control_.endProgram(RunOutcome::recovered);
  }

  TextScreen& screen_;
  LineInput* input_;
  FileRenamer& files_;
  SignalHold& signals_;
  RunControl& control_;
  TurnNotice* notice_;
  SwapAccount& account_;
  // The procedure's two names, kept in the account so that the file
  // service's record of a failure can name them after the run.
  std::string& firstName_;
  std::string& secondName_;
  // The first file is under TEMP1.TMP by this run's rename.
  bool firstUnderTemp1_ = false;
  // Held from before the first rename until the procedure ends, which
  // spans the handler: a failed rename unwinds swapNames, not this.
  FolderTurn turn_;
};

}  // namespace

int swapStatus(const SwapAccount& account, RunOutcome outcome) {
  using Place = SwapAccount::Place;
  if (outcome == RunOutcome::cancelled) return SwapStatus::cancelled;
  if (account.secondNameLeft) return SwapStatus::aFileMoved;
  if (account.firstAt == Place::otherName && account.secondAt == Place::otherName) {
    return SwapStatus::exchanged;
  }
  if (account.firstAt == Place::ownName && account.secondAt == Place::ownName) {
    return SwapStatus::asTheyWere;
  }
  return SwapStatus::aFileMoved;
}

int runSwap(const SwapServices& services, const GivenNames* names, SwapAccount* account) {
  SwapAccount ownAccount;
  SwapAccount& record = account != nullptr ? *account : ownAccount;
  SwapProcedure procedure(services, record);
  const int outcome = services.control.run(services.screen, [&] { procedure.run(names); });
  // A raise unwinds past the procedure: a failure that left a second name
  // is in the file service's record.
  for (const RenameFailure& failure : services.files.failures()) {
    if (failure.leftUnderBothNames) record.secondNameLeft = true;
  }
  return swapStatus(record, static_cast<RunOutcome>(outcome));
}

}  // namespace nameswap
