/*
 * Shows a device sprite with a highlight and a hand drawn on it, and turns the tap hint to the
 * left or right half. The highlight and the hand are children of the device, so they move with it.
 * When scrolling, step moves the node at the speed set by resetWithSpeedRatio and hides it once it
 * has gone off the left edge. The four tap methods chain into one another through timed actions.
 */
#include "game/foundation/TrovTutorialDevice.h"

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"

namespace cb {

namespace {

constexpr float kHandScale = 0.7f;
constexpr CGPoint kHandTapAt = {0, 16};
constexpr float kLiftedTime = 0.5f;
constexpr float kPressedTime = 0.6f;

struct Side {
  CGPoint highlight, hand;
  float handRotation;
};
constexpr Side kLeft = {{28, 20}, {16, -15}, 14};
constexpr Side kRight = {{53, 20}, {67, -15}, -14};

}  // namespace

bool TrovTutorialDevice::init() {
  if (!TrovNode::init()) return false;
  // The device sprite, its highlight and the hand must all exist, or init fails.
  mDevice_ = Ref<CCSprite>(CCSprite::spriteWithSpriteFrameName("Tuto_Device.png"));
  mDeviceHighlight_ = Ref<CCSprite>(CCSprite::spriteWithSpriteFrameName("Tuto_DeviceHighlight.png"));
  mHand_ = Ref<TrovHelpHand>(TrovHelpHand::node());
  if (!mDevice_ || !mDeviceHighlight_ || !mHand_) return false;
  addChild(mDevice_.get());
  mDevice_->addChild(mDeviceHighlight_.get());
  mHand_->setScale(kHandScale);
  if (CCSprite* tap = mHand_->mTap()) tap->setPosition(kHandTapAt);
  mDevice_->addChild(mHand_.get());
  // Starts lifted and unlit, with the hand on the right half.
  setTap(false, false, true);
  return true;
}

void TrovTutorialDevice::setTap(bool tap, bool highlight, bool isLocationRight) {
  if (tap) {
    mHand_->tap();
  } else {
    mHand_->unTap();
  }
  mHand_->setLocation(isLocationRight);
  mDeviceHighlight_->setVisible(highlight);
  // The side picks the highlight's position and the hand's position and tilt; the hand leans in
  // opposite directions on the two halves.
  const Side& side = isLocationRight ? kRight : kLeft;
  mDeviceHighlight_->setPosition(side.highlight);
  mHand_->setPosition(side.hand);
  mHand_->setRotation(side.handRotation);
}

void TrovTutorialDevice::resetWithSpeedRatio(float ratio) {
  // With ratio 1 the node moves at -140 points per second, and scrolls faster as the ratio grows.
  mScrollX_ = kStageSpeed * ratio;
  setVisible(true);
  setScale(1.0f);
}

void TrovTutorialDevice::step(float dt) {
  const CGPoint p = position();
  setPosition(CGPointMake(p.x + mScrollX_ * dt, p.y));
  // With ratio 1 and dt = 0.5 the node moves 70 points left; it is hidden once its x falls below
  // -100.
  if (position().x + kGoneBeyond < 0) setVisible(false);
}

void TrovTutorialDevice::loopStep(bool right, bool pressed) {
  // Lit only while pressed, so a lifted hand leaves the half dark.
  setTap(pressed, pressed, right);
  SelVoid next =
      right ? (pressed ? CB_SEL(TrovTutorialDevice, rightTapAnimation) : CB_SEL(TrovTutorialDevice, tapTheRight))
            : (pressed ? CB_SEL(TrovTutorialDevice, leftTapAnimation) : CB_SEL(TrovTutorialDevice, tapTheLeft));
  // After 0.5 s lifted the pressed step runs, and after 0.6 s pressed the lifted step runs, on the
  // same side each time.
  runAction(CCSequence::actionOne(CCDelayTime::actionWithDuration(pressed ? kPressedTime : kLiftedTime),
                                  CCCallFunc::actionWithTarget(this, next)));
}

void TrovTutorialDevice::leftTapAnimation() { loopStep(false, false); }
void TrovTutorialDevice::tapTheLeft() { loopStep(false, true); }
void TrovTutorialDevice::rightTapAnimation() { loopStep(true, false); }
void TrovTutorialDevice::tapTheRight() { loopStep(true, true); }

}  // namespace cb
