/* Preloaded into the program: counts its write(2) calls and, as it exits,
 * writes the count to the file named by NAMESWAP_WRITE_COUNT. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static long writes;

ssize_t write(int fd, const void* data, size_t length) {
  static ssize_t (*real)(int, const void*, size_t);
  if (real == NULL) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  ++writes;
  return real(fd, data, length);
}

__attribute__((destructor)) static void report(void) {
  const char* path = getenv("NAMESWAP_WRITE_COUNT");
  if (path == NULL) return;
  FILE* out = fopen(path, "w");
  if (out == NULL) return;
  fprintf(out, "%ld\n", writes);
  fclose(out);
}
