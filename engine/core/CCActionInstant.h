// The base of actions that act at once: duration 0, done after one step,
// which calls update(1). Starting one only records the target.
#pragma once

#include "engine/core/CCAction.h"

namespace cb {

class CCActionInstant : public CCFiniteTimeAction {
  CB_OBJECT(CCActionInstant)
 public:
  static CCActionInstant* action();

  bool init() override;  // duration 0
  CCActionInstant* copy() const override;
  bool isDone() const override { return true; }
  void step(float dt) override;
  void update(float time) override;
  // An autoreleased copy of the receiver.
  CCActionInstant* reverse() const override;
};

}  // namespace cb
