/*
 * Takes a terminal over for a run and gives it back on a normal end, in the destructor or from a
 * signal handler. start() saves the modes, installs the handlers, switches to raw mode and may ask
 * for the cursor position; restore() undoes this once. Handlers cannot reach the object, so what
 * they need is copied into the file-level emergency state, which makes this a matter of one live
 * Terminal per process. Its done flag tells whether there is still something to give back.
 */
#include "platform/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iterator>
#include <utility>

namespace nameswap {

namespace {

constexpr int terminatingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr auto cursorReplyWait = std::chrono::milliseconds(100);

// What a signal handler needs to give the terminal back. Signal handlers see
// only this, and touch it only with async-signal-safe calls. The restore bytes
// are double-buffered: the display fills the slot not in use, then flips.
struct EmergencyRestore {
  int inFd = -1;
  int outFd = -1;
  volatile sig_atomic_t haveSettings = 0;
  termios settings{};
  char bytes[2][96]{};
  volatile sig_atomic_t length[2]{};
  volatile sig_atomic_t slot = 0;
  // 1 means a handler has nothing to do, as before start() and once the terminal has been given
  // back.
  volatile sig_atomic_t done = 1;
};
EmergencyRestore emergency;
struct sigaction previousActions[std::size(terminatingSignals)];
struct sigaction previousWinch;
struct sigaction previousPipe;
volatile sig_atomic_t resized = 0;

// Runs inside signal handlers too, so it keeps to write(2) and errno. An error other than EINTR,
// EAGAIN included, drops the rest.
void writeAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

void giveBackTerminal() {
  if (emergency.done) return;
  // Set before anything is sent, so that a later call returns at once and the bytes are not sent
  // twice.
  emergency.done = 1;
  const int slot = emergency.slot;
  writeAll(emergency.outFd, emergency.bytes[slot],
           static_cast<std::size_t>(emergency.length[slot]));
  if (emergency.haveSettings) tcsetattr(emergency.inFd, TCSANOW, &emergency.settings);
}

// Raising the signal again, rather than exiting, lets the parent process see which signal ended
// the run.
extern "C" void onTerminatingSignal(int signal) {
  const int savedErrno = errno;
  giveBackTerminal();
  // SA_RESETHAND put the default action back and SA_NODEFER lets it act now.
  raise(signal);
  errno = savedErrno;
}

extern "C" void onWindowChange(int) {
  resized = 1;
}

TerminalSize readSize(int fd) {
  winsize ws{};
  // Some terminals answer the ioctl with zero rows or columns; that counts as unknown and gives
  // the default TerminalSize.
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    return {ws.ws_row, ws.ws_col};
  }
  return {};
}

// Finds a cursor position report, ESC [ row ; column R, in `bytes`. On success
// removes it from `bytes` and returns the position.
std::optional<CursorPos> takeCursorReport(std::string& bytes) {
  // Tries each ESC in turn, since typed keys may surround the report. For "ab", ESC, "[12;40R",
  // "c" the scan starts at index 2, reads 12 up to the semicolon and 40 up to the R at index 9,
  // erases 8 bytes, leaves "abc" and returns row 12, column 40. A report cut short by the end of
  // the bytes stays in place, to match once the rest is appended.
  for (std::size_t start = bytes.find('\x1b'); start != std::string::npos;
       start = bytes.find('\x1b', start + 1)) {
    std::size_t at = start + 1;
    if (at >= bytes.size() || bytes[at] != '[') continue;
    int numbers[2] = {0, 0};
    bool ok = true;
    for (int i = 0; i < 2 && ok; ++i) {
      ++at;
      const std::size_t first = at;
      // Five digits at most keep the number within int; a sixth fails the check for the expected
      // character.
      while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && at - first < 5) {
        numbers[i] = numbers[i] * 10 + (bytes[at] - '0');
        ++at;
      }
      const char expected = i == 0 ? ';' : 'R';
      ok = at > first && at < bytes.size() && bytes[at] == expected;
    }
    // Rows and columns count from 1 in a report, so a zero is no position.
    if (!ok || numbers[0] < 1 || numbers[1] < 1) continue;
    bytes.erase(start, at + 1 - start);
    return CursorPos{numbers[0], numbers[1]};
  }
  return std::nullopt;
}

}  // namespace

Terminal::Terminal(int inFd, int outFd) : inFd_(inFd), outFd_(outFd) {}

