/*
 * Builds and runs the pooled cave columns for each world. A pillar is made once by its factory or
 * trovPillarForWorld, then reused: resetWithSpeedRatio sets its speed and hides it,
 * activateWithPosX places and shows it, and step scrolls it every frame, animating the column
 * until crush switches it to its break-up step. Red, Ice and Machine columns keep TrovPillarPart
 * children whose throw is drawn at init and played by each part's own step; Fire and Forest keep
 * crush frames in mParts_ and play them on one sprite. A pillar hides itself once it has left the
 * screen or finished breaking.
 */
#include "game/world/TrovPillar.h"

#include <algorithm>

#include "engine/render/CCSpriteFrameCache.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovData.h"
#include "game/world/TrovItem.h"

namespace cb {

namespace {

// Min and max pairs handed to randWithMinValue for each drawn quantity; mass is scaled by 0.1 when
// stored.
struct PhysicsRange {
  uint32_t spinMin, spinMax, forceXMin, forceXMax, forceYMin, forceYMax, massMin, massMax;
};

// By piece type: Red, Ice, Machine, and the wings' antenna (3 and above).
constexpr PhysicsRange kPhysics[] = {
    {2500, 4000, 30, 80, 100, 150, 10, 30},
    {2000, 4000, 30, 80, 50, 150, 10, 20},
    {1000, 2000, 10, 60, 50, 150, 10, 30},
    {2500, 3000, 30, 80, 100, 150, 20, 30},
};

struct PieceLayout {
  unsigned frameIndex;
  float y, scale, rotation;
};

// Twenty pieces stacked from y 256 down to 12 in pillar-node coordinates; frameIndex wraps over
// the crush frames in frameAt, so five indices serve any frame count.
constexpr PieceLayout kPieceLayout[TrovPillarPieces::kPartCount] = {
    {0, 256, 0.6f, 0},  {1, 246, 0.7f, 0},  {2, 235, 0.8f, 0},   {3, 223, 1.0f, 80},  {4, 210, 1.0f, 0},
    {0, 198, 0.7f, 0},  {1, 186, 0.85f, 10}, {2, 170, 0.9f, 0},  {3, 156, 1.0f, -110}, {4, 142, 1.0f, 30},
    {3, 132, 0.8f, 0},  {2, 122, 1.0f, 0},  {1, 110, 0.8f, 10},  {0, 96, 0.9f, 0},    {4, 84, 1.0f, 14},
    {2, 70, 1.0f, 0},   {1, 54, 1.0f, 20},  {3, 40, 1.0f, 0},    {0, 24, 0.9f, -10},  {4, 12, 1.0f, 0},
};

struct MachineLayout {
  unsigned frameIndex;
  float anchorY, y;
};

// activateWithPosX adds height times anchorY to y, so each piece's bottom edge lands at y whatever
// its anchor.
constexpr MachineLayout kMachineLayout[TrovPillarMachine::kPartCount] = {
    {0, 0.8f, 234}, {1, 0.3f, 204}, {2, 0.7f, 165}, {0, 0.6f, 134},
    {0, 0.2f, 106}, {0, 0.4f, 80},  {1, 0.5f, 57},  {2, 0.5f, 0},
};

// Null or empty arrays give nullptr; other indices wrap modulo the count (index 7 of 5 frames is
// frame 2), and an element that is not a frame also gives nullptr.
CCSpriteFrame* frameAt(CCArray* frames, unsigned index) {
  if (!frames || frames->count() == 0) return nullptr;
  return dynamic_cast<CCSpriteFrame*>(frames->objectAtIndex(index % frames->count()));
}

// Expects every element of the array to be a TrovPillarPart.
TrovPillarPart* partAt(CCArray* parts, unsigned i) { return static_cast<TrovPillarPart*>(parts->objectAtIndex(i)); }

}  // namespace

// ---- TrovPillarPart

TrovPillarPart* TrovPillarPart::partWithSpriteFrame(CCSpriteFrame* frame, unsigned partType) {
  return createAutoreleased<TrovPillarPart>([&](TrovPillarPart* p) { return p->initWithSpriteFrame(frame, partType); });
}

TrovPillarPart* TrovPillarPart::partWithSpriteFrameName(const std::string& name, unsigned partType) {
  return createAutoreleased<TrovPillarPart>(
      [&](TrovPillarPart* p) { return p->initWithSpriteFrameName(name, partType); });
}

bool TrovPillarPart::initWithSpriteFrame(CCSpriteFrame* frame, unsigned partType) {
  // A missing frame still makes a piece of zero size, so the pool stays whole.
  if (!(frame ? CCSprite::initWithSpriteFrame(frame) : CCSprite::init())) return false;
  // Physics is drawn once here, so a pooled piece flies the same way on every crush.
  genPhysicsWithType(partType);
  return true;
}

bool TrovPillarPart::initWithSpriteFrameName(const std::string& name, unsigned partType) {
  return initWithSpriteFrame(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name), partType);
}

