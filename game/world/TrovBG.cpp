/*
 * Builds the scrolling backdrop of each world and moves it every frame: a row of wrapping tiles, a
 * cliff that scrolls off once, a shadow band drawn on the cliff, and a few props per world.
 * TrovBG::initWorld creates tiles, cliff and shadow, and subclasses add their props to mProps_ in
 * init. resetWithSpeedRatio places everything and turns one ratio into the layer speeds: tiles
 * move at -28, props at -70 and the cliff at -140 points per second per unit. Each subclass step
 * calls the base step first, then scrolls its props and sends any that leave on the left back to
 * the right. trovBackgroundForWorld picks the world by map type.
 */
#include "game/world/TrovBG.h"

#include <cmath>
#include <cstdio>

#include "engine/actions/CCActionEase.h"
#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/gl/CCGLProgram.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "engine/render/CCTexture2D.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovData.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/world/TrovItem.h"

namespace cb {

namespace {

// A sprite of the frame, or an empty one when the frame is missing: missing
// props have no size but still scroll and wrap.
CCSprite* spriteNamed(const std::string& name) {
  if (CCSprite* s = CCSprite::spriteWithSpriteFrameName(name)) return s;
  return CCSprite::node();
}

// Gives the integer from randWithMinValue as a float, so positions, scales and rotations can use
// it directly.
float randInt(uint32_t lo, uint32_t hi) { return static_cast<float>(TrovCommonUtil::randWithMinValue(lo, hi)); }

}  // namespace

// ---- shadow band ---------------------------------------------------------------

TrovWingsShadow* TrovWingsShadow::shadowWithTexture(CCTexture2D* texture, CGPoint expandRatio) {
  return createAutoreleased<TrovWingsShadow>(
      [&](TrovWingsShadow* s) { return s->initWithTexture(texture, expandRatio); });
}

// Each call reads the image and builds a new autoreleased texture. It logs and returns nullptr
// when the image manager or the image is absent, and initWithTexture then refuses the null
// texture.
CCTexture2D* TrovWingsShadow::shadowTexture() {
  TrovImageManager* im = TrovImageManager::im();
  Image* image = im != nullptr ? im->imageWithName("Wings_Shadow.png") : nullptr;
  if (image == nullptr) {
    std::fprintf(stderr, "cinderbramble: Wings_Shadow.png cannot be read; no shadow band\n");
    return nullptr;
  }
  return createAutoreleased<CCTexture2D>(
      [&](CCTexture2D* t) { return t->initWithCGImage(image, kCCResolutioniPhone); });
}

bool TrovWingsShadow::initWithTexture(CCTexture2D* texture, CGPoint e) {
  if (texture == nullptr || !CCSprite::initWithTexture(texture)) return false;
  // The band scrolls its texture past 1.0: repeat it where the image allows
  // (power-of-two sides), else clamp rather than sample garbage.
  bool pot = (texture->pixelsWide() & (texture->pixelsWide() - 1)) == 0 &&
             (texture->pixelsHigh() & (texture->pixelsHigh() - 1)) == 0;
  ccTexParams params{GL_LINEAR, GL_LINEAR, static_cast<GLuint>(pot ? GL_REPEAT : GL_CLAMP_TO_EDGE),
                     static_cast<GLuint>(pot ? GL_REPEAT : GL_CLAMP_TO_EDGE)};
  texture->setTexParameters(&params);
  mExpandRatio_ = e;
  CGSize s = contentSize();
  // The six points form a triangle strip. The first four are the full rectangle, and the last two
  // push the right end out to width * e.y at the bottom and width * e.x at the top. With Red's e =
  // (1.21, 1.1) and a width of 100, the bottom reaches 110 and the top reaches 121.
  const CGPoint v[6] = {{0, 0}, {0, s.height}, {s.width, 0}, {s.width, s.height}, {s.width * e.y, 0},
                        {s.width * e.x, s.height}};
  for (int i = 0; i < 6; ++i) mVertices_[i] = v[i];
  refreshTexCoordData();
  return true;
}

void TrovWingsShadow::resetWithSpeedRatio(float r) {
  // Follows the cliff's speed of r * -140 scaled by 0.034 into texture units, so r = 1 moves u by
  // -4.76 per second. The offset restarts at 0 on every reset.
  mScrollX_ = r * -140 * 0.034f;
  mProgress_ = 0;
  refreshTexCoordData();
}

void TrovWingsShadow::step(float dt) {
  // mProgress_ keeps growing for as long as the cliff scrolls. Offsets beyond 0..1 are handled by
  // the wrap mode chosen in initWithTexture.
  mProgress_ += mScrollX_ * dt;
  refreshTexCoordData();
}

// The u offsets match the vertex layout: 0 and 1 across the base width, then e.y and e.x at the
// extended end. The texture therefore keeps one scale over the slanted part, and v runs from
// bottom 0 to top 1.
void TrovWingsShadow::refreshTexCoordData() {
  const float p = mProgress_;
  const CGPoint t[6] = {{p, 0}, {p, 1}, {p + 1, 0}, {p + 1, 1}, {p + mExpandRatio_.y, 0}, {p + mExpandRatio_.x, 1}};
  for (int i = 0; i < 6; ++i) mTexCoords_[i] = t[i];
}

// Draws the band itself with its own shader and blend function, and skips the draw when there is
// no texture or no shader. Each vertex is given opaque white, so the texture colours are drawn
// unchanged.
void TrovWingsShadow::draw() {
  CCTexture2D* tex = texture();
  CCGLProgram* program = shaderProgram();
  if (tex == nullptr || program == nullptr) return;
  program->use();
  program->setUniformsForBuiltins();
  glStateBlendFunc(blendFunc().src, blendFunc().dst);
  glStateBindTexture2D(tex->name());
  glStateEnableVertexAttribs(kCCVertexAttribFlag_PosColorTex);
  static const GLubyte kWhite[6][4] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255},
                                       {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
  // The stride is sizeof(CGPoint), so the attributes read straight from the six-point arrays.
  glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, sizeof(CGPoint), mVertices_);
  glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, sizeof(CGPoint), mTexCoords_);
  glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, kWhite);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 6);
  // Adds this hand-made draw call to the global draw count.
  ++globalDrawCount;
}

