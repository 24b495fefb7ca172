// renameFile through a stand-in for the system calls: the order of the checks,
// the error mapping for failures the machine cannot produce on demand, and
// the fallbacks where a file system refuses RENAME_NOREPLACE.
#include "runctl/file_rename.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fakes.h"

namespace nameswap {
namespace {

using fakes::Raised;

// A directory in memory. Each call is logged; a call can be made to fail.
// Every name is a file of its own (an inode of its own) until a rename or a
// link carries its file to another name.
class FakeCalls final : public FileCalls {
 public:
  // The directory's whole state as the tests see it. They fill it before a run and compare it
  // afterwards, so the mutating calls below must keep it in step with inodes_.
  std::map<std::string, EntryKind> entries;
  // A key takes effect only when it is spelled as the method passes it to failing(), such as
  // "renameNoReplace"; under another spelling the call just succeeds.
  std::map<std::string, int> failures;  // call name -> errno
  // Call name -> how many calls fail; a call not named here fails each time.
  std::map<std::string, int> failingCalls;
  // A call writes its line before it can fail or change anything, so refused calls show up too.
  // The line is the call's name and its arguments with single spaces between, and the tests
  // compare it literally.
  std::vector<std::string> log;
  bool oldGoneAtRename = false;  // another process takes the old name away first

  int lookUp(const char* name, Entry& entry) override {
    log.push_back(std::string("lookUp ") + name);
    if (int e = failing("lookUp")) return e;
    const auto found = entries.find(name);
    if (found == entries.end()) return ENOENT;
    const std::uint64_t inode = inodeOf(name);
    std::uint64_t links = 0;
    // The count is taken from the names present now: after hardLink gives "a" the second name "b",
    // both report 2. It matters because oneEntry takes two names of one inode as one entry at once
    // when neither file has more than one link.
    for (const auto& [other, kind] : entries) links += inodeOf(other) == inode ? 1 : 0;
    entry = {.kind = found->second, .device = 1, .inode = inode, .links = links};
    return 0;
  }
  // The folder calls give fixed answers, unlogged, since renameFile makes none of them; they are
  // defined because FileCalls declares them pure virtual.
  int openFolder(int& fd) override {
    fd = 3;
    return 0;
  }
  int lockFolder(int) override { return 0; }
  int lockHolder(int, long&) override { return ENOENT; }
  void closeFolder(int) override {}
  // Makes `name` a second name of the file `of`.
  void linkNames(const std::string& of, const std::string& name) {
    // REQUIRES: `of` is in entries. On a missing name operator[] would create it, as a directory,
    // the enumerator with value 0; hardLink therefore checks first.
    entries[name] = entries[of];
    inodes_[name] = inodeOf(of);
  }
  int renameNoReplace(const char* from, const char* to) override {
    log.push_back(std::string("renameNoReplace ") + from + " " + to);
    // Done before the forced failure, so that the lookup renameFile makes after an ENOENT misses
    // the old name too. That lookup decides between 53 (old name gone) and 76 (old name there, so
    // the new name's directory is not).
    if (oldGoneAtRename) entries.erase(from);
    if (int e = failing("renameNoReplace")) return e;
    // The entry that holds the new name is left alone, which is the guarantee renameFile relies
    // on; renameReplacing below has no such test.
    if (entries.count(to) != 0) return EEXIST;
    return move(from, to);
  }
  int hardLink(const char* from, const char* to) override {
    log.push_back(std::string("hardLink ") + from + " " + to);
    if (int e = failing("hardLink")) return e;
    if (entries.count(to) != 0) return EEXIST;
    if (entries.count(from) == 0) return ENOENT;
    linkNames(from, to);
    return 0;
  }
  int removeName(const char* name) override {
    log.push_back(std::string("removeName ") + name);
    if (int e = failing("removeName")) return e;
    // Only this name loses its number. Another link to the file has its own element in inodes_ and
    // keeps the inode, while a file made later under this name is numbered anew.
    inodes_.erase(name);
    return entries.erase(name) == 1 ? 0 : ENOENT;
  }
  int renameReplacing(const char* from, const char* to) override {
    log.push_back(std::string("renameReplacing ") + from + " " + to);
    if (int e = failing("renameReplacing")) return e;
    return move(from, to);
  }

