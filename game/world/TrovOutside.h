// The open sky beyond the cave's exit: a gradient with stars, smog and clouds
// scrolling slower than the cave. It opens from the right behind a moving
// edge and counts as fully shown once the edge reaches the left side.
#pragma once

#include "engine/base/CCArray.h"
#include "engine/render/CCSprite.h"
#include "engine/scene/CCLayer.h"

namespace cb {

struct TrovScissorRect {
  int x, y, width, height;
  bool operator==(const TrovScissorRect&) const = default;
};

class TrovOutside : public CCLayerGradient {
  CB_OBJECT(TrovOutside)
 public:
  static TrovOutside* node();
  bool init() override;
  void resetWithSpeedRatio(float ratio);
  void step(float dt);
  void stepWithSprite(CCSprite* sprite, float dx);
  void visit() override;
  // The scissor box in GL units for the screen scale, window size in points
  // and edge: pixels on retina screens, points otherwise.
  static TrovScissorRect scissorRectFor(float screenScale, bool retina, float scissorX, CGSize win);

  float mVirtualDistance() const { return mVirtualDistance_; }
  void setMVirtualDistance(float d) { mVirtualDistance_ = d; }
  bool mDidFullDisplayed() const { return mDidFullDisplayed_; }
  void setMDidFullDisplayed(bool full) { mDidFullDisplayed_ = full; }
  float mScissorX() const { return mScissorX_; }
  float mScrollX() const { return mScrollX_; }
  float mScrollX_Star() const { return mScrollX_Star_; }
  float mScrollX_Smog() const { return mScrollX_Smog_; }
  float mScrollX_Cloud() const { return mScrollX_Cloud_; }
  CCArray* mStars() const { return mStars_.get(); }
  CCArray* mSmogs() const { return mSmogs_.get(); }
  CCArray* mClouds() const { return mClouds_.get(); }

 private:
  CCSprite* at(CCArray* array, unsigned i) const { return static_cast<CCSprite*>(array->objectAtIndex(i)); }

  Ref<CCArray> mStars_, mSmogs_, mClouds_;
  bool mIsRetinaSupported_ = false;
  bool mDidFullDisplayed_ = false;
  float mVirtualDistance_ = 0;
  float mScrollX_ = 0, mScrollX_Star_ = 0, mScrollX_Smog_ = 0, mScrollX_Cloud_ = 0;
  float mScissorX_ = 0;
};

}  // namespace cb