void TrovPillarPart::genPhysicsWithType(unsigned partType) {
  // Types above 3 use the antenna row. Force y is positive in every row, so each piece is thrown
  // upward and only x and spin get random signs.
  const PhysicsRange& r = kPhysics[std::min(partType, 3u)];
  auto spin = static_cast<float>(TrovCommonUtil::randWithMinValue(r.spinMin, r.spinMax));
  auto forceX = static_cast<float>(TrovCommonUtil::randWithMinValue(r.forceXMin, r.forceXMax));
  auto forceY = static_cast<float>(TrovCommonUtil::randWithMinValue(r.forceYMin, r.forceYMax));
  auto mass = static_cast<float>(TrovCommonUtil::randWithMinValue(r.massMin, r.massMax));
  if (TrovCommonUtil::randBool()) spin = -spin;
  if (TrovCommonUtil::randBool()) forceX = -forceX;
  mForce_ = CGPointMake(forceX, forceY);
  mAngle_ = spin;
  // A mass drawn as 20 becomes 2, which adds 2 * -9.8 = -19.6 to the y velocity every step.
  mMass_ = mass * 0.1f;
}

void TrovPillarPart::crush() {
  setVisible(true);
  // Each crush restarts from the impulse drawn at init, with zero velocity and elapsed time.
  mRemainForce_ = mForce_;
  mRemainAngle_ = mAngle_;
  mLinearVelocity_ = CGPointZero;
  mElapsed_ = 0;
}

void TrovPillarPart::step(float dt) {
  // The impulse and gravity are per call, not per second.
  mLinearVelocity_.x += mRemainForce_.x;
  mLinearVelocity_.y += mRemainForce_.y + mMass_ * kGravity;
  CGPoint p = position();
  setPosition(CGPointMake(p.x + mLinearVelocity_.x * dt, p.y + mLinearVelocity_.y * dt));
  mElapsed_ += dt;
  // Until time has passed there is nothing to fade by (0 / 0 would poison
  // the piece with NaN and keep its pillar from ever being freed).
  if (mElapsed_ > 0) {
    // Scaling by dt / elapsed after each step shrinks the impulse by a factorial: with equal steps
    // it adds F, F, F/2, F/6, ..., about 2.7 F in all, spread over the first few steps.
    mRemainForce_.x = mRemainForce_.x * dt / mElapsed_;
    mRemainForce_.y = mRemainForce_.y * dt / mElapsed_;
  }
  // Spin is mAngle per second, unaffected by the fading impulse.
  setRotation(rotation() + mAngle_ * dt);
}

// ---- TrovPillar

float TrovPillar::winHeight() { return CCDirector::sharedDirector()->winSize().height; }

bool TrovPillar::initWithPillarFrame(CCSpriteFrame*, CCArray*) { return init(); }
bool TrovPillar::initWithPillarFrames(CCArray*, CCArray*) { return init(); }

void TrovPillar::makeColumn(CCSpriteFrame* frame) {
  // A null frame gives an empty sprite, so later calls on mPillar_ still have a target.
  mPillar_ = Ref<CCSprite>(frame ? CCSprite::spriteWithSpriteFrame(frame) : CCSprite::node());
  mPillar_->setAnchorPoint(CGPointZero);
  addChild(mPillar_.get());
}

