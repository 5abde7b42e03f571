/*
 * Drives the boss gauge as two ratios in [0,1]: mHealthPoint_ sets the visible part of the clipped
 * fill, and mBloodPoint_ sets the red layer's width. reset zeroes every opacity so that enable's
 * fade-ins start from transparent. step first charges both ratios to 1, then moves one toward the
 * other depending on whether the last cut was real or fake.
 */
#include "game/world/TrovHealth.h"

#include <algorithm>

#include "engine/actions/CCActionInterval.h"

namespace cb {

namespace {

constexpr ccColor4B kBloodColour = {180, 0, 0, 255};
constexpr GLubyte kBloodBright = 255, kBloodDim = 20;
constexpr float kBloodPulse = 0.1f;
constexpr float kFillFadeIn = 1.0f, kFrameFadeIn = 0.3f;

}  // namespace

TrovHealth::~TrovHealth() = default;

bool TrovHealth::init() {
  if (!CCNode::init()) return false;
  mGage_ = TrovClippingSprite::spriteWithSpriteFrameName("Boss_HealthGage.png");
  if (mGage_) {
    mGage_->setMLocation(TrovClippingSprite::kLeft);
    addChild(mGage_, 1);
  }
  const CGSize size = mGage_ ? mGage_->contentSize() : CGSizeZero;
  mBlood_ = CCLayerColor::layerWithColor(kBloodColour, size.width, size.height);
  if (mBlood_) {
    // Offset by half the gauge size, so the layer, which is placed by its corner, covers a box
    // centred on the node's origin.
    mBlood_->setPosition(CGPointMake(-size.width / 2, -size.height / 2));
    addChild(mBlood_, 0);
  }
  mGageFrame_ = CCSprite::spriteWithSpriteFrameName("Boss_HealthCover.png");
  if (mGageFrame_) addChild(mGageFrame_, 2);
  return true;
}

float TrovHealth::fillWidth() const { return mGage_ ? mGage_->contentSize().width : 0; }

void TrovHealth::showHealth() {
  if (mGage_) mGage_->setVisibleRatio(mHealthPoint_);
}

void TrovHealth::showBlood() {
  if (mBlood_) mBlood_->changeWidth(fillWidth() * mBloodPoint_);
}

void TrovHealth::reset() {
  stopAllActions();
  setVisible(false);
  mDidCharging_ = false;
  mFillMode_ = false;
  if (mBlood_) {
    mBlood_->stopAllActions();
    mBlood_->setOpacity(0);
  }
  if (mGage_) {
    mGage_->stopAllActions();
    mGage_->setOpacity(0);
  }
  if (mGageFrame_) {
    mGageFrame_->stopAllActions();
    mGageFrame_->setOpacity(0);
  }
  mHealthPoint_ = 0;
  showHealth();
  mBloodPoint_ = 0;
  showBlood();
}

void TrovHealth::enable() {
  setVisible(true);
  if (mBlood_) {
    // Fading between 255 and 20 every 0.1 s makes the red bar flicker with a 0.2 s period for as
    // long as the gauge is shown.
    mBlood_->runAction(CCRepeatForever::actionWithAction(CCSequence::actionOne(
        CCFadeTo::actionWithDuration(kBloodPulse, kBloodBright), CCFadeTo::actionWithDuration(kBloodPulse, kBloodDim))));
  }
  if (mGage_) mGage_->runAction(CCFadeIn::actionWithDuration(kFillFadeIn));
  if (mGageFrame_) mGageFrame_->runAction(CCFadeIn::actionWithDuration(kFrameFadeIn));
}

void TrovHealth::cut(float amount) {
  // Clamped at 0, so damage larger than what is left gives an empty fill rather than a negative
  // ratio.
  mHealthPoint_ = std::max(0.0f, mHealthPoint_ - amount);
  showHealth();
}

float TrovHealth::cutTheReal(float amount) {
  mFillMode_ = true;
  cut(amount);
  return mHealthPoint_;
}

void TrovHealth::cutTheFake(float amount) {
  mFillMode_ = false;
  cut(amount);
}

void TrovHealth::step(float dt) {
  // Charging fills both bars at 0.5 per second. At 60 steps a second each step adds about 0.0083;
  // after 2 s the ratio passes 1, is clamped, and the charge ends.
  if (!mDidCharging_) {
    mBloodPoint_ += kChargePerSecond * dt;
    mHealthPoint_ = mBloodPoint_;
    if (mBloodPoint_ > 1.0f) {
      mBloodPoint_ = mHealthPoint_ = 1.0f;
      mDidCharging_ = true;
    }
    showHealth();
    showBlood();
  }
  // Equal bars leave nothing to animate. Otherwise, a real cut of 0.2 from full makes the red bar
  // trail from 1.0 to 0.8 in about 0.67 s, while a fake cut of 0.1 takes 2 s for the fill to climb
  // back.
  if (mHealthPoint_ == mBloodPoint_) return;
  if (mFillMode_) {
    // The red bar shows the damage just taken and shrinks after the fill.
    if (mHealthPoint_ < mBloodPoint_)
      mBloodPoint_ -= kBloodTrailPerSecond * dt;
    else
      mBloodPoint_ = mHealthPoint_;
    showBlood();
  } else {
    // A fake cut only scares: the fill climbs back to the red bar.
    if (mHealthPoint_ < mBloodPoint_)
      mHealthPoint_ += kRecoverPerSecond * dt;
    else
      mHealthPoint_ = mBloodPoint_;
    showHealth();
  }
}

}  // namespace cb
