// Preloaded into the program: once raw mode is set (the first tcsetattr(3)),
// the next allocation throws std::bad_alloc, as a program out of memory
// meets it. Memory comes from malloc(3) and goes back to free(3), so that a
// sanitizer's own allocator sees pairs it knows.
#include <dlfcn.h>
#include <termios.h>

#include <cstdlib>
#include <new>

namespace {
bool armed = false;
bool thrown = false;
}  // namespace

extern "C" int tcsetattr(int fd, int actions, const termios* settings) {
  using Real = int (*)(int, int, const termios*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "tcsetattr"));
  armed = true;
  return real(fd, actions, settings);
}

void* operator new(std::size_t size) {
  if (armed && !thrown) {
    thrown = true;
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
  std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
