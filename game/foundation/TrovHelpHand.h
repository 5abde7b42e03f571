// The tapping hand of the help page and the tutorial's hints: a pressed and
// a lifted picture.
#pragma once

#include "engine/render/CCSprite.h"
#include "game/foundation/TrovNode.h"

namespace cb {

class TrovHelpHand : public TrovNode {
  CB_OBJECT(TrovHelpHand)
 public:
  static constexpr float kTappedTime = 0.8f;
  static constexpr float kUnTappedTime = 0.4f;

  static TrovHelpHand* node() { return createAutoreleased<TrovHelpHand>(); }
  bool init() override;

  // Stops the tapping loop and hides the hand.
  void reset();
  void tap();
  void unTap();
  // Together an endless loop: pressed 0.8 s, lifted 0.4 s.
  void tapWithAni();
  void unTapWithAni();
  // Mirrors both pictures (a hand on the right side).
  void setLocation(bool right);
  void fadeInWithDuration(float duration);
  void fadeOutWithDuration(float duration);

  CCSprite* mTap() const { return mTap_.get(); }
  CCSprite* mUnTap() const { return mUnTap_.get(); }

 private:
  Ref<CCSprite> mTap_;
  Ref<CCSprite> mUnTap_;
};

}  // namespace cb
