/*
 * Builds the gate that ends a stage and moves it across the screen. Each world subclass passes
 * initGate a Shape: rectangle specs measured from the upper or lower cliff. initGate sizes the
 * rectangle vectors to match the Shape. init then makes the sprites, and makeCliffs must run
 * before any placement because placeCliffs reads mTop_ and mBottom_. reset and retry set the
 * scroll speed and call relocateWithBasisy, which moves the cliffs and recomputes every rectangle
 * through placeCliffs. step scrolls the node left, and the hit tests move the stored local
 * rectangles by the node position before comparing them with the wings.
 */
#include "game/world/TrovGate.h"

#include <cmath>

#include "engine/scene/CCDirector.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovData.h"
#include "game/world/TrovBG.h"

namespace cb {

namespace {

// Falls back to an empty node when the frame is not found, so the callers below can use the result
// without a null check.
CCSprite* gateSprite(const char* name) {
  if (CCSprite* s = CCSprite::spriteWithSpriteFrameName(name)) return s;
  return CCSprite::node();
}

float minY(const CGRect& r) { return r.origin.y; }
float maxY(const CGRect& r) { return r.origin.y + r.size.height; }

}  // namespace

float TrovGate::winHeight() { return CCDirector::sharedDirector()->winSize().height; }

// Centres a band `spread` points high in the window and picks a y in it. For example, a 320-high
// window with spread 40 gives (320 - 40) * 0.5 = 140, plus a draw from 0 to 40, so y lies in
// 140..180.
float TrovGate::randomBasisY(uint32_t spread) {
  return (winHeight() - static_cast<float>(spread)) * 0.5f +
         static_cast<float>(TrovCommonUtil::randWithMinValue(0, spread));
}

// The vectors get exactly one zeroed slot per spec, so placeCliffs can index them by the Shape's
// indices. They stay zero until the first placeCliffs. The valid band covers the whole window
// height, in the node's own coordinates.
bool TrovGate::initGate(const Shape& shape) {
  if (!TrovNode::init()) return false;
  shape_ = shape;
  mValidRect_ = CGRectMake(shape.validX, 0, shape.validWidth, winHeight());
  mHitRect_.assign(shape.hits.size(), CGRectZero);
  mDustRectTop_.assign(shape.topLips.size(), CGRectZero);
  mDustRectBottom_.assign(shape.bottomLips.size(), CGRectZero);
  return true;
}

// Only creates and positions the two cliffs, replacing any earlier ones. Each world's init adds
// them as children itself. The y values given here are overwritten by the first placeCliffs.
void TrovGate::makeCliffs(const char* frame, CGPoint topAnchor, CGPoint bottomAnchor, float x, float topY,
                          float bottomY) {
  mTop_ = gateSprite(frame);
  mTop_->setAnchorPoint(topAnchor);
  mTop_->setFlipY(true);
  mTop_->setPosition(CGPointMake(x, topY));
  mBottom_ = gateSprite(frame);
  mBottom_->setAnchorPoint(bottomAnchor);
  mBottom_->setPosition(CGPointMake(x, bottomY));
}

// The upper cliff goes to basisY + half and the lower to basisY - half; x is kept. For example,
// Red at basis 222 with half 70 puts the top at 292 and the bottom at 152. Its first hit spec {T,
// 0, 12, 94, 18} then becomes the rect (-28, 304, 94, 18).
void TrovGate::placeCliffs(float b, float half) {
  mTop_->setPosition(CGPointMake(mTop_->position().x, b + half));
  mBottom_->setPosition(CGPointMake(mBottom_->position().x, b - half));
  // The positions are read after the moves, so every rectangle follows the new placement.
  const CGPoint T = mTop_->position(), B = mBottom_->position();
  auto place = [&](const TrovGateRectSpec& s) {
    const CGPoint& o = s.fromTop ? T : B;
    return CGRectMake(o.x + s.dx, o.y + s.dy, s.width, s.height);
  };
  for (size_t i = 0; i < shape_.hits.size(); ++i) mHitRect_[i] = place(shape_.hits[i]);
  for (size_t i = 0; i < shape_.topLips.size(); ++i) mDustRectTop_[i] = place(shape_.topLips[i]);
  for (size_t i = 0; i < shape_.bottomLips.size(); ++i) mDustRectBottom_[i] = place(shape_.bottomLips[i]);
}

// The base gate places nothing; each world decides what its basis moves.
void TrovGate::relocateWithBasisy(float) {}

// kStageSpeed is negative, so the gate moves left: a ratio of 1.5 gives -210 points per second. A
// fresh stage hides the shadow.
void TrovGate::resetWithSpeedRatio(float r) {
  setVisible(true);
  if (mShadow_) mShadow_->setVisible(false);
  mScrollX_ = r * kStageSpeed;
}

// A retry keeps the shadow, restarting it at the same ratio and showing it.
void TrovGate::retryWithSpeedRatio(float r) {
  setVisible(true);
  mScrollX_ = r * kStageSpeed;
  if (mShadow_) {
    mShadow_->resetWithSpeedRatio(r);
    mShadow_->setVisible(true);
  }
}

// The node is hidden once its x plus the valid band's width falls below 0. The band's own x offset
// is not part of that test.
void TrovGate::step(float dt) {
  setPosition(CGPointMake(position().x + mScrollX_ * dt, position().y));
  if (position().x + mValidRect_.size.width < 0) setVisible(false);
  if (mShadow_ && mShadow_->visible()) mShadow_->step(dt);
}

// Converts a stored rect to parent coordinates by adding the node position only.
CGRect TrovGate::locationRect(const CGRect& r) const {
  return CGRectMake(r.origin.x + position().x, r.origin.y + position().y, r.size.width, r.size.height);
}

// The inequalities are strict, so rectangles that only touch edges do not hit. A rect ending at x
// 100 and one starting at x 100 do not overlap.
bool TrovGate::isHitWithRect(const CGRect& a, const CGRect& b) {
  return a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width &&
         a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
}

// Returns at the first hit rect that overlaps, in parent coordinates. A null hitRect is skipped.
bool TrovGate::isHitZoneWithWings(TrovWingsView* wings, CGRect* hitRect) const {
  const CGRect r = wings->wingsHitRect();
  for (const CGRect& hit : mHitRect_) {
    CGRect moved = locationRect(hit);
    if (isHitWithRect(r, moved)) {
      if (hitRect) *hitRect = moved;
      return true;
    }
  }
  return false;
}

// The top and bottom lip lists are walked in parallel by the top list's index, so bottomLips needs
// at least as many entries as topLips. At each index the top lip is checked first. On a hit the
// wings are pushed out of the lip, half their rect height plus 1 beyond its edge, and the dust
// point is set back toward the lip.
bool TrovGate::isHitDustZoneWithWings(TrovWingsView* wings, CGPoint* hitPosition) const {
  const CGRect r = wings->wingsHitRect();
  const float h = r.size.height * 0.5f;
  const bool full = wings->wingsScale() == 1.0f;
  // The dust offset is 11 up or 14 down at a wings scale of exactly 1, and 10 either way at any
  // other scale.
  const float up = full ? 11 : 10, down = full ? 14 : 10;
  const float x = wings->wingsPosition().x;
  for (size_t i = 0; i < mDustRectTop_.size(); ++i) {
    CGRect top = locationRect(mDustRectTop_[i]);
    CGRect bottom = locationRect(mDustRectBottom_[i]);
    if (isHitWithRect(r, top)) {
      float y = minY(top) - h + 1;
      wings->setWingsPosition(CGPointMake(x, y));
      if (hitPosition) *hitPosition = CGPointMake(x, y + up);
      return true;
    }
    if (isHitWithRect(r, bottom)) {
      float y = maxY(bottom) + h + 1;
      wings->setWingsPosition(CGPointMake(x, y));
      if (hitPosition) *hitPosition = CGPointMake(x, y - down);
      return true;
    }
  }
  return false;
}

// Does nothing when the shadow cannot be made or there is no mother, so mShadow_ keeps its old
// value. In every world the mother is the lower cliff, so the shadow moves with it.
void TrovGate::createShadowWithMother(CCNode* mother, CGPoint p, CGPoint e) {
  TrovWingsShadow* shadow = TrovWingsShadow::shadowWithTexture(TrovWingsShadow::shadowTexture(), e);
  if (shadow == nullptr || mother == nullptr) return;
  shadow->setPosition(p);
  mother->addChild(shadow);
  mShadow_ = shadow;
}

// Draws the stored rects as they are, without the node offset: hit rects in white, lips in red.
void TrovGate::drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) {
  TrovDebugDraw::setLineWidth(1);
  TrovDebugDraw::setColor(255, 255, 255, 255);
  for (const CGRect& r : mHitRect_) debugDraw->drawRectPoly(r);
  TrovDebugDraw::setColor(255, 0, 0, 255);
  for (size_t i = 0; i < mDustRectTop_.size(); ++i) {
    debugDraw->drawRectPoly(mDustRectTop_[i]);
    debugDraw->drawRectPoly(mDustRectBottom_[i]);
  }
}