// ---- base ----------------------------------------------------------------------

float TrovBG::winWidth() { return CCDirector::sharedDirector()->winSize().width; }
float TrovBG::winHeight() { return CCDirector::sharedDirector()->winSize().height; }

// Fills the screen width plus one tile, so a tile can wrap without leaving a gap. With w = 200 and
// a width of 480, the loop visits -200, 0, 200 and 400, giving n = 4 and mEndXOfTiles_ = 600,
// which is (n - 1) * w.
void TrovBG::createTilesWithFileName(const char* name, float scale) {
  mTiles_ = CCArray::array();
  mScaleOfTiles_ = scale;
  CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name);
  float w = frame != nullptr ? frame->originalSize().width * scale : 0;
  unsigned n = 0;
  if (!(w > 0)) {
    // Without a width the row could never cover the screen: one tile.
    static bool logged = false;
    if (!logged) {
      std::fprintf(stderr, "cinderbramble: tile %s is missing or has no width; one tile is used\n", name);
      logged = true;
    }
    n = 1;
    mEndXOfTiles_ = 0;
  } else {
    // mEndXOfTiles_ ends as the x where a recycled tile goes in step.
    for (mEndXOfTiles_ = -w; mEndXOfTiles_ <= winWidth(); mEndXOfTiles_ += w) ++n;
  }
  for (unsigned i = 0; i < n; ++i) {
    CCSprite* tile = spriteNamed(name);
    tile->setAnchorPoint(CGPointZero);
    tile->setScale(scale);
    // Tiles sit at z 0, behind the cliff at z 1.
    addChild(tile, 0);
    mTiles_->addObject(tile);
  }
}

void TrovBG::createCliffWithFileName(const char* name) {
  mCliff_ = spriteNamed(name);
  mCliff_->setAnchorPoint(CGPointZero);
  addChild(mCliff_.get(), 1);
}

// The shadow is a child of the cliff, so p is in cliff space, and the band moves and hides with
// the cliff. Without its texture, the world simply has no band.
void TrovBG::createShadowWithPosition(CGPoint p, CGPoint e) {
  TrovWingsShadow* shadow = TrovWingsShadow::shadowWithTexture(TrovWingsShadow::shadowTexture(), e);
  if (shadow == nullptr) return;
  shadow->setPosition(p);
  mCliff_->addChild(shadow);
  mShadow_ = shadow;
}

// The cliff must exist before the shadow, which attaches to it. mProps_ must also exist before
// subclasses add props after this call returns.
bool TrovBG::initWorld(const char* tiles, float tileScale, const char* cliff, CGPoint cliffPosition,
                       CGPoint shadowAt, CGPoint shadowExpand) {
  if (!TrovNode::init()) return false;
  mProps_ = CCArray::array();
  createTilesWithFileName(tiles, tileScale);
  createCliffWithFileName(cliff);
  mCliffPosition_ = cliffPosition;
  createShadowWithPosition(shadowAt, shadowExpand);
  return true;
}

