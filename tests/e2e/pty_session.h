// Runs the real program in a pseudo-terminal and reads its screen back through
// a real terminal emulator (tests/support/emulator.h).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/emulator.h"

namespace nameswap::e2e {

using namespace std::chrono_literals;
using fakes::shellPicture;
using fakes::ShownCell;

struct SessionOptions {
  int rows = 25;
  int columns = 80;
  bool answerCursorQuery = true;
  std::filesystem::path directory = std::filesystem::current_path();
  std::vector<std::string> environment = {"LANG=C.UTF-8", "TERM=xterm-256color"};
  // Keys written to the terminal before the program is started, as if typed
  // ahead while the shell was starting it.
  std::string typedAhead;
  // Standard input from this text through a pipe instead of the terminal.
  std::optional<std::string> pipedInput;
  // The program and its arguments; the program under test when empty.
  std::vector<std::string> command;
};

class PtySession {
 public:
  explicit PtySession(SessionOptions options = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // What the terminal shows before the program starts (or after it ended).
  void show(std::string_view bytes) { emulator_.write(bytes); }
  void start();
  void type(std::string_view keys);
  // Pumps output until `done` holds; false on timeout.
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s);
  bool waitForText(int row, std::string_view text, std::chrono::milliseconds timeout = 5s);
  // Pumps output for a while, for checks that nothing happens.
  void settle(std::chrono::milliseconds time = 100ms);
  // Waits for the program to end and takes its last output: the exit status,
  // 128+N after signal N, or -1 on timeout (the program is then killed).
  int waitExit(std::chrono::milliseconds timeout = 5s);
  void signal(int number);
  // Resizes the terminal window; the program is told by SIGWINCH.
  void resize(int rows, int columns);

  ShownCell cell(int row, int column) const { return emulator_.cell(row, column); }
  std::string rowText(int row) const { return emulator_.rowText(row); }
  std::pair<int, int> cursor() const { return emulator_.cursor(); }
  bool cursorVisible() const { return emulator_.cursorVisible(); }
  const std::string& output() const { return output_; }
  // The terminal's settings as the program's side of it sees them.
  termios settings() const;
  pid_t pid() const { return pid_; }
  int columns() const { return options_.columns; }

 private:
  void pump(std::chrono::milliseconds wait);

  SessionOptions options_;
  fakes::Emulator emulator_;
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  int pidFd_ = -1;  // readable once the program has ended
  int exitStatus_ = -1;
  std::string output_;
};

}  // namespace nameswap::e2e
