/*
 * Builds a demo scene holding one DemoLayer. The layer's init stacks its children by z-order:
 * gradient at -2, dark band at -1, hill at 0, star and embers at 1, the finger marker at 2 and the
 * labels at 3. It then enables touches and schedules update. Began and moved touches move the
 * marker, and a began touch also bumps the counter label. Each update advances the clock, spins
 * and pulses the star and rewrites the time label, while draw outlines the window with immediate
 * primitives every frame. Labels whose resources fail to load stay null and are skipped
 * everywhere.
 */
#include "app/DemoScene.h"

#include <cmath>
#include <cstdio>

#include "engine/scene/CCDirector.h"
#include "engine/scene/CCLayer.h"
#include "engine/scene/CCScene.h"
#include "engine/scene/CCScheduler.h"
#include "engine/touch/CCTouchDispatcher.h"
#include "engine/render/CCDrawNode.h"
#include "engine/render/CCDrawingPrimitives.h"
#include "engine/render/CCLabelAtlas.h"
#include "engine/render/CCLabelBMFont.h"
#include "engine/render/CCLabelTTF.h"
#include "engine/render/CCParticleExamples.h"

namespace cb {

namespace {

// A spinning star of segments and dots, drawn once into a draw node.
CCDrawNode* makeStar(float radius) {
  CCDrawNode* star = CCDrawNode::node();
  const int kPoints = 10;
  for (int i = 0; i < kPoints; ++i) {
    // The fraction i/10 of a full turn; for example, i = 5 gives π, so that tip lies at (-radius,
    // 0).
    float a = static_cast<float>(i) / kPoints * 2 * static_cast<float>(M_PI);
    CGPoint tip = CGPointMake(std::cos(a) * radius, std::sin(a) * radius);
    // The green falls by 0.05 per point, from 0.8 at i = 0 to 0.35 at i = 9, while the dot's blue
    // rises from 0.1 to 0.82.
    star->drawSegment(CGPointZero, tip, 3, ccc4f(1.0f, 0.8f - 0.05f * i, 0.2f, 1));
    star->drawDot(tip, 7, ccc4f(0.9f, 0.3f, 0.1f + 0.08f * i, 1));
  }
  return star;
}

// The touchable layer: a marker follows the finger (or the mouse).
class DemoLayer : public CCLayer {
  CB_OBJECT(DemoLayer)
 public:
  bool init() override {
    if (!CCLayer::init()) return false;
    CGSize win = CCDirector::sharedDirector()->winSize();

    addChild(CCLayerGradient::layerWithColor(ccc4(40, 20, 60, 255), ccc4(200, 90, 30, 255)), -2, 0);
    CCLayerColor* band = CCLayerColor::layerWithColor(ccc4(20, 20, 20, 160), win.width, win.height * 0.18f);
    addChild(band, -1, 0);

    // The radius is a quarter of the shorter window side; an 800×600 window gives 150 before the
    // pulsing scale.
    star_ = makeStar(std::min(win.width, win.height) * 0.25f);
    star_->setPosition(CGPointMake(win.width * 0.5f, win.height * 0.55f));
    addChild(star_, 1, 0);

    CCDrawNode* ground = CCDrawNode::node();
    // The hill's peak is at mid-width, 0.2 of the height, just above the band's top at 0.18.
    const CGPoint hill[5] = {{0, 0}, {win.width, 0}, {win.width, win.height * 0.12f}, {win.width * 0.5f, win.height * 0.2f},
                             {0, win.height * 0.1f}};
    ground->drawPolyWithVerts(hill, 5, ccc4f(0.15f, 0.45f, 0.2f, 1), 1.5f, ccc4f(0.05f, 0.2f, 0.05f, 1));
    addChild(ground, 0, 0);

    // Embers rising from the hill, from the fire preset.
    if (CCParticleSystem* fire = CCParticleFire::node()) {
      fire->setPosition(CGPointMake(win.width * 0.5f, win.height * 0.18f));
      addChild(fire, 1, 0);
    }

    marker_ = CCDrawNode::node();
    marker_->drawDot(CGPointZero, 12, ccc4f(1, 1, 1, 0.9f));
    marker_->setPosition(CGPointMake(win.width * 0.8f, win.height * 0.8f));
    addChild(marker_, 2, 0);

    addLabels(win);

    // Enabled only after marker_ exists, because the touch handlers use marker_ without a null
    // check.
    setIsTouchEnabled(true);
    scheduleUpdate();
    return true;
  }