void TrovBG::resetWithSpeedRatio(float r) {
  mTileScrollX_ = r * -28;
  for (unsigned i = 0; i < mTiles_->count(); ++i) {
    CCSprite* tile = static_cast<CCSprite*>(mTiles_->objectAtIndex(i));
    // Lays the tiles edge to edge from x = 0 in array order.
    tile->setPosition(CGPointMake(i * tile->contentSize().width * mScaleOfTiles_, 0));
  }
  mCliffScrollX_ = r * -140;
  mCliff_->setPosition(mCliffPosition_);
  // The cliff is shown again at its start position each time, after step hid it during the
  // previous run.
  mCliff_->setVisible(true);
  if (mShadow_) mShadow_->resetWithSpeedRatio(r);
  mPropScrollX_ = r * -70;
}

void TrovBG::step(float dt) {
  for (unsigned i = 0; i < mTiles_->count(); ++i) {
    CCSprite* tile = static_cast<CCSprite*>(mTiles_->objectAtIndex(i));
    float x = tile->position().x + mTileScrollX_ * dt;
    float right = x + tile->contentSize().width * mScaleOfTiles_;
    // A tile whose right edge has passed 0 moves to mEndXOfTiles_ + right, where right is the
    // small overshoot. Take tiles at -201, -1, 199 and 399 with w = 200: the first goes to 600 - 1
    // = 599, exactly where the last one ends.
    tile->setPosition(right < 0 ? CGPointMake(mEndXOfTiles_ + right, 0) : CGPointMake(x, tile->position().y));
  }
  // Once hidden, the cliff and its shadow stop moving until the next reset.
  if (mCliff_->visible()) {
    CGPoint p = mCliff_->position();
    mCliff_->setPosition(CGPointMake(p.x + mCliffScrollX_ * dt, p.y));
    if (mShadow_) mShadow_->step(dt);
    if (mCliff_->position().x + mCliff_->contentSize().width < 0) mCliff_->setVisible(false);
  }
}

// ---- Red -----------------------------------------------------------------------

void TrovBGRedProp::setLevitateWithPosition(CGPoint p) {
  // Starts a swing from y in a random direction, with an amplitude of 4 to 8 points. The elapsed
  // time is set to the full duration, so the countdown begins at t = 1.
  setPosition(p);
  mFirstY_ = p.y;
  mIsLevitationUp_ = TrovCommonUtil::randBool();
  mLevitationMovement_ = randInt(4, 8);
  mLevitationDuration_ = 1.0f;
  mLevitationElapsed_ = 1.0f;
}

// Changes only y; callers do the horizontal scroll.
void TrovBGRedProp::levitation(float dt) { setPosition(CGPointMake(position().x, easeInForLevitation(dt))); }

// The elapsed time counts down from 1 to 0, and easeIn of t gives the offset from mFirstY_,
// applied up or down. When the time runs out, the clock refills, the direction flips, and the new
// base becomes this step's starting y, so the next swing begins where the egg was.
float TrovBGRedProp::easeInForLevitation(float dt) {
  const float before = position().y;
  mLevitationElapsed_ -= dt;
  float t = mLevitationElapsed_ / mLevitationDuration_;
  float e = TrovCommonUtil::easeIn(t, 0, mLevitationMovement_);
  float y = mIsLevitationUp_ ? mFirstY_ + e : mFirstY_ - e;
  if (mLevitationElapsed_ < 0) {
    mLevitationElapsed_ = mLevitationDuration_;
    mIsLevitationUp_ = !mIsLevitationUp_;
    mFirstY_ = before;
  }
  return y;
}

bool TrovBGRed::init() {
  if (!initWorld("Red_Back.png", 1.0f, "Red_Cliff.png", CGPointMake(-20, 0), CGPointMake(70, 147),
                 CGPointMake(1.21f, 1.1f))) {
    return false;
  }
  // The shuffle decides which egg picture gets which slot. Slot i still takes the frame named by
  // order[i].
  uint32_t order[3] = {0, 1, 2};  // shuffled in place
  TrovCommonUtil::randArrangeWithCount(3, order);
  for (int i = 0; i < 3; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Red_Egg%u.png", order[i]);
    TrovBGRedProp* egg = createAutoreleased<TrovBGRedProp>([&](TrovBGRedProp* p) {
      // A missing frame falls back to an empty sprite, which still bobs and scrolls.
      return p->initWithSpriteFrameName(name) || p->init();
    });
    egg->setAnchorPoint(CGPointZero);
    addChild(egg);
    mProps_->addObject(egg);
  }
  // mLastPropIndex_ names the egg furthest right, which is where a recycled egg is placed after.
  // Egg 2 is furthest right after a reset.
  mLastPropIndex_ = 2;
  return true;
}

