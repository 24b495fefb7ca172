// The turn that runs in one folder take at the renames: TEMP1.TMP and
// TEMP2.TMP are names every run in the folder uses, so two runs must never
// rename there at the same time. The turn is an exclusive flock(2) of the
// folder itself. It is this machine's lock: runs on another machine that
// shares the folder (NFS, SMB, sshfs and other network or FUSE mounts), or
// on the server, do not see it.
#pragma once

#include "runctl/file_rename.h"

namespace nameswap {

class FolderTurn {
 public:
  // `calls` must outlive this object. Touches nothing yet.
  explicit FolderTurn(FileCalls& calls) : calls_(calls) {}
  // Gives the turn back (closes the folder): the one place it is given back.
  ~FolderTurn();
  FolderTurn(const FolderTurn&) = delete;
  FolderTurn& operator=(const FolderTurn&) = delete;

  enum class Try {
    taken,        // the turn is this run's until the object ends
    busy,         // another process holds it: try again later
    unavailable,  // the folder cannot be locked here (opened or locked); error() says why
  };
  // One try, without waiting. REQUIRES: no earlier try was taken or
  // unavailable.
  Try tryTake();
  // After unavailable: the errno of the open or the lock that failed.
  int error() const { return error_; }
  // After busy: the process that holds the turn, as /proc/locks names it,
  // or 0 when nothing names it.
  long holder() const;

 private:
  FileCalls& calls_;
  int folder_ = -1;  // the current folder, opened for its lock
  int error_ = 0;
};

}  // namespace nameswap
