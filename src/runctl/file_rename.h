// File renaming: gives an existing file a new name, never replacing an entry
// that already bears the new name. Every failure raises one run error number.
//
// Names are byte strings passed on unchanged. A name that holds the byte 0
// is refused whole, like one with a wildcard: the system would see it only
// up to that byte, and so act on another name than the one given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "errors/run_error.h"

namespace nameswap {

inline constexpr std::size_t maxFileNameLength = 127;

enum class EntryKind { directory, other };

// What lstat(2) tells of an entry: a folder or not, and which file it is.
struct Entry {
  EntryKind kind = EntryKind::other;
  std::uint64_t device = 0, inode = 0;
  std::uint64_t links = 1;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// Whether the two entries are names of one file.
inline bool sameFile(const Entry& a, const Entry& b) {
  return a.device == b.device && a.inode == b.inode;
}

// The system calls renameFile needs, each returning 0 or an errno value. The
// names are zero-terminated. Tests stand in for them to produce failures the
// machine cannot produce on demand.
class FileCalls {
 public:
  // lstat(2): the entry itself, a symbolic link not followed.
  virtual int lookUp(const char* name, Entry& entry) = 0;
  // renameat2(2) with RENAME_NOREPLACE.
  virtual int renameNoReplace(const char* oldName, const char* newName) = 0;
  // link(2), which never replaces, and unlink(2).
  virtual int hardLink(const char* oldName, const char* newName) = 0;
  virtual int removeName(const char* name) = 0;
  // rename(2), which replaces an existing target: used only after a check.
  virtual int renameReplacing(const char* oldName, const char* newName) = 0;
  // The current folder opened for its lock (runctl/folder_turn.h): open(2)
  // of "." read-only, close-on-exec.
  virtual int openFolder(int& fd) = 0;
  // flock(2) LOCK_EX | LOCK_NB: 0, EWOULDBLOCK while another process holds
  // it, or another errno where the folder cannot be locked at all (ENOLCK,
  // EINVAL, EBADF, EOPNOTSUPP and the like).
  virtual int lockFolder(int fd) = 0;
  // The process that holds the lock of the folder open on `fd`, as
  // /proc/locks names it: 0 and `pid`, or an errno (ENOENT where nothing
  // names it).
  virtual int lockHolder(int fd, long& pid) = 0;
  // close(2), which releases the lock.
  virtual void closeFolder(int fd) = 0;

 protected:
  ~FileCalls() = default;
};

// Why a rename was refused: by the system, or by one of renameFile's own
// checks.
enum class Refusal {
  bySystem,      // a system call failed; RenameFailure::error is its errno
  nameTooLong,   // more than maxFileNameLength bytes
  wildcard,      // a "?" or "*"
  zeroByte,      // the byte 0
  isDirectory,   // the old name is a directory
  newNameTaken,  // an entry bears the new name, found by the check before the rename
  runsOwnEntry,  // the old name is the entry the run's previous rename made
  sameAsBefore,  // the old name is gone: it named the file the previous rename moved
};

// One rename that renameFile refused, as it was asked for.
struct RenameFailure {
  // The names as renameFile was given them: views of the caller's strings.
  std::string_view oldName, newName;
  Refusal refusal = Refusal::bySystem;
  // For nameTooLong, wildcard and zeroByte: the new name failed the check
  // (else the old one).
  bool newNameRefused = false;
  int error = 0;  // bySystem: the errno
  // The file was left under both names: the new one is a second link.
  bool leftUnderBothNames = false;
};

// Passes a name of at most maxFileNameLength bytes with no "?", "*" or byte 0
// in it.
bool checkFileName(std::string_view name);

// The run error number for a failed system call: errno is read as the PC
// system code of the same meaning, which the PC's two tables (system codes,
// critical disk errors) turn into the number.
std::uint16_t osCall(int errnoValue);

class FileRenamer {
 public:
  // Both must outlive this object.
  FileRenamer(FileCalls& calls, ErrorSink& errors) : calls_(calls), errors_(errors) {}
  FileRenamer(const FileRenamer&) = delete;
  FileRenamer& operator=(const FileRenamer&) = delete;

  // What an old name may not be: with notJustMade, the entry that the last
  // rename this renamer made (a name the run gave a file of the user's) is
  // refused as naming no file of the user's, with 53; so is an entry the
  // check cannot tell apart from it (a lookup it needs failed). An old name
  // that is gone because it was the last rename's old name is refused as
  // sameAsBefore.
  enum class OldName { any, notJustMade };

