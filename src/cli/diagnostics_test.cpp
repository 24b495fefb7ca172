/*
 * Checks the exact bytes the diagnostics write. Each test but the last fills in an account by
 * hand, with a list of failures where one is needed, calls one reporting function on a captured
 * descriptor and compares the whole output, so a missing, extra or reordered line fails. No file
 * is renamed: the rows describe outcomes of a swap and have to stay consistent with what a run
 * would record. System error texts are spelt out in the expected lines, which ties them to the
 * wording of the C library.
 */
#include "cli/diagnostics.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/bounded_capture.h"

namespace nameswap {
namespace {

// What the diagnostics wrote, up to a bound.
using Captured = fakes::BoundedCapture;

using Undo = SwapAccount::Undo;
using Place = SwapAccount::Place;

// The failure, what the undo did, and where each file is, as the procedure
// recorded it: a file under its own name is never said to be left.
TEST(Diagnostics, WhatFailedWhatTheUndoDidAndWhereEachFileIs) {
  const std::string a = "a", b = "b", t1 = "TEMP1.TMP", t2 = "TEMP2.TMP";
  // No refusal is set, so these rows rely on the default being the one that strerror explains.
  const RenameFailure missingFirst{.oldName = a, .newName = t1, .error = ENOENT};
  const RenameFailure missingSecond{.oldName = b, .newName = t2, .error = ENOENT};
  // The swap's steps are a to TEMP1.TMP, b to TEMP2.TMP, TEMP1.TMP to b, TEMP2.TMP to a; these two
  // are the last of them.
  const RenameFailure third{.oldName = t1, .newName = b, .error = EIO};
  const RenameFailure fourth{.oldName = t2, .newName = a, .error = EACCES};
  const struct {
    const char* name;
    std::string first, second;
    // Renames that succeeded before the failure: 0 when the first was refused, 3 when the fourth
    // was. The output depends on it only with Undo::notMade, where 0 gives "nothing was renamed"
    // and 3 the line on TEMP1.TMP.
    int renamesMade;
    Undo undo;
    // The "is left as" lines follow from these alone. In the row where the second file is
    // TEMP2.TMP itself, two renames were made, yet secondAt is ownName, so no line says it was
    // left.
    Place firstAt, secondAt;
    // In the order they happened: the rename that stopped the swap, then the undo's own failure.
    // Just one row has both, the one with Undo::failed.
    std::vector<RenameFailure> failures;
    std::string lines;
  } cases[] = {
      {"no failure", a, b, 4, Undo::none, Place::otherName, Place::otherName, {}, ""},
      {"the first rename: nothing renamed",
       a,
       b,
       0,
       Undo::notMade,
       Place::ownName,
       Place::ownName,
       {missingFirst},
       "nameswap: cannot rename 'a' to 'TEMP1.TMP': No such file or directory\n"
       "nameswap: nothing was renamed\n"},
      {"the second rename: the first file back",
       a,
       b,
       1,
       Undo::done,
       Place::ownName,
       Place::ownName,
       {missingSecond},
       "nameswap: cannot rename 'b' to 'TEMP2.TMP': No such file or directory\n"
       "nameswap: 'a' has its own name again\n"},
      {"the second rename, and the undo failed",
       a,
       b,
       1,
       Undo::failed,
       Place::temp1,
       Place::ownName,
       {missingSecond, {.oldName = t1, .newName = a, .error = EROFS}},
       "nameswap: cannot rename 'b' to 'TEMP2.TMP': No such file or directory\n"
       "nameswap: cannot rename 'TEMP1.TMP' back to 'a': Read-only file system\n"
       "nameswap: 'a' is left as 'TEMP1.TMP'\n"},
      {"the third rename: the second file left as TEMP2.TMP",
       a,
       b,
       2,
       Undo::done,
       Place::ownName,
       Place::temp2,
       {third},
       "nameswap: cannot rename 'TEMP1.TMP' to 'b': Input/output error\n"
       "nameswap: 'a' has its own name again\n"
       "nameswap: 'b' is left as 'TEMP2.TMP'\n"},
      {"the third rename with the second file TEMP2.TMP itself: under its own name",
       "x",
       t2,
       2,
       Undo::done,
       Place::ownName,
       Place::ownName,
       {{.oldName = t1, .newName = t2, .error = EEXIST}},
       "nameswap: cannot rename 'TEMP1.TMP' to 'TEMP2.TMP': File exists\n"
       "nameswap: 'x' has its own name again\n"},
      {"the fourth rename, no undo made",
       a,
       b,
       3,
       Undo::notMade,
       Place::otherName,
       Place::temp2,
       {fourth},
       "nameswap: cannot rename 'TEMP2.TMP' to 'a': Permission denied\n"
       "nameswap: 'TEMP1.TMP' is not renamed back to 'a': it no longer holds that file\n"
       "nameswap: 'a' is left as 'b'\n"
       "nameswap: 'b' is left as 'TEMP2.TMP'\n"},
      {"the program's own checks, in plain words",
       a,
       b,
       0,
       Undo::notMade,
       Place::ownName,
       Place::ownName,
       {{.oldName = a, .newName = t1, .refusal = Refusal::isDirectory}},
       "nameswap: cannot rename 'a' to 'TEMP1.TMP': the old name is a directory\n"
       "nameswap: nothing was renamed\n"},
      {"a name left under both names",
       a,
       b,
       1,
       Undo::done,
       Place::ownName,
       Place::ownName,
       {{.oldName = b, .newName = t2, .error = EIO, .leftUnderBothNames = true}},
       "nameswap: cannot rename 'b' to 'TEMP2.TMP': Input/output error\n"
       "nameswap: 'b' is also left as 'TEMP2.TMP'\n"
       "nameswap: 'a' has its own name again\n"},
      {"a failure before the renames",
       a,
       b,
       0,
       Undo::notMade,
       Place::ownName,
       Place::ownName,
       {},
       "nameswap: nothing was renamed\n"},
      {"a second name that is the entry just made",
       "x",
       t1,
       1,
       Undo::done,
       Place::ownName,
       Place::ownName,
       {{.oldName = t1, .newName = t2, .refusal = Refusal::runsOwnEntry}},
       "nameswap: 'TEMP1.TMP' is the name the first file takes on the way\n"
       "nameswap: 'x' has its own name again\n"},
      {"one file named twice",
       a,
       "./a",
       1,
       Undo::done,
       Place::ownName,
       Place::ownName,
       {{.oldName = "./a", .newName = t2, .refusal = Refusal::sameAsBefore}},
       "nameswap: 'a' and './a' are the same file\n"
       "nameswap: 'a' has its own name again\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // New for each row, so that captured.text() holds the lines of this row and no others.
    Captured captured;
    // The turn is left at its default; notHad or unavailable would put lines about the folder
    // before, or in place of, the expected ones.
    const SwapAccount account{.firstName = c.first,
                              .secondName = c.second,
                              .renaming = true,
                              .renamesMade = c.renamesMade,
                              .undo = c.undo,
                              .firstAt = c.firstAt,
                              .secondAt = c.secondAt};
    sayWhatWentWrong(Diagnostics(captured.fd(), true), account, c.failures);
    EXPECT_EQ(captured.text(), c.lines);
  }
}

// Hands made-up failures straight to the report, so only the wording is checked, not the rules
// that lead to a refusal: the names 'x' and 'y' break none of them.
TEST(Diagnostics, EachRefusalInPlainWords) {
  const std::string name(130, 'n');
  const struct {
    Refusal refusal;
    // Goes into newNameRefused and picks between "the new name" and "the old name". For
    // newNameTaken the flag makes no difference: it is false, and the text still speaks of the new
    // name.
    bool newName;
    const char* words;
  } cases[] = {
      {Refusal::nameTooLong, true, "the new name is longer than 127 bytes"},
      {Refusal::nameTooLong, false, "the old name is longer than 127 bytes"},
      {Refusal::wildcard, false, "the old name holds a wildcard ('?' or '*')"},
      {Refusal::zeroByte, true, "the new name holds the byte 0"},
      {Refusal::newNameTaken, false, "the new name is taken"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    Captured captured;
    // Undo::notMade is needed, as Undo::none would end the report without a line. With no renames
    // counted it adds the closing "nothing was renamed".
    const SwapAccount account{
        .firstName = "a", .secondName = "b", .renaming = true, .undo = Undo::notMade};
    const RenameFailure failure{
        .oldName = "x", .newName = "y", .refusal = c.refusal, .newNameRefused = c.newName};
    sayWhatWentWrong(Diagnostics(captured.fd(), true), account, {&failure, 1});
    EXPECT_EQ(captured.text(), std::string("nameswap: cannot rename 'x' to 'y': ") + c.words +
                                   "\nnameswap: nothing was renamed\n");
  }
}

// The folder's turn: not had (nothing renamed, and the holder where known),
// or not to be had at all, said when the run then failed, before the
// failure's lines.
TEST(Diagnostics, TheFoldersTurn) {
  using Turn = SwapAccount::Turn;
  const RenameFailure missingSecond{.oldName = "b", .newName = "TEMP2.TMP", .error = ENOENT};
  const struct {
    const char* name;
    Turn turn;
    long holder;
    int renamesMade;
    // With a turn that was unavailable this alone decides whether anything is said: done gives the
    // lines on the lock and the failure, none gives no output.
    Undo undo;
    std::vector<RenameFailure> failures;
    // The "10 s" is turnWaitMs / 1000, so a change of that wait has to be made here too.
    std::string lines;
  } cases[] = {
      {"not had, the holder known",
       Turn::notHad,
       4321,
       0,
       Undo::none,
       {},
       "nameswap: another run kept this folder's turn for 10 s: nothing was renamed\n"
       "nameswap: process 4321 holds this folder's turn\n"},
      {"not had, the holder unknown",
       Turn::notHad,
       0,
       0,
       Undo::none,
       {},
       "nameswap: another run kept this folder's turn for 10 s: nothing was renamed\n"},
      {"not to be had, and the run failed",
       Turn::unavailable,
       0,
       1,
       Undo::done,
       {missingSecond},
       "nameswap: this folder cannot be locked (Permission denied): another run may have "
       "collided with this one\n"
       "nameswap: cannot rename 'b' to 'TEMP2.TMP': No such file or directory\n"
       "nameswap: 'a' has its own name again\n"},
      {"not to be had, and the run swapped", Turn::unavailable, 0, 4, Undo::none, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Captured captured;
    // The places are not set: they stay at the files' own names, hence no "is left as" lines.
    // EACCES is what becomes "Permission denied" in the line on the lock.
    const SwapAccount account{.firstName = "a",
                              .secondName = "b",
                              .turn = c.turn,
                              .turnError = c.turn == Turn::unavailable ? EACCES : 0,
                              .turnHolder = c.holder,
                              .renaming = c.turn != Turn::notHad,
                              .renamesMade = c.renamesMade,
                              .undo = c.undo};
    sayWhatWentWrong(Diagnostics(captured.fd(), true), account, c.failures);
    EXPECT_EQ(captured.text(), c.lines);
  }
}

// A fault of the program says where the files are when renames had begun.
TEST(Diagnostics, AFaultOfTheProgram) {
  const struct {
    const char* name;
    // When false, the places are not reported, whatever they hold.
    bool renaming;
    Place firstAt, secondAt;
    std::string lines;
  } cases[] = {
      {"before the renames", false, Place::ownName, Place::ownName, ""},
      {"after the first rename", true, Place::temp1, Place::ownName,
       "nameswap: 'a' is left as 'TEMP1.TMP'\n"},
      {"after the third", true, Place::otherName, Place::temp2,
       "nameswap: 'a' is left as 'b'\nnameswap: 'b' is left as 'TEMP2.TMP'\n"},
      {"after the fourth", true, Place::otherName, Place::otherName, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Captured captured;
    // The undo and renamesMade are left out because sayInternalError reads neither; it goes by
    // renaming and the places.
    const SwapAccount account{.firstName = "a",
                              .secondName = "b",
                              .renaming = c.renaming,
                              .firstAt = c.firstAt,
                              .secondAt = c.secondAt};
    sayInternalError(Diagnostics(captured.fd(), true), "std::bad_alloc", &account);
    EXPECT_EQ(captured.text(), "nameswap: internal error: std::bad_alloc\n" + c.lines);
  }
}

// A line longer than the buffer goes out whole, in more than one write.
TEST(Diagnostics, ALongLineGoesOutWhole) {
  Captured captured;
  // Byte 1 is written as the four characters \001, so the name grows to 12000 bytes. With 13
  // before it and a quote and a line end after it that makes 12015: five full buffers of 2048 and
  // a last write of 1775. The capture's bound has to leave room for all of it.
  const std::string name(3000, '\x01');
  // Has to stay one statement: the Line refers to the temporary Diagnostics, which is gone at the
  // semicolon.
  Diagnostics(captured.fd(), true).line().words("x ").name(name).end();
  std::string expected = "nameswap: x '";
  for (std::size_t i = 0; i < name.size(); ++i) expected += "\\001";
  EXPECT_EQ(captured.text(), expected + "'\n");
}

}  // namespace
}  // namespace nameswap
