// Wings as the stage's objects see them, without a game: a point with a
// hit box of `size` around it.
#pragma once

#include "game/world/TrovWingsView.h"

namespace cb::test {

struct FakeWings : TrovWingsView {
  CGPoint p{0, 0};
  CGSize size{20, 20};
  float scale = 1;
  bool flying = false;

  CGPoint wingsPosition() const override { return p; }
  void setWingsPosition(const CGPoint& q) override { p = q; }
  CGRect wingsHitRect() const override {
    return CGRectMake(p.x - size.width / 2, p.y - size.height / 2, size.width, size.height);
  }
  float wingsScale() const override { return scale; }
  bool wingsFlying() const override { return flying; }
};

}  // namespace cb::test
