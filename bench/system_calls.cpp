// The system calls of whole runs, counted under ptrace (syscall_count): all
// of them and the sigaction calls apart. The typed-ahead run in a
// pseudo-terminal is the one with the most set-up; names piped in with the
// output into a pipe has no terminal to give back at all, and names as
// operands no keyboard either. An argument names another build of the
// program to count instead.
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
using nameswap::e2e::StandardOutput;

struct Counts {
  long calls = -1, sigactions = -1;
};

enum class Names { typedAhead, piped, operands };

// One run of `command` under the counter in a fresh directory with the files
// alpha and bravo, both names typed ahead, piped in, or given as operands.
Counts count(std::vector<std::string> command, Names names) {
  std::string pattern = (fs::temp_directory_path() / "nameswap-calls-XXXXXX").string();
  const fs::path directory = mkdtemp(pattern.data());
  std::ofstream(directory / "alpha") << "A";
  std::ofstream(directory / "bravo") << "B";
  const fs::path report = directory / "counts";
  command.insert(command.begin(), {SYSCALL_COUNT, report.string()});
  SessionOptions options;
  options.directory = directory;
  options.command = command;
  if (names == Names::piped) {
    options.pipedInput = "alpha\nbravo\n";
    options.standardOutput = StandardOutput::pipe;
  } else if (names == Names::operands) {
    options.command.insert(options.command.end(), {"alpha", "bravo"});
    options.standardOutput = StandardOutput::pipe;
  } else {
    options.typedAhead = "alpha\rbravo\r";
  }
  PtySession session(options);
  session.start();
  const int status = session.waitExit();
  Counts counts;
  std::ifstream(report) >> counts.calls >> counts.sigactions;
  std::ifstream swapped(directory / "alpha");
  const bool ok = status == 0 && swapped.get() == 'B';
  fs::remove_all(directory);
  if (!ok) {
    std::fprintf(stderr, "a run did not swap the files\n");
    std::exit(1);
  }
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : NAMESWAP_BINARY;
  const Counts typed = count({program}, Names::typedAhead);
  const Counts piped = count({program}, Names::piped);
  const Counts operands = count({program}, Names::operands);
  const Counts minimal = count({MINIMAL_SWAP, "alpha", "bravo"}, Names::typedAhead);
  std::printf(
      "typed-ahead run in a pty: %ld system calls, %ld of them sigaction (goal: at most 60)\n",
      typed.calls, typed.sigactions);
  std::printf("names piped in, output into a pipe: %ld system calls, %ld of them sigaction\n",
              piped.calls, piped.sigactions);
  std::printf("names as operands, output into a pipe: %ld system calls, %ld of them sigaction\n",
              operands.calls, operands.sigactions);
  std::printf("the minimal swap in a pty: %ld system calls\n", minimal.calls);
}
