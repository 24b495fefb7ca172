/*
 * Runs a program on a pseudo-terminal whose other end the test holds, feeds what it writes to a
 * terminal emulator, and collects its streams and its exit status. start() sets up the descriptors
 * and forks; for a job it leaves a small job-control shell between the test and the program, which
 * reports over a pipe. No thread reads in the background: output moves on only when pump() runs,
 * so the waiting methods call it in a loop, and a program blocked on a full terminal gets no
 * further without it. exitStatus_ is negative until the end of the program is known, and the
 * waiting, probing and clean-up code all go by that.
 */
#include "tests/e2e/pty_session.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#ifndef NAMESWAP_BINARY
#error "NAMESWAP_BINARY must name the program under test"
#endif

namespace nameswap::e2e {

namespace {
// The exit status, or 128+N after signal N, as a shell reports it.
int exitCode(int waitStatus) {
  // Exit status 3 gives 3, and death by SIGKILL (9) gives 128 + 9 = 137. The status must be that
  // of an ended process; callers sort out stops first.
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}
// Runs `program --version` as `uid`, its output dropped. Empty when it ran
// and succeeded; else what happened.
std::string runAsUser(const std::string& program, uid_t uid) {
  int report[2];
  // Close-on-exec makes the pipe tell the two outcomes apart: a successful exec closes the child's
  // end and the parent reads zero bytes, while a failure before or at the exec sends its errno.
  if (pipe2(report, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
  const pid_t child = fork();
  if (child < 0) return std::string("fork: ") + std::strerror(errno);
  if (child == 0) {
    close(report[0]);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    int failure = 0;
    // The user changes last: once setuid() has given up root, the groups can no longer be changed.
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) {
      failure = errno;
    } else {
      execl(program.c_str(), program.c_str(), "--version", static_cast<char*>(nullptr));
      failure = errno;
    }
    if (::write(report[1], &failure, sizeof failure) != sizeof failure) _exit(126);
    _exit(127);
  }
  // With this end left open in the parent, the read below would never see end of file after a
  // successful exec.
  close(report[1]);
  int failure = 0;
  const bool execFailed = read(report[0], &failure, sizeof failure) == sizeof failure;
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (execFailed) return std::strerror(failure);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "--version ended with status " + std::to_string(exitCode(status));
  }
  return {};
}

}  // namespace

// Tries each place in turn and keeps the first where the user can really run the copy. folder_ and
// path_ are set only on success, which also clears whyNot_; otherwise path_ stays empty and
// whyNot_ lists the reason for each place that failed.
ProgramCopy::ProgramCopy(uid_t uid) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::vector<fs::path> places = {fs::temp_directory_path(error), "/tmp", "/var/tmp", "/dev/shm"};
  for (const fs::path& place : places) {
    // An empty path is what temp_directory_path() returns on an error.
    if (place.empty()) continue;
    std::string pattern = (place / "nameswap-as-user-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      whyNot_ += pattern + ": " + std::strerror(errno) + "; ";
      continue;
    }
    const fs::path copy = fs::path(pattern) / "nameswap";
    std::string failure;
    // mkdtemp() makes the folder with mode 0700, which another user could not enter.
    if (chmod(pattern.c_str(), 0755) != 0) {
      failure = std::string("chmod: ") + std::strerror(errno);
    } else if (!fs::copy_file(NAMESWAP_BINARY, copy, error)) {
      failure = "copying the program: " + error.message();
    } else if (chmod(copy.c_str(), 0755) != 0) {
      failure = std::string("chmod: ") + std::strerror(errno);
    } else {
      // Only a trial run shows obstacles that the copy's own mode does not, such as a mount with
      // noexec or a closed parent folder.
      failure = runAsUser(copy.string(), uid);
    }
    if (failure.empty()) {
      folder_ = pattern;
      path_ = copy.string();
      whyNot_.clear();
      return;
    }
    fs::remove_all(pattern, error);
    whyNot_ +=
        "user " + std::to_string(uid) + " cannot run " + copy.string() + ": " + failure + "; ";
  }
}

