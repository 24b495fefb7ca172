// What the launcher's up-to-date check costs a start: ./nameswap --version
// in the checkout, its program already built, against the program alone,
// and against ninja's own no-op in the launcher's build folder. The first
// start builds the checkout's build/ if it must (not timed).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Wall time of one run of `command`, its output dropped; exits on failure.
double runOnce(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot run %s\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0]);
    std::exit(1);
  }
  return ms;
}

double median(const std::vector<std::string>& command, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(runOnce(command));
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

// Arguments: the number of runs.
int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(11, std::atoi(argv[1])) : 101;
  const std::string root = NAMESWAP_SOURCE_DIR;
  const std::string launcher = root + "/nameswap", program = root + "/build/nameswap";
  runOnce({launcher, "--version"});  // builds build/ where it must
  const double started = median({launcher, "--version"}, runs);
  const double alone = median({program, "--version"}, runs);
  const double noOp = median({"ninja", "-C", root + "/build", "nameswap"}, runs);
  std::printf(
      "a start of the launcher, its program built, median of %d: %.2f ms; the program alone "
      "%.2f ms: the check costs %.2f ms; ninja's no-op %.2f ms (goal: no more)\n",
      runs, started, alone, started - alone, noOp);
}
