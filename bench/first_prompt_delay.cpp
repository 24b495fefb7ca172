// Time from the program's start to its first prompt when the terminal is at
// the far end of a link with a one-way delay of 50 ms (an ssh session, say):
// the program's output, the terminal's answers and the keys each take 50 ms
// to arrive. The terminal is libvterm, answering what a terminal answers.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "tests/support/emulator.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr auto oneWay = 50ms;

struct InFlight {
  Clock::time_point due;
  std::string bytes;
};

// One run: milliseconds until the prompt shows on the far terminal.
double runOnce() {
  int master = -1, slave = -1;
  winsize size{25, 80, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) std::exit(1);
  nameswap::fakes::Emulator terminal(25, 80);
  std::deque<InFlight> toTerminal, toProgram;
  terminal.onAnswer([&](std::string_view answer) {
    toProgram.push_back({Clock::now() + oneWay, std::string(answer)});
  });
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master);
    close(slave);
    char lang[] = "LANG=C.UTF-8", term[] = "TERM=xterm-256color";
    char* env[] = {lang, term, nullptr};
    char* argv[] = {const_cast<char*>(NAMESWAP_BINARY), nullptr};
    execve(argv[0], argv, env);
    _exit(127);
  }
  double promptMs = -1;
  bool enterSent = false;
  for (;;) {
    const auto now = Clock::now();
    while (!toTerminal.empty() && toTerminal.front().due <= now) {
      terminal.write(toTerminal.front().bytes);
      toTerminal.pop_front();
    }
    while (!toProgram.empty() && toProgram.front().due <= now) {
      if (write(master, toProgram.front().bytes.data(), toProgram.front().bytes.size()) < 0) break;
      toProgram.pop_front();
    }
    if (promptMs < 0 && terminal.rowText(15).find("1st Filename: ") != std::string::npos &&
        terminal.cursorVisible() && terminal.cursor() == std::make_pair(15, 60)) {
      promptMs = std::chrono::duration<double, std::milli>(now - start).count();
    }
    if (promptMs >= 0 && !enterSent) {
      toProgram.push_back({now + oneWay, "\r"});
      enterSent = true;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 1) > 0) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) toTerminal.push_back({Clock::now() + oneWay, std::string(buffer, n)});
    }
  }
  close(master);
  close(slave);
  return promptMs;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 11;
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(runOnce());
  std::sort(times.begin(), times.end());
  std::printf(
      "start to first prompt over a link with a one-way delay of 50 ms, median of %d: %.1f ms "
      "(goal: at most 55)\n",
      runs, times[times.size() / 2]);
}
