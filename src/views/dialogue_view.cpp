/*
 * Queues plain text in pending_ as input lines open and close, and hands it over in render, where
 * promptSent_ notes whether an open line's prompt has gone out.
 */
#include "views/dialogue_view.h"

#include "views/plain_text.h"

namespace nameswap {

void DialogueView::render(std::string& out) {
  if (pending_.empty()) return;
  out += pending_;
  pending_.clear();
  promptSent_ = inputOpen_;
}

void DialogueView::lineBegins() {
  pending_ += promptText(screen_, utf8_);
  inputOpen_ = true;
  promptSent_ = false;
}

void DialogueView::lineEnds(LineEnd how) {
  if (!keysEchoed_ || how == LineEnd::endOfInput) pending_ += '\n';
  inputOpen_ = false;
  promptSent_ = false;
}

void DialogueView::resume(TerminalSize) {
  // A prompt still queued goes out at the next render; queueing another would print it twice.
  if (!inputOpen_ || !promptSent_) return;
  pending_ += '\n' + promptText(screen_, utf8_);
  promptSent_ = false;
}

void DialogueView::finish() {
  pending_ += screenText(screen_, utf8_);
}

}  // namespace nameswap