void TrovBGRed::resetWithSpeedRatio(float r) {
  TrovBG::resetWithSpeedRatio(r);
  mLastPropIndex_ = 2;
  for (unsigned i = 0; i < 3; ++i) {
    auto* egg = static_cast<TrovBGRedProp*>(prop(i));
    // Egg i lands in a 100-point-wide band starting at x = 100 + 200i. Its y is kept between 0 and
    // the screen height minus the egg's height, so it stays fully on screen.
    egg->setLevitateWithPosition(TrovCommonUtil::randPositionWithRect(
        CGRectMake(100 + 200.0f * i, 0, 100, winHeight() - egg->contentSize().height)));
  }
}

void TrovBGRed::step(float dt) {
  TrovBG::step(dt);
  for (unsigned i = 0; i < 3; ++i) {
    auto* egg = static_cast<TrovBGRedProp*>(prop(i));
    egg->setPosition(CGPointMake(egg->position().x + mPropScrollX_ * dt, egg->position().y));
    egg->levitation(dt);
    // An egg that leaves the left respawns one egg width past the last respawned egg, and never
    // before the right edge of the screen. For example, with the last egg at 400, a width of 60
    // and a screen of 480, x0 = 460 becomes 480, and x is chosen at random between 480 and 960.
    if (egg->position().x + egg->contentSize().width < 0) {
      float x0 = prop(mLastPropIndex_)->position().x + egg->contentSize().width;
      if (x0 < winWidth()) x0 = winWidth();
      egg->setLevitateWithPosition(TrovCommonUtil::randPositionWithRect(
          CGRectMake(x0, 0, winWidth(), winHeight() - egg->contentSize().height)));
      mLastPropIndex_ = i;
    }
  }
}

// Bobs the eggs in place, without scrolling or recycling them.
void TrovBGRed::stepForChangeFrames(float dt) {
  for (unsigned i = 0; i < 3; ++i) static_cast<TrovBGRedProp*>(prop(i))->levitation(dt);
}

// ---- Ice -----------------------------------------------------------------------

bool TrovBGIce::init() {
  if (!initWorld("Ice_Back.png", 1.0f, "Ice_Cliff.png", CGPointMake(-30, 0), CGPointMake(79, 147),
                 CGPointMake(1.1f, 1.01f))) {
    return false;
  }
  // The second column is mirrored and drawn at 204 of 255 opacity. Its icicle is its first child,
  // which relocateAcon moves.
  for (int i = 0; i < 2; ++i) {
    CCSprite* column = spriteNamed("Ice_Column.png");
    column->setAnchorPoint(CGPointZero);
    column->setOpacity(204);
    column->setFlipX(i == 1);
    column->addChild(spriteNamed("Ice_Acon.png"));
    addChild(column);
    mProps_->addObject(column);
  }
  return true;
}

void TrovBGIce::resetWithSpeedRatio(float r) {
  TrovBG::resetWithSpeedRatio(r);
  // The two columns start 300 points apart, from a random x between 120 and 240.
  float x0 = randInt(120, 240);
  for (unsigned i = 0; i < 2; ++i) {
    prop(i)->setPosition(CGPointMake(x0 + 300.0f * i, 0));
    relocateAcon(prop(i));
  }
}

void TrovBGIce::step(float dt) {
  TrovBG::step(dt);
  for (unsigned i = 0; i < 2; ++i) {
    CCSprite* column = prop(i);
    column->setPosition(CGPointMake(column->position().x + mPropScrollX_ * dt, column->position().y));
    if (column->position().x + column->contentSize().width < 0) {
      // The column returns at the right edge of the screen with a newly chosen icicle spot. Its y
      // is unchanged.
      column->setPosition(CGPointMake(winWidth(), column->position().y));
      relocateAcon(column);
    }
  }
}

