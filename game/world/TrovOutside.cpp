/*
 * Draws the sky seen beyond the cave as a gradient layer carrying two stars, four smogs and two
 * clouds that scroll left at different speeds and wrap back to the right border.
 * resetWithSpeedRatio must run before step: it sets the speeds, lays the sprites out and hides the
 * layer with the reveal edge mScissorX at the right border. step keeps the layer hidden until
 * mVirtualDistance has counted down far enough, then moves the edge left while scrolling the
 * sprites. visit reads the same edge and clips drawing to its right until the edge reaches 0.
 */
#include "game/world/TrovOutside.h"

#include "engine/gl/ccGLStateCache.h"
#include "engine/render/CCSprite.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/TrovImageManager.h"
#include "platform/app/Screen.h"

namespace cb {

namespace {

CCSprite* skySprite(const char* name) {
  CCSprite* s = CCSprite::spriteWithSpriteFrameName(name);
  if (s == nullptr) s = CCSprite::node();  // a missing frame still scrolls, empty
  s->setAnchorPoint(CGPointZero);
  return s;
}

float winWidth() { return CCDirector::sharedDirector()->winSize().width; }

}  // namespace

TrovOutside* TrovOutside::node() { return createAutoreleased<TrovOutside>(); }

bool TrovOutside::init() {
  if (!initWithColor(ccc4(13, 49, 97, 255), ccc4(14, 61, 146, 255))) return false;
  TrovImageManager* im = TrovImageManager::im();
  mIsRetinaSupported_ = im != nullptr && im->isRetinaSupported();
  mStars_ = CCArray::array();
  mSmogs_ = CCArray::array();
  mClouds_ = CCArray::array();
  // Two passes build two stars (z 0), four smogs (z 1, alternating Smog1 and Smog2) and two clouds
  // (z 2), so each kind has a pair to leapfrog across the screen.
  for (int i = 0; i < 2; ++i) {
    CCSprite* star = skySprite("Outside_Stars.png");
    addChild(star, 0);
    mStars_->addObject(star);
    for (const char* name : {"Outside_Smog1.png", "Outside_Smog2.png"}) {
      CCSprite* smog = skySprite(name);
      smog->setBlendFunc(ccBlendFunc{GL_DST_COLOR, GL_ONE});
      smog->setScale(2.0f);
      addChild(smog, 1);
      mSmogs_->addObject(smog);
    }
    CCSprite* cloud = skySprite("Outside_Cloud.png");
    cloud->setScale(2.0f);
    addChild(cloud, 2);
    mClouds_->addObject(cloud);
  }
  return true;
}

// The whole scene moves at -140r and the layers at 1/5, 3/10 and 1/2 of that, farthest slowest;
// mVirtualDistance is left as it is.
void TrovOutside::resetWithSpeedRatio(float r) {
  mScrollX_Star_ = -28 * r;
  mScrollX_Smog_ = -42 * r;
  mScrollX_Cloud_ = -70 * r;
  mScrollX_ = -140 * r;
  mScissorX_ = winWidth();
  for (unsigned i = 0; i < 2; ++i) {
    CCSprite* star = at(mStars_, i);
    star->setPosition(CGPointMake(i * star->contentSize().width, 0));
  }
  for (unsigned i = 0; i < 4; ++i) at(mSmogs_, i)->setPosition(CGPointMake(300.0f * i - 200, 0));
  float cloudWidth = at(mClouds_, 1)->contentSize().width;
  at(mClouds_, 0)->setPosition(CGPointMake(-50, 0));
  // Clouds are drawn at twice their size, so with width w the first spans -50 to 2w-50 and the
  // second starts at 2w-100, overlapping it by 50.
  at(mClouds_, 1)->setPosition(CGPointMake((2 * cloudWidth - 50) - 50, 0));
  setVisible(false);
  mDidFullDisplayed_ = false;
}

void TrovOutside::step(float dt) {
  if (!visible()) {
    mVirtualDistance_ += mScrollX_ * dt;
    // While hidden, mVirtualDistance falls at the scene speed; on a 480-wide window the layer
    // appears once it drops below 430.
    if (mVirtualDistance_ < winWidth() - 50) setVisible(true);
    return;
  }
  if (!mDidFullDisplayed_) {
    // The clamp happens on the step after the edge crosses zero, so mScissorX can be briefly
    // negative.
    if (mScissorX_ <= 0) {
      mScissorX_ = 0;
      mDidFullDisplayed_ = true;
    } else {
      mScissorX_ += mScrollX_ * dt;
    }
  }
  for (unsigned i = 0; i < 2; ++i) {
    stepWithSprite(at(mStars_, i), mScrollX_Star_ * dt);
    stepWithSprite(at(mSmogs_, 2 * i), mScrollX_Smog_ * dt);
    stepWithSprite(at(mSmogs_, 2 * i + 1), mScrollX_Smog_ * dt);
    stepWithSprite(at(mClouds_, i), mScrollX_Cloud_ * dt);
  }
}

void TrovOutside::stepWithSprite(CCSprite* sprite, float dx) {
  float x = sprite->position().x + dx;
  // A sprite that has moved past the left border by its scaled width jumps to the right border.
  if (x + sprite->contentSize().width * sprite->scaleX() < 0) x = winWidth();
  sprite->setPosition(CGPointMake(x, 0));
}

TrovScissorRect TrovOutside::scissorRectFor(float s, bool retina, float scissorX, CGSize win) {
  if (s != 1 && retina) {
    // On a scaled retina screen the box is in pixels: s 2, edge 100, window 480x320 gives {200, 0,
    // 762, 640}; otherwise the same input gives {100, 0, 381, 320}.
    return {static_cast<int>(s * scissorX), 0, static_cast<int>(s * (win.width + 1) - s * scissorX),
            static_cast<int>(s * win.height)};
  }
  return {static_cast<int>(scissorX), 0, static_cast<int>(win.width + 1 - scissorX), static_cast<int>(win.height)};
}

void TrovOutside::visit() {
  if (mDidFullDisplayed_) {
    CCLayerGradient::visit();
    return;
  }
  TrovScissorRect r = scissorRectFor(app::Screen::main().scale(), mIsRetinaSupported_, mScissorX_,
                                     CCDirector::sharedDirector()->winSize());
  glEnable(GL_SCISSOR_TEST);
  glScissor(r.x, r.y, r.width, r.height);
  CCLayerGradient::visit();
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace cb