ProgramCopy::~ProgramCopy() {
  // The overload with an error code does not throw for a file system error, as a destructor must
  // not.
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

std::string preload(const std::string& library) {
  namespace fs = std::filesystem;
  // LD_PRELOAD is a list with no way to quote a separator, so a library under "/home/my libs/" is
  // copied and named by the copy's path instead. Other paths are used as they are.
  if (library.find_first_of(" \t\n:") == std::string::npos) return "LD_PRELOAD=" + library;
  struct Folder {
    std::string path;
    Folder() {
      // Under TMPDIR, unless its own path holds what the loader splits at.
      std::error_code error;
      fs::path place = fs::temp_directory_path(error);
      if (error || place.string().find_first_of(" \t\n:") != std::string::npos) place = "/tmp";
      std::string pattern = (place / "nameswap-preload-XXXXXX").string();
      if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp for a preloaded library: " + pattern);
      }
      path = pattern;
    }
    ~Folder() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  };
  // Made at the first call that needs it, shared by later ones, and removed when the test process
  // exits. If the constructor throws, the next such call tries again.
  static const Folder folder;
  const fs::path copy = fs::path(folder.path) / fs::path(library).filename();
  if (!fs::exists(copy)) fs::copy_file(library, copy);
  return "LD_PRELOAD=" + copy.string();
}

PtySession::PtySession(SessionOptions options)
    : options_(std::move(options)), emulator_(options_.rows, options_.columns) {
  // With quirks_ set, pump() passes the terminal's bytes through its filter before the emulator
  // sees them.
  if (!options_.backgroundColourErase) quirks_.emplace(false);
  winsize size{};
  // The size the kernel tells the program may differ from the emulator's: reportedSize changes
  // only the former.
  const auto [rows, columns] =
      options_.reportedSize.value_or(std::pair{options_.rows, options_.columns});
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The session keeps the program's side, slave_, open as well. That lets the settings and unread
  // keys be looked at after the program has ended, and keeps the master readable without a hang-up
  // error.
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  if (options_.answerQueries) {
    emulator_.onAnswer([this](std::string_view answer) {
      // Answers go in as if typed. Before start() there is no program to have asked, so they are
      // dropped and do not turn up in its input.
      if (pid_ > 0) type(answer);
    });
  }
}

PtySession::~PtySession() {
  if (pid_ > 0 && exitStatus_ < 0) {
    kill(pid_, SIGKILL);
    // A job is the shell's child, not the test's, so it cannot be waited for here.
    if (!options_.asJob) waitpid(pid_, nullptr, 0);
  }
  if (shellPid_ > 0) {
    kill(shellPid_, SIGKILL);
    waitpid(shellPid_, nullptr, 0);
  }
  if (statusFd_ >= 0) close(statusFd_);
  if (commandFd_ >= 0) close(commandFd_);
  if (pidFd_ >= 0) close(pidFd_);
  if (stdoutPipe_ >= 0) close(stdoutPipe_);
  if (stderrPipe_ >= 0) close(stderrPipe_);
  if (heldStdoutPipe_ >= 0) close(heldStdoutPipe_);
  if (stdoutFile_ >= 0) close(stdoutFile_);
  close(master_);
  close(slave_);
}

