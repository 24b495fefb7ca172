/* The least a swap of two names can do: the existence checks and the four
 * renames through TEMP1.TMP and TEMP2.TMP, none replacing. The yardstick for
 * the whole-run benchmark; it shows nothing and asks for nothing, and loads
 * the shared libraries the program loads (bench/CMakeLists.txt). */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

int main(int argc, char** argv) {
  struct stat entry;
  if (argc != 3 || lstat(argv[1], &entry) != 0 || lstat(argv[2], &entry) != 0) return 1;
  const char* renames[4][2] = {{argv[1], "TEMP1.TMP"},
                               {argv[2], "TEMP2.TMP"},
                               {"TEMP1.TMP", argv[2]},
                               {"TEMP2.TMP", argv[1]}};
  for (int i = 0; i < 4; ++i) {
    if (renameat2(AT_FDCWD, renames[i][0], AT_FDCWD, renames[i][1], RENAME_NOREPLACE) != 0)
      return 1;
  }
  return 0;
}
