// Preloaded into the program under test: every renameat2(2) takes 200 ms, so
// that a test can send a signal between two renames.
#include <dlfcn.h>

#include <ctime>

extern "C" int renameat2(int oldDir, const char* oldName, int newDir, const char* newName,
                         unsigned int flags) {
  using Real = int (*)(int, const char*, int, const char*, unsigned int);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "renameat2"));
  const timespec pause{0, 200'000'000};
  nanosleep(&pause, nullptr);
  return real(oldDir, oldName, newDir, newName, flags);
}