// In the child: the program itself, with the session's environment.
void PtySession::execProgram() {
  // The program inherits nothing from the test's environment: it gets the options' entries and
  // this PATH. The pointers lead into strings that have to live until execve().
  std::vector<char*> env;
  for (auto& entry : options_.environment) env.push_back(entry.data());
  std::string path = "PATH=/usr/bin:/bin";
  env.push_back(path.data());
  env.push_back(nullptr);
  std::vector<std::string> command = options_.command;
  if (command.empty()) command.push_back(NAMESWAP_BINARY);
  std::vector<char*> argv;
  for (auto& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  // execve() does not search PATH, so the first word of a command has to be a path.
  execve(argv[0], argv.data(), env.data());
  _exit(127);
}

// In the child, the session leader: a shell as far as job control goes. The
// program runs in a process group of its own, the terminal's foreground
// group; each change of its state (waitpid with WUNTRACED) is reported on
// `statusFd` as {1, status}, after {0, pid} at the start. A byte on
// `commandFd` puts a stopped job in the foreground again and continues it.
void PtySession::runShell(int statusFd, int commandFd) {
  // While the job holds the foreground this shell is in a background group, where its own
  // tcsetpgrp() would stop it with SIGTTOU.
  std::signal(SIGTTOU, SIG_IGN);
  std::signal(SIGTTIN, SIG_IGN);
  std::signal(SIGTSTP, SIG_IGN);
  const pid_t job = fork();
  if (job == 0) {
    // Both the child and the shell set the group and the foreground, so it does not matter which
    // of them runs first.
    setpgid(0, 0);
    // This has to come before SIGTTOU is back to its default, since the new group is still a
    // background one. Standard error stands for the terminal here, so it must not be a pipe.
    if (!options_.inBackground) tcsetpgrp(STDERR_FILENO, getpid());
    std::signal(SIGTTOU, SIG_DFL);
    std::signal(SIGTTIN, SIG_DFL);
    std::signal(SIGTSTP, SIG_DFL);
    // After the defaults above, so that a job-control signal in the list stays ignored; exec keeps
    // ignored signals ignored.
    for (const int ignored : options_.ignoredSignals) std::signal(ignored, SIG_IGN);
    close(statusFd);
    close(commandFd);
    execProgram();
  }
  setpgid(job, job);
  if (!options_.inBackground) tcsetpgrp(STDERR_FILENO, job);
  int message[2] = {0, job};
  if (::write(statusFd, message, sizeof message) != sizeof message) _exit(1);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) != job) _exit(1);
    message[0] = 1;
    message[1] = status;
    if (::write(statusFd, message, sizeof message) != sizeof message) _exit(1);
    if (!WIFSTOPPED(status)) _exit(0);
    // Takes the terminal back from the stopped job, as a shell does.
    tcsetpgrp(STDERR_FILENO, getpgrp());
    // A command comes, or the stopped job is killed meanwhile.
    for (;;) {
      pollfd command{commandFd, POLLIN, 0};
      // The short timeout alternates between the two events: a stopped job that is killed sends no
      // command, and only waitpid() shows it.
      if (poll(&command, 1, 10) > 0) break;
      if (waitpid(job, &status, WNOHANG) == job) {
        message[1] = status;
        if (::write(statusFd, message, sizeof message) != sizeof message) _exit(1);
        _exit(0);
      }
    }
    char command = 0;
    if (read(commandFd, &command, 1) != 1) _exit(1);
    // Any other byte continues the job too, but leaves this shell's group in the foreground.
    if (command == 'f') tcsetpgrp(STDERR_FILENO, job);
    kill(-job, SIGCONT);
  }
}

