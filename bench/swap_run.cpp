// A whole scripted run in a pseudo-terminal (both names typed ahead), against
// the minimal swap program, the two measured in turn in one run of this
// benchmark; and the bytes and the write calls the program sends to the
// terminal in such a run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/pty_session.h"

namespace {

namespace fs = std::filesystem;
using nameswap::e2e::PtySession;
using nameswap::e2e::SessionOptions;

// Wall time of one run in a fresh directory with the files alpha and bravo.
double runOnce(const std::vector<std::string>& command, std::size_t* bytesSent,
               const std::vector<std::string>& extraEnvironment = {}) {
  std::string pattern = (fs::temp_directory_path() / "nameswap-bench-XXXXXX").string();
  const fs::path directory = mkdtemp(pattern.data());
  std::ofstream(directory / "alpha") << "A";
  std::ofstream(directory / "bravo") << "B";
  SessionOptions options;
  options.directory = directory;
  options.typedAhead = "alpha\rbravo\r";
  options.command = command;
  options.environment.insert(options.environment.end(), extraEnvironment.begin(),
                             extraEnvironment.end());
  PtySession session(options);
  const auto start = std::chrono::steady_clock::now();
  session.start();
  const int status = session.waitExit();
  const auto end = std::chrono::steady_clock::now();
  std::ifstream swapped(directory / "alpha");
  const bool ok = status == 0 && swapped.get() == 'B';
  fs::remove_all(directory);
  if (!ok) {
    std::fprintf(stderr, "a run did not swap the files\n");
    std::exit(1);
  }
  if (bytesSent != nullptr) *bytesSent = session.output().size();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

// Arguments: the number of runs, and another build of the program to time.
int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(20, std::atoi(argv[1])) : 21;
  const std::vector<std::string> nameswap = {argc > 2 ? argv[2] : NAMESWAP_BINARY};
  std::vector<double> program, minimal;
  std::size_t bytes = 0;
  for (int i = 0; i < runs; ++i) {
    program.push_back(runOnce(nameswap, &bytes));
    minimal.push_back(runOnce({MINIMAL_SWAP, "alpha", "bravo"}, nullptr));
  }
  const double ratio = median(program) / median(minimal);
  std::printf(
      "whole run, median of %d: nameswap %.2f ms, minimal swap %.2f ms: %.2fx (goal: within "
      "1.15x)\n",
      runs, median(program), median(minimal), ratio);
  std::printf("bytes sent to the terminal with two 5-character names: %zu (goal: at most 800)\n",
              bytes);

  const fs::path countFile = fs::temp_directory_path() / "nameswap-bench-writes";
  runOnce(nameswap, nullptr,
          {"LD_PRELOAD=" WRITE_COUNT_SHIM, "NAMESWAP_WRITE_COUNT=" + countFile.string()});
  long writes = -1;
  std::ifstream(countFile) >> writes;
  fs::remove(countFile);
  std::printf("write calls in that run: %ld (goal: at most 8)\n", writes);
}
