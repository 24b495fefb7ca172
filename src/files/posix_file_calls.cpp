/*
 * Carries out file operations through Linux calls on the names as given, relative ones starting at
 * the current directory. Operations that can report failure return 0 or the errno the call left.
 */
#include "files/posix_file_calls.h"

#include <fcntl.h>
#include <sys/file.h>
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

int PosixFileCalls::lookUp(const char* name, Entry& entry) {
  struct stat found {};
  // lstat describes a symbolic link itself, so a link to a directory counts as other, not
  // directory.
  if (lstat(name, &found) != 0) return errno;
  entry = {.kind = S_ISDIR(found.st_mode) ? EntryKind::directory : EntryKind::other,
           .device = found.st_dev,
           .inode = found.st_ino,
           .links = found.st_nlink};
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

int PosixFileCalls::openFolder(int& fd) {
  fd = open(".", O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  return fd >= 0 ? 0 : errno;
}

int PosixFileCalls::lockFolder(int fd) {
  // With LOCK_NB, a lock held elsewhere gives EWOULDBLOCK at once instead of blocking the run.
  return result(flock(fd, LOCK_EX | LOCK_NB));
}

void PosixFileCalls::closeFolder(int fd) {
  close(fd);
}

int PosixFileCalls::renameReplacing(const char* oldName, const char* newName) {
  return result(std::rename(oldName, newName));
}

}  // namespace nameswap
