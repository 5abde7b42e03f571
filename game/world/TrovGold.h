// Collectibles of a run: pooled gold coins and stars. A hidden entity is a
// free slot; collecting flies the body to the counter while the sparkle (or
// the star's bubble) stays in the world and scrolls away.
#pragma once

#include <vector>

#include "engine/base/CCArray.h"
#include "game/foundation/TrovNode.h"

namespace cb {

// Spin picture for an index 0-11: seven pictures, the second half mirrored.
struct TrovSpinFrame {
  unsigned frame;
  bool flipX;
};
TrovSpinFrame trovSpinFrame(unsigned index);
// The star's eye width for an index 0-11.
float trovStarEyeScale(unsigned index);

// A body that turns: 12 steps of 0.05 s per turn.
class TrovSpinBody : public TrovSprite {
  CB_OBJECT(TrovSpinBody)
 public:
  static constexpr float kStep = 0.05f;
  static constexpr unsigned kSteps = 12;
  bool initWithFrames(CCArray* frames);
  void step(float dt);
  virtual void changeTexture();
  CCArray* mFrames() const { return mFrames_.get(); }
  unsigned mAniIndex() const { return mAniIndex_; }

 protected:
  Ref<CCArray> mFrames_;
  unsigned mAniIndex_ = 0;
  float mElapsed_ = 0;
};

class TrovGoldBody : public TrovSpinBody {
  CB_OBJECT(TrovGoldBody)
 public:
  static TrovGoldBody* spriteWithFrames(CCArray* frames);
  void reset();
};

class TrovGoldEffect : public TrovSprite {
  CB_OBJECT(TrovGoldEffect)
 public:
  static TrovGoldEffect* spriteWithFrames(CCArray* frames);
  bool initWithFrames(CCArray* frames);
  void reset();
  void step(float dt);
  unsigned mAniIndex() const { return mAniIndex_; }

 private:
  Ref<CCArray> mFrames_;
  unsigned mAniIndex_ = 0;
  float mElapsed_ = 0;
};

class TrovStarBody : public TrovSpinBody {
  CB_OBJECT(TrovStarBody)
 public:
  static TrovStarBody* spriteWithFrames(CCArray* frames, const std::string& eyeName = "Star_BodyEye.png");
  bool initWithFrames(CCArray* frames, const std::string& eyeName);
  void reset();
  void changeTexture() override;
  CCSprite* mEye() const { return mEye_.get(); }

 private:
  Ref<CCSprite> mEye_;
};

class TrovStarBubble : public TrovSprite {
  CB_OBJECT(TrovStarBubble)
 public:
  static TrovStarBubble* spriteWithFrames(CCArray* frames);
  bool initWithFrames(CCArray* frames);
  void reset();
  void step(float dt);
  void pop();
  void changeFrame();
  bool mIsPop() const { return mIsPop_; }
  float mRotation() const { return mRotation_; }
  unsigned mAniIndex() const { return mAniIndex_; }

 private:
  Ref<CCArray> mFrames_;
  bool mIsPop_ = false;
  bool mScaleX_ = true;
  unsigned mAniIndex_ = 0;
  float mRotation_ = 0;
  float mElapsed_ = 0;
};

class TrovGold : public CCNode {
  CB_OBJECT(TrovGold)
 public:
  static TrovGold* nodeWithGoldFrames(CCArray* goldFrames, CCArray* effectFrames);
  bool initWithGoldFrames(CCArray* goldFrames, CCArray* effectFrames);
  void resetWithSpeedRatio(float ratio);
  void reset();
  void activateWithPosition(CGPoint p);
  void step(float dt, float delta);
  void stepForChangeFrames(float dt);
  CGRect hitRect() const;
  void obtain();
  void hideGold();

  bool mDidObtained() const { return mDidObtained_; }
  TrovGoldBody* mBody() const { return mBody_.get(); }
  TrovGoldEffect* mEffect() const { return mEffect_.get(); }

 private:
  Ref<TrovGoldEffect> mEffect_;
  Ref<TrovGoldBody> mBody_;
  bool mDidObtained_ = false;
  float mScrollX_ = 0;
};

class TrovStar : public CCNode {
  CB_OBJECT(TrovStar)
 public:
  static TrovStar* nodeWithStarFrames(CCArray* starFrames, CCArray* bubbleFrames);
  bool initWithStarFrames(CCArray* starFrames, CCArray* bubbleFrames);
  void resetWithSpeedRatio(float ratio);
  void reset();
  void activateWithPosition(CGPoint p);
  void step(float dt, float delta);
  void stepForChangeFrames(float dt);
  CGRect hitRect() const;
  void obtain();
  void hideStar();

  bool mDidObtained() const { return mDidObtained_; }
  TrovStarBody* mBody() const { return mBody_.get(); }
  TrovStarBubble* mBubble() const { return mBubble_.get(); }

 private:
  Ref<TrovStarBody> mBody_;
  Ref<TrovStarBubble> mBubble_;
  bool mDidObtained_ = false;
  float mScrollX_ = 0;
};

// Activates the first hidden entity of a pool at `p`; none free drops the
// request and returns nullptr.
template <class T>
T* trovActivateFirstFree(const std::vector<Ref<T>>& pool, CGPoint p) {
  for (const Ref<T>& entity : pool) {
    if (!entity->visible()) {
      entity->activateWithPosition(p);
      return entity.get();
    }
  }
  return nullptr;
}

}  // namespace cb