void TrovPillar::showFrame(CCSprite* sprite, CCArray* frames, unsigned index) {
  if (CCSpriteFrame* frame = frameAt(frames, index)) sprite->setDisplayFrame(frame);
}

void TrovPillar::resetWithSpeedRatio(float ratio) {
  mScrollX_ = ratio * kBaseScrollSpeed;
  if (mPillar_) mPillar_->setVisible(true);
  // The whole pillar stays hidden until activateWithPosX shows it.
  setVisible(false);
  mDidCrushed_ = false;
}

void TrovPillar::activateWithPosX(float x, bool flipY, float height) {
  float h = mPillar_ ? mPillar_->contentSize().height : 0;
  if (h < height) height = h;
  // Floor columns sink below y 0 so that only their top height sticks up: h 300 and height 120
  // give y -180. Ceiling columns start at winHeight - height, e.g. 200 on a 320-high window.
  float y = flipY ? winHeight() - height : height - h;
  setPosition(CGPointMake(x, y));
  if (mPillar_) {
    mPillar_->setVisible(true);
    mPillar_->setFlipY(flipY);
  }
  setVisible(true);
  mDidCrushed_ = false;
}

CGRect TrovPillar::hitRect() {
  CGRect b = mPillar_ ? mPillar_->boundingBox() : CGRectZero;
  CGPoint p = position();
  // A 2-point strip just left of the column's middle, full height, in the parent's coordinates:
  // position x 100 with a 40-wide box at 0 gives x 118.
  return CGRectMake(p.x + b.origin.x + b.size.width * 0.5f - 2, p.y + b.origin.y, 2, b.size.height);
}

void TrovPillar::step(float dt, float delta) {
  CGPoint p = position();
  setPosition(CGPointMake(p.x + mScrollX_ * delta, p.y));
  // A crushed pillar runs only its crush step; frame animation and the left-edge check stop,
  // leaving stepForCrush to hide it.
  if (mDidCrushed_) {
    stepForCrush(dt);
    return;
  }
  if (mPillar_ && mPillar_->visible()) stepForChangeFrames(dt);
  float width = mPillar_ ? mPillar_->contentSize().width : 0;
  if (position().x + width < 0) setVisible(false);
}

void TrovPillar::crush() {
  if (mPillar_) mPillar_->setVisible(false);
  mDidCrushed_ = true;
  if (!mParts_) return;
  float top = winHeight();
  bool flip = isFlip();
  for (uint32_t i = 0; i < mParts_->count(); ++i) {
    TrovPillarPart* part = partAt(mParts_.get(), i);
    // Pieces of the part of the column that lies off screen stay put.
    float c = position().y + part->position().y + part->contentSize().height * 0.5f;
    // Floor pieces break off if their center is above y 0, ceiling pieces if it is below
    // winHeight; the center uses content size and ignores scale and anchor.
    if (flip ? c < top : c > 0) part->crush();
  }
}

void TrovPillar::stepForCrush(float dt) {
  // Starting below -40 means a pillar with no visible pieces hides on its first crush step.
  float mx = -41, my = -41;
  CGPoint p = position();
  for (uint32_t i = 0; mParts_ && i < mParts_->count(); ++i) {
    TrovPillarPart* part = partAt(mParts_.get(), i);
    if (!part->visible()) continue;
    part->step(dt);
    mx = std::max(mx, p.x + part->position().x);
    my = std::max(my, p.y + part->position().y);
  }
  // Hidden once every moving piece is left of -40, or every one is below -40.
  if (mx < -40 || my < -40) setVisible(false);
}

// ---- Red and Ice

TrovPillarRed* TrovPillarRed::pillarWithPillarFrame(CCSpriteFrame* pillarFrame, CCArray* partsFrames) {
  return createAutoreleased<TrovPillarRed>(
      [&](TrovPillarRed* p) { return p->initWithPillarFrame(pillarFrame, partsFrames); });
}

