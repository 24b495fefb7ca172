// CPU time the real program uses while it waits at the first prompt for 3 s,
// read from /proc in clock ticks.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/pty_session.h"

namespace {

// utime + stime of `pid`, in clock ticks.
long cpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // Fields after the command name, which is in parentheses and may hold blanks.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stol(field);
    if (index == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

}  // namespace

int main() {
  using namespace nameswap::e2e;
  PtySession session;
  session.start();
  if (!session.waitForText(15, "1st Filename: ")) {
    std::fprintf(stderr, "the prompt did not appear\n");
    return 1;
  }
  session.settle(100ms);
  const long before = cpuTicks(session.pid());
  std::this_thread::sleep_for(3s);
  const long after = cpuTicks(session.pid());
  session.type("\r");
  session.waitExit();
  std::printf("CPU while waiting 3 s at the prompt: %ld clock ticks of %ld per second (goal: 0)\n",
              after - before, sysconf(_SC_CLK_TCK));
}
