/* Preloaded into the program: its monotonic clock runs FAST_CLOCK times as
 * fast as the machine's (10 when unset) from the program's start, so that
 * a wait the program measures by it (the folder's turn) ends sooner while
 * the program's own constants stay as they are. Every other clock, and
 * every sleep, is the machine's. Safe in a signal handler. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

static int (*realClockGettime)(clockid_t, struct timespec*);
static long long factor = 10;
static long long startNs;

static long long nanoseconds(const struct timespec* at) {
  return (long long)at->tv_sec * 1000000000LL + at->tv_nsec;
}

__attribute__((constructor)) static void load(void) {
  realClockGettime = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
  const char* set = getenv("FAST_CLOCK");
  if (set != NULL && atoll(set) > 0) factor = atoll(set);
  struct timespec now;
  realClockGettime(CLOCK_MONOTONIC, &now);
  startNs = nanoseconds(&now);
}

int clock_gettime(clockid_t clock, struct timespec* now) {
  const int result = realClockGettime(clock, now);
  if (result != 0 || clock != CLOCK_MONOTONIC) return result;
  const long long fast = startNs + (nanoseconds(now) - startNs) * factor;
  now->tv_sec = fast / 1000000000LL;
  now->tv_nsec = fast % 1000000000LL;
  return 0;
}