// ---- the five worlds ---------------------------------------------------------

namespace {
// Shorthands for TrovGateRectSpec::fromTop in the spec literals below.
constexpr bool T = true, B = false;
}  // namespace

bool TrovGateRed::init() {
  // Each spec reads {fromTop, dx, dy, width, height}. The last two values are the valid band's x
  // and width.
  if (!initGate({{{T, 0, 12, 94, 18}, {B, 0, -30, 94, 18}, {T, 6, 30, 30, 170}, {B, 6, -200, 30, 170}},
                 {{T, 0, 2, 94, 8}},
                 {{B, 0, -10, 94, 8}},
                 -32,
                 100})) {
    return false;
  }
  // The egg column has a flipped copy as a child, anchored by its top so it hangs under the first.
  mColumn_ = gateSprite("Red_Egg1.png");
  mColumn_->setScale(0.9f);
  mColumn_->setAnchorPoint(CGPointMake(0.5f, 0.05f));
  mColumn_->setPosition(CGPointMake(4, 160));
  CCSprite* lower = gateSprite("Red_Egg1.png");
  lower->setScale(0.9f);
  lower->setAnchorPoint(CGPointMake(0, 0.95f));
  lower->setPosition(CGPointMake(4, 0));
  lower->setFlipY(true);
  mColumn_->addChild(lower);
  makeCliffs("Red_Cliff.png", CGPointMake(0, 0), CGPointMake(0, 1), -28, 70, -70);
  // The column is added before the cliffs, so the cliffs draw over it.
  addChild(mColumn_.get());
  addChild(mTop_.get());
  addChild(mBottom_.get());
  createShadowWithMother(mBottom_.get(), CGPointMake(75, 147), CGPointMake(1.21f, 1.1f));
  return true;
}

