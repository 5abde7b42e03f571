/*
 * Defines the stage-end tree and the scrolling scene pieces around it. The tree and the sunlight
 * move themselves left each frame at a speed set by their reset call. The tree also blinks an
 * additive copy of its own frame and reports two collision strips. The cover is a top-anchored
 * clipping sprite with a wrinkle that follows the lower edge of its shown part. The headlight
 * builds one or three cone sprites and switches them together, remembering the last recorded state
 * for its reset.
 */
#include "game/world/TrovSkewerTree.h"

#include <algorithm>

#include "engine/actions/CCActionInterval.h"
#include "game/foundation/TrovBeadsAndQuests.h"
#include "game/foundation/TrovDataManager.h"

namespace cb {

// ---- tree ----

TrovSkewerTree* TrovSkewerTree::spriteWithSpriteFrameName(const std::string& name) {
  // The lambda runs init on the new object; createAutoreleased decides what happens when init
  // returns false.
  return createAutoreleased<TrovSkewerTree>([&](TrovSkewerTree* s) { return s->initWithSpriteFrameName(name); });
}

bool TrovSkewerTree::initWithSpriteFrameName(const std::string& name) {
  if (!TrovSprite::initWithSpriteFrameName(name)) return false;
  setAnchorPoint(CGPointZero);
  // The shine uses the same frame. With both anchors at zero and the child at the default
  // position, it lies exactly over the tree.
  mShiny_ = CCSprite::spriteWithSpriteFrameName(name);
  if (!mShiny_) return false;
  // Additive blending, so the shine can only brighten the tree.
  mShiny_->setBlendFunc(ccBlendFunc{GL_ONE, GL_ONE});
  mShiny_->setAnchorPoint(CGPointZero);
  addChild(mShiny_);
  return true;
}

void TrovSkewerTree::resetWithSpeedRatio(float ratio) {
  // A negative speed moves the tree left. For example, ratio 1.5 gives -210 points per second.
  mScrollX_ = kTrovItemScrollSpeed * ratio;
  // Stopping first keeps repeated resets from stacking several blink loops on the shine.
  mShiny_->stopAllActions();
  mShiny_->setVisible(true);
  // Each blink cycle takes 0.6 s: 0.3 s up to opacity 200, then 0.3 s back to 0.
  mShiny_->runAction(CCRepeatForever::actionWithAction(static_cast<CCActionInterval*>(CCSequence::actions(
      {CCFadeTo::actionWithDuration(0.3f, 200), CCFadeTo::actionWithDuration(0.3f, 0)}))));
}

// Unlike the creature physics, this is scaled by dt. At ratio 1 and 60 steps a second, the tree
// moves about 2.33 points per step.
void TrovSkewerTree::step(float dt) { setPosition(CGPointMake(position().x + mScrollX_ * dt, position().y)); }

CGRect TrovSkewerTree::hitRect() const {
  // A 4-point-wide column from the bottom-left origin up to 10 points below the top. With height
  // 100 it covers y 0 to 90, and stabRect covers the rest.
  return CGRectMake(position().x + 3, position().y, 4, contentSize().height - 10);
}

CGRect TrovSkewerTree::stabRect() const {
  // The top 10 points of the same column. The two rects never overlap.
  return CGRectMake(position().x + 3, position().y + contentSize().height - 10, 4, 10);
}

void TrovSkewerTree::stopShiny() {
  mShiny_->stopAllActions();
  // The shine stays hidden until the next resetWithSpeedRatio.
  mShiny_->setVisible(false);
}

void TrovSkewerTree::pauseSchedulerAndActions() {
  mShiny_->pauseSchedulerAndActions();
  TrovSprite::pauseSchedulerAndActions();
}

void TrovSkewerTree::resumeSchedulerAndActions() {
  mShiny_->resumeSchedulerAndActions();
  TrovSprite::resumeSchedulerAndActions();
}

void TrovSkewerTree::drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) {
  const float h = contentSize().height;
  TrovDebugDraw::setLineWidth(1);
  TrovDebugDraw::setColor(255, 255, 255, 255);
  // Same rectangles as hitRect and stabRect, in the node's own coordinates: white for the body,
  // red for the top.
  debugDraw->drawRectPoly(CGRectMake(3, 0, 4, h - 10));
  TrovDebugDraw::setColor(255, 0, 0, 255);
  debugDraw->drawRectPoly(CGRectMake(3, h - 10, 4, 10));
}

// ---- cover ----

TrovSkewerTreeCover* TrovSkewerTreeCover::spriteWithSpriteFrameName(const std::string& name,
                                                                    const std::string& wrinkleName) {
  return createAutoreleased<TrovSkewerTreeCover>(
      [&](TrovSkewerTreeCover* s) { return s->initWithSpriteFrameName(name, wrinkleName); });
}

bool TrovSkewerTreeCover::initWithSpriteFrameName(const std::string& name, const std::string& wrinkleName) {
  if (!TrovClippingSprite::initWithSpriteFrameName(name)) return false;
  // kTop is passed to the clipping base. setVisibleRatio below places the wrinkle at the lower
  // edge of the part shown from the top.
  setMLocation(kTop);
  setAnchorPoint(CGPointZero);
  mWrinkle_ = CCSprite::spriteWithSpriteFrameName(wrinkleName);
  if (!mWrinkle_) return false;
  // The wrinkle starts horizontally centred at the bottom edge; setVisibleRatio moves it
  // vertically only.
  mWrinkle_->setPosition(CGPointMake(contentSize().width / 2, 0));
  addChild(mWrinkle_);
  return true;
}