void PtySession::start() {
  // Written before the fork, so the keys are already waiting when the program begins.
  if (!options_.typedAhead.empty()) type(options_.typedAhead);
  int pipeFds[2] = {-1, -1};
  if (options_.pipedInput && pipe(pipeFds) != 0) throw std::runtime_error("pipe");
  int outFds[2] = {-1, -1};
  if (options_.standardOutput == StandardOutput::file) {
    std::string path = (std::filesystem::temp_directory_path() / "nameswap-stdout-XXXXXX").string();
    outFds[1] = mkstemp(path.data());
    if (outFds[1] < 0) throw std::runtime_error("mkstemp " + path);
    // The file loses its name at once and lives on through its descriptors, so nothing is left
    // behind whatever way the test ends.
    unlink(path.c_str());
    stdoutFile_ = dup(outFds[1]);
  } else if (options_.standardOutput != StandardOutput::terminal &&
             options_.standardOutput != StandardOutput::closed && pipe(outFds) != 0) {
    throw std::runtime_error("pipe");
  }
  if (options_.standardOutput == StandardOutput::closedPipe) {
    // Closed before the fork, so that no process holds a reading end and the program's writes find
    // the reader gone.
    close(outFds[0]);
    outFds[0] = -1;
  }
  if (options_.standardOutput == StandardOutput::fullNonBlockingPipe) {
    // The flag belongs to the open pipe, not to one descriptor, so the program's standard output
    // has it too. It also ends the filling loops below, which would otherwise block once the pipe
    // is full.
    fcntl(outFds[1], F_SETFL, fcntl(outFds[1], F_GETFL) | O_NONBLOCK);
    // Pages first, then byte by byte into what is left of the last one.
    const std::string filler(4096, fullPipeFiller);
    while (::write(outFds[1], filler.data(), filler.size()) > 0) {
    }
    while (::write(outFds[1], filler.data(), 1) > 0) {
    }
  }
  int errFds[2] = {-1, -1};
  if (options_.standardErrorPipe && pipe(errFds) != 0) throw std::runtime_error("pipe");
  int statusFds[2] = {-1, -1}, commandFds[2] = {-1, -1};
  if (options_.asJob && (pipe(statusFds) != 0 || pipe(commandFds) != 0)) {
    throw std::runtime_error("pipe");
  }
  // Only root may open the terminal by name now; the program has it open.
  if (options_.asUser && fchmod(slave_, 0600) != 0) throw std::runtime_error("fchmod");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    if (options_.asJob) {
      close(statusFds[0]);
      close(commandFds[1]);
    }
    // A process can take a controlling terminal only as a session leader without one, which
    // setsid() makes it. Left at that, it has no /dev/tty.
    setsid();
    if (options_.controllingTerminal) ioctl(slave_, TIOCSCTTY, 0);
    // The terminal goes on all three first; the pipes or file asked for then replace single ones.
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    dup2(slave_, STDERR_FILENO);
    if (options_.pipedInput) {
      dup2(pipeFds[0], STDIN_FILENO);
      close(pipeFds[0]);
      close(pipeFds[1]);
    }
    if (outFds[1] >= 0) {
      dup2(outFds[1], STDOUT_FILENO);
      close(outFds[1]);
      if (outFds[0] >= 0) close(outFds[0]);
    }
    if (options_.standardOutput == StandardOutput::closed) close(STDOUT_FILENO);
    if (errFds[1] >= 0) {
      dup2(errFds[1], STDERR_FILENO);
      close(errFds[1]);
      close(errFds[0]);
    }
    for (const int ignored : options_.ignoredSignals) std::signal(ignored, SIG_IGN);
    // Signals that dump core end tests too: no core file in the way.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (options_.addressSpaceLimit) {
      const rlimit space{*options_.addressSpaceLimit, *options_.addressSpaceLimit};
      setrlimit(RLIMIT_AS, &space);
    }
    close(master_);
    close(slave_);
    // The status tells which step failed: 126 for the directory, 125 for the change of user, 127
    // for the exec. The directory is entered while still the test's own user.
    if (chdir(options_.directory.c_str()) != 0) _exit(126);
    if (options_.asUser && (setgroups(0, nullptr) != 0 || setgid(*options_.asUser) != 0 ||
                            setuid(*options_.asUser) != 0)) {
      _exit(125);
    }
    // Does not return: each way out of the shell is an _exit().
    if (options_.asJob) runShell(statusFds[1], commandFds[0]);
    execProgram();
  }
  if (options_.asJob) {
    close(statusFds[1]);
    close(commandFds[0]);
    statusFd_ = statusFds[0];
    commandFd_ = commandFds[1];
    shellPid_ = pid_;
    int message[2] = {0, 0};
    if (read(statusFd_, message, sizeof message) != sizeof message) {
      throw std::runtime_error("the shell did not start the job");
    }
    // From here pid_ is the program itself, so signals and probes reach it and not the shell,
    // which shellPid_ keeps.
    pid_ = message[1];
  } else {
    // If the call fails, pidFd_ is -1, which poll() skips; waitExit() then notices the end by its
    // 10 ms rounds.
    pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  }
  // The pipes report end of file only when no writer is left, the test included.
  if (outFds[1] >= 0) close(outFds[1]);
  if (errFds[1] >= 0) close(errFds[1]);
  stderrPipe_ = errFds[0];
  if (options_.standardOutput == StandardOutput::fullNonBlockingPipe) {
    // Kept away from pump(), which would drain the pipe and end the state under test.
    heldStdoutPipe_ = outFds[0];
  } else {
    stdoutPipe_ = outFds[0];
  }
  if (options_.pipedInput) {
    // Fed after the fork, so a text longer than the pipe holds can be read while it is written.
    // The close at the end is the program's end of file.
    close(pipeFds[0]);
    const std::string& text = *options_.pipedInput;
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(pipeFds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(pipeFds[1]);
  }
}

