#include "platform/services/HeldWrite.h"

#include <cstdio>

#include "platform/foundation/RunLoop.h"

namespace cb {

void HeldWrite::note(bool written, const std::string& why, std::function<void()> retry) {
  if (written) {
    held_ = false;
    stopRetrying();
    return;
  }
  if (!timer_) {
    timer_ = Timer::timerWithTimeInterval(retrySeconds_, true, [this, retry = std::move(retry)](Timer*) {
      if (held_) retry();
    });
    RunLoop::main().addTimer(timer_.get());
  }
  if (held_) return;  // told already
  held_ = true;
  std::fprintf(stderr, "cinderbramble: %s (tried again every %g s): %s\n", what_.c_str(), retrySeconds_, why.c_str());
  if (failure_) failure_(why);
}

void HeldWrite::reset() {
  held_ = false;
  failure_ = nullptr;
  stopRetrying();
}

void HeldWrite::stopRetrying() {
  if (timer_) timer_->invalidate();
  timer_ = nullptr;
}

}  // namespace cb
