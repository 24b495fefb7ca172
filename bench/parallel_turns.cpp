// Pairs swapped in one folder by runs that overlap, as a script makes them
// with xargs -P8, against the same pairs one run after another: the runs
// take turns at the renames, so the overlap buys little, but the turns
// must not cost much either. The folder is under TMPDIR (its file system
// is the one measured).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Seconds that xargs takes to swap `pairs` pairs, `parallel` runs at a time.
double swapAll(const std::string& program, int pairs, int parallel) {
  std::string pattern = (fs::temp_directory_path() / "nameswap-bench-XXXXXX").string();
  const fs::path folder = mkdtemp(pattern.data());
  {
    std::ofstream list(folder / "pairs");
    for (int i = 0; i < pairs; ++i) {
      std::ofstream(folder / ("a" + std::to_string(i))) << 'a';
      std::ofstream(folder / ("b" + std::to_string(i))) << 'b';
      list << "a" << i << " b" << i << "\n";
    }
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0 || freopen("pairs", "r", stdin) == nullptr) _exit(126);
    const std::string jobs = std::to_string(parallel);
    execlp("xargs", "xargs", "-P", jobs.c_str(), "-n", "2", program.c_str(), "-q",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  bool swapped = true;
  for (int i = 0; i < pairs && swapped; ++i) {
    std::ifstream first(folder / ("a" + std::to_string(i)));
    swapped = first.get() == 'b';
  }
  fs::remove_all(folder);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !swapped) {
    std::fprintf(stderr, "xargs -P%d: not every pair was swapped\n", parallel);
    std::exit(1);
  }
  return seconds;
}

}  // namespace

// Arguments: the number of pairs, and another build of the program to time.
int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::max(8, std::atoi(argv[1])) : 200;
  const std::string program = argc > 2 ? argv[2] : NAMESWAP_BINARY;
  const double one = swapAll(program, pairs, 1);
  const double eight = swapAll(program, pairs, 8);
  std::printf(
      "%d pairs in one folder: one after another %.2f s, xargs -P8 %.2f s: %.2fx (goal: at most "
      "2x)\n",
      pairs, one, eight, eight / one);
}
