// The base of every action that runs over a fixed duration: elapsed time
// becomes a progress t from 0 to 1 handed to update(t). The first step after
// a start only resets the clock, so every interval action shows t = 0 first.
#pragma once

#include "engine/core/CCAction.h"

namespace cb {

// The smallest duration: a zero duration is stored as this.
inline constexpr float kCCActionIntervalMinDuration = 1.1920929e-7f;

class CCActionInterval : public CCFiniteTimeAction {
  CB_OBJECT(CCActionInterval)
 public:
  static CCActionInterval* actionWithDuration(float duration);

  // Refused: an interval action needs a duration.
  bool init() override { return false; }
  bool initWithDuration(float duration);

  float elapsed() const { return elapsed_; }

  CCActionInterval* copy() const override;
  bool isDone() const override;
  void startWithTarget(Object* target) override;
  void step(float dt) override;
  CCActionInterval* reverse() const override;

 protected:
  float elapsed_ = 0;
  bool firstTick_ = false;
};

}  // namespace cb
