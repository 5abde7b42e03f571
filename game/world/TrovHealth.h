// The boss's health gauge: a fill that charges up when the boss arrives, and
// a red bar behind it that trails real damage or shows what a fake cut will
// give back.
#pragma once

#include "engine/render/CCSprite.h"
#include "engine/scene/CCLayer.h"
#include "engine/scene/CCNode.h"
#include "game/foundation/TrovShadowLabel.h"

namespace cb {

class TrovHealth : public CCNode {
  CB_OBJECT(TrovHealth)
 public:
  static constexpr float kChargePerSecond = 0.5f;    // full in 2 s
  static constexpr float kBloodTrailPerSecond = 0.3f;
  static constexpr float kRecoverPerSecond = 0.05f;

  static TrovHealth* node() { return createAutoreleased<TrovHealth>(); }
  ~TrovHealth() override;

  bool init() override;
  void reset();
  void enable();
  // Damage that stays: the red bar follows the fill down. Returns the health left.
  float cutTheReal(float amount);
  // Damage that heals again: the fill climbs back to the red bar.
  void cutTheFake(float amount);
  void step(float dt);

  CCLayerColor* mBlood() const { return mBlood_.get(); }
  void setMBlood(CCLayerColor* blood) { mBlood_ = blood; }
  TrovClippingSprite* mGage() const { return mGage_.get(); }
  void setMGage(TrovClippingSprite* gage) { mGage_ = gage; }
  CCSprite* mGageFrame() const { return mGageFrame_.get(); }
  void setMGageFrame(CCSprite* frame) { mGageFrame_ = frame; }
  float mHealthPoint() const { return mHealthPoint_; }
  void setMHealthPoint(float point) { mHealthPoint_ = point; }
  float mBloodPoint() const { return mBloodPoint_; }
  bool mFillMode() const { return mFillMode_; }
  bool mDidCharging() const { return mDidCharging_; }

 private:
  void cut(float amount);
  void showHealth();
  void showBlood();
  float fillWidth() const;

  Ref<CCLayerColor> mBlood_;
  Ref<TrovClippingSprite> mGage_;
  Ref<CCSprite> mGageFrame_;
  bool mFillMode_ = false;
  bool mDidCharging_ = false;
  float mHealthPoint_ = 0;
  float mBloodPoint_ = 0;
};

}  // namespace cb