TrovPillarIce* TrovPillarIce::pillarWithPillarFrame(CCSpriteFrame* pillarFrame, CCArray* partsFrames) {
  return createAutoreleased<TrovPillarIce>(
      [&](TrovPillarIce* p) { return p->initWithPillarFrame(pillarFrame, partsFrames); });
}

bool TrovPillarPieces::initWithPillarFrame(CCSpriteFrame* pillarFrame, CCArray* partsFrames) {
  if (!TrovPillar::initWithPillarFrame(pillarFrame, partsFrames)) return false;
  makeColumn(pillarFrame);
  mParts_ = Ref<CCArray>(CCArray::arrayWithCapacity(kPartCount));
  for (const PieceLayout& l : kPieceLayout) {
    // partType is virtual and init runs on the finished object, so Ice pieces get type 1 and Red
    // pieces type 0; mParts_ index i matches kPieceLayout row i.
    TrovPillarPart* part = TrovPillarPart::partWithSpriteFrame(frameAt(partsFrames, l.frameIndex), partType());
    addChild(part);
    mParts_->addObject(part);
  }
  return true;
}

void TrovPillarPieces::activateWithPosX(float x, bool flipY, float height) {
  TrovPillar::activateWithPosX(x, flipY, height);
  for (unsigned i = 0; i < kPartCount; ++i) {
    TrovPillarPart* part = partAt(mParts_.get(), i);
    part->setPosition(CGPointMake(6, kPieceLayout[i].y));
    part->setFlipY(flipY);
    part->setScale(kPieceLayout[i].scale);
    part->setRotation(kPieceLayout[i].rotation);
    // Pieces start hidden; crush shows the ones in view.
    part->setVisible(false);
  }
}

// ---- Machine

TrovPillarMachine* TrovPillarMachine::pillarWithPillarFrames(CCArray* pillarFrames, CCArray* partsFrames) {
  return createAutoreleased<TrovPillarMachine>(
      [&](TrovPillarMachine* p) { return p->initWithPillarFrames(pillarFrames, partsFrames); });
}

bool TrovPillarMachine::initWithPillarFrames(CCArray* pillarFrames, CCArray* partsFrames) {
  if (!TrovPillar::initWithPillarFrames(pillarFrames, partsFrames)) return false;
  // The frames are copied into a new array; null gives an empty one and an empty column sprite.
  mPillarFrames_ = Ref<CCArray>(pillarFrames ? CCArray::arrayWithArray(pillarFrames) : CCArray::array());
  makeColumn(frameAt(mPillarFrames_.get(), 0));
  mParts_ = Ref<CCArray>(CCArray::arrayWithCapacity(kPartCount));
  for (const MachineLayout& l : kMachineLayout) {
    // Machine pieces always use physics type 2.
    TrovPillarPart* part = TrovPillarPart::partWithSpriteFrame(frameAt(partsFrames, l.frameIndex), 2);
    part->setAnchorPoint(CGPointMake(0.5f, l.anchorY));
    addChild(part);
    mParts_->addObject(part);
  }
  return true;
}

void TrovPillarMachine::activateWithPosX(float x, bool flipY, float height) {
  TrovPillar::activateWithPosX(x, flipY, height);
  mElapsed_ = 0;
  // Each activation starts the column animation at a random frame.
  mFrameIndex_ = static_cast<int>(TrovCommonUtil::randWithMinValue(0, 7));
  showFrame(mPillar_.get(), mPillarFrames_.get(), static_cast<unsigned>(mFrameIndex_));
  for (unsigned i = 0; i < kPartCount; ++i) {
    TrovPillarPart* part = partAt(mParts_.get(), i);
    part->setFlipY(flipY);
    part->setPosition(CGPointMake(16, kMachineLayout[i].y + part->contentSize().height * kMachineLayout[i].anchorY));
    // Rotation is reset because a previous crush spun the pieces.
    part->setRotation(0);
    part->setVisible(false);
  }
}

