#include "terminal/output_plan.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <string>

#include "terminal/terminfo.h"

namespace nameswap {

namespace {

// The device number of the terminal behind `fd`: TIOCGDEV tells it for
// /dev/tty as well, whose own inode is another device.
dev_t terminalDevice(int fd) {
  unsigned int device = 0;
  if (ioctl(fd, TIOCGDEV, &device) == 0) return device;
  struct stat st {};
  return fstat(fd, &st) == 0 ? st.st_rdev : 0;
}

struct ScreenDevice {
  int fd = -1;
  bool own = false;
};

// A description for writing to the terminal `tty`, by the rules in the
// header.
ScreenDevice openScreenDevice(int tty) {
  // Anew through /proc, where the name is the descriptor's own: the same
  // terminal, with no name to look up and compare.
  const std::string own = "/proc/self/fd/" + std::to_string(tty);
  if (const int fd = open(own.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
    return {fd, true};
  }
  const dev_t wanted = terminalDevice(tty);
  if (wanted == 0) return {};
  for (const char* name : {static_cast<const char*>(ttyname(tty)), "/dev/tty"}) {
    if (name == nullptr) continue;
    const int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (terminalDevice(fd) == wanted) return {fd, true};
    close(fd);
  }
  for (const int fd : {tty, STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO}) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && isatty(fd) == 1 &&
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

OutputPlan planOutput(bool keysAreTerminal, int keysFd, int outFd, const char* term,
                      const char* noColor) {
  const bool outputIsTerminal = isatty(outFd) == 1;
  ScreenDevice device;
  if (outputIsTerminal || keysAreTerminal) {
    device = openScreenDevice(outputIsTerminal ? outFd : keysFd);
  }
  if (device.fd < 0) return chooseOutput(false, false, false);
  const TerminalCaps caps = readTerminalCaps(term, device.fd, noColor);
  OutputPlan plan = chooseOutput(keysAreTerminal, outputIsTerminal, caps.addressable);
  plan.screenFd = device.fd;
  plan.ownsScreenFd = device.own;
  plan.caps = caps;
  plan.size = terminalSize(device.fd);
  plan.foregroundFd = keysAreTerminal ? keysFd : device.fd;
  return plan;
}

}  // namespace nameswap
