/* Preloaded into the program: fails one call, as a kernel might. The
 * environment names it: NAMESWAP_FAIL_CALL is "tcsetattr" or "FIONREAD" (an
 * ioctl(2) with that request), NAMESWAP_FAIL_AT which call of it (1 for the
 * first), NAMESWAP_FAIL_ERRNO the errno it fails with. Every other call goes
 * through. Safe in a signal handler: everything is read at load time. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>

static int (*realTcsetattr)(int, int, const struct termios*);
static int (*realIoctl)(int, unsigned long, ...);
static int failTcsetattr, failFionread;
static long failAt, calls;
static int failErrno;

__attribute__((constructor)) static void load(void) {
  realTcsetattr = (int (*)(int, int, const struct termios*))dlsym(RTLD_NEXT, "tcsetattr");
  realIoctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
  const char* call = getenv("NAMESWAP_FAIL_CALL");
  const char* at = getenv("NAMESWAP_FAIL_AT");
  const char* error = getenv("NAMESWAP_FAIL_ERRNO");
  if (call == NULL || at == NULL || error == NULL) return;
  failTcsetattr = strcmp(call, "tcsetattr") == 0;
  failFionread = strcmp(call, "FIONREAD") == 0;
  failAt = atol(at);
  failErrno = atoi(error);
}

/* Whether this call of the chosen kind is the one to fail. */
static int failsNow(void) {
  return ++calls == failAt;
}

int tcsetattr(int fd, int actions, const struct termios* settings) {
  if (failTcsetattr && failsNow()) {
    errno = failErrno;
    return -1;
  }
  return realTcsetattr(fd, actions, settings);
}

int ioctl(int fd, unsigned long request, ...) {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (failFionread && request == FIONREAD && failsNow()) {
    errno = failErrno;
    return -1;
  }
  return realIoctl(fd, request, argument);
}
