#include "terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <string>

#include "terminal/output.h"
#include "terminal/terminfo.h"
#include "views/dialogue_view.h"
#include "views/form_view.h"
#include "views/plain_text.h"

namespace nameswap {

Terminal::Terminal(const TerminalSetup& setup, TextScreen& screen)
    : screen_(screen),
      outFd_(setup.outFd),
      utf8_(setup.utf8),
      term_(setup.term),
      noColor_(setup.noColor),
      keys_(setup.keysFd) {}

Terminal::~Terminal() {
  giveBack();
  if (plan_.ownsScreenFd) close(plan_.screenFd);
}

void Terminal::start() {
  plan_ = planOutput(keys_.isTerminal(), keys_.fd(), outFd_, term_, noColor_);
  if (plan_.screen == ScreenKind::form) {
    view_ = std::make_unique<FormView>(screen_, utf8_, plan_.size, plan_.caps);
  } else if (plan_.screen == ScreenKind::dialogue) {
    view_ = std::make_unique<DialogueView>(screen_, utf8_, keys_.isTerminal());
  }
  group_ = getpgrp();

  guard_.install(view_ != nullptr);
  guard_.setTerminal(plan_.foregroundFd, plan_.rawKeys ? keys_.original() : nullptr, plan_.screenFd,
                     sharedScreenFd(), group_);
  // Raw mode now, while keys typed ahead can still be told from keys typed
  // for the program. A terminal that refuses raw mode keeps its own line
  // editing: it gets the plain dialogue, as nothing has been shown yet.
  if (plan_.rawKeys && claim(SIGTTOU) && !raw_) {
    plan_.rawKeys = false;
    plan_.screen = ScreenKind::dialogue;
    view_ = std::make_unique<DialogueView>(screen_, utf8_, keys_.isTerminal());
    guard_.setTerminal(plan_.foregroundFd, nullptr, plan_.screenFd, sharedScreenFd(), group_);
  }
  started_ = true;
}

KeyboardSetup Terminal::keyboardSetup() const {
  return {.rawTerminal = plan_.rawKeys,
          .eraseChar = keys_.eraseChar(),
          .utf8 = utf8_,
          .cookedBytes = cookedBytes_};
}

int Terminal::finish() {
  if (!started_ || ended_) return 0;
  // Whatever the run renamed is done: a terminal that does not take the
  // closing screen must not keep the process from a signal that ends it.
  guard_.admitTerminating();
  if (view_) view_->finish();
  flush();
  putBack();
  ended_ = true;
  guard_.release();
  if (!plan_.transcript) return 0;
  return writeAll(outFd_, screenText(screen_, utf8_));
}

void Terminal::lineBegins() {
  if (view_) view_->lineBegins();
}

void Terminal::lineEnds(LineEnd how) {
  if (view_) view_->lineEnds(how);
}

KeyWait::Result Terminal::waitForKeys(int fd, const timespec* timeout) {
  for (;;) {
    flush();
    pollfd readable{fd, POLLIN, 0};
    const int ready = ppoll(&readable, 1, timeout, guard_.waitMask());
    if (ready == 0) return Result::timedOut;
    if (ready > 0 || errno != EINTR) return Result::ready;  // the read tells the rest
    dealWithSignals();
  }
}

bool Terminal::backInForeground() {
  return !inForeground(plan_.foregroundFd, group_) && claim(SIGTTIN);
}

void Terminal::giveBack() {
  if (!started_ || ended_) return;
  putBack();
  ended_ = true;
  guard_.release();
}

// Makes the terminal the program's before it is touched: in the foreground,
// and raw when the plan says so. False when it cannot become the program's.
bool Terminal::claim(int stopSignal) {
  while (!inForeground(plan_.foregroundFd, group_)) {
    if (!guard_.stopProcess(stopSignal)) return false;
    resume();
  }
  if (plan_.rawKeys && !raw_) {
    // Refused after a continue, the terminal has gone: the keys end too.
    std::size_t waiting = 0;
    raw_ = keys_.enterRaw(waiting);
    if (!started_) cookedBytes_ = waiting;
  }
  return true;
}

void Terminal::flush() {
  if (!view_) return;
  bool piece = false;
  for (;;) {
    if (!claim(SIGTTOU)) return;
    std::string out;
    view_->render(out);
    if (out.empty()) return;
    // Published first: a signal during the write then still finds the bytes
    // that undo what the write is sending.
    guard_.publishRestoreBytes(view_->restoreSequence());
    // A piece after the first goes through the wait first, where the
    // signals get in.
    if (!send(out, piece)) continue;
    if (!view_->pending()) return;
    piece = true;
  }
}

// False when a continue or a resize, dealt with while the terminal had no
// room, has made the rest stale: the caller renders anew.
bool Terminal::send(std::string_view bytes, bool waitFirst) {
  const unsigned generation = generation_;
  const bool shared = sharedScreenFd();
  waitFirst = waitFirst || shared;
  while (!bytes.empty()) {
    if (waitFirst) {
      pollfd writable{plan_.screenFd, POLLOUT, 0};
      if (ppoll(&writable, 1, nullptr, guard_.waitMask()) < 0) {
        if (errno != EINTR) return true;
        dealWithSignals();
        if (generation != generation_) return false;
        continue;
      }
      if (writable.revents & (POLLERR | POLLHUP | POLLNVAL)) return true;
    }
    const std::size_t length = shared ? std::min(bytes.size(), sharedWriteLimit) : bytes.size();
    const ssize_t n = ::write(plan_.screenFd, bytes.data(), length);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      waitFirst = shared;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The terminal has gone: what is left is dropped.
    if (n < 0 && errno != EAGAIN) return true;
    waitFirst = true;
  }
  return true;
}

void Terminal::dealWithSignals() {
  const SignalGuard::Events events = guard_.takeEvents();
  if (events.stop != 0) {
    putBack();
    guard_.stopProcess(events.stop);
    resume();
  } else if (events.continued) {
    // Stopped by a signal that cannot be caught: the shell may have changed
    // the modes and written over the picture.
    resume();
  }
  if (events.resized && view_) {
    view_->resize(terminalSize(plan_.screenFd));
    ++generation_;
  }
}

void Terminal::resume() {
  raw_ = false;
  if (view_) view_->resume(terminalSize(plan_.screenFd));
  ++generation_;
}

// The modes first, then the bytes, which a terminal that does not read may
// never take.
void Terminal::putBack() {
  const bool ours = inForeground(plan_.foregroundFd, group_);
  if (ours && plan_.rawKeys) keys_.restore();
  raw_ = false;
  if (!ours || !view_) return;
  const std::string back = view_->restoreSequence();
  writeWithin(plan_.screenFd, sharedScreenFd(), back.data(), back.size(), restoreWaitMs);
}

}  // namespace nameswap
