/*
 * Binds each entry of the table to the C library's function, and starts the pointer behind sys()
 * at that table.
 */
#include "system/system_calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace nameswap {

namespace {
// The variadic calls (open, fcntl, ioctl), given fixed arguments.
int openFile(const char* path, int flags) {
  // No mode is passed, so `flags` must not hold O_CREAT or O_TMPFILE.
  return ::open(path, flags);
}
int controlFile(int fd, int command, int argument) {
  // F_GETFL ignores the argument; a command that takes a pointer, such as F_SETLK, does not fit an
  // int.
  return ::fcntl(fd, command, argument);
}
int controlDevice(int fd, unsigned long request, void* argument) {
  return ::ioctl(fd, request, argument);
}
}  // namespace

// In the struct's order, as designated initialisers require; an entry left out would be null and
// crash when called.
const SystemCalls realSystemCalls = {
    .open = openFile,
    .close = ::close,
    .fcntl = controlFile,
    .ioctl = controlDevice,
    .tcgetattr = ::tcgetattr,
    .tcsetattr = ::tcsetattr,
    .tcgetpgrp = ::tcgetpgrp,
    .getpgrp = ::getpgrp,
    .write = ::write,
    .read = ::read,
    .lseek = ::lseek,
    .fstat = ::fstat,
    .ttyname = ::ttyname_r,
    .poll = ::poll,
    .ppoll = ::ppoll,
    .clockGettime = ::clock_gettime,
    .nanosleep = ::nanosleep,
    .sigaction = ::sigaction,
    .sigprocmask = ::sigprocmask,
    .raise = ::raise,
    .sigtimedwait = ::sigtimedwait,
    .sigpending = ::sigpending,
    .sigaltstack = ::sigaltstack,
};

namespace detail {
// Must never be null: sys() dereferences it unchecked.
const SystemCalls* systemCalls = &realSystemCalls;
}

}  // namespace nameswap
