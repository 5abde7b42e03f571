// The gate closing every stage: two cliffs around a narrow passage with the
// world's figure in it. Solid parts bump; the passage's lips only scrape.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/CCSprite.h"
#include "game/foundation/TrovNode.h"
#include "game/world/TrovWingsView.h"
#include "game/world/TrovBG.h"

namespace cb {

// A rectangle placed from the upper (top) or lower cliff's position.
struct TrovGateRectSpec {
  // Chooses which cliff position the offsets are added to.
  bool fromTop;
  float dx, dy, width, height;
};

class TrovGate : public TrovNode {
  CB_OBJECT(TrovGate)
 public:
  // Points per second at a speed ratio of 1; negative, so gates move left.
  static constexpr float kStageSpeed = -140;

  virtual void resetWithSpeedRatio(float ratio);
  virtual void retryWithSpeedRatio(float ratio);
  virtual void relocateWithBasisy(float basisY);
  void step(float dt);
  // The valid band in parent coordinates: the stored band moved by the node position.
  CGRect validRect() const { return locationRect(mValidRect_); }
  bool isHitZoneWithWings(TrovWingsView* wings, CGRect* hitRect) const;
  bool isHitDustZoneWithWings(TrovWingsView* wings, CGPoint* hitPosition) const;
  CGRect locationRect(const CGRect& r) const;
  static bool isHitWithRect(const CGRect& a, const CGRect& b);
  void createShadowWithMother(CCNode* mother, CGPoint p, CGPoint expandRatio);
  void drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) override;

  CCSprite* mTop() const { return mTop_.get(); }
  CCSprite* mBottom() const { return mBottom_.get(); }
  CCSprite* mColumn() const { return mColumn_.get(); }
  TrovWingsShadow* mShadow() const { return mShadow_.get(); }
  float mScrollX() const { return mScrollX_; }
  const CGRect& mValidRect() const { return mValidRect_; }
  // The three getters below do not check bounds, so i must be below these counts.
  uint32_t mHitCount() const { return static_cast<uint32_t>(mHitRect_.size()); }
  uint32_t mDustCount() const { return static_cast<uint32_t>(mDustRectTop_.size()); }
  const CGRect& mHitRect(uint32_t i) const { return mHitRect_[i]; }
  const CGRect& mDustRectTop(uint32_t i) const { return mDustRectTop_[i]; }
  const CGRect& mDustRectBottom(uint32_t i) const { return mDustRectBottom_[i]; }

 protected:
  // The geometry every world gives: the rectangles in index order, its band,
  // and the cliffs (the column optional).
  struct Shape {
    // hits bump the wings. Lips are tested in parallel by the top list's index, so bottomLips
    // needs at least as many entries as topLips.
    std::vector<TrovGateRectSpec> hits, topLips, bottomLips;
    // The horizontal band the gate covers, relative to the node. step also uses its width to
    // decide when the gate has left the screen.
    float validX, validWidth;
  };
  // Must be called before makeCliffs and placeCliffs, since it sizes the vectors that placeCliffs
  // fills.
  bool initGate(const Shape& shape);
  // Both cliffs from one frame at x, the upper flipped.
  void makeCliffs(const char* frame, CGPoint topAnchor, CGPoint bottomAnchor, float x, float topY, float bottomY);
  // Places the cliffs around the passage centre; the rectangles follow.
  void placeCliffs(float basisY, float halfPassage);
  // The director's window height, used for the valid band and the random basis.
  static float winHeight();
  static float randomBasisY(uint32_t spread);

  // mColumn_ can be null: the Ice gate adds its column as a plain child.
  Ref<CCSprite> mTop_, mBottom_, mColumn_;
  // Null when createShadowWithMother could not make the shadow.
  Ref<TrovWingsShadow> mShadow_;
  float mScrollX_ = 0;
  CGRect mValidRect_ = CGRectZero;
  // The stored rects are in node coordinates; locationRect moves them by the node position.
  std::vector<CGRect> mHitRect_, mDustRectTop_, mDustRectBottom_;

 private:
  // Kept so placeCliffs can rebuild the rectangles at every relocation.
  Shape shape_;
};

class TrovGateRed : public TrovGate {
  CB_OBJECT(TrovGateRed)
 public:
  static TrovGateRed* node() { return createAutoreleased<TrovGateRed>(); }
  bool init() override;
  void resetWithSpeedRatio(float ratio) override;
  void retryWithSpeedRatio(float ratio) override;
  void relocateWithBasisy(float basisY) override;
};

class TrovGateIce : public TrovGate {
  CB_OBJECT(TrovGateIce)
 public:
  static TrovGateIce* node() { return createAutoreleased<TrovGateIce>(); }
  bool init() override;
  void resetWithSpeedRatio(float ratio) override;
  void retryWithSpeedRatio(float ratio) override;
  void relocateWithBasisy(float basisY) override;
};

class TrovGateForest : public TrovGate {
  CB_OBJECT(TrovGateForest)
 public:
  static TrovGateForest* node() { return createAutoreleased<TrovGateForest>(); }
  bool init() override;
  void resetWithSpeedRatio(float ratio) override;
  void retryWithSpeedRatio(float ratio) override;
  void relocateWithBasisy(float basisY) override;
};

class TrovGateFire : public TrovGate {
  CB_OBJECT(TrovGateFire)
 public:
  static TrovGateFire* node() { return createAutoreleased<TrovGateFire>(); }
  bool init() override;
  void resetWithSpeedRatio(float ratio) override;
  void retryWithSpeedRatio(float ratio) override;
  void relocateWithBasisy(float basisY) override;
};

class TrovGateMachine : public TrovGate {
  CB_OBJECT(TrovGateMachine)
 public:
  static TrovGateMachine* node() { return createAutoreleased<TrovGateMachine>(); }
  bool init() override;
  void resetWithSpeedRatio(float ratio) override;
  void retryWithSpeedRatio(float ratio) override;
  void relocateWithBasisy(float basisY) override;
  float mRandPosValue() const { return mRandPosValue_; }
  void setMRandPosValue(float v) { mRandPosValue_ = v; }
  float mInterval() const { return mInterval_; }
  void setMInterval(float v) { mInterval_ = v; }

 private:
  // The random spread of the passage centre.
  float mRandPosValue_ = 40;
  // Half the passage height.
  float mInterval_ = 70;
};

// The gate of a world (0 Red, 1 Ice, 2 Forest, 3 Fire, 4 Machine).
TrovGate* trovGateForWorld(unsigned mapType);

}  // namespace cb
