// Preloaded into the program under test: every renameat2(2) and rename(3)
// takes 200 ms (SLOW_RENAME_MS milliseconds when that is set), so that a
// test can send a signal between two renames, or have runs overlap. With
// NO_EXCLUSIVE_RENAME set, the file system is one without an exclusive
// rename or hard links, as some FUSE and SMB mounts are: RENAME_NOREPLACE
// gives EINVAL and link(2) EPERM, so that the program checks for the new
// name, then renames (the pause lies between the two). With FAIL_RENAME_AT
// set, that renameat2 call (1 for the first) fails with FAIL_RENAME_ERRNO
// (EIO when unset).
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

void pause() {
  static const long ms = [] {
    const char* set = std::getenv("SLOW_RENAME_MS");
    return set != nullptr ? std::atol(set) : 200L;
  }();
  const timespec duration{ms / 1000, (ms % 1000) * 1'000'000L};
  nanosleep(&duration, nullptr);
}

bool noExclusiveRename() {
  static const bool set = std::getenv("NO_EXCLUSIVE_RENAME") != nullptr;
  return set;
}

}  // namespace

extern "C" int renameat2(int oldDir, const char* oldName, int newDir, const char* newName,
                         unsigned int flags) {
  using Real = int (*)(int, const char*, int, const char*, unsigned int);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "renameat2"));
  if (noExclusiveRename() && (flags & RENAME_NOREPLACE) != 0) {
    errno = EINVAL;
    return -1;
  }
  static const long failAt = [] {
    const char* set = std::getenv("FAIL_RENAME_AT");
    return set != nullptr ? std::atol(set) : 0L;
  }();
  static long calls = 0;
  pause();
  if (++calls == failAt) {
    const char* error = std::getenv("FAIL_RENAME_ERRNO");
    errno = error != nullptr ? std::atoi(error) : EIO;
    return -1;
  }
  return real(oldDir, oldName, newDir, newName, flags);
}

extern "C" int rename(const char* oldName, const char* newName) {
  using Real = int (*)(const char*, const char*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "rename"));
  pause();
  return real(oldName, newName);
}

extern "C" int link(const char* oldName, const char* newName) {
  using Real = int (*)(const char*, const char*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "link"));
  if (noExclusiveRename()) {
    errno = EPERM;
    return -1;
  }
  return real(oldName, newName);
}
