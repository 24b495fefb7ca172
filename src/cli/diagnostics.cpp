/*
 * Builds each message in a fixed buffer inside a Line and turns the record of a swap into such
 * lines. Words, quoted names and numbers all pass through put, which calls send when the buffer is
 * full and more is to come; end adds the line end and sends the rest. The functions that report a
 * run work from the account and the list of failures, where the first entry is the refused rename
 * and the second the refused undo.
 */
#include "cli/diagnostics.h"

#include <algorithm>
#include <cstring>

#include "cli/quoting.h"
#include "terminal/output.h"

namespace nameswap {

namespace {

// Why a rename was refused, in plain words.
std::string_view reason(const RenameFailure& failure) {
  const bool isNew = failure.newNameRefused;
  switch (failure.refusal) {
    // The view is into strerror's own text, which a later call may overwrite, so the caller has to
    // copy it at once, as words() does.
    case Refusal::bySystem:
      // Without a call of setlocale, the C locale's texts: never translated.
      return std::strerror(failure.error);
    case Refusal::nameTooLong:
      return isNew ? "the new name is longer than 127 bytes"
                   : "the old name is longer than 127 bytes";
    case Refusal::wildcard:
      return isNew ? "the new name holds a wildcard ('?' or '*')"
                   : "the old name holds a wildcard ('?' or '*')";
    case Refusal::zeroByte:
      return isNew ? "the new name holds the byte 0" : "the old name holds the byte 0";
    case Refusal::isDirectory:
      return "the old name is a directory";
    case Refusal::newNameTaken:
      return "the new name is taken";
    case Refusal::runsOwnEntry:
    case Refusal::sameAsBefore:
      break;  // said in lines of their own (sayRefused)
  }
  return "";
}

void sayRefused(const Diagnostics& say, const RenameFailure& failure, bool undo,
                std::string_view firstName) {
  // A second name that named the first file: why, rather than the
  // system's "No such file or directory".
  if (failure.refusal == Refusal::sameAsBefore) {
    say.line()
        .name(firstName)
        .words(" and ")
        .name(failure.oldName)
        .words(" are the same file")
        .end();
    return;
  }
  if (failure.refusal == Refusal::runsOwnEntry) {
    say.line().name(failure.oldName).words(" is the name the first file takes on the way").end();
    return;
  }
  say.line()
      .words("cannot rename ")
      .name(failure.oldName)
      .words(undo ? " back to " : " to ")
      .name(failure.newName)
      .words(": ")
      .words(reason(failure))
      .end();
  if (failure.leftUnderBothNames) {
    say.line().name(failure.oldName).words(" is also left as ").name(failure.newName).end();
  }
}

void sayLeftAs(const Diagnostics& say, std::string_view name, std::string_view now) {
  say.line().name(name).words(" is left as ").name(now).end();
}

}  // namespace

// The Line keeps a reference to the Diagnostics, which has to outlive it. No destructor writes:
// text still in the buffer goes out only through end().
Diagnostics::Line::Line(const Diagnostics& to) : to_(to) {
  words("nameswap: ");
}

void Diagnostics::Line::send() {
  // A bound of 0 counts as bounded too. On this path error_ is not touched, so end() returns 0
  // even when text was dropped.
  if (to_.boundMs_ >= 0) {
    writeWithin(to_.fd_, true, buffer_, used_, to_.boundMs_);
  } else if (const int error = writeAll(to_.fd_, {buffer_, used_}); error != 0) {
    error_ = error;
  }
  // Emptied after a failed write too; otherwise put would find the buffer full, copy 0 bytes each
  // time and loop for ever. A failure stays in error_ even if a later piece goes out.
  used_ = 0;
}

void Diagnostics::Line::put(std::string_view bytes) {
  while (!bytes.empty()) {
    if (used_ == sizeof buffer_) send();
    const std::size_t n = std::min(bytes.size(), sizeof buffer_ - used_);
    std::memcpy(buffer_ + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
  }
}

Diagnostics::Line& Diagnostics::Line::words(std::string_view text) {
  put(text);
  return *this;
}

Diagnostics::Line& Diagnostics::Line::name(std::string_view text) {
  quote(text, to_.utf8_, [this](std::string_view piece) { put(piece); });
  return *this;
}

Diagnostics::Line& Diagnostics::Line::number(long value) {
  // Filled from the back, as the digits come lowest first. A 64-bit long needs at most 19 digits
  // and a sign, so 24 is enough.
  char digits[24];
  std::size_t at = sizeof digits;
  const bool negative = value < 0;
  // The magnitude digit by digit, without negating, so that the most
  // negative value works too.
  do {
    // Division truncates towards zero, so the remainder of a negative value is 0 or negative: -12
    // gives -2, then -1, stored as '2' and '1'. The body runs once for 0, which prints as "0".
    const long digit = value % 10;
    digits[--at] = static_cast<char>('0' + (negative ? -digit : digit));
    value /= 10;
  } while (value != 0);
  if (negative) digits[--at] = '-';
  put({digits + at, sizeof digits - at});
  return *this;
}

int Diagnostics::Line::end() {
  put("\n");
  send();
  return error_;
}

int writeText(int fd, std::string_view text) {
  return writeAll(fd, text);
}

// Each file that is not under its own name, as the procedure recorded it;
// nothing when the names were exchanged.
void sayWhereEachFileIs(const Diagnostics& say, const SwapAccount& account) {
  using Place = SwapAccount::Place;
  if (account.firstAt == Place::otherName && account.secondAt == Place::otherName) return;
  const std::string_view first = account.firstName, second = account.secondName;
  const auto sayWhere = [&](std::string_view name, Place at, std::string_view other) {
    if (at == Place::temp1) sayLeftAs(say, name, tempName1);
    if (at == Place::temp2) sayLeftAs(say, name, tempName2);
    if (at == Place::otherName) sayLeftAs(say, name, other);
  };
  sayWhere(first, account.firstAt, second);
  sayWhere(second, account.secondAt, first);
}

void sayWaitingForTurn(const Diagnostics& say) {
  say.line().words("waiting for another run in this folder").end();
}

bool wentWrong(const SwapAccount& account) {
  // A turn that was unavailable is not counted, as the run goes on without it and may succeed.
  // These are the same two conditions that let sayWhatWentWrong speak, so they have to change
  // together.
  return account.turn == SwapAccount::Turn::notHad || account.undo != SwapAccount::Undo::none;
}

void sayWhatWentWrong(const Diagnostics& say, const SwapAccount& account,
                      std::span<const RenameFailure> failures) {
  using Undo = SwapAccount::Undo;
  using Turn = SwapAccount::Turn;
  // Has to come before the test of undo, which is none here as well and would end the function in
  // silence.
  if (account.turn == Turn::notHad) {
    say.line()
        .words("another run kept this folder's turn for ")
        .number(turnWaitMs / 1000)
        .words(" s: nothing was renamed")
        .end();
    if (account.turnHolder != 0) {
      say.line()
          .words("process ")
          .number(account.turnHolder)
          .words(" holds this folder's turn")
          .end();
    }
    return;
  }
  if (account.undo == Undo::none) return;
  if (account.turn == Turn::unavailable) {
    say.line()
        .words("this folder cannot be locked (")
        .words(std::strerror(account.turnError))
        .words("): another run may have collided with this one")
        .end();
  }
  const std::string_view first = account.firstName;
  if (!failures.empty()) sayRefused(say, failures[0], false, first);
  switch (account.undo) {
    case Undo::none:
      break;
    case Undo::done:
      say.line().name(first).words(" has its own name again").end();
      break;
    case Undo::failed:
      if (failures.size() > 1) sayRefused(say, failures[1], true, first);
      break;
    case Undo::notMade:
      // After a refused fourth rename renamesMade is 3 and TEMP1.TMP has already become the second
      // name, so there is nothing to rename back.
      if (account.renamesMade == 0 && !account.secondNameLeft) {
        say.line().words("nothing was renamed").end();
      } else {
        say.line()
            .name(tempName1)
            .words(" is not renamed back to ")
            .name(first)
            .words(": it no longer holds that file")
            .end();
      }
      break;
  }
  sayWhereEachFileIs(say, account);
}

void sayInternalError(const Diagnostics& say, std::string_view what, const SwapAccount* account) {
  say.line().words("internal error: ").words(what).end();
  // Without an account, or before the renames begin, there are no moved files to report.
  if (account != nullptr && account->renaming) sayWhereEachFileIs(say, *account);
}

}  // namespace nameswap