 private:
  // The errno this call is to fail with, or 0 when it should go on and act on entries. Asking uses
  // up one of the failures counted in failingCalls, so a method asks once per call.
  int failing(const std::string& call) {
    const auto found = failures.find(call);
    if (found == failures.end()) return 0;
    const auto counted = failingCalls.find(call);
    // Tests the count before lowering it: with 1, the first call sees 1 and fails, the second sees
    // 0 and goes through. The count then runs below zero, and later calls go through as well.
    if (counted != failingCalls.end() && counted->second-- <= 0) return 0;
    return found->second;
  }
  // Gives the file the new name and replaces whatever bore it. REQUIRES two different names: with
  // one name, the erase would remove the entry just written.
  int move(const char* from, const char* to) {
    const auto found = entries.find(from);
    if (found == entries.end()) return ENOENT;
    // Read before anything is erased: once `from` has left inodes_, inodeOf would hand out a fresh
    // number and the file would seem to be another one.
    const std::uint64_t inode = inodeOf(from);
    entries[to] = found->second;
    entries.erase(found);
    inodes_[to] = inode;
    inodes_.erase(from);
    return 0;
  }
  std::uint64_t inodeOf(const std::string& name) {
    // try_emplace inserts only when the name has no number yet, and the counter moves only then.
    // The first name asked about gets 100, the next new one 101, and asking again for the first
    // still gives 100.
    const auto [at, made] = inodes_.try_emplace(name, nextInode_);
    if (made) ++nextInode_;
    return at->second;
  }
  std::map<std::string, std::uint64_t> inodes_;
  std::uint64_t nextInode_ = 100;
};

// The number raised by one rename, or nothing when it went through. Each call builds a new
// renamer, so no earlier rename counts as the last one made. The bool renameFile returns is
// dropped; callers judge a success by entries or the log.
std::optional<int> renameRaises(FakeCalls& calls, std::string_view from, std::string_view to) {
  fakes::ThrowingErrors errors;
  FileRenamer renamer(calls, errors);
  try {
    renamer.renameFile(from, to);
  } catch (const Raised& error) {
    return error.number;
  }
  return std::nullopt;
}

TEST(CheckFileName, RefusesLongNamesWildcardsAndTheZeroByteAnywhere) {
  // Names with a byte 0 are built with an explicit length, because a string made from the bare
  // literal would end at that byte. The lengths 127 and 128 stand on either side of
  // maxFileNameLength. An empty name passes here; it is the lookup that turns it down, with 53, in
  // the next test.
  const std::pair<std::string, bool> cases[] = {
      {std::string(127, 'n'), true},
      {std::string(128, 'n'), false},
      {std::string(300, 'n'), false},
      {"a?b", false},
      {"*", false},
      {std::string("ok\0", 3), false},
      {std::string("\0", 1), false},
      {std::string("a\0b", 3), false},
      {"", true},
  };
  for (const auto& [name, passes] : cases) {
    EXPECT_EQ(checkFileName(name), passes) << name.size() << " bytes: " << name.substr(0, 8);
  }
}

TEST(RenameFile, ChecksInOrderAndRefusesWhatIsNotAFile) {
  struct Case {
    const char* name;
    std::string from, to;
    std::optional<int> raised;
  };
  // Several rows would give another result if the order or the handling of byte 0 changed.
  // "missing" to "x*" would raise 53 if the old name were looked up first. "a\0ignored", cut at
  // its byte 0, would be the existing "a" and the rename would succeed.
  const Case cases[] = {
      {"a plain rename", "a", "b", std::nullopt},
      {"a wildcard in the new name: refused before the old name is looked up", "missing", "x*", 64},
      {"a wildcard in the old name", "a?", "b", 64},
      {"a long old name", std::string(128, 'a'), "b", 64},
      {"no such old name", "missing", "b", 53},
      {"an old name that is a directory", "dir", "b", 53},
      {"an empty old name", "", "b", 53},
      {"the byte 0 in the old name: refused whole", std::string("\0a", 2), "b", 64},
      {"the byte 0 in the new name", "a", std::string("b\0", 2), 64},
      {"the new name exists", "a", "taken", 58},
      {"never cut at a zero byte", std::string("a\0ignored", 9), "b", 64},
  };
  for (const auto& c : cases) {
    FakeCalls calls;
    calls.entries = {
        {"a", EntryKind::other}, {"dir", EntryKind::directory}, {"taken", EntryKind::other}};
    const auto before = calls.entries;
    EXPECT_EQ(renameRaises(calls, c.from, c.to), c.raised) << c.name;
    if (c.raised) {
      EXPECT_EQ(calls.entries, before) << c.name << ": nothing changes";
    } else {
      EXPECT_EQ(calls.entries.count("a"), 0u) << c.name;
      EXPECT_EQ(calls.entries.count("b"), 1u) << c.name;
    }
    // The 64 rows must leave the log empty, which shows that both names are checked before the
    // first lookup, not merely that the number is right.
    if (c.raised == 64) {
      EXPECT_TRUE(calls.log.empty()) << c.name << ": no system call before the name checks";
    }
  }
}

// What renameFile records of a refusal, for the lines that tell the user
// why: the names as given, which check refused them or the system's errno.
TEST(RenameFile, RecordsWhyItRefused) {
  const struct {
    const char* name;
    std::string from, to;
    std::map<std::string, int> failures;  // call -> errno
    Refusal refusal;
    bool newNameRefused;
    int error;
    bool bothNames = false;
  } cases[] = {
      {"a long new name", "a", std::string(128, 'n'), {}, Refusal::nameTooLong, true, 0},
      {"a wildcard in the old name", "a?", "b", {}, Refusal::wildcard, false, 0},
      {"the byte 0 in the new name", "a", std::string("b\0", 2), {}, Refusal::zeroByte, true, 0},
      {"no such old name", "missing", "b", {}, Refusal::bySystem, false, ENOENT},
      {"the old name is a directory", "dir", "b", {}, Refusal::isDirectory, false, 0},
      {"the system refuses",
       "a",
       "b",
       {{"renameNoReplace", EACCES}},
       Refusal::bySystem,
       false,
       EACCES},
      {"the check before a rename that replaces finds the name taken",
       "a",
       "taken",
       {{"renameNoReplace", EINVAL}, {"hardLink", EPERM}},
       Refusal::newNameTaken,
       false,
       EEXIST},
      {"both names left",
       "a",
       "b",
       {{"renameNoReplace", EINVAL}, {"removeName", EROFS}},
       Refusal::bySystem,
       false,
       EROFS,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCalls calls;
    calls.entries = {
        {"a", EntryKind::other}, {"dir", EntryKind::directory}, {"taken", EntryKind::other}};
    calls.failures = c.failures;
    fakes::ThrowingErrors errors;
    FileRenamer renamer(calls, errors);
    EXPECT_THROW(renamer.renameFile(c.from, c.to), Raised);
    ASSERT_EQ(renamer.failures().size(), 1u);
    const RenameFailure& failure = renamer.failures()[0];
    // Compares addresses, not text: the record must point into the caller's string and not into
    // the renamer's own zero-terminated copy, which is gone once renameFile has raised.
    EXPECT_EQ(failure.oldName.data(), c.from.data()) << "a view of the caller's name";
    EXPECT_EQ(failure.newName, c.to);
    EXPECT_EQ(failure.refusal, c.refusal);
    EXPECT_EQ(failure.newNameRefused, c.newNameRefused);
    EXPECT_EQ(failure.error, c.error);
    EXPECT_EQ(failure.leftUnderBothNames, c.bothNames);
  }
  // The first two are kept, in order; refuseRename records none.
  FakeCalls calls;
  fakes::ThrowingErrors errors;
  FileRenamer renamer(calls, errors);
  // Three failures against maxRecorded of 2: "z" still raises but is not kept. The names are
  // string literals, so the recorded views stay valid after the loop; temporary strings would
  // leave them dangling.
  for (const char* name : {"x", "y", "z"}) EXPECT_THROW(renamer.renameFile(name, "b"), Raised);
  // refuseRename raises directly instead of going through refuse(), so the count below stays at 2.
  EXPECT_THROW(renamer.refuseRename("a", "b"), Raised);
  ASSERT_EQ(renamer.failures().size(), 2u);
  EXPECT_EQ(renamer.failures()[0].oldName, "x");
  EXPECT_EQ(renamer.failures()[1].oldName, "y");
}

// The undo of a rename the run never made: it fails as renameFile's checks
// fail, and where renameFile would rename, it fails too, with no call that
// changes anything.
TEST(RefuseRename, FailsAsTheChecksDoAndWhereTheRenameWouldBeMade) {
  const struct {
    const char* name;
    std::string from, to;
    int raised;
  } cases[] = {
      {"a wildcard in the new name", "a", "b?", 64},
      {"a wildcard in the old name", "a*", "b", 64},
      {"no such old name", "missing", "b", 53},
      {"an old name that is a directory", "dir", "b", 53},
      {"the new name exists", "a", "taken", 58},
      {"the rename would be made", "a", "b", 53},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCalls calls;
    calls.entries = {
        {"a", EntryKind::other}, {"dir", EntryKind::directory}, {"taken", EntryKind::other}};
    const auto before = calls.entries;
    fakes::ThrowingErrors errors;
    FileRenamer renamer(calls, errors);
    // Stays empty if nothing is raised, and an empty optional equals no number, so a refuseRename
    // that returned would fail the comparison.
    std::optional<int> raised;
    try {
      renamer.refuseRename(c.from, c.to);
    } catch (const Raised& error) {
      raised = error.number;
    }
    EXPECT_EQ(raised, c.raised);
    EXPECT_EQ(calls.entries, before);
    // rfind with position 0 can match only at the start, so this tests for the prefix "lookUp ".
    // The rows that raise 64 log nothing, and the loop has nothing to check.
    for (const auto& call : calls.log) EXPECT_EQ(call.rfind("lookUp ", 0), 0u) << call;
  }
}

TEST(RenameFile, MapsLinuxErrorsOfTheRenameCall) {
  struct Case {
    int error;
    bool oldStillThere;
    int number;
  };
  // Each errno goes through a PC code to its number. EROFS is critical code 0, which gives 70;
  // EXDEV is system code 11h, which gives 74; EACCES is code 5, which gives 75 and is then raised
  // as 58. ENOSPC is not in the table and ends as 51. EINVAL, ENOSYS and EOPNOTSUPP have no row
  // here because they start the fallbacks instead of raising.
  const Case cases[] = {
      {ENOENT, true, 76}, {ENOENT, false, 53},      {ENOTDIR, true, 76},   {EXDEV, true, 74},
      {EEXIST, true, 58}, {ENOTEMPTY, true, 58},    {EACCES, true, 58},    {EPERM, true, 58},
      {EBUSY, true, 58},  {EROFS, true, 70},        {EIO, true, 72},       {ENOSPC, true, 51},
      {ELOOP, true, 51},  {ENAMETOOLONG, true, 51}, {ENOMEDIUM, true, 71}, {ENXIO, true, 71},
      {ENODEV, true, 71}, {EMEDIUMTYPE, true, 72},
  };
  for (const auto& c : cases) {
    FakeCalls calls;
    calls.entries = {{"a", EntryKind::other}};
    calls.failures["renameNoReplace"] = c.error;
    // The old name is still there for the first lookup and vanishes only at the rename call, so
    // ENOENT comes from the rename and not from check().
    calls.oldGoneAtRename = !c.oldStillThere;
    EXPECT_EQ(renameRaises(calls, "a", "b"), std::optional<int>(c.number)) << "errno " << c.error;
  }
}

TEST(RenameFile, FallsBackWhereTheFileSystemRefusesNoReplace) {
  struct Case {
    const char* name;
    std::map<std::string, int> failures;
    bool targetExists;
    std::optional<int> raised;
    std::vector<std::string> calls;  // after the existence check
    std::map<std::string, int> failingCalls = {};
    bool secondLinkLeft = false;  // the raise leaves the file under both names
  };
  // The removeName counts cover the old name first, then the link. With 1, removing "a" fails and
  // the first try at "b" works. With 3, "a" and two tries at "b" fail and the third, the last that
  // undoAttempts allows, works. With no count all four calls fail and both names stay. Where the
  // check finds the target, "b" is looked up twice: by the check, then by renameFile to see
  // whether both names are one entry.
  const Case cases[] = {
      {"a hard link, then the old name removed",
       {{"renameNoReplace", EINVAL}},
       false,
       std::nullopt,
       {"renameNoReplace a b", "hardLink a b", "removeName a"}},
      // A name found taken is looked up: one entry under both names would
      // be a rename that changes nothing.
      {"the link finds the target",
       {{"renameNoReplace", EINVAL}},
       true,
       58,
       {"renameNoReplace a b", "hardLink a b", "lookUp b"}},
      {"no hard links either: check, then rename",
       {{"renameNoReplace", EINVAL}, {"hardLink", EPERM}},
       false,
       std::nullopt,
       {"renameNoReplace a b", "hardLink a b", "lookUp b", "renameReplacing a b"}},
      {"too many links to the file: no hard link here either",
       {{"renameNoReplace", EINVAL}, {"hardLink", EMLINK}},
       false,
       std::nullopt,
       {"renameNoReplace a b", "hardLink a b", "lookUp b", "renameReplacing a b"}},
      {"no hard links, and the check finds the target",
       {{"renameNoReplace", ENOSYS}, {"hardLink", EOPNOTSUPP}},
       true,
       58,
       {"renameNoReplace a b", "hardLink a b", "lookUp b", "lookUp b"}},
      {"the link fails for its own reason",
       {{"renameNoReplace", EINVAL}, {"hardLink", EXDEV}},
       false,
       74,
       {"renameNoReplace a b", "hardLink a b"}},
      {"the old name cannot be removed: the link is taken back",
       {{"renameNoReplace", EINVAL}, {"removeName", EIO}},
       false,
       72,
       {"renameNoReplace a b", "hardLink a b", "removeName a", "removeName b"},
       {{"removeName", 1}}},
      {"the link is taken back at a later try",
       {{"renameNoReplace", EINVAL}, {"removeName", EIO}},
       false,
       72,
       {"renameNoReplace a b", "hardLink a b", "removeName a", "removeName b", "removeName b",
        "removeName b"},
       {{"removeName", 3}}},
      {"nothing can be removed: the file keeps both names, as the raise says",
       {{"renameNoReplace", EINVAL}, {"removeName", EROFS}},
       false,
       70,
       {"renameNoReplace a b", "hardLink a b", "removeName a", "removeName b", "removeName b",
        "removeName b"},
       {},
       true},
  };
  for (const auto& c : cases) {
    FakeCalls calls;
    calls.entries = {{"a", EntryKind::other}};
    if (c.targetExists) calls.entries["b"] = EntryKind::other;
    calls.failures = c.failures;
    calls.failingCalls = c.failingCalls;
    EXPECT_EQ(renameRaises(calls, "a", "b"), c.raised) << c.name;
    // Drops the "lookUp a" that check() makes. The log cannot be empty here, since "a" and "b"
    // pass the name checks and the lookup always follows.
    const std::vector<std::string> afterCheck(calls.log.begin() + 1, calls.log.end());
    EXPECT_EQ(afterCheck, c.calls) << c.name;
    if (c.raised) {
      EXPECT_EQ(calls.entries.count("a"), 1u) << c.name;
      // The condition is the whole `||`: after a raise "b" exists either because it was there
      // before or because the link could not be taken back. Rows that succeed are judged by their
      // calls alone.
      EXPECT_EQ(calls.entries.count("b"), c.targetExists || c.secondLinkLeft ? 1u : 0u) << c.name;
    }
  }
}

}  // namespace
}  // namespace nameswap
