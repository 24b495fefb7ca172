#include "files/posix_file_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace nameswap {

namespace {
int result(int returned) {
  return returned == 0 ? 0 : errno;
}
}  // namespace

int PosixFileCalls::lookUp(const char* name, EntryKind& kind) {
  struct stat entry {};
  if (lstat(name, &entry) != 0) return errno;
  kind = S_ISDIR(entry.st_mode) ? EntryKind::directory : EntryKind::other;
  return 0;
}

int PosixFileCalls::renameNoReplace(const char* oldName, const char* newName) {
  return result(renameat2(AT_FDCWD, oldName, AT_FDCWD, newName, RENAME_NOREPLACE));
}

int PosixFileCalls::hardLink(const char* oldName, const char* newName) {
  return result(link(oldName, newName));
}

int PosixFileCalls::removeName(const char* name) {
  return result(unlink(name));
}

int PosixFileCalls::renameReplacing(const char* oldName, const char* newName) {
  return result(std::rename(oldName, newName));
}

}  // namespace nameswap
