/* Preloaded into the program: its first renameat2(2) overflows the stack, as
 * a runaway recursion would, so that the fault's handler must run on a stack
 * of its own. */

/* Recursion the compiler cannot turn into a loop: each frame's buffer is
 * used after the call returns. */
static int deeper(int depth) {
  volatile char frame[4096];
  frame[0] = (char)depth;
  return deeper(depth + 1) + frame[0];
}

int renameat2(int oldDir, const char* oldName, int newDir, const char* newName, unsigned flags) {
  (void)oldDir, (void)oldName, (void)newDir, (void)newName, (void)flags;
  return deeper(0);
}