void TrovBGIce::relocateAcon(CCSprite* column) {
  struct Place {
    float x, y, rotation;
  };
  // Each entry is an icicle position and rotation on the column. The flipped table holds the
  // mirrored spots for a column drawn with flipX.
  static const Place kPlain[3] = {{78, 242, 104}, {69, 179, -16}, {75, 35, -10}};
  static const Place kFlipped[3] = {{57, 242, -104}, {66, 179, 20}, {60, 35, -10}};
  unsigned k = TrovCommonUtil::randWithMinValue(0, 2);
  const Place& p = column->flipX() ? kFlipped[k] : kPlain[k];
  if (column->children() == nullptr || column->children()->count() == 0) return;
  CCNode* icicle = static_cast<CCNode*>(column->children()->objectAtIndex(0));
  icicle->setPosition(CGPointMake(p.x, p.y));
  icicle->setRotation(p.rotation);
}

// ---- Forest --------------------------------------------------------------------

bool TrovBGForestMoai::initWithSpriteFrameName(const std::string& name) {
  // If the frame is missing, the moai becomes an empty sprite, but it still carries its eye.
  if (!CCSprite::initWithSpriteFrameName(name) && !CCSprite::init()) return false;
  setAnchorPoint(CGPointZero);
  mEye_ = spriteNamed("Forest_MoaiEye.png");
  mEye_->setPosition(centerOfEyes());
  addChild(mEye_.get());
  return true;
}

void TrovBGForestMoai::resetWithSpeedRatio(float r) {
  mScrollX_ = r * -70;
  // The moai scrolls at the props' speed and starts at a random x between 160 and 240.
  setPosition(CGPointMake(randInt(160, 240), 0));
}

void TrovBGForestMoai::step(float dt) {
  float x = position().x + mScrollX_ * dt;
  // Once fully off the left, the moai reappears 100 points past the right edge.
  if (x + contentSize().width < 0) x = CCDirector::sharedDirector()->winSize().width + 100;
  setPosition(CGPointMake(x, position().y));
}

bool TrovBGForest::init() {
  if (!initWorld("Forest_Back.png", 1.0f, "Forest_Cliff.png", CGPointMake(-30, 0), CGPointMake(79, 147),
                 CGPointMake(1.13f, 1.26f))) {
    return false;
  }
  auto* moai = createAutoreleased<TrovBGForestMoai>(
      [](TrovBGForestMoai* m) { return m->initWithSpriteFrameName("Forest_Moai.png"); });
  addChild(moai);
  mProps_->addObject(moai);
  return true;
}

void TrovBGForest::resetWithSpeedRatio(float r) {
  TrovBG::resetWithSpeedRatio(r);
  moai()->resetWithSpeedRatio(r);
  // Starts the eye looking toward the point (50, 160).
  calcMoaiEye(CGPointMake(50, 160));
}

void TrovBGForest::step(float dt, CGPoint wings) {
  TrovBG::step(dt);
  moai()->step(dt);
  calcMoaiEye(wings);
}

void TrovBGForest::calcMoaiEye(CGPoint w) {
  // A negative y leaves the eye where it was.
  if (w.y < 0) return;
  CGPoint m = moai()->position();
  CGPoint c = moai()->centerOfEyes();
  CGPoint e = CGPointMake(m.x + c.x, m.y + c.y);
  CGPoint q = w;
  // Points within 1 point of the eye centre on an axis are nudged 1 point away, which keeps the
  // slope k in calcViewLocation finite.
  if (std::fabs(w.x - e.x) < 1) q.x = e.x - 1;
  if (std::fabs(w.y - e.y) < 1) q.y = e.y - 1;
  // A target within 5 points is used as it is; a farther one is pulled onto a circle of radius 5
  // around the eye centre. The result is stored relative to the moai.
  if (std::hypot(q.x - e.x, q.y - e.y) > 5) calcViewLocation(&q, e);
  moai()->setEye(CGPointMake(q.x - m.x, q.y - m.y));
}

// Puts q on the circle of radius 5 around c, on the side facing q. For example, with c = (100,
// 100) and q = (130, 140): k = 4/3, dx = 5 / (5/3) = 3, and q becomes (103, 104).
void TrovBGForest::calcViewLocation(CGPoint* q, CGPoint c) {
  if (q->x == c.x) {
    *q = CGPointMake(c.x, q->y > c.y ? c.y + 5 : c.y - 5);
    return;
  }
  // On the line through c and q: y - c.y = k (x - c.x), so (x - c.x)^2 (1 + k^2) = 25.
  float k = (q->y - c.y) / (q->x - c.x);
  float dx = 5 / std::sqrt(1 + k * k);
  float x = q->x <= c.x ? c.x - dx : c.x + dx;
  *q = CGPointMake(x, c.y + k * (x - c.x));
}

