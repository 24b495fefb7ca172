// The Linux system calls behind file renaming.
#pragma once

#include "runctl/file_rename.h"

namespace nameswap {

// Keeps no state of its own: the caller holds the descriptor openFolder() gives, passes it to
// lockFolder() and lockHolder(), and must end with closeFolder(), which also lets go of the lock.
class PosixFileCalls final : public FileCalls {
 public:
  int lookUp(const char* name, Entry& entry) override;
  int renameNoReplace(const char* oldName, const char* newName) override;
  int hardLink(const char* oldName, const char* newName) override;
  int removeName(const char* name) override;
  int renameReplacing(const char* oldName, const char* newName) override;
  int openFolder(int& fd) override;
  int lockFolder(int fd) override;
  int lockHolder(int fd, long& pid) override;
  void closeFolder(int fd) override;
};

}  // namespace nameswap
