// The goal at the end of a stage and the small scene pieces that scroll with
// it: the tree with its blinking shine, the cover revealed over it after a
// landing, the ray of light in the cave and the headlight's cone.
#pragma once

#include <vector>

#include "game/foundation/TrovNode.h"
#include "game/foundation/TrovShadowLabel.h"

namespace cb {

// Scroll speed of the world's items at speed ratio 1, in points per second.
constexpr float kTrovItemScrollSpeed = -140;

class TrovSkewerTree : public TrovSprite {
  CB_OBJECT(TrovSkewerTree)
 public:
  static TrovSkewerTree* spriteWithSpriteFrameName(const std::string& name);
  bool initWithSpriteFrameName(const std::string& name);

  void resetWithSpeedRatio(float ratio);
  void step(float dt);
  CGRect hitRect() const;
  CGRect stabRect() const;
  void stopShiny();
  // The shine blinks by its own action: pause and resume it with the tree.
  void pauseSchedulerAndActions();
  void resumeSchedulerAndActions();
  void drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) override;

  CCSprite* mShiny() const { return mShiny_.get(); }
  float mScrollX() const { return mScrollX_; }

 private:
  Ref<CCSprite> mShiny_;
  float mScrollX_ = 0;
};

class TrovSkewerTreeCover : public TrovClippingSprite {
  CB_OBJECT(TrovSkewerTreeCover)
 public:
  static TrovSkewerTreeCover* spriteWithSpriteFrameName(const std::string& name, const std::string& wrinkleName);
  bool initWithSpriteFrameName(const std::string& name, const std::string& wrinkleName);

  void reset();
  // Moves the wrinkle to the lower edge of the shown part and widens it;
  // once full width it stays so until reset.
  void setVisibleRatio(float ratio);

  CCSprite* mWrinkle() const { return mWrinkle_.get(); }

 private:
  Ref<CCSprite> mWrinkle_;
};

class TrovSunlight : public TrovSprite {
  CB_OBJECT(TrovSunlight)
 public:
  static TrovSunlight* spriteWithSpriteFrameName(const std::string& name);
  bool initWithSpriteFrameName(const std::string& name);
  void resetWithSpeedRatio(float ratio);
  void step(float dt);
  float mScrollX() const { return mScrollX_; }

 private:
  float mScrollX_ = 0;
};

class TrovHeadlight : public TrovNode {
  CB_OBJECT(TrovHeadlight)
 public:
  // Three tinted cones in the second story, one bright cone otherwise (from
  // the saved mode and story; one cone without save data).
  static TrovHeadlight* node();
  static bool usesThreeLights();
  // `threeLights`: the story configuration with three tinted cones.
  static TrovHeadlight* nodeWithThreeLights(bool threeLights, const std::string& frameName = "Headlight.png");
  bool initWithThreeLights(bool threeLights, const std::string& frameName);

  void setOn(bool on, bool record);
  void reset();
  bool isOn() const;
  void setPos(CGPoint p, float rotation);

  const std::vector<Ref<CCSprite>>& lights() const { return lights_; }
  bool mPrevState() const { return mPrevState_; }

 private:
  std::vector<Ref<CCSprite>> lights_;
  bool mPrevState_ = false;
};

}  // namespace cb
