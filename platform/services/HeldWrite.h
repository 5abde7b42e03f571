// The bookkeeping of a kept file whose writes fail: what it was to write
// stays with its owner, a timer on the main run loop tries again until a
// write succeeds (and the quit once more), and the first failure of a run of
// them is told once (a line on stderr and the owner's handler, which tells
// the player).
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "platform/foundation/Object.h"
#include "platform/foundation/Timer.h"

namespace cb {

class HeldWrite {
 public:
  using Failure = std::function<void(const std::string& why)>;

  // `what` leads the line on stderr ("cannot keep the payments").
  HeldWrite(double retrySeconds, std::string what) : retrySeconds_(retrySeconds), what_(std::move(what)) {}
  ~HeldWrite() { stopRetrying(); }
  HeldWrite(const HeldWrite&) = delete;
  HeldWrite& operator=(const HeldWrite&) = delete;

  void setFailureHandler(Failure handler) { failure_ = std::move(handler); }
  // After every write. While they fail, `retry` is called every retrySeconds.
  void note(bool written, const std::string& why, std::function<void()> retry);
  // A write failed and none has succeeded since.
  bool held() const { return held_; }
  // The retry at once, when something is held (the timer may never fire: the
  // game quits). False while something is still held, with the last reason.
  bool retryNow(std::string* why = nullptr);
  // Back to nothing held, no timer and no handler.
  void reset();

 private:
  void stopRetrying();

  double retrySeconds_;
  std::string what_;
  Failure failure_;
  std::function<void()> retry_;
  std::string why_;   // of the last failure
  Ref<Timer> timer_;  // while held
  bool held_ = false;
};

}  // namespace cb
