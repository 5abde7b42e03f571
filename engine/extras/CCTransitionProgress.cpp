/*
 * Wipes a snapshot of one scene away, or grows it in, with a progress timer. onEnter runs the base
 * setup, lets setupTransition pick the scene and percentages, draws that scene into a window-sized
 * render texture and asks the subclass's progressTimerNodeWithRenderTexture to wrap the texture's
 * sprite in a timer built by timerOver. The timer runs CCProgressFromTo and then calls finish, and
 * onExit removes it again by kSceneRadialTag.
 */
#include "engine/extras/CCTransitionProgress.h"

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/scene/CCDirector.h"
#include "engine/extras/CCProgressTimer.h"
#include "engine/extras/CCRenderTexture.h"
#include "engine/render/CCSprite.h"

namespace cb {

namespace {

// Settings each subclass hands whole to timerOver; percentage is the starting value, matching the
// from_ that setupTransition picks (100 to wipe away, 0 to grow in).
struct TimerSetup {
  CCProgressTimerType type;
  bool reverse;
  CGPoint midpoint;
  CGPoint rate;
  float percentage;
};

constexpr CGPoint kCentre{0.5f, 0.5f};
constexpr CGPoint kDefaultRate{1, 1};

// Centres a timer over the snapshot's sprite; a nullptr return makes onEnter finish without
// animating.
CCProgressTimer* timerOver(CCRenderTexture* texture, const TimerSetup& setup) {
  CCProgressTimer* timer = CCProgressTimer::progressWithSprite(texture->sprite());
  if (!timer) return nullptr;
  // The snapshot's rows run bottom up.
  timer->sprite()->setFlipY(true);
  timer->setType(setup.type);
  timer->setReverseDirection(setup.reverse);
  timer->setMidpoint(setup.midpoint);
  timer->setBarChangeRate(setup.rate);
  timer->setPercentage(setup.percentage);
  const CGSize s = CCDirector::sharedDirector()->winSize();
  timer->setPosition(CGPointMake(s.width / 2, s.height / 2));
  timer->setAnchorPoint(kCentre);
  return timer;
}

}  // namespace

// Only clears inSceneOnTop_ for the base's scene order; the timer itself goes above both scenes at
// z 2 in onEnter.
void CCTransitionProgress::sceneOrder() { inSceneOnTop_ = false; }

// Default: snapshot the outgoing scene and run from 100 down to 0 percent.
void CCTransitionProgress::setupTransition() {
  sceneToBeModified_ = outScene_.get();
  from_ = 100;
  to_ = 0;
}

// With no timer, a plain CCTransitionProgress finishes straight away in onEnter.
CCProgressTimer* CCTransitionProgress::progressTimerNodeWithRenderTexture(CCRenderTexture*) { return nullptr; }

void CCTransitionProgress::onEnter() {
  CCTransitionScene::onEnter();
  setupTransition();
  const CGSize s = CCDirector::sharedDirector()->winSize();
  CCRenderTexture* texture =
      CCRenderTexture::renderTextureWithWidth(static_cast<int>(s.width), static_cast<int>(s.height));
  CCProgressTimer* node = nullptr;
  if (texture) {
    texture->sprite()->setAnchorPoint(kCentre);
    texture->setPosition(CGPointMake(s.width / 2, s.height / 2));
    texture->setAnchorPoint(kCentre);
    // Clears to black with alpha 1, then visit draws the chosen scene between begin and end.
    texture->clear(0, 0, 0, 1);
    texture->begin();
    if (sceneToBeModified_) sceneToBeModified_->visit();
    texture->end();
    node = progressTimerNodeWithRenderTexture(texture);
  }
  // The snapshot stands in for the outgoing scene, so that scene is hidden and the incoming one
  // shown now; when the incoming scene is the one snapshotted, the live scenes are left as they
  // are.
  if (sceneToBeModified_ == outScene_.get()) hideOutShowIn();
  CCFiniteTimeAction* finishing = CCCallFunc::actionWithTarget(this, CB_SEL(CCTransitionScene, finish));
  if (!node) {
    // Nothing to animate: still end, so the incoming scene arrives.
    runAction(finishing);
    return;
  }
  // finish runs only once the percentage has gone from from_ to to_ over duration_.
  node->runAction(CCSequence::actions({CCProgressFromTo::actionWithDuration(duration_, from_, to_), finishing}));
  addChild(node, 2, kSceneRadialTag);
}

void CCTransitionProgress::onExit() {
  removeChildByTag(kSceneRadialTag, false);
  CCTransitionScene::onExit();
}

CCProgressTimer* CCTransitionProgressRadialCCW::progressTimerNodeWithRenderTexture(CCRenderTexture* texture) {
  return timerOver(texture, {kCCProgressTimerTypeRadial, false, kCentre, kDefaultRate, 100});
}

// Differs from the counter-clockwise setup only in reversing the direction.
CCProgressTimer* CCTransitionProgressRadialCW::progressTimerNodeWithRenderTexture(CCRenderTexture* texture) {
  return timerOver(texture, {kCCProgressTimerTypeRadial, true, kCentre, kDefaultRate, 100});
}

// Change rate (1, 0) changes the bar along x only, keeping its full height.
CCProgressTimer* CCTransitionProgressHorizontal::progressTimerNodeWithRenderTexture(CCRenderTexture* texture) {
  return timerOver(texture, {kCCProgressTimerTypeBar, false, CGPointMake(1, 0), CGPointMake(1, 0), 100});
}

// Change rate (0, 1) changes the bar along y only, keeping its full width.
CCProgressTimer* CCTransitionProgressVertical::progressTimerNodeWithRenderTexture(CCRenderTexture* texture) {
  return timerOver(texture, {kCCProgressTimerTypeBar, false, CGPointMake(0, 0), CGPointMake(0, 1), 100});
}

// A centred midpoint with rate (1, 1) shrinks the snapshot towards the middle in both axes as the
// percentage falls.
CCProgressTimer* CCTransitionProgressOutIn::progressTimerNodeWithRenderTexture(CCRenderTexture* texture) {
  return timerOver(texture, {kCCProgressTimerTypeBar, false, kCentre, kDefaultRate, 100});
}

// Snapshots the incoming scene instead and runs from 0 up to 100, so its picture grows over the
// outgoing one.
void CCTransitionProgressInOut::setupTransition() {
  sceneToBeModified_ = inScene_.get();
  from_ = 0;
  to_ = 100;
}

CCProgressTimer* CCTransitionProgressInOut::progressTimerNodeWithRenderTexture(CCRenderTexture* texture) {
  return timerOver(texture, {kCCProgressTimerTypeBar, false, kCentre, kDefaultRate, 0});
}

}  // namespace cb
