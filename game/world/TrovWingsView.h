// What the stage's objects read of the wings and how they move them: the
// monsters home on its height, a bubble carries it, the gate's walls push it.
// The game layer answers for its wings; tests use a fake.
#pragma once

#include "platform/foundation/Geometry.h"

namespace cb {

class TrovWingsView {
 public:
  virtual ~TrovWingsView() = default;
  virtual CGPoint wingsPosition() const = 0;
  virtual void setWingsPosition(const CGPoint& p) = 0;
  virtual CGRect wingsHitRect() const = 0;
  virtual float wingsScale() const = 0;
  // The lift is held.
  virtual bool wingsFlying() const = 0;
};

}  // namespace cb
