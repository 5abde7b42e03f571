// A sprite meant to follow a physics body. There is no physics here: it only
// keeps its flag and always asks to have its quad recomputed.
#pragma once

#include "engine/render/CCSprite.h"

namespace cb {

class CCPhysicsSprite : public CCSprite {
  CB_OBJECT(CCPhysicsSprite)
 public:
  bool ignoreBodyRotation() const { return ignoreBodyRotation_; }
  void setIgnoreBodyRotation(bool ignore) { ignoreBodyRotation_ = ignore; }
  bool dirty() const override { return true; }

 private:
  bool ignoreBodyRotation_ = false;
};

}  // namespace cb