void PtySession::type(std::string_view keys) {
  for (std::size_t done = 0; done < keys.size();) {
    const ssize_t n = ::write(master_, keys.data() + done, keys.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("writing keys to the terminal");
    done += static_cast<std::size_t>(n);
  }
}

namespace {
// What a session keeps of each stream: far more than any run writes (a
// huge window's paints included), so that a program that writes without
// end fails its test instead of filling the machine's memory.
constexpr std::size_t captureBound = std::size_t{64} << 20;

void keep(std::string& into, const char* bytes, std::size_t length, const char* stream) {
  // The bound is 67,108,864 bytes, checked before the bytes are added, so no stream's string ever
  // exceeds it.
  if (into.size() + length > captureBound) {
    throw std::runtime_error(std::string(stream) + ": more than " + std::to_string(captureBound) +
                             " bytes: the program writes without end");
  }
  into.append(bytes, length);
}
}  // namespace

void PtySession::pump(std::chrono::milliseconds wait) {
  // poll() skips negative descriptors, so a stream that is absent or finished just stays in its
  // place as -1.
  pollfd fds[3] = {{master_, POLLIN, 0}, {stdoutPipe_, POLLIN, 0}, {stderrPipe_, POLLIN, 0}};
  if (poll(fds, 3, static_cast<int>(wait.count())) <= 0) return;
  char buffer[4096];
  // Any event counts, not only POLLIN: a pipe whose writers have gone may report a hang-up alone.
  // The read then gives 0 and the descriptor is retired; kept, it would wake every later poll() at
  // once.
  if (fds[2].revents != 0) {
    const ssize_t n = read(stderrPipe_, buffer, sizeof buffer);
    if (n > 0) {
      keep(stderr_, buffer, static_cast<std::size_t>(n), "standard error");
    } else {
      close(stderrPipe_);
      stderrPipe_ = -1;
    }
  }
  if (fds[1].revents != 0) {
    const ssize_t n = read(stdoutPipe_, buffer, sizeof buffer);
    if (n > 0) {
      keep(stdout_, buffer, static_cast<std::size_t>(n), "standard output");
      // output_ joins both destinations, while the emulator gets only what went to the terminal.
      keep(output_, buffer, static_cast<std::size_t>(n), "the output");
    } else {
      close(stdoutPipe_);
      stdoutPipe_ = -1;
    }
  }
  if (!(fds[0].revents & POLLIN)) return;
  // A bounded amount a call, so that the caller's condition is looked at
  // while a fast writer keeps the terminal full.
  for (int reads = 0; reads < 16; ++reads) {
    // At most 16 reads of 4096 bytes, 65,536 in all, before the caller has its turn.
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return;
    keep(output_, buffer, static_cast<std::size_t>(n), "the terminal");
    const std::string_view bytes(buffer, static_cast<std::size_t>(n));
    if (quirks_) {
      emulator_.write(quirks_->filter(bytes));
    } else {
      emulator_.write(bytes);
    }
    pollfd more{master_, POLLIN, 0};
    if (poll(&more, 1, 0) <= 0) return;
  }
}

bool PtySession::waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is looked at before the deadline, so one that already holds succeeds even with a
  // timeout of zero, and the last pump's output still counts.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pump(10ms);
  }
  return true;
}

bool PtySession::waitForText(int row, std::string_view text, std::chrono::milliseconds timeout) {
  return waitFor([&] { return rowText(row).find(text) != std::string::npos; }, timeout);
}

void PtySession::settle(std::chrono::milliseconds time) {
  const auto deadline = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < deadline) pump(10ms);
}

// The next status the shell reports, or none by `deadline`.
std::optional<int> PtySession::nextJobStatus(std::chrono::steady_clock::time_point deadline) {
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd status{statusFd_, POLLIN, 0};
    // The pipe is only glanced at; the waiting is done in pump(), so that a job with much to write
    // can get on to its next change of state.
    if (poll(&status, 1, 0) > 0) {
      int message[2] = {0, 0};
      if (read(statusFd_, message, sizeof message) != sizeof message) return std::nullopt;
      return message[1];
    }
    pump(10ms);
  }
  return std::nullopt;
}

int PtySession::waitExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (options_.asJob && exitStatus_ < 0) {
    const std::optional<int> status = nextJobStatus(deadline);
    if (!status) {
      kill(pid_, SIGKILL);
      // Marks the session as over, so the destructor sends no second kill. The caller sees -1 for
      // the timeout, which no real status can be.
      exitStatus_ = 255;
      return -1;
    }
    // A stop is not an end: the wait goes on for the next report within the same deadline.
    if (WIFSTOPPED(*status)) continue;
    exitStatus_ = exitCode(*status);
    waitpid(shellPid_, nullptr, 0);
  }
  while (exitStatus_ < 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exitStatus_ = exitCode(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      exitStatus_ = 255;
      return -1;
    }
    // Wake up for output and, through the pidfd, the moment the program ends.
    pollfd fds[4] = {{master_, POLLIN, 0},
                     {pidFd_, POLLIN, 0},
                     {stdoutPipe_, POLLIN, 0},
                     {stderrPipe_, POLLIN, 0}};
    // The 10 ms limit makes the loop return to waitpid() and the deadline even when nothing
    // happens.
    poll(fds, 4, 10);
    if ((fds[0].revents & POLLIN) || fds[2].revents != 0 || fds[3].revents != 0) pump(0ms);
  }
  // What is left in the terminal and in the pipes.
  for (int i = 0; i < 100 && (stdoutPipe_ >= 0 || stderrPipe_ >= 0); ++i) pump(0ms);
  // Without pipes the loop above does not run at all, so this call is what fetches the last writes
  // to the terminal.
  pump(0ms);
  if (stdoutFile_ >= 0) {
    char buffer[4096];
    for (off_t at = 0;;) {
      // stdoutFile_ shares its offset with the program's descriptor, which stands at the end after
      // writing; pread() starts from 0 regardless.
      const ssize_t n = pread(stdoutFile_, buffer, sizeof buffer, at);
      if (n <= 0) break;
      keep(stdout_, buffer, static_cast<std::size_t>(n), "standard output");
      keep(output_, buffer, static_cast<std::size_t>(n), "the output");
      at += n;
    }
  }
  return exitStatus_;
}

