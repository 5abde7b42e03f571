// Fixtures of the game-foundation tests: a headless director with a running
// scene, sprite frames made in memory, sheets written into a temporary
// resource folder, and a touch driver that goes through the dispatcher.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/CCDirector.h"
#include "engine/scene/CCScene.h"
#include "engine/touch/CCTouch.h"
#include "engine/touch/CCTouchDispatcher.h"
#include "engine/render/CCSpriteFrame.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "engine/render/CCTextureCache.h"
#include "engine/render/Image.h"
#include "tests/support/DirectorFixture.h"

namespace cb::test {

// A texture of the given size in pixels, cached under `key`.
inline CCTexture2D* makeTexture(const std::string& key, unsigned w, unsigned h) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 255);
  Image* image = Image::imageWithRGBA(w, h, std::move(rgba), ImageAlphaInfo::PremultipliedLast);
  return CCTextureCache::sharedTextureCache()->addCGImage(image, key);
}

// A frame of `size` points at `origin` in a 256 x 256 texture, in the shared cache.
inline CCSpriteFrame* addFrame(const std::string& name, CGSize size, CGPoint origin = CGPointZero,
                               bool rotated = false, CGPoint offset = CGPointZero) {
  CCTexture2D* tex = makeTexture("test-sheet", 256, 256);
  // A rotated frame keeps the sprite's size; the sheet holds it turned.
  CCSpriteFrame* frame = CCSpriteFrame::frameWithTexture(tex, CGRectMake(origin.x, origin.y, size.width, size.height),
                                                         rotated, offset, size);
  CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFrame(frame, name);
  return frame;
}

class GameTest : public DirectorTest {
 protected:
  void SetUp() override {
    DirectorTest::SetUp();
    attachView(480, 320);
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    scene_ = CCScene::node();
    director_->runWithScene(scene_);
    director_->startAnimation();
    stepFrames(1);
  }
  void TearDown() override {
    scene_ = nullptr;
    DirectorTest::TearDown();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCTextureCache::purgeSharedTextureCache();
  }

  // Touches in GL coordinates (origin bottom left) through the dispatcher.
  CCTouch* touchAt(CGPoint gl) {
    CGPoint ui = director_->convertToUI(gl);
    return CCTouch::touchWithLocation(ui, 0);
  }
  void send(CCTouch* touch, CCTouchPhase phase, CGPoint gl) {
    if (phase != CCTouchPhase::Began) touch->update(director_->convertToUI(gl), phase, 0);
    Set* set = Set::set();
    set->addObject(touch);
    CCTouchEvent* event = CCTouchEvent::eventWithTouches(set, 0);
    CCTouchDispatcher* d = director_->touchDispatcher();
    switch (phase) {
      case CCTouchPhase::Began: d->touchesBegan(set, event); break;
      case CCTouchPhase::Moved: d->touchesMoved(set, event); break;
      case CCTouchPhase::Ended: d->touchesEnded(set, event); break;
      default: d->touchesCancelled(set, event); break;
    }
  }
  // A whole tap: down at `from`, optionally moved to `to`, up at `to`.
  void tap(CGPoint from, CGPoint to) {
    Ref<CCTouch> t(touchAt(from));
    send(t, CCTouchPhase::Began, from);
    if (from.x != to.x || from.y != to.y) send(t, CCTouchPhase::Moved, to);
    send(t, CCTouchPhase::Ended, to);
  }

  Ref<CCScene> scene_;
};

}  // namespace cb::test
