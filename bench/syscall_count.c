/* Runs a program under ptrace(2) and counts its system calls: all of them,
 * and rt_sigaction(2) apart. Usage: syscall_count REPORT PROGRAM [ARG...].
 * The counts go to the file REPORT as "calls sigactions"; the exit status is
 * the program's (128+N after signal N). The program runs as it would
 * otherwise, its signals passed on to it. x86-64 and aarch64 Linux. */
#define _GNU_SOURCE
#include <elf.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

static long syscallNumber(pid_t pid) {
  struct user_regs_struct regs;
  struct iovec vector = {&regs, sizeof regs};
  if (ptrace(PTRACE_GETREGSET, pid, (void*)NT_PRSTATUS, &vector) != 0) return -1;
#if defined(__x86_64__)
  return (long)regs.orig_rax;
#elif defined(__aarch64__)
  return (long)regs.regs[8];
#else
#error "syscall_count knows x86-64 and aarch64 only"
#endif
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: syscall_count REPORT PROGRAM [ARG...]\n");
    return 2;
  }
  const pid_t child = fork();
  if (child == 0) {
    ptrace(PTRACE_TRACEME, 0, NULL, NULL);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0); /* the stop after execve */
  ptrace(PTRACE_SETOPTIONS, child, NULL, (void*)(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
  long calls = 0, sigactions = 0;
  int entering = 1, pass = 0;
  for (;;) {
    ptrace(PTRACE_SYSCALL, child, NULL, (void*)(long)pass);
    pass = 0;
    if (waitpid(child, &status, 0) != child) return 1;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      if (entering) {
        ++calls;
        if (syscallNumber(child) == SYS_rt_sigaction) ++sigactions;
      }
      entering = !entering;
    } else {
      pass = WSTOPSIG(status); /* a signal for the program: passed on */
    }
  }
  FILE* report = fopen(argv[1], "w");
  if (report != NULL) {
    fprintf(report, "%ld %ld\n", calls, sigactions);
    fclose(report);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