// ---- Fire ----------------------------------------------------------------------

bool TrovBGFire::init() {
  if (!initWorld("Fire_Back.png", 2.0f, "Fire_Cliff.png", CGPointMake(-30, 0), CGPointMake(79, 147),
                 CGPointMake(1.3f, 1.08f))) {
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    CCSprite* column = spriteNamed("Fire_Column.png");
    // An anchor y of 0.05 lowers each column by 5% of its height below its position.
    column->setAnchorPoint(CGPointMake(0, 0.05f));
    addChild(column);
    mProps_->addObject(column);
  }
  return true;
}

void TrovBGFire::randomLook(CCSprite* column) {
  // Each random step adds 0.1 to a base scale of 1.6, so a draw of 2 gives 1.8. The rotation is
  // the draw minus 20, so 5 gives -15.
  column->setScale(1.6f + 0.1f * randInt(0, 4));
  column->setRotation(randInt(0, 30) - 20);
}

void TrovBGFire::resetWithSpeedRatio(float r) {
  TrovBG::resetWithSpeedRatio(r);
  float x0 = randInt(120, 240);
  for (unsigned i = 0; i < 3; ++i) {
    randomLook(prop(i));
    prop(i)->setPosition(CGPointMake(x0 + 280.0f * i, 0));
  }
}

void TrovBGFire::step(float dt) {
  TrovBG::step(dt);
  for (unsigned i = 0; i < 3; ++i) {
    CCSprite* column = prop(i);
    float x = column->position().x + mPropScrollX_ * dt;
    // Columns are recycled only when their right edge passes -100, which leaves room for their
    // scale and rotation. They return 200 points past the right edge with a new look.
    if (x + column->contentSize().width < -100) {
      x = winWidth() + 200;
      randomLook(column);
    }
    column->setPosition(CGPointMake(x, column->position().y));
  }
}

// ---- Machine -------------------------------------------------------------------

bool TrovBGMachineProp::init() {
  if (!CCNode::init()) return false;
  // Frames 0 to 2 are the face's idle loop, and frame 3 is the struck face shown by changeFace.
  mFaceFrames_ = trovFramesNamed("Machine_Screen%d.png", 0, 3);
  // With no frames loaded, the face is an empty sprite, which still holds the eyes and head.
  mFace_ = mFaceFrames_->count() > 0
               ? CCSprite::spriteWithSpriteFrame(static_cast<CCSpriteFrame*>(mFaceFrames_->objectAtIndex(0)))
               : CCSprite::node();
  mEyeLeft_ = spriteNamed("Machine_Eye.png");
  mEyeLeft_->setPosition(CGPointMake(26, 33));
  mEyeRight_ = spriteNamed("Machine_Eye.png");
  mEyeRight_->setPosition(CGPointMake(64, 33));
  mEyeRight_->setFlipX(true);
  CCSprite* head = spriteNamed("Machine_Head.png");
  head->setPosition(CGPointMake(48, 31));
  // The eyes and head are children of the face, so they move with it when it is struck.
  mFace_->addChild(mEyeLeft_.get());
  mFace_->addChild(mEyeRight_.get());
  mFace_->addChild(head);
  addChild(mFace_.get());
  mGear_ = spriteNamed("Machine_Gear.png");
  addChild(mGear_.get());
  mHammer_ = spriteNamed("Machine_Hammer.png");
  mHammer_->setAnchorPoint(CGPointZero);
  addChild(mHammer_.get());
  makeBlowActions();
  return true;
}

void TrovBGMachineProp::showFace(unsigned index) {
  // Indexes past the loaded frames are ignored.
  if (index < mFaceFrames_->count()) mFace_->setDisplayFrame(static_cast<CCSpriteFrame*>(mFaceFrames_->objectAtIndex(index)));
}

void TrovBGMachineProp::reset() {
  mDidFaceChanged_ = false;
  // Stopping every running action also frees the kept blow actions to be run again.
  for (CCSprite* s : {mHammer_.get(), mFace_.get(), mGear_.get(), mEyeLeft_.get(), mEyeRight_.get()}) s->stopAllActions();
  // The hammer waits at the top of the screen, and the eyes stay hidden until a face is struck.
  mHammer_->setPosition(CGPointMake(0, CCDirector::sharedDirector()->winSize().height));
  showFace(0);
  mFace_->setPosition(CGPointMake(56, 60));
  mGear_->setPosition(CGPointMake(56, 6));
  mGear_->setRotation(-5);
  mEyeLeft_->setScale(0.7f);
  mEyeRight_->setScale(1.0f);
  mEyeLeft_->setVisible(false);
  mEyeRight_->setVisible(false);
  mFrameIndex_ = 0;
  mElapsed_ = 0;
  mAnimationBegan_ = false;
}