void TrovGateRed::resetWithSpeedRatio(float r) {
  TrovGate::resetWithSpeedRatio(r);
  // A fresh stage centres the passage randomly within a 40-point band.
  relocateWithBasisy(randomBasisY(40));
}

void TrovGateRed::retryWithSpeedRatio(float r) {
  TrovGate::retryWithSpeedRatio(r);
  // A retry uses a fixed passage height and a fixed x instead of random ones.
  relocateWithBasisy(222);
  setPosition(CGPointMake(2, 0));
}

void TrovGateRed::relocateWithBasisy(float b) {
  placeCliffs(b, 70);
  // The column's y follows the passage centre.
  mColumn_->setPosition(CGPointMake(mColumn_->position().x, b));
}

bool TrovGateIce::init() {
  if (!initGate({{{T, -50, 10, 100, 10}, {B, -50, -20, 100, 10}, {T, -40, 20, 80, 152}, {B, -40, -172, 80, 152}},
                 {{T, -50, 0, 100, 10}},
                 {{B, -50, -9, 100, 10}},
                 -32,
                 100})) {
    return false;
  }
  // This column is a plain child, not mColumn_, so nothing moves it after init and mColumn_ stays
  // null for this world.
  CCSprite* column = gateSprite("Ice_Column.png");
  column->setAnchorPoint(CGPointMake(0.5f, 0));
  column->setPosition(CGPointMake(-18, 0));
  makeCliffs("Ice_Cliff.png", CGPointMake(0.5f, 0), CGPointMake(0.5f, 1), 10, 0, 0);
  addChild(column);
  addChild(mTop_.get());
  addChild(mBottom_.get());
  createShadowWithMother(mBottom_.get(), CGPointMake(79, 147), CGPointMake(1.1f, 1.01f));
  return true;
}

