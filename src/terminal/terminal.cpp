#include "terminal/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "system/system_calls.h"
#include "terminal/output.h"
#include "terminal/terminfo.h"
#include "views/dialogue_view.h"
#include "views/form_view.h"
#include "views/plain_text.h"

namespace nameswap {

Terminal::Terminal(const TerminalSetup& setup, TextScreen& screen)
    : screen_(screen),
      namesGiven_(setup.namesGiven),
      outFd_(setup.outFd),
      utf8_(setup.utf8),
      term_(setup.term),
      noColor_(setup.noColor),
      keyModes_(setup.namesGiven ? -1 : setup.keysFd) {}

Terminal::~Terminal() {
  release();
}

void Terminal::start() {
  if (namesGiven_) {
    guard_.install(false);
    started_ = true;
    return;
  }
  start(planOutput(keyModes_.isTerminal(), keyModes_.fd(), outFd_, term_, noColor_,
                   readTerminalCaps));
}

void Terminal::start(OutputPlan plan) {
  plan_ = std::move(plan);
  makeView();
  handle_ = {.screenFd = screenFd(),
             .screenShared = plan_.screenFd.shared(),
             .foregroundFd = plan_.foregroundFd,
             .group = sys().getpgrp()};
  if (plan_.rawKeys) {
    handle_.modesFd = keyModes_.fd();
    handle_.modes = *keyModes_.original();
  }
  guard_.install(view_ != nullptr);
  guard_.setTerminal(handle_);
  // Raw mode now, while keys typed ahead can still be told from keys typed
  // for the program. A terminal that refuses raw mode keeps its own line
  // editing, as nothing has been shown yet.
  if (plan_.rawKeys && claim(SIGTTOU) && !raw_) {
    plan_ = withoutRawKeys(std::move(plan_));
    makeView();
    handle_.modesFd = -1;
    guard_.setTerminal(handle_);
  }
  started_ = true;
}

void Terminal::makeView() {
  if (plan_.screen == ScreenKind::form) {
    view_ = std::make_unique<FormView>(screen_, utf8_, plan_.size, plan_.caps);
  } else if (plan_.screen == ScreenKind::dialogue) {
    view_ = std::make_unique<DialogueView>(screen_, utf8_, keyModes_.isTerminal());
  }
}

KeyboardSetup Terminal::keyboardSetup() const {
  return {.rawTerminal = plan_.rawKeys,
          .eraseChar = keyModes_.eraseChar(),
          .utf8 = utf8_,
          .cookedBytes = cookedBytes_};
}

void Terminal::finish() {
  if (!started_ || givenBack_) return;
  signalWaits_ = guard_.terminatingPending();
  if (signalWaits_) {
    sendDeadline_ = monotonicMs() + restoreWaitMs;
  } else {
    // Whatever the run renamed is done: a terminal that does not take the
    // closing screen must not keep the process from a signal that ends or
    // stops it.
    guard_.endHold();
  }
  if (view_) view_->finish();
  flush();
  releaseTerminal();
  givenBack_ = true;
  if (!signalWaits_) release();
}

void Terminal::release() {
  if (!started_ || ended_) return;
  if (!givenBack_) releaseTerminal();
  givenBack_ = true;
  ended_ = true;
  guard_.release();
}

int Terminal::writePlainText(int fd) {
  return writeAll(fd, screenText(screen_, utf8_));
}

void Terminal::lineBegins() {
  if (view_) view_->lineBegins();
}

void Terminal::lineEnds(LineEnd how) {
  if (view_) view_->lineEnds(how);
}

KeyWait::Result Terminal::waitForKeys(int fd, const timespec* timeout) {
  for (int failures = 0;;) {
    // Keys from a terminal that cannot become the program's (an orphaned
    // process group, stops the caller ignored) can never be read: the read
    // says so at once (EIO), and the input ends.
    if (flush() == Flush::notOurs && fd == keyModes_.fd() && keyModes_.isTerminal()) {
      return Result::ready;
    }
    pollfd readable{fd, POLLIN, 0};
    const int ready = sys().ppoll(&readable, 1, timeout, guard_.waitMask());
    if (ready == 0) return Result::timedOut;
    if (ready > 0) return Result::ready;  // the read tells the rest
    if (errno == EINTR) {
      dealWithSignals();
    } else if (++failures == callRetries) {
      return Result::ready;  // a wait that keeps failing (ENOMEM): the read tells
    }
  }
}

void Terminal::pause(int milliseconds) {
  const timespec duration{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
  if (!view_) {
    sys().nanosleep(&duration, nullptr);
    return;
  }
  flush();
  if (sys().ppoll(nullptr, 0, &duration, guard_.waitMask()) < 0 && errno == EINTR) {
    dealWithSignals();
  }
}

std::int64_t Terminal::monotonicMs() {
  timespec now{};
  sys().clockGettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

bool Terminal::backInForeground() {
  return !inForeground(handle_.foregroundFd, handle_.group) && claim(SIGTTIN);
}

// Makes the terminal the program's before it is touched: in the foreground,
// and raw when the plan says so. False when it cannot become the program's.
bool Terminal::claim(int stopSignal) {
  while (!inForeground(handle_.foregroundFd, handle_.group)) {
    if (!guard_.stopProcess(stopSignal)) return false;
    resume();
  }
  if (plan_.rawKeys && !raw_) {
    // Refused after a continue, the terminal has gone: the keys end too.
    std::size_t waiting = 0;
    raw_ = keyModes_.enterRaw(waiting);
    if (!started_) cookedBytes_ = waiting;
  }
  return true;
}

Terminal::Flush Terminal::flush() {
  if (!view_ || screenGone_) return Flush::done;
  bool piece = false;
  for (;;) {
    if (!claim(SIGTTOU)) return Flush::notOurs;
    std::string out;
    view_->render(out);
    if (out.empty()) return Flush::done;
    // Published first: a signal during the write then still finds the bytes
    // that undo what the write is sending.
    guard_.publishRestoreBytes(view_->restoreSequence());
    // A piece after the first goes through the wait first, where the
    // signals get in.
    if (!send(out, piece)) continue;
    if (screenGone_ || !view_->pending()) return Flush::done;
    piece = true;
  }
}

// False when a continue or a resize, dealt with while the terminal had no
// room, has made the rest stale: the caller renders anew.
bool Terminal::send(std::string_view bytes, bool waitFirst) {
  const unsigned generation = generation_;
  bool stale = false;
  const int fd = screenFd();
  // The one wait, for room: it deals with the signals that come meanwhile.
  const auto wait = [&] {
    for (int failures = 0;;) {
      // ppoll lets no signal in when the terminal has room at once: those
      // that came meanwhile are let in here, so that a stop or a resize
      // acts within a piece.
      guard_.letSignalsIn();
      dealWithSignals();
      if (generation != generation_) {
        stale = true;
        return false;
      }
      timespec left{};
      if (sendDeadline_ >= 0) {
        const std::int64_t ms = sendDeadline_ - monotonicMs();
        if (ms <= 0) {
          screenGone_ = true;  // the time the closing screen had is up
          return false;
        }
        left = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000L};
      }
      pollfd writable{fd, POLLOUT, 0};
      const int ready =
          sys().ppoll(&writable, 1, sendDeadline_ >= 0 ? &left : nullptr, guard_.waitMask());
      if (ready > 0) {
        if ((writable.revents & hungUpEvents) != 0) screenGone_ = true;
        return !screenGone_;
      }
      if (ready < 0 && errno != EINTR && ++failures == callRetries) {
        screenGone_ = true;  // a wait that keeps failing: nothing more can be sent
        return false;
      }
    }
  };
  // A terminal that has gone: what is left is dropped, and nothing more is
  // rendered for it.
  if (waitFirst && !wait()) return !stale;
  const int error = writeLoop(fd, plan_.screenFd.shared(), bytes.data(), bytes.size(), wait);
  if (error != 0 && error != ECANCELED) screenGone_ = true;
  return !stale;
}

void Terminal::dealWithSignals() {
  const SignalGuard::Events events = guard_.takeEvents();
  if (events.stop != 0) {
    releaseTerminal();
    guard_.stopProcess(events.stop);
    resume();
  } else if (events.continued) {
    // Stopped by a signal that cannot be caught: the shell may have changed
    // the modes and written over the picture.
    resume();
  }
  if (events.resized && view_) {
    view_->resize(terminalSize(screenFd()));
    ++generation_;
  }
}

void Terminal::resume() {
  raw_ = false;
  if (view_) view_->resume(terminalSize(screenFd()));
  ++generation_;
}

void Terminal::releaseTerminal() {
  std::string back;
  std::string_view bytes;
  try {
    if (view_) back = view_->restoreSequence();
    bytes = back;
  } catch (const std::bad_alloc&) {
    // Out of memory: the bytes last published for the handlers, which undo
    // what the last write sent. Giving the terminal back allocates nothing
    // else, so it also serves a fault that unwinds for want of memory.
    bytes = guard_.publishedRestoreBytes();
  }
  if (const int error = restoreTerminal(handle_, bytes.data(), bytes.size()); error != 0) {
    sayModesNotRestored(std::strerror(error));
  }
  raw_ = false;
}

}  // namespace nameswap