void TrovSkewerTreeCover::reset() {
  // Runs before scaleX is zeroed, so if the wrinkle is still at full width this call leaves it at
  // 1. The next line then sets 0, which lets later calls widen it again.
  setVisibleRatio(0);
  mWrinkle_->setScaleX(0);
  setVisible(false);
}

void TrovSkewerTreeCover::setVisibleRatio(float ratio) {
  const float h = contentSize().height;
  // The wrinkle sits where the shown part ends. With h 80 and ratio 0.25, y is 60.
  mWrinkle_->setPosition(CGPointMake(mWrinkle_->position().x, h - h * ratio));
  // The width is twice the ratio, clamped: ratio 0.25 gives 0.5, and any ratio from 0.5 up gives
  // 1. Once scaleX is exactly 1 this branch is skipped.
  if (mWrinkle_->scaleX() != 1) mWrinkle_->setScaleX(std::clamp(2 * ratio, 0.0f, 1.0f));
  TrovClippingSprite::setVisibleRatio(ratio);
}

// ---- sunlight ----

TrovSunlight* TrovSunlight::spriteWithSpriteFrameName(const std::string& name) {
  return createAutoreleased<TrovSunlight>([&](TrovSunlight* s) { return s->initWithSpriteFrameName(name); });
}

bool TrovSunlight::initWithSpriteFrameName(const std::string& name) {
  if (!TrovSprite::initWithSpriteFrameName(name)) return false;
  setAnchorPoint(CGPointZero);
  return true;
}

void TrovSunlight::resetWithSpeedRatio(float ratio) {
  // Same scroll rule as the tree, so both move together at a given ratio.
  mScrollX_ = kTrovItemScrollSpeed * ratio;
  setVisible(true);
}

void TrovSunlight::step(float dt) { setPosition(CGPointMake(position().x + mScrollX_ * dt, position().y)); }

// ---- headlight ----

bool TrovHeadlight::usesThreeLights() {
  TrovDataManager* dm = TrovDataManager::dm();
  // Returns false when there is no data manager. Otherwise it needs story mode with the dark-cave
  // quest selected.
  return dm && dm->gameData()->gameMode == kTrovGameModeStory && dm->storyData()->selectedIndex == kTrovQuestDarkCave;
}

TrovHeadlight* TrovHeadlight::node() { return nodeWithThreeLights(usesThreeLights()); }

TrovHeadlight* TrovHeadlight::nodeWithThreeLights(bool threeLights, const std::string& frameName) {
  return createAutoreleased<TrovHeadlight>(
      [&](TrovHeadlight* h) { return h->initWithThreeLights(threeLights, frameName); });
}

bool TrovHeadlight::initWithThreeLights(bool threeLights, const std::string& frameName) {
  if (!TrovNode::init()) return false;
  const float scalesY[] = {1.0f, 1.05f, 1.1f};
  // scalesY is read only for three lights, so the cones get Y scales of 2.0, 2.1 and 2.2 and grow
  // slightly taller one after another.
  const int count = threeLights ? 3 : 1;
  for (int i = 0; i < count; ++i) {
    CCSprite* light = CCSprite::spriteWithSpriteFrameName(frameName);
    if (!light) return false;
    // The cone's left middle is its origin, so it extends from the point given to setPos in the
    // direction of its rotation.
    light->setAnchorPoint(CGPointMake(0, 0.5f));
    if (threeLights) {
      // Darkens what it covers except inside the cone.
      light->setBlendFunc(ccBlendFunc{GL_DST_COLOR, GL_SRC_ALPHA});
      light->setScaleX(2.0f);
      light->setScaleY(2.0f * scalesY[i]);
    } else {
      // The single cone adds light at opacity 100 instead of darkening the rest.
      light->setBlendFunc(ccBlendFunc{GL_ONE, GL_ONE});
      light->setOpacity(100);
      light->setScale(2.0f);
    }
    // Every cone starts hidden, so isOn is false until setOn(true).
    light->setVisible(false);
    addChild(light);
    lights_.emplace_back(light);
  }
  return true;
}

void TrovHeadlight::setOn(bool on, bool record) {
  // Only recorded calls change what reset restores. setOn(x, false) changes visibility only.
  if (record) mPrevState_ = on;
  for (auto& light : lights_) light->setVisible(on);
}

// Passes false so restoring does not overwrite the recorded state.
void TrovHeadlight::reset() { setOn(mPrevState_, false); }

// setOn switches all cones together, so the first cone stands for all of them. With no cones the
// result is false.
bool TrovHeadlight::isOn() const { return !lights_.empty() && lights_.front()->visible(); }

void TrovHeadlight::setPos(CGPoint p, float rotation) {
  for (auto& light : lights_) {
    light->setRotation(rotation);
    // Every cone gets the same offset of (+1, +3) from p and the same rotation.
    light->setPosition(CGPointMake(p.x + 1, p.y + 3));
  }
}

}  // namespace cb