void TrovGateIce::resetWithSpeedRatio(float r) {
  TrovGate::resetWithSpeedRatio(r);
  // Runs after the base reset and replaces the band set by initGate (-32, width 100) with -42,
  // width 104.
  mValidRect_ = CGRectMake(-42, 0, 104, winHeight());
  relocateWithBasisy(randomBasisY(40));
}

void TrovGateIce::retryWithSpeedRatio(float r) {
  TrovGate::retryWithSpeedRatio(r);
  relocateWithBasisy(222);
  setPosition(CGPointMake(10, 0));
}

void TrovGateIce::relocateWithBasisy(float b) { placeCliffs(b, 70); }

bool TrovGateForest::init() {
  // Three pairs of solid rects, each pair mirrored from the upper and lower cliff.
  if (!initGate({{{T, 5, 8, 4, 12},
                  {B, 5, -24, 4, 12},
                  {T, 10, 15, 88, 49},
                  {B, 10, -65, 88, 49},
                  {T, 20, 64, 70, 84},
                  {B, 20, -150, 70, 84}},
                 {{T, 5, 4, 95, 10}},
                 {{B, 5, -15, 95, 10}},
                 -50,
                 106})) {
    return false;
  }
  mColumn_ = gateSprite("Forest_Moai.png");
  mColumn_->setScale(1.08f);
  mColumn_->setPosition(CGPointMake(-30, 0));
  CCSprite* eye = gateSprite("Forest_MoaiEye.png");
  eye->setPosition(CGPointMake(74, 254));
  mColumn_->addChild(eye);
  makeCliffs("Forest_Cliff.png", CGPointMake(0, 0), CGPointMake(0, 1), -50, 0, 0);
  addChild(mColumn_.get());
  addChild(mTop_.get());
  addChild(mBottom_.get());
  createShadowWithMother(mBottom_.get(), CGPointMake(79, 147), CGPointMake(1.13f, 1.26f));
  return true;
}

void TrovGateForest::resetWithSpeedRatio(float r) {
  TrovGate::resetWithSpeedRatio(r);
  relocateWithBasisy(randomBasisY(40));
}

void TrovGateForest::retryWithSpeedRatio(float r) {
  TrovGate::retryWithSpeedRatio(r);
  relocateWithBasisy(227);
  setPosition(CGPointMake(20, 0));
}

void TrovGateForest::relocateWithBasisy(float b) {
  placeCliffs(b, 70);
  // The figure stands on the lower cliff, at basis - 70, not at the passage centre.
  mColumn_->setPosition(CGPointMake(mColumn_->position().x, mBottom_->position().y));
}

bool TrovGateFire::init() {
  // This world has two lips per side, matched by index between the top and bottom lists.
  if (!initGate({{{T, -48, 13, 96, 70},
                  {B, -48, -86, 96, 70},
                  {T, -14, 80, 28, 40},
                  {B, -13, -120, 26, 40},
                  {T, -48, 105, 96, 40},
                  {B, -48, -146, 96, 40}},
                 {{T, -34, 0, 30, 10}, {T, -48, 5, 96, 10}},
                 {{B, -34, -12, 30, 10}, {B, -48, -18, 96, 10}},
                 -32,
                 100})) {
    return false;
  }
  mColumn_ = gateSprite("Fire_Column.png");
  mColumn_->setAnchorPoint(CGPointMake(0.5f, 0.65f));
  mColumn_->setPosition(CGPointMake(10, -20));
  // The column is drawn at twice its size around an anchor at 65% of its height.
  mColumn_->setScale(2.0f);
  makeCliffs("Fire_Cliff.png", CGPointMake(0.5f, 0), CGPointMake(0.5f, 1), 10, 0, 0);
  addChild(mColumn_.get());
  addChild(mTop_.get());
  addChild(mBottom_.get());
  createShadowWithMother(mBottom_.get(), CGPointMake(86, 147), CGPointMake(1.1f, 1.08f));
  return true;
}

