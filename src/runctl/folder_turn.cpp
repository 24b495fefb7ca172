#include "runctl/folder_turn.h"

#include <cerrno>

namespace nameswap {

FolderTurn::~FolderTurn() {
  if (folder_ >= 0) calls_.closeFolder(folder_);
}

FolderTurn::Try FolderTurn::tryTake() {
  if (folder_ < 0) {
    if (const int error = calls_.openFolder(folder_); error != 0) {
      // A folder the user may write but not read (mode 0311): no open of it
      // can be locked (O_PATH gives EBADF).
      folder_ = -1;
      error_ = error;
      return Try::unavailable;
    }
  }
  const int error = calls_.lockFolder(folder_);
  if (error == 0) return Try::taken;
  // A lock call cut short by a signal is a lock not yet had.
  if (error == EWOULDBLOCK || error == EINTR) return Try::busy;
  error_ = error;
  calls_.closeFolder(folder_);
  folder_ = -1;
  return Try::unavailable;
}

long FolderTurn::holder() const {
  long pid = 0;
  if (folder_ < 0 || calls_.lockHolder(folder_, pid) != 0) return 0;
  return pid;
}

}  // namespace nameswap