  // Renames the file `oldName` to `newName` or raises, changing nothing.
  // Returns true when the file has the new name now; false when the two
  // names are one entry: the rename succeeds and changes nothing, as POSIX
  // rename(2) does (told where the system finds the new name taken, before
  // anything could change). It raises:
  //   64  either name fails checkFileName (the new name is checked first);
  //   53  no entry under the old name, or it is a directory, or it is the
  //       entry the last rename made (`oldName` notJustMade);
  //   58  the new name exists, or the system refuses access;
  //   76  the directory of the new name does not exist;
  //   74  the names lie on different file systems;
  //   70  read-only file system; 71  no medium, or the device has gone;
  //   72  I/O error, or a medium of unknown type; 51  anything else.
  // Before it raises, the failure is recorded (failures()). One failure can
  // leave a change behind: where the file system takes no
  // RENAME_NOREPLACE, the rename is a hard link and an unlink, and when the
  // old name cannot be unlinked and the link cannot be unlinked again
  // either (undoAttempts tries), the raise leaves the file under both
  // names: the new name is a second link to it.
  // Nothing it does calls operator new; a raise's exception object comes
  // from the C++ runtime (its emergency pool when malloc fails).
  bool renameFile(std::string_view oldName, std::string_view newName, OldName rule = OldName::any);

  // Always raises, and changes nothing: what renameFile would raise
  // for the checks it makes before the rename call (64 for either name, 53
  // for the old one), else 58 when an entry bears the new name, else 53.
  // For an undo whose old name holds nothing that the run put there: it
  // fails where renameFile's checks or a taken new name would fail it, and
  // also where renameFile would make the rename.
  // It records no failure: no rename was asked of the system.
  void refuseRename(std::string_view oldName, std::string_view newName);

  // The first maxRecorded failures of renameFile, in order. REQUIRES: the
  // strings renameFile was given for them are still alive.
  std::span<const RenameFailure> failures() const { return {failures_, recorded_}; }
  static constexpr std::size_t maxRecorded = 2;

  // The system calls this renamer makes, for the folder's turn
  // (runctl/folder_turn.h), which goes through the same seam.
  FileCalls& calls() const { return calls_; }

 private:
  // A checked name, zero-terminated, in place: renaming calls no operator new.
  using Path = char[maxFileNameLength + 1];
  struct Refused {
    std::uint16_t number;
    RenameFailure failure;
  };
  // renameFile's checks before the rename call: nothing when both names
  // pass (they are then in `oldPath` and `newPath`), else what to raise.
  std::optional<Refused> check(std::string_view oldName, std::string_view newName, Path& oldPath,
                               Path& newPath, Entry& oldEntry);
  // Whether two names are one directory entry. Two names under the same
  // last component (or, as a case-folding file system sees them, one that
  // differs only in case, of one file) are one entry when their folders
  // are one folder, each looked up as FOLDER/. so that a symbolic link to
  // a folder is followed; a file of one link is one entry under any two
  // names. The names themselves are compared without following a link: a
  // symbolic link named as a file is its own entry. Two hard links of one
  // file under two names are two entries. The inode alone is not trusted
  // across a rename: some file systems (sshfs) number a file anew each
  // time it is renamed. `unknown`: a lookup the answer needs failed.
  enum class Same { no, yes, unknown };
  Same oneEntry(const char* a, const Entry& aEntry, const char* b, const Entry& bEntry);
  // Whether `a` and `b`, neither of which need exist, stand in one folder
  // under one last component; in one folder.
  Same sameSpelling(const char* a, const char* b);
  Same sameFolder(const char* a, const char* b);
  int renameWithoutReplacing(const char* oldName, const char* newName, bool& bothNames);
  // Records `failure`, then raises `number`: never returns.
  void refuse(std::uint16_t number, const RenameFailure& failure);

  FileCalls& calls_;
  ErrorSink& errors_;
  // Filled in place, so that recording a failure calls no operator new.
  RenameFailure failures_[maxRecorded];
  std::size_t recorded_ = 0;
  // The last rename made: the file, the name it had and the name it was
  // given.
  bool made_ = false;
  Entry madeEntry_;
  Path madeFromPath_{};
  Path madePath_{};
};

}  // namespace nameswap
