// Preloaded into the program: once the program has made FAIL_AFTER_RENAME
// renameat2(2) calls, allocations throw std::bad_alloc, as a program out of
// memory meets it: every one from then on, or with FAIL_ONCE set only the
// first. Memory comes from malloc(3) and goes back to free(3), so that a
// sanitizer's own allocator sees pairs it knows.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

namespace {

int renames = 0;
bool thrown = false;

bool failing() {
  static const int after = [] {
    const char* set = std::getenv("FAIL_AFTER_RENAME");
    return set != nullptr ? std::atoi(set) : 1 << 30;
  }();
  static const bool once = std::getenv("FAIL_ONCE") != nullptr;
  if (renames < after || (once && thrown)) return false;
  thrown = true;
  return true;
}

}  // namespace

extern "C" int renameat2(int oldDir, const char* oldName, int newDir, const char* newName,
                         unsigned int flags) {
  ++renames;
  const long result = syscall(SYS_renameat2, oldDir, oldName, newDir, newName, flags);
  return static_cast<int>(result);
}

void* operator new(std::size_t size) {
  if (failing()) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
  return operator new(size);
}

void operator delete(void* memory) noexcept {
  std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

void operator delete[](void* memory) noexcept {
  std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