void TrovGateFire::resetWithSpeedRatio(float r) {
  TrovGate::resetWithSpeedRatio(r);
  relocateWithBasisy(randomBasisY(40));
}

void TrovGateFire::retryWithSpeedRatio(float r) {
  TrovGate::retryWithSpeedRatio(r);
  relocateWithBasisy(228);
  setPosition(CGPointMake(5, 0));
}

void TrovGateFire::relocateWithBasisy(float b) {
  placeCliffs(b, 70);
  mColumn_->setPosition(CGPointMake(mColumn_->position().x, b));
}

bool TrovGateMachine::init() {
  if (!initGate({{{T, 4, 10, 4, 24}, {B, 4, -35, 4, 24}, {T, 8, 11, 85, 120}, {B, 8, -132, 85, 120}},
                 {{T, 8, 0, 85, 10}},
                 {{B, 8, -11, 85, 10}},
                 -50,
                 100})) {
    return false;
  }
  mColumn_ = gateSprite("Machine_Hammer.png");
  mColumn_->setAnchorPoint(CGPointMake(0.5f, 0));
  // The flipped hammer carries a second hammer anchored at its top-left.
  mColumn_->setPosition(CGPointMake(0, 160));
  mColumn_->setFlipY(true);
  CCSprite* second = gateSprite("Machine_Hammer.png");
  second->setAnchorPoint(CGPointMake(0, 1));
  mColumn_->addChild(second);
  makeCliffs("Machine_Cliff.png", CGPointMake(0, 0), CGPointMake(0, 1), -50, 230, 90);
  addChild(mColumn_.get());
  addChild(mTop_.get());
  addChild(mBottom_.get());
  createShadowWithMother(mBottom_.get(), CGPointMake(81, 147), CGPointMake(1.1f, 1.01f));
  return true;
}

void TrovGateMachine::resetWithSpeedRatio(float r) {
  TrovGate::resetWithSpeedRatio(r);
  // The spread comes from mRandPosValue_: negative values are clamped to 0 and the fraction is
  // dropped. The default is 40.
  relocateWithBasisy(randomBasisY(static_cast<uint32_t>(std::max(0.0f, mRandPosValue_))));
  // Set after relocate, so the column's x is forced back to 0 on every fresh stage.
  mColumn_->setPosition(CGPointMake(0, mColumn_->position().y));
}

void TrovGateMachine::retryWithSpeedRatio(float r) {
  TrovGate::retryWithSpeedRatio(r);
  relocateWithBasisy(222);
  setPosition(CGPointMake(18, 0));
  mColumn_->setPosition(CGPointMake(-6, mColumn_->position().y));
}

void TrovGateMachine::relocateWithBasisy(float b) {
  // The half passage comes from mInterval_ (70 by default) rather than the fixed 70 of the other
  // worlds.
  placeCliffs(b, mInterval_);
  mColumn_->setPosition(CGPointMake(mColumn_->position().x, b));
}

// Any map type not listed, including Red's own, gets the Red gate.
TrovGate* trovGateForWorld(unsigned mapType) {
  switch (mapType) {
    case kTrovMapIce: return TrovGateIce::node();
    case kTrovMapForest: return TrovGateForest::node();
    case kTrovMapFire: return TrovGateFire::node();
    case kTrovMapMachine: return TrovGateMachine::node();
    default: return TrovGateRed::node();
  }
}

}  // namespace cb
