#include "tests/e2e/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#ifndef NAMESWAP_BINARY
#error "NAMESWAP_BINARY must name the program under test"
#endif

namespace nameswap::e2e {

PtySession::PtySession(SessionOptions options)
    : options_(std::move(options)), emulator_(options_.rows, options_.columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options_.rows);
  size.ws_col = static_cast<unsigned short>(options_.columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  if (options_.answerCursorQuery) {
    emulator_.onAnswer([this](std::string_view answer) {
      if (pid_ > 0) type(answer);
    });
  }
}

PtySession::~PtySession() {
  if (pid_ > 0 && exitStatus_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (pidFd_ >= 0) close(pidFd_);
  close(master_);
  close(slave_);
}

void PtySession::start() {
  if (!options_.typedAhead.empty()) type(options_.typedAhead);
  int pipeFds[2] = {-1, -1};
  if (options_.pipedInput && pipe(pipeFds) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    dup2(slave_, STDERR_FILENO);
    if (options_.pipedInput) {
      dup2(pipeFds[0], STDIN_FILENO);
      close(pipeFds[0]);
      close(pipeFds[1]);
    }
    close(master_);
    close(slave_);
    if (chdir(options_.directory.c_str()) != 0) _exit(126);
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
    execve(argv[0], argv.data(), env.data());
    _exit(127);
  }
  pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (options_.pipedInput) {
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

void PtySession::pump(std::chrono::milliseconds wait) {
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, static_cast<int>(wait.count())) <= 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return;
    output_.append(buffer, static_cast<std::size_t>(n));
    emulator_.write({buffer, static_cast<std::size_t>(n)});
    pollfd more{master_, POLLIN, 0};
    if (poll(&more, 1, 0) <= 0) return;
  }
}

bool PtySession::waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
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

int PtySession::waitExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (exitStatus_ < 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      exitStatus_ = 255;
      return -1;
    }
    // Wake up for output and, through the pidfd, the moment the program ends.
    pollfd fds[2] = {{master_, POLLIN, 0}, {pidFd_, POLLIN, 0}};
    poll(fds, 2, 10);
    if (fds[0].revents & POLLIN) pump(0ms);
  }
  pump(0ms);
  return exitStatus_;
}

void PtySession::signal(int number) {
  kill(pid_, number);
}

void PtySession::resize(int rows, int columns) {
  emulator_.resize(rows, columns);
  options_.rows = rows;
  options_.columns = columns;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

termios PtySession::settings() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

}  // namespace nameswap::e2e
