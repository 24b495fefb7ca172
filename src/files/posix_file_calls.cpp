/*
 * Carries out file renaming and folder locking through Linux calls, handing back 0 or the errno
 * value and any other result through a reference. A folder lock lives on the descriptor from
 * openFolder(); when lockFolder() is refused, lockHolder() can look up the process that has it.
 */
#include "files/posix_file_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace nameswap {

namespace {
int result(int returned) {
  return returned == 0 ? 0 : errno;
}
}  // namespace

// lstat does not follow a symbolic link, so a link to a directory counts as `other`. On failure
// `entry` is left as it was.
int PosixFileCalls::lookUp(const char* name, Entry& entry) {
  struct stat found {};
  if (lstat(name, &found) != 0) return errno;
  entry = {.kind = S_ISDIR(found.st_mode) ? EntryKind::directory : EntryKind::other,
           .device = found.st_dev,
           .inode = found.st_ino,
           .links = found.st_nlink};
  return 0;
}

// The kernel checks and renames in one step: an existing `newName` gives EEXIST, with no gap for
// another process to create it.
int PosixFileCalls::renameNoReplace(const char* oldName, const char* newName) {
  return result(renameat2(AT_FDCWD, oldName, AT_FDCWD, newName, RENAME_NOREPLACE));
}

int PosixFileCalls::hardLink(const char* oldName, const char* newName) {
  return result(link(oldName, newName));
}

int PosixFileCalls::removeName(const char* name) {
  return result(unlink(name));
}

// O_CLOEXEC keeps the descriptor, and the lock on it, out of programs started by exec.
int PosixFileCalls::openFolder(int& fd) {
  fd = open(".", O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  return fd >= 0 ? 0 : errno;
}

// LOCK_NB: a lock held elsewhere gives EWOULDBLOCK at once instead of waiting.
int PosixFileCalls::lockFolder(int fd) {
  return result(flock(fd, LOCK_EX | LOCK_NB));
}

int PosixFileCalls::lockHolder(int fd, long& pid) {
  struct stat folder {};
  if (fstat(fd, &folder) != 0) return errno;
  // The kernel names a locked file "MAJOR:MINOR:INODE", the device's
  // numbers in hex.
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(folder.st_dev), minor(folder.st_dev),
                static_cast<unsigned long long>(folder.st_ino));
  std::FILE* locks = std::fopen("/proc/locks", "re");
  if (locks == nullptr) return errno;
  // Stays ENOENT when no line matches, as when the holder has let go meanwhile.
  int found = ENOENT;
  char line[256];
  while (std::fgets(line, sizeof line, locks) != nullptr) {
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:247066 0 EOF"; a process that
    // waits for the lock has a line with "->" before FLOCK.
    char kind[16], lockedFile[64];
    long holder = 0;
    // On a waiter's line `kind` reads "->" and %ld then meets "WRITE", so sscanf returns 1, not 3.
    if (std::sscanf(line, "%*[^:]: %15s %*s %*s %ld %63s", kind, &holder, lockedFile) == 3 &&
        std::strcmp(kind, "FLOCK") == 0 && std::strcmp(lockedFile, file) == 0) {
      pid = holder;
      found = 0;
      break;
    }
  }
  std::fclose(locks);
  return found;
}

void PosixFileCalls::closeFolder(int fd) {
  close(fd);
}

int PosixFileCalls::renameReplacing(const char* oldName, const char* newName) {
  return result(std::rename(oldName, newName));
}

}  // namespace nameswap