void Terminal::start() {
  inputIsTerminal_ = isatty(inFd_) == 1;
  outputIsTerminal_ = isatty(outFd_) == 1;
  if (inputIsTerminal_ && outputIsTerminal_) {
    struct stat keys = {};
    struct stat screen = {};
    // The reply to a cursor query arrives as input on the terminal that was asked. Equal device
    // numbers mean it will come in on inFd_.
    keysShareOutput_ =
        fstat(inFd_, &keys) == 0 && fstat(outFd_, &screen) == 0 && keys.st_rdev == screen.st_rdev;
  }
  if (outputIsTerminal_) size_ = readSize(outFd_);

  emergency.inFd = inFd_;
  emergency.outFd = outFd_;
  // A default for the time before the display sets its own: attributes reset, line wrap on, cursor
  // shown. It must be in place before done is cleared below.
  setRestoreSequence("\x1b[0m\x1b[?7h\x1b[?25h");
  if (inputIsTerminal_ && tcgetattr(inFd_, &original_) == 0) {
    emergency.settings = original_;
    emergency.haveSettings = 1;
  }
  emergency.done = 0;
  started_ = true;

  for (std::size_t i = 0; i < std::size(terminatingSignals); ++i) {
    struct sigaction action {};
    action.sa_handler = onTerminatingSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(terminatingSignals[i], nullptr, &previousActions[i]);
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (previousActions[i].sa_handler != SIG_IGN) {
      sigaction(terminatingSignals[i], &action, nullptr);
    }
  }
  struct sigaction winch {};
  winch.sa_handler = onWindowChange;
  winch.sa_flags = SA_RESTART;
  sigemptyset(&winch.sa_mask);
  sigaction(SIGWINCH, &winch, &previousWinch);
  // Output into a pipe whose reader has gone must not end the run with the
  // keyboard left in raw mode; the write fails instead and is dropped.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previousPipe);

  // Comes after the handlers are installed, so a terminating signal that lands once raw mode is on
  // finds the saved settings ready. Without saved settings the modes are left alone, as they could
  // not be put back.
  if (emergency.haveSettings) {
    termios raw = original_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    // With ISIG off, Ctrl-C arrives as byte 3 instead of raising SIGINT. The output flags are not
    // touched.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // A read returns as soon as one byte is there, with no timer.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW, not TCSAFLUSH: keys typed ahead must survive.
    tcsetattr(inFd_, TCSANOW, &raw);
    // Asked after leaving canonical mode, where an unfinished line would not be counted, and
    // before the cursor query, so that the reply is not counted either.
    int waiting = 0;
    if (ioctl(inFd_, FIONREAD, &waiting) == 0 && waiting > 0) {
      cookedBytes_ = static_cast<std::size_t>(waiting);
    }
  }
  if (keysShareOutput_ && emergency.haveSettings) queryCursor();
}

std::uint8_t Terminal::eraseChar() const {
  const cc_t erase = original_.c_cc[VERASE];
  // Without saved settings original_ is all zeros, so this gives 127 then too.
  return inputIsTerminal_ && erase != _POSIX_VDISABLE && erase != 0 ? erase : 127;
}

void Terminal::queryCursor() {
  write("\x1b[6n");
  cursorQueried_ = true;
  const auto deadline = std::chrono::steady_clock::now() + cursorReplyWait;
  for (;;) {
    // Worked out afresh each round, so neither signals nor typed keys prolong the wait. The cast
    // rounds down: with 0.9 ms left it gives 0 and the wait ends.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd fd{inFd_, POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    char buffer[256];
    const ssize_t n = read(inFd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // Kept across rounds, so a report split over two reads is still found, and what was typed
    // survives a timeout.
    typeAhead_.append(buffer, static_cast<std::size_t>(n));
    if (auto position = takeCursorReport(typeAhead_)) {
      startCursor_ = position;
      return;
    }
  }
}

bool Terminal::sizeChanged() {
  if (!resized) return false;
  // Cleared before the size is read: a resize during the read sets it again and the next call
  // looks once more.
  resized = 0;
  const TerminalSize now = outputIsTerminal_ ? readSize(outFd_) : TerminalSize{};
  const bool changed = now.rows != size_.rows || now.columns != size_.columns;
  size_ = now;
  return changed;
}

std::string Terminal::takeTypeAhead() {
  return std::exchange(typeAhead_, {});
}

void Terminal::write(std::string_view bytes) {
  writeAll(outFd_, bytes.data(), bytes.size());
}

void Terminal::setRestoreSequence(std::string_view bytes) {
  // The slots alternate: with 0 in use this fills 1, and the next call fills 0. Bytes past the
  // slot's 96 are cut off.
  const int next = 1 - emergency.slot;
  const std::size_t length = std::min(bytes.size(), sizeof emergency.bytes[next]);
  std::memcpy(emergency.bytes[next], bytes.data(), length);
  emergency.length[next] = static_cast<sig_atomic_t>(length);
  emergency.slot = next;
}

void Terminal::hold() {
  // A second call would save a mask with these signals already blocked, and restore() would then
  // leave them blocked.
  if (holding_) return;
  sigset_t terminating;
  sigemptyset(&terminating);
  for (const int signal : terminatingSignals) sigaddset(&terminating, signal);
  sigprocmask(SIG_BLOCK, &terminating, &maskBeforeHold_);
  holding_ = true;
}

// Does nothing before start() or after restore(), so the destructor may call it in either case.
void Terminal::giveBack() {
  const int slot = emergency.slot;
  restore({emergency.bytes[slot], static_cast<std::size_t>(emergency.length[slot])});
}

void Terminal::restore(std::string_view bytes) {
  if (!started_ || restored_) return;
  restored_ = true;
  emergency.done = 1;
  write(bytes);
  if (emergency.haveSettings) tcsetattr(inFd_, TCSANOW, &original_);
  for (std::size_t i = 0; i < std::size(terminatingSignals); ++i) {
    sigaction(terminatingSignals[i], &previousActions[i], nullptr);
  }
  sigaction(SIGWINCH, &previousWinch, nullptr);
  sigaction(SIGPIPE, &previousPipe, nullptr);
  // Last, because a signal held back is delivered here: by now the output is sent, the modes are
  // back and the caller's own action applies.
  if (holding_) sigprocmask(SIG_SETMASK, &maskBeforeHold_, nullptr);
}

}  // namespace nameswap
