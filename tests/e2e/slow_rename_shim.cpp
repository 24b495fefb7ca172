// Preloaded into the program under test: every renameat2(2) takes 200 ms
// (SLOW_RENAME_MS milliseconds when that is set), so that a test can send a
// signal between two renames, or have runs overlap.
#include <dlfcn.h>

#include <cstdlib>
#include <ctime>

extern "C" int renameat2(int oldDir, const char* oldName, int newDir, const char* newName,
                         unsigned int flags) {
  using Real = int (*)(int, const char*, int, const char*, unsigned int);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "renameat2"));
  static const long ms = [] {
    const char* set = std::getenv("SLOW_RENAME_MS");
    return set != nullptr ? std::atol(set) : 200L;
  }();
  const timespec pause{ms / 1000, (ms % 1000) * 1'000'000L};
  nanosleep(&pause, nullptr);
  return real(oldDir, oldName, newDir, newName, flags);
}