void TrovPillarMachine::stepForChangeFrames(float dt) {
  mElapsed_ += dt;
  // At most one frame per step, however long the step.
  if (mElapsed_ < kFramePeriod) return;
  mElapsed_ -= kFramePeriod;
  // The index cycles 0 to 7 whatever the frame count, and showFrame wraps it. With 0.02 s a frame,
  // a 0.05 s step advances one frame and keeps 0.03 s, which later steps catch up.
  if (++mFrameIndex_ >= 8) mFrameIndex_ = 0;
  showFrame(mPillar_.get(), mPillarFrames_.get(), static_cast<unsigned>(mFrameIndex_));
}

// ---- Fire and Forest

bool TrovPillarSequence::initWithPillarFrames(CCArray* pillarFrames, CCArray* partsFrames) {
  if (!TrovPillar::initWithPillarFrames(pillarFrames, partsFrames)) return false;
  mPillarFrames_ = Ref<CCArray>(pillarFrames ? CCArray::arrayWithArray(pillarFrames) : CCArray::array());
  makeColumn(frameAt(mPillarFrames_.get(), 0));
  // Here mParts_ holds crush sprite frames, not pieces, so Fire and Forest override crush and
  // stepForCrush, whose base versions read mParts_ as pieces.
  mParts_ = Ref<CCArray>(partsFrames ? CCArray::arrayWithArray(partsFrames) : CCArray::array());
  CCSpriteFrame* first = frameAt(mParts_.get(), 0);
  mCrushedSprite_ = Ref<CCSprite>(first ? CCSprite::spriteWithSpriteFrame(first) : CCSprite::node());
  mCrushedSprite_->setAnchorPoint(CGPointZero);
  // Offset and scale come from the subclass: Fire (-22, 0) at scale 2, Forest (-16, 0) at scale 1.
  mCrushedSprite_->setPosition(crushedOffset());
  mCrushedSprite_->setScale(crushedScale());
  addChild(mCrushedSprite_.get());
  return true;
}

// No pieces are thrown; the crush sprite takes over with the counter back at frame 0.
void TrovPillarSequence::crush() {
  mDidCrushed_ = true;
  if (mPillar_) mPillar_->setVisible(false);
  mCrushedSprite_->setVisible(true);
  mFrameIndex_ = 0;
  mElapsed_ = 0;
}

bool TrovPillarSequence::tick(float dt, float period) {
  mElapsed_ += dt;
  // With period 0.05, 0.04 stored and dt 0.02 it returns true and keeps 0.01; one call never
  // counts two periods.
  if (mElapsed_ < period) return false;
  mElapsed_ -= period;
  return true;
}

TrovPillarFire* TrovPillarFire::pillarWithPillarFrames(CCArray* pillarFrames, CCArray* partsFrames) {
  return createAutoreleased<TrovPillarFire>(
      [&](TrovPillarFire* p) { return p->initWithPillarFrames(pillarFrames, partsFrames); });
}

void TrovPillarFire::activateWithPosX(float x, bool flipY, float height) {
  TrovPillar::activateWithPosX(x, flipY, height);
  mCrushedSprite_->setFlipY(flipY);
  mCrushedSprite_->setVisible(false);
  // Opacity is restored because a previous crush faded it out.
  mCrushedSprite_->setOpacity(255);
  mElapsed_ = 0;
  // A ceiling column plays its frames backwards, from the last.
  mFrameIndex_ = flipY ? 7 : 0;
  showFrame(mPillar_.get(), mPillarFrames_.get(), static_cast<unsigned>(mFrameIndex_));
  changeSubFramesAtIndex(0);
}

