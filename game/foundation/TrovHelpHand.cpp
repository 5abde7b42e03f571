/*
 * Builds a hand from two sprites, one pressed and one lifted, and switches between them.
 * tapWithAni and unTapWithAni each schedule the other after a delay, so once started the loop runs
 * until reset stops the node's actions. The fades work on the lifted picture only.
 */
#include "game/foundation/TrovHelpHand.h"

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"

namespace cb {

namespace {

CCSprite* picture(CCNode* parent, const char* frame, CGPoint at) {
  CCSprite* s = CCSprite::spriteWithSpriteFrameName(frame);
  if (!s) return nullptr;
  s->setPosition(at);
  parent->addChild(s);
  return s;
}

}  // namespace

bool TrovHelpHand::init() {
  if (!TrovNode::init()) return false;
  // The pressed picture sits 10 points above the lifted one.
  mTap_ = picture(this, "Hand_Tap.png", CGPointMake(0, 10));
  mUnTap_ = picture(this, "Hand_UnTap.png", CGPointZero);
  if (!mTap_ || !mUnTap_) return false;
  // The hand starts lifted.
  mTap_->setVisible(false);
  return true;
}

void TrovHelpHand::reset() {
  // Stopping the node's actions ends the loop, because each next step is a pending delayed
  // callback.
  stopAllActions();
  setVisible(false);
}

void TrovHelpHand::tap() {
  mTap_->setVisible(true);
  mUnTap_->setVisible(false);
}

void TrovHelpHand::unTap() {
  mTap_->setVisible(false);
  mUnTap_->setVisible(true);
}

void TrovHelpHand::tapWithAni() {
  tap();
  runAction(CCSequence::actionOne(CCDelayTime::actionWithDuration(kTappedTime),
                                  CCCallFunc::actionWithTarget(this, CB_SEL(TrovHelpHand, unTapWithAni))));
}

void TrovHelpHand::unTapWithAni() {
  unTap();
  runAction(CCSequence::actionOne(CCDelayTime::actionWithDuration(kUnTappedTime),
                                  CCCallFunc::actionWithTarget(this, CB_SEL(TrovHelpHand, tapWithAni))));
}

void TrovHelpHand::setLocation(bool right) {
  mTap_->setFlipX(right);
  mUnTap_->setFlipX(right);
}

// Only the lifted picture is faded in, so call this while the hand is lifted.
void TrovHelpHand::fadeInWithDuration(float duration) {
  mUnTap_->setOpacity(0);
  setVisible(true);
  mUnTap_->runAction(CCFadeIn::actionWithDuration(duration));
}

// The node stays visible after the fade; reset hides it.
void TrovHelpHand::fadeOutWithDuration(float duration) { mUnTap_->runAction(CCFadeOut::actionWithDuration(duration)); }

}  // namespace cb