  // A label of each kind: the title in a system font, a touch counter in the
  // game's bitmap font, and the running time on the statistics' digit map.
  // Missing resources leave their label out.
  void addLabels(CGSize win) {
    const CGPoint topRight = CGPointMake(1, 1);
    if (CCLabelTTF* title = CCLabelTTF::labelWithString("Cinderbramble", "Marker Felt", 26)) {
      title->setAnchorPoint(CGPointMake(0, 1));
      title->setPosition(CGPointMake(12, win.height - 10));
      title->setColor(ccc3(255, 230, 150));
      addChild(title, 3, 0);
    }
    // touches_ may stay null; countTouch checks before using it.
    touches_ = CCLabelBMFont::labelWithString("Touches 0", "NougatBMFont.fnt");
    if (touches_) {
      touches_->setAnchorPoint(topRight);
      touches_->setScale(0.6f);
      touches_->setPosition(CGPointMake(win.width - 12, win.height - 10));
      addChild(touches_, 3, 0);
    }
    // Each glyph cell is 12×32 in the image, and the character map starts at '.'.
    clock_ = CCLabelAtlas::labelWithString("0.0", "fps_images.png", 12, 32, '.');
    if (clock_) {
      clock_->setAnchorPoint(topRight);
      clock_->setPosition(CGPointMake(win.width - 12, win.height - 36));
      clock_->setColor(ccc3(150, 220, 255));
      addChild(clock_, 3, 0);
    }
  }

  void countTouch() {
    ++touchCount_;
    // The count still grows with no label to show it.
    if (!touches_) return;
    char text[32];
    // 32 bytes holds "Touches " plus the ten digits of the largest unsigned value.
    std::snprintf(text, sizeof text, "Touches %u", touchCount_);
    touches_->setString(text);
  }

  void registerWithTouchDispatcher() override {
    // Priority 0 with swallowing on: a touch this layer claims is not passed to other targeted
    // delegates.
    CCDirector::sharedDirector()->touchDispatcher()->addTargetedDelegate(this, 0, true);
  }
  int implementedTargetedTouchSelectors() const override {
    // Only began and moved are handled; ended and cancelled are never sent here.
    return kCCTouchSelectorBeganBit | kCCTouchSelectorMovedBit;
  }
  bool ccTouchBegan(CCTouch* touch, CCTouchEvent*) override {
    marker_->setPosition(CCDirector::sharedDirector()->convertTouchToGL(touch));
    countTouch();
    // Returning true claims the touch, which is what makes its moves reach ccTouchMoved.
    return true;
  }
  void ccTouchMoved(CCTouch* touch, CCTouchEvent*) override {
    marker_->setPosition(CCDirector::sharedDirector()->convertTouchToGL(touch));
  }

  void update(float dt) override {
    time_ += dt;
    // Turns 45 degrees a second; a 1/60 s frame adds 0.75.
    star_->setRotation(star_->rotation() + 45 * dt);
    // The scale swings between 0.9 and 1.1 with a period of π seconds.
    star_->setScale(1.0f + 0.1f * std::sin(time_ * 2));
    if (clock_) {
      char text[32];
      // One decimal place, so a time of 12.34 shows as "12.3".
      std::snprintf(text, sizeof text, "%.1f", static_cast<double>(time_));
      clock_->setString(text);
    }
  }

  void draw() override {
    // An outline around the window, drawn with the immediate primitives.
    CGSize win = CCDirector::sharedDirector()->winSize();
    // A rectangle inset 4 points from each window edge, closed by drawPoly.
    const CGPoint frame[4] = {{4, 4}, {win.width - 4, 4}, {win.width - 4, win.height - 4}, {4, win.height - 4}};
    drawColor4B(255, 230, 150, 255);
    drawPoly(frame, 4, true);
    drawLine(CGPointMake(4, win.height * 0.5f), CGPointMake(win.width - 4, win.height * 0.5f));
  }

 private:
  CCDrawNode* star_ = nullptr;    // a child
  CCDrawNode* marker_ = nullptr;  // a child
  CCLabelBMFont* touches_ = nullptr;  // a child
  CCLabelAtlas* clock_ = nullptr;     // a child
  unsigned touchCount_ = 0;
  float time_ = 0;
};

}  // namespace

CCScene* makeDemoScene() {
  CCScene* scene = CCScene::node();
  // The layer is owned by the scene once it is added as a child.
  scene->addChild(createAutoreleased<DemoLayer>(), 0, 0);
  return scene;
}

}  // namespace cb