void TrovPillarFire::changeSubFramesAtIndex(unsigned index) {
  showFrame(mCrushedSprite_.get(), mParts_.get(), index);
  mCrushedSprite_->setBlendFunc({GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
}

void TrovPillarFire::stepForChangeFrames(float dt) {
  if (!tick(dt, kFramePeriod)) return;
  if (isFlip()) {
    // Ceiling columns count down and wrap to 7; floor columns count up and wrap to 0.
    if (--mFrameIndex_ < 0) mFrameIndex_ = 7;
  } else if (++mFrameIndex_ >= 8) {
    mFrameIndex_ = 0;
  }
  showFrame(mPillar_.get(), mPillarFrames_.get(), static_cast<unsigned>(mFrameIndex_));
}

void TrovPillarFire::stepForCrush(float dt) {
  // The first tick after a crush shows crush frame 1, since activation already showed frame 0.
  if (!mCrushedSprite_->visible() || !tick(dt, kCrushPeriod)) return;
  ++mFrameIndex_;
  if (static_cast<uint32_t>(mFrameIndex_) < mParts_->count()) {
    changeSubFramesAtIndex(static_cast<unsigned>(mFrameIndex_));
    return;
  }
  GLubyte opacity = mCrushedSprite_->opacity();
  // Past the last frame it fades by 50 per tick: 255, 205, 155, 105, 55, 5, then the pillar hides;
  // with no crush frames it hides at once.
  if (opacity <= kFadeStep || mParts_->count() == 0) {
    setVisible(false);
  } else {
    mCrushedSprite_->setOpacity(static_cast<GLubyte>(opacity - kFadeStep));
  }
}

TrovPillarForest* TrovPillarForest::pillarWithPillarFrames(CCArray* pillarFrames, CCArray* partsFrames) {
  return createAutoreleased<TrovPillarForest>(
      [&](TrovPillarForest* p) { return p->initWithPillarFrames(pillarFrames, partsFrames); });
}

void TrovPillarForest::activateWithPosX(float x, bool flipY, float height) {
  TrovPillar::activateWithPosX(x, flipY, height);
  mCrushedSprite_->setFlipY(flipY);
  mCrushedSprite_->setVisible(false);
  mElapsed_ = 0;
  mFrameIndex_ = 0;
  showFrame(mPillar_.get(), mPillarFrames_.get(), 0);
  showFrame(mCrushedSprite_.get(), mParts_.get(), 0);
}

void TrovPillarForest::stepForChangeFrames(float dt) {
  if (!tick(dt, kFramePeriod)) return;
  uint32_t count = mPillarFrames_->count();
  // Wraps over the real frame count; with none the index stays 0 and showFrame does nothing.
  if (static_cast<uint32_t>(++mFrameIndex_) >= count) mFrameIndex_ = 0;
  showFrame(mPillar_.get(), mPillarFrames_.get(), static_cast<unsigned>(mFrameIndex_));
}

void TrovPillarForest::stepForCrush(float dt) {
  if (!mCrushedSprite_->visible() || !tick(dt, kFramePeriod)) return;
  // Forest plays its crush frames once, at 0.04 s each, and hides after the last without fading.
  if (static_cast<uint32_t>(++mFrameIndex_) >= mParts_->count()) {
    setVisible(false);
    return;
  }
  showFrame(mCrushedSprite_.get(), mParts_.get(), static_cast<unsigned>(mFrameIndex_));
}

TrovPillar* trovPillarForWorld(unsigned mapType) {
  CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
  // Any map type not listed gets the Red pillar.
  switch (mapType) {
    case kTrovMapIce:
      return TrovPillarIce::pillarWithPillarFrame(cache->spriteFrameByName("Ice_Pillar.png"),
                                                  trovFramesNamed("Ice_Pillar_Crush%d.png", 0, 4));
    case kTrovMapForest:
      return TrovPillarForest::pillarWithPillarFrames(trovFramesNamed("Forest_Pillar%d.png", 0, 7),
                                                      trovFramesNamed("Forest_Pillar_Crush%d.png", 0, 7));
    case kTrovMapFire:
      return TrovPillarFire::pillarWithPillarFrames(trovFramesNamed("Fire_Pillar%d.png", 0, 7),
                                                    trovFramesNamed("Fire_Pillar_Crush%d.png", 0, 10));
    case kTrovMapMachine:
      return TrovPillarMachine::pillarWithPillarFrames(trovFramesNamed("Machine_Pillar%d.png", 0, 7),
                                                       trovFramesNamed("Machine_Pillar_Crush%d.png", 0, 2));
    default:
      return TrovPillarRed::pillarWithPillarFrame(cache->spriteFrameByName("Red_Pillar.png"),
                                                  trovFramesNamed("Red_Pillar_Crush%d.png", 0, 4));
  }
}

}  // namespace cb
