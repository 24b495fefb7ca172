#include "terminal/output_plan.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "system/system_calls.h"
#include "terminal/terminal_modes.h"
#include "terminal/terminfo.h"

namespace nameswap {

ScreenDescriptor::~ScreenDescriptor() {
  if (owned_) sys().close(fd_);
}

ScreenDescriptor::ScreenDescriptor(ScreenDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), owned_(std::exchange(other.owned_, false)) {}

ScreenDescriptor& ScreenDescriptor::operator=(ScreenDescriptor&& other) noexcept {
  if (this != &other) {
    if (owned_) sys().close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    owned_ = std::exchange(other.owned_, false);
  }
  return *this;
}

namespace {

// The device number of the terminal behind `fd`: TIOCGDEV tells it for
// /dev/tty as well, whose own inode is another device. 0 when `fd` is no
// device.
dev_t terminalDevice(int fd) {
  unsigned int device = 0;
  if (sys().ioctl(fd, TIOCGDEV, &device) == 0) return device;
  struct stat st {};
  return sys().fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) ? st.st_rdev : 0;
}

// Opens `path` for the screen, never as a standard descriptor: with one of
// 0-2 closed and /dev/null not to be had for it, the screen would take its
// number and become standard output.
int openForTheScreen(const char* path) {
  const int fd = sys().open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = sys().fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  sys().close(fd);
  return moved;
}

// A descriptor for writing to the terminal `tty`, by the rules in the
// header.
ScreenDescriptor openScreenDevice(int tty) {
  // Anew through /proc, where the name is the descriptor's own: the same
  // terminal, with no name to look up and compare.
  const std::string own = "/proc/self/fd/" + std::to_string(tty);
  if (const int fd = openForTheScreen(own.c_str()); fd >= 0) return {fd, true};
  const dev_t wanted = terminalDevice(tty);
  if (wanted == 0) return {};
  char ownName[256];
  const bool named = sys().ttyname(tty, ownName, sizeof ownName) == 0;
  for (const char* name : {named ? static_cast<const char*>(ownName) : nullptr, "/dev/tty"}) {
    if (name == nullptr) continue;
    const int fd = openForTheScreen(name);
    if (fd < 0) continue;
    if (terminalDevice(fd) == wanted) return {fd, true};
    sys().close(fd);
  }
  for (const int fd : {tty, STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO}) {
    const int flags = sys().fcntl(fd, F_GETFL, 0);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && isTerminal(fd) &&
        terminalDevice(fd) == wanted) {
      return {fd, false};
    }
  }
  return {};
}

}  // namespace

OutputPlan chooseOutput(bool keysAreTerminal, bool outputIsTerminal, bool addressable) {
  OutputPlan plan;
  plan.transcript = !outputIsTerminal;
  if (outputIsTerminal || keysAreTerminal) {
    plan.screen = addressable ? ScreenKind::form : ScreenKind::dialogue;
  }
  plan.rawKeys = keysAreTerminal && plan.screen == ScreenKind::form;
  return plan;
}

OutputPlan withoutRawKeys(OutputPlan plan) {
  plan.rawKeys = false;
  if (plan.screen == ScreenKind::form) plan.screen = ScreenKind::dialogue;
  return plan;
}

OutputPlan planOutput(bool keysAreTerminal, int keysFd, int outFd, const char* term,
                      const char* noColor, CapsReader readCaps) {
  const bool outputIsTerminal = isTerminal(outFd);
  ScreenDescriptor device;
  if (outputIsTerminal || keysAreTerminal) {
    device = openScreenDevice(outputIsTerminal ? outFd : keysFd);
  }
  if (device.fd() < 0) return chooseOutput(false, false, false);
  const TerminalCaps caps = readCaps(term, device.fd(), noColor);
  OutputPlan plan = chooseOutput(keysAreTerminal, outputIsTerminal, caps.addressable);
  // A standard output that failed to answer isatty but is the screen's own
  // terminal would show the closing screen a second time.
  if (plan.transcript) {
    const dev_t screen = terminalDevice(device.fd());
    plan.transcript = screen == 0 || terminalDevice(outFd) != screen;
  }
  plan.foregroundFd = keysAreTerminal ? keysFd : device.fd();
  plan.size = terminalSize(device.fd());
  plan.caps = caps;
  plan.screenFd = std::move(device);
  return plan;
}

}  // namespace nameswap
