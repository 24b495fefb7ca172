#include "platform/terminal_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/output.h"
#include "platform/plain_text.h"

namespace nameswap {

namespace {

// How long giving the terminal back waits for a terminal that does not read.
constexpr int restoreWaitMs = 250;

// The keyboard's terminal opened for writing, or -1. Opened by name, so that
// the form never shares an open file description with standard output.
int openKeyboardTerminal(int keysFd) {
  const char* name = ttyname(keysFd);
  if (name == nullptr) return -1;
  const int fd = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat keys {};
  struct stat opened {};
  if (fstat(keysFd, &keys) != 0 || fstat(fd, &opened) != 0 || keys.st_rdev != opened.st_rdev) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

OutputPlan planOutput(bool keysAreTerminal, bool outputIsTerminal, bool addressable) {
  OutputPlan plan;
  plan.transcript = !outputIsTerminal;
  plan.screenOnOutput = outputIsTerminal;
  if (outputIsTerminal || keysAreTerminal) {
    plan.screen = addressable ? ScreenKind::form : ScreenKind::dialogue;
  }
  plan.rawKeys = keysAreTerminal && plan.screen == ScreenKind::form;
  return plan;
}

TerminalSession::TerminalSession(int keysFd, int outFd, bool utf8, const char* term,
                                 const char* noColor)
    : keys_(keysFd), outFd_(outFd), utf8_(utf8), term_(term), noColor_(noColor) {}

TerminalSession::~TerminalSession() {
  giveBack();
  if (ownsScreenFd_) close(screenFd_);
}

void TerminalSession::start() {
  const bool outputIsTerminal = isatty(outFd_) == 1;
  if (outputIsTerminal || keys_.isTerminal()) {
    caps_ = readTerminalCaps(term_, outputIsTerminal ? outFd_ : keys_.fd(), noColor_);
  }
  plan_ = planOutput(keys_.isTerminal(), outputIsTerminal, caps_.addressable);
  if (plan_.screen != ScreenKind::none) {
    screenFd_ = plan_.screenOnOutput ? outFd_ : openKeyboardTerminal(keys_.fd());
    ownsScreenFd_ = !plan_.screenOnOutput && screenFd_ >= 0;
    if (screenFd_ < 0) plan_ = planOutput(false, outputIsTerminal, caps_.addressable);
  }
  if (plan_.screen == ScreenKind::form) renderer_.emplace(utf8_, terminalSize(screenFd_), caps_);

  guard_.install();
  guard_.setTerminal(keys_.fd(), plan_.rawKeys ? keys_.original() : nullptr, screenFd_);
  if (plan_.rawKeys) cookedBytes_ = keys_.enterRaw();
  started_ = true;
}

KeyboardSetup TerminalSession::keyboardSetup() const {
  return {
      .rawTerminal = plan_.rawKeys, .eraseChar = keys_.eraseChar(), .cookedBytes = cookedBytes_};
}

void TerminalSession::screenChanged(TextScreen& screen) {
  screen_ = &screen;
  if (plan_.screen != ScreenKind::dialogue) return;
  // The dialogue shows a prompt when an input opens (the cursor is shown
  // for it) and leaves the echo to the terminal's own line editing.
  if (screen.cursorVisible() && !inputOpen_) {
    inputOpen_ = true;
    prompt_ = promptText(screen, utf8_);
    pending_ += prompt_;
  } else if (!screen.cursorVisible() && inputOpen_) {
    inputOpen_ = false;
    // Keys from a pipe are not echoed: end the prompt's line.
    if (!keys_.isTerminal()) pending_ += '\n';
  }
}

void TerminalSession::screenRestored(TextScreen& screen) {
  screen_ = &screen;
  if (ended_) return;
  flush();
  restoreTerminal();
  if (plan_.screen == ScreenKind::dialogue) writeAll(screenFd_, screenText(screen, utf8_));
  if (plan_.transcript) writeAll(outFd_, screenText(screen, utf8_));
  ended_ = true;
  guard_.release();
}

void TerminalSession::afterSignal() {
  const SignalGuard::Events events = guard_.takeEvents();
  if (events.stop) {
    suspend();
  } else if (events.continued) {
    // Stopped by a signal that cannot be caught: the shell may have changed
    // the modes and written over the picture.
    resume();
  }
  if (events.resized && renderer_) renderer_->resize(terminalSize(screenFd_));
}

void TerminalSession::giveBack() {
  if (!started_ || ended_) return;
  restoreTerminal();
  ended_ = true;
  guard_.release();
}

void TerminalSession::flush() {
  if (screen_ == nullptr || screenFd_ < 0) {
    pending_.clear();
    return;
  }
  if (renderer_) renderer_->render(*screen_, pending_);
  if (pending_.empty()) return;
  // Published first: a signal during the write then still finds the bytes
  // that undo what the write is sending.
  if (renderer_) guard_.publishRestoreBytes(renderer_->restoreSequence(*screen_));
  writeAll(screenFd_, pending_);
  pending_.clear();
}

void TerminalSession::suspend() {
  flush();
  putModesAndPictureBack();
  guard_.stopProcess();
  resume();
}

void TerminalSession::resume() {
  if (plan_.rawKeys) keys_.enterRaw();
  if (renderer_) renderer_->repaint(terminalSize(screenFd_));
  if (plan_.screen == ScreenKind::dialogue && inputOpen_) pending_ += '\n' + prompt_;
}

void TerminalSession::restoreTerminal() {
  guard_.blockTerminating();
  putModesAndPictureBack();
  guard_.disarm();
}

// The modes first, then the bytes, which a terminal that does not read may
// never take.
void TerminalSession::putModesAndPictureBack() {
  if (plan_.rawKeys) keys_.restore();
  if (renderer_ && screen_ != nullptr) {
    const std::string back = renderer_->restoreSequence(*screen_);
    writeWithin(screenFd_, back.data(), back.size(), restoreWaitMs);
  }
}

}  // namespace nameswap
