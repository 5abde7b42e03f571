// Clouds and eggs: pooled collectibles with a looping body and a one-shot
// effect, scrolled with the cave and flown to the counter when collected.
#pragma once

#include <string_view>

#include "engine/base/CCArray.h"
#include "game/foundation/TrovNode.h"

namespace cb {

// A sprite that shows frames of its array in turn.
class TrovFramedSprite : public TrovSprite {
  CB_OBJECT(TrovFramedSprite)
 public:
  bool initWithFrames(CCArray* frames);
  CCArray* mFrames() const { return mFrames_.get(); }
  unsigned mAniIndex() const { return mAniIndex_; }
  float mElapsed() const { return mElapsed_; }
  void showFrame(unsigned index);

 protected:
  Ref<CCArray> mFrames_;
  unsigned mAniIndex_ = 0;
  float mElapsed_ = 0;
};

// The body loops through its frames, `period` seconds each.
class TrovItemBody : public TrovFramedSprite {
  CB_OBJECT(TrovItemBody)
 public:
  void reset();
  void step(float dt);

 protected:
  virtual float period() const { return 0.05f; }
};

// The effect plays once, 0.04 s a frame, then hides itself.
class TrovItemEffect : public TrovFramedSprite {
  CB_OBJECT(TrovItemEffect)
 public:
  void reset();
  void step(float dt);
};

class TrovCloudBody : public TrovItemBody {
  CB_OBJECT(TrovCloudBody)
 protected:
  float period() const override { return 0.08f; }
};
class TrovCloudEffect : public TrovItemEffect {
  CB_OBJECT(TrovCloudEffect)
};
class TrovEggBody : public TrovItemBody {
  CB_OBJECT(TrovEggBody)
};
class TrovEggEffect : public TrovItemEffect {
  CB_OBJECT(TrovEggEffect)
};

// What clouds and eggs share; the subclass makes the two sprites.
class TrovItem : public CCNode {
  CB_OBJECT(TrovItem)
 public:
  static constexpr float kStageSpeed = -140;

  void resetWithSpeedRatio(float ratio);
  virtual void reset();
  virtual void activateWithPosition(const CGPoint& p);
  void step(float dt, float delta);
  virtual void stepForChangeFrames(float dt);
  CGRect hitRect() const;
  void obtain();
  void hideBody();

  bool mDidObtained() const { return mDidObtained_; }
  TrovItemBody* mBody() const { return mBody_.get(); }
  TrovItemEffect* mEffect() const { return mEffect_.get(); }
  float mScrollX() const { return mScrollX_; }

 protected:
  bool initWithSprites(TrovItemBody* body, TrovItemEffect* effect);
  // The body's y for this step while it scrolls.
  virtual float nextBodyY(float /*dt*/) { return mBody_->position().y; }
  void stepSprites(float dt);

  Ref<TrovItemBody> mBody_;
  Ref<TrovItemEffect> mEffect_;
  bool mDidObtained_ = false;
  float mScrollX_ = 0;
};

class TrovCloud : public TrovItem {
  CB_OBJECT(TrovCloud)
 public:
  static TrovCloud* cloudWithFrames(CCArray* bodyFrames, CCArray* effectFrames);
  bool initWithCloudFrames(CCArray* bodyFrames, CCArray* effectFrames);
  void hideCloud() { hideBody(); }
};

class TrovEgg : public TrovItem {
  CB_OBJECT(TrovEgg)
 public:
  static TrovEgg* eggWithFrames(CCArray* bodyFrames, CCArray* effectFrames);
  bool initWithEggFrames(CCArray* bodyFrames, CCArray* effectFrames);
  void hideEgg() { hideBody(); }
  void activateWithPosition(const CGPoint& p) override;
  void stepForChangeFrames(float dt) override;
  // Bobs 4 points one way in 0.4 s, then turns; returns the body's next y.
  float waveWithDelta(float dt);

  bool mIsWaveUp() const { return mIsWaveUp_; }
  float mWaveElapsed() const { return mWaveElapsed_; }

 protected:
  float nextBodyY(float dt) override { return waveWithDelta(dt); }

 private:
  bool mIsWaveUp_ = false;  // kept across uses
  float mWaveElapsed_ = 0;
};

// Frames first..last from the shared frame cache, named by the pattern with
// its first "%d" replaced by the number (the pattern is never a format).
CCArray* trovFramesNamed(std::string_view pattern, int first, int last);

}  // namespace cb
