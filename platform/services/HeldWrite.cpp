/*
 * Tracks one kept file whose writes fail. note() after each write either clears the held state and
 * stops the timer, or stores the latest retry and reason and starts one repeating main-run-loop
 * timer that calls retryNow(). retryNow() runs the stored retry, and that retry's own note()
 * decides whether anything stays held.
 */
#include "platform/services/HeldWrite.h"

#include <cstdio>

#include "platform/foundation/RunLoop.h"

namespace cb {

void HeldWrite::note(bool written, const std::string& why, std::function<void()> retry) {
  if (written) {
    held_ = false;
    retry_ = nullptr;
    stopRetrying();
    return;
  }
  retry_ = std::move(retry);
  why_ = why;
  if (!timer_) {
    timer_ = Timer::timerWithTimeInterval(retrySeconds_, true, [this](Timer*) { retryNow(); });
    RunLoop::main().addTimer(timer_.get());
  }
  // Each failure refreshes the retry and reason, but only the first failure of a run writes to
  // stderr and calls the handler.
  if (held_) return;  // told already
  held_ = true;
  std::fprintf(stderr, "cinderbramble: %s (tried again every %g s): %s\n", what_.c_str(), retrySeconds_, why.c_str());
  if (failure_) failure_(why);
}

bool HeldWrite::retryNow(std::string* why) {
  if (held_ && retry_) {
    // A copy: the retry's own note() replaces retry_ while it runs.
    const std::function<void()> retry = retry_;
    retry();
  }
  if (held_ && why) *why = why_;
  return !held_;
}

void HeldWrite::reset() {
  held_ = false;
  failure_ = nullptr;
  retry_ = nullptr;
  why_.clear();
  stopRetrying();
}

void HeldWrite::stopRetrying() {
  if (timer_) timer_->invalidate();
  timer_ = nullptr;
}

}  // namespace cb