void PtySession::signal(int number) {
  kill(pid_, number);
}

bool PtySession::running() const {
  if (exitStatus_ >= 0) return false;
  // A job's shell reaps it at once; a child of the test's stays until
  // waitExit() takes its status, so it is only looked at.
  if (options_.asJob) return kill(pid_, 0) == 0;
  // With WNOHANG, waitid() returns 0 also when nothing has ended, and then si_pid stays 0. WNOWAIT
  // leaves the status for waitExit() to collect.
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

bool PtySession::inSystemCall(long number) const {
  // "NUMBER ARG..." while in a system call; "running" or "-1 ..." otherwise.
  std::ifstream syscall("/proc/" + std::to_string(pid_) + "/syscall");
  long current = -1;
  // The stream's state has to be tested too: a word such as "running" sets the number to 0, which
  // is itself a system call (read on x86-64).
  return static_cast<bool>(syscall >> current) && current == number;
}

int PtySession::keysUnread() const {
  int count = 0;
  return ioctl(slave_, FIONREAD, &count) == 0 ? count : -1;
}

void PtySession::readStandardOutput() {
  // The held end moves over, so just one member owns it and closes it. Only a session with
  // fullNonBlockingPipe has one to hand over.
  stdoutPipe_ = std::exchange(heldStdoutPipe_, -1);
}

void PtySession::resize(int rows, int columns) {
  // The emulator changes first, because the ioctl below makes the kernel send SIGWINCH and the
  // program may repaint for the new size at once.
  emulator_.resize(rows, columns);
  options_.rows = rows;
  options_.columns = columns;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::holdOutput(bool held) {
  // Acts like Ctrl-S and Ctrl-Q: while held, the program's writes to the terminal wait.
  tcflow(slave_, held ? TCOOFF : TCOON);
}

bool PtySession::waitStopped(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  if (options_.asJob) {
    const std::optional<int> status = nextJobStatus(deadline);
    if (status && !WIFSTOPPED(*status)) {
      // The end is reported only once, so it is stored here; waitExit() would otherwise wait for a
      // report that never comes.
      exitStatus_ = exitCode(*status);
    }
    return status && WIFSTOPPED(*status);
  }
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t changed = waitpid(pid_, &status, WNOHANG | WUNTRACED);
    if (changed == pid_) {
      if (WIFSTOPPED(status)) return true;
      // This waitpid() has reaped the program, so its status has to be kept now or be lost.
      exitStatus_ = exitCode(status);
      return false;
    }
    pump(10ms);
  }
  return false;
}

void PtySession::continueInForeground() {
  // The shell reads a command only while the job is stopped, so waitStopped() should have
  // succeeded first. Without asJob there is no shell to write to.
  const char command = 'f';
  if (::write(commandFd_, &command, 1) != 1) throw std::runtime_error("the shell has gone");
}

void PtySession::continueInBackground() {
  const char command = 'b';
  if (::write(commandFd_, &command, 1) != 1) throw std::runtime_error("the shell has gone");
}

std::string PtySession::pendingInput() {
  std::string pending;
  for (;;) {
    // A zero timeout keeps this from blocking. What is read is taken out of the terminal, so the
    // program will not see it; in line mode only finished lines turn up.
    pollfd readable{slave_, POLLIN, 0};
    if (poll(&readable, 1, 0) <= 0) return pending;
    char buffer[256];
    const ssize_t n = read(slave_, buffer, sizeof buffer);
    if (n <= 0) return pending;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
}

void PtySession::setSettings(const termios& settings) {
  // TCSANOW applies the settings at once and keeps keys that are typed but not yet read.
  tcsetattr(slave_, TCSANOW, &settings);
}

termios PtySession::settings() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

}  // namespace nameswap::e2e