void TrovBGMachineProp::step(float dt) {
  // Once the face is struck, the prop does nothing more until its next reset.
  if (mDidFaceChanged_) return;
  if (!mAnimationBegan_) {
    // The first step after a reset starts the blow.
    mAnimationBegan_ = true;
    runHammerAction();
  }
  stepForChangeFrames(dt);
}

void TrovBGMachineProp::stepForChangeFrames(float dt) {
  if (mDidFaceChanged_) return;  // the struck face keeps its own picture
  mElapsed_ += dt;
  // Every 0.06 seconds the face shows the next frame in the order 0, 1, 2, 0. The remainder
  // carries over, so dt = 0.1 advances one frame and keeps 0.04.
  if (mElapsed_ >= 0.06f) {
    mElapsed_ -= 0.06f;
    mFrameIndex_ += 1;
    if (mFrameIndex_ > 2) mFrameIndex_ = 0;
    showFace(static_cast<unsigned>(mFrameIndex_));
  }
}

void TrovBGMachineProp::makeBlowActions() {
  // Made once and run again at every blow, so that a blow allocates nothing.
  // The moves are aimed where they start (see aim); the calls hold the prop
  // unretained, and its destructor stops them.
  auto moveTo = [](Ref<CCMoveTo>& kept, float duration) {
    kept = Ref<CCMoveTo>(CCMoveTo::actionWithDuration(duration, CGPointZero));
    return kept.get();
  };
  // The blow waits 2.5 seconds, then drops the hammer over 0.3 seconds and pauses 0.02 seconds
  // before calling faceContacted.
  mHammerDrop_ = Ref<CCAction>(CCSequence::actions(
      {CCDelayTime::actionWithDuration(2.5f), CCEaseSineIn::actionWithAction(moveTo(mHammerDropMove_, 0.3f)),
       CCDelayTime::actionWithDuration(0.02f), CCCallBlock::actionWithBlock([this] { faceContacted(); })}));
  mHammerHit_ = Ref<CCAction>(CCEaseSineOut::actionWithAction(moveTo(mHammerHitMove_, 0.05f)));
  // The face dips for 0.05 seconds and then calls changeFace, which finishes the blow.
  mFaceHit_ = Ref<CCAction>(CCSequence::actions({CCEaseSineOut::actionWithAction(moveTo(mFaceHitMove_, 0.05f)),
                                                 CCCallBlock::actionWithBlock([this] { changeFace(); })}));
  mHammerUp_ = Ref<CCAction>(CCEaseSineIn::actionWithAction(moveTo(mHammerUpMove_, 0.05f)));
  mFaceUp_ = Ref<CCAction>(CCEaseSineIn::actionWithAction(moveTo(mFaceUpMove_, 0.06f)));
  // The gear drops while turning to 4 degrees, then rises while turning to 2 degrees, over 0.05
  // seconds each.
  mGearShake_ = Ref<CCAction>(
      CCSequence::actions({CCSpawn::actionOne(moveTo(mGearDownMove_, 0.05f), CCRotateTo::actionWithDuration(0.05f, 4)),
                           CCSpawn::actionOne(moveTo(mGearUpMove_, 0.05f), CCRotateTo::actionWithDuration(0.05f, 2))}));
  // The two eyes squash and stretch in turn, every 0.2 seconds, for as long as the face stays
  // struck.
  mEyeLeftWobble_ = Ref<CCAction>(CCRepeatForever::actionWithAction(static_cast<CCActionInterval*>(CCSequence::actions(
      {CCScaleTo::actionWithDuration(0.2f, 0.6f, 0.8f), CCScaleTo::actionWithDuration(0.2f, 0.8f, 0.6f)}))));
  mEyeRightWobble_ = Ref<CCAction>(CCRepeatForever::actionWithAction(static_cast<CCActionInterval*>(CCSequence::actions(
      {CCScaleTo::actionWithDuration(0.2f, 1.0f, 0.8f), CCScaleTo::actionWithDuration(0.2f, 0.8f, 1.0f)}))));
}

TrovBGMachineProp::~TrovBGMachineProp() {
  // The blow's calls must not outlive the prop they call.
  for (CCSprite* s : {mHammer_.get(), mFace_.get()}) {
    if (s) s->stopAllActions();
  }
}

// Aims a kept move at its destination of this blow before it runs again.
void TrovBGMachineProp::aim(CCMoveTo* move, CGPoint to) { move->initWithDuration(move->duration(), to); }

void TrovBGMachineProp::runHammerAction() {
  float x = mHammer_->position().x;
  // Each move keeps the sprite's current x, so only y changes. Here the hammer falls to 102.
  aim(mHammerDropMove_.get(), CGPointMake(x, 102));
  mHammer_->runAction(mHammerDrop_.get());
}

void TrovBGMachineProp::faceContacted() {
  if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->mapSubSound();
  // The hammer presses to 97 while the face drops to 50, with both moves starting together.
  aim(mHammerHitMove_.get(), CGPointMake(mHammer_->position().x, 97));
  mHammer_->runAction(mHammerHit_.get());
  aim(mFaceHitMove_.get(), CGPointMake(mFace_->position().x, 50));
  mFace_->runAction(mFaceHit_.get());
}

void TrovBGMachineProp::changeFace() {
  // The hammer lifts back to 102 and the face returns to 60, while the gear shakes from its x
  // between -4 and 12.
  aim(mHammerUpMove_.get(), CGPointMake(mHammer_->position().x, 102));
  mHammer_->runAction(mHammerUp_.get());
  aim(mFaceUpMove_.get(), CGPointMake(mFace_->position().x, 60));
  mFace_->runAction(mFaceUp_.get());
  float gx = mGear_->position().x;
  aim(mGearDownMove_.get(), CGPointMake(gx, -4));
  aim(mGearUpMove_.get(), CGPointMake(gx, 12));
  mGear_->runAction(mGearShake_.get());
  // Setting this flag stops step and stepForChangeFrames, so the struck face keeps frame 3.
  mDidFaceChanged_ = true;
  showFace(3);
  mEyeLeft_->setVisible(true);
  mEyeLeft_->runAction(mEyeLeftWobble_.get());
  mEyeRight_->setVisible(true);
  mEyeRight_->runAction(mEyeRightWobble_.get());
}

bool TrovBGMachine::init() {
  if (!initWorld("Machine_Back.png", 1.0f, "Machine_Cliff.png", CGPointMake(-30, 0), CGPointMake(79, 147),
                 CGPointMake(1.1f, 1.01f))) {
    return false;
  }
  for (int i = 0; i < 2; ++i) {
    // Two machine faces are created, and they share the props' scroll.
    auto* face = createAutoreleased<TrovBGMachineProp>();
    addChild(face);
    mProps_->addObject(face);
  }
  return true;
}

void TrovBGMachine::resetWithSpeedRatio(float r) {
  TrovBG::resetWithSpeedRatio(r);
  // The faces start 320 points apart, from a random x between 120 and 240.
  float x0 = randInt(120, 240);
  for (unsigned i = 0; i < 2; ++i) {
    machineProp(i)->reset();
    machineProp(i)->setPosition(CGPointMake(x0 + 320.0f * i, 0));
  }
}

void TrovBGMachine::step(float dt) {
  TrovBG::step(dt);
  for (unsigned i = 0; i < 2; ++i) {
    TrovBGMachineProp* face = machineProp(i);
    // Each face is stepped before it moves, so a blow already in progress continues while the face
    // scrolls.
    face->step(dt);
    float x = face->position().x + mPropScrollX_ * dt;
    // A face whose right edge passes -100 returns 100 points past the right edge. It is reset
    // there, so its next step starts a new blow.
    if (x + face->contentSize().width < -100) {
      x = winWidth() + 100;
      face->reset();
    }
    face->setPosition(CGPointMake(x, face->position().y));
  }
}

void TrovBGMachine::stepForChangeFrames(float dt) {
  // Only the face frames advance; nothing scrolls and no blow starts.
  for (unsigned i = 0; i < 2; ++i) machineProp(i)->stepForChangeFrames(dt);
}

TrovBG* trovBackgroundForWorld(unsigned mapType) {
  // Any map type not listed, Red's included, gets the Red world.
  switch (mapType) {
    case kTrovMapIce: return TrovBGIce::node();
    case kTrovMapForest: return TrovBGForest::node();
    case kTrovMapFire: return TrovBGFire::node();
    case kTrovMapMachine: return TrovBGMachine::node();
    default: return TrovBGRed::node();
  }
}

}  // namespace cb
