#include "app/DemoScene.h"

#include <cmath>

#include "engine/core/CCDirector.h"
#include "engine/core/CCLayer.h"
#include "engine/core/CCScene.h"
#include "engine/core/CCScheduler.h"
#include "engine/core/touch/CCTouchDispatcher.h"
#include "engine/render/CCDrawNode.h"
#include "engine/render/CCDrawingPrimitives.h"
#include "engine/render/CCParticleExamples.h"

namespace cb {

namespace {

// A spinning star of segments and dots, drawn once into a draw node.
CCDrawNode* makeStar(float radius) {
  CCDrawNode* star = CCDrawNode::node();
  const int kPoints = 10;
  for (int i = 0; i < kPoints; ++i) {
    float a = static_cast<float>(i) / kPoints * 2 * static_cast<float>(M_PI);
    CGPoint tip = CGPointMake(std::cos(a) * radius, std::sin(a) * radius);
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

    star_ = makeStar(std::min(win.width, win.height) * 0.25f);
    star_->setPosition(CGPointMake(win.width * 0.5f, win.height * 0.55f));
    addChild(star_, 1, 0);

    CCDrawNode* ground = CCDrawNode::node();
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

    setIsTouchEnabled(true);
    scheduleUpdate();
    return true;
  }

  void registerWithTouchDispatcher() override {
    CCDirector::sharedDirector()->touchDispatcher()->addTargetedDelegate(this, 0, true);
  }
  int implementedTargetedTouchSelectors() const override {
    return kCCTouchSelectorBeganBit | kCCTouchSelectorMovedBit;
  }
  bool ccTouchBegan(CCTouch* touch, CCTouchEvent*) override {
    marker_->setPosition(CCDirector::sharedDirector()->convertTouchToGL(touch));
    return true;
  }
  void ccTouchMoved(CCTouch* touch, CCTouchEvent*) override {
    marker_->setPosition(CCDirector::sharedDirector()->convertTouchToGL(touch));
  }

  void update(float dt) override {
    time_ += dt;
    star_->setRotation(star_->rotation() + 45 * dt);
    star_->setScale(1.0f + 0.1f * std::sin(time_ * 2));
  }

  void draw() override {
    // An outline around the window, drawn with the immediate primitives.
    CGSize win = CCDirector::sharedDirector()->winSize();
    const CGPoint frame[4] = {{4, 4}, {win.width - 4, 4}, {win.width - 4, win.height - 4}, {4, win.height - 4}};
    drawColor4B(255, 230, 150, 255);
    drawPoly(frame, 4, true);
    drawLine(CGPointMake(4, win.height * 0.5f), CGPointMake(win.width - 4, win.height * 0.5f));
  }

 private:
  CCDrawNode* star_ = nullptr;    // a child
  CCDrawNode* marker_ = nullptr;  // a child
  float time_ = 0;
};

}  // namespace

CCScene* makeDemoScene() {
  CCScene* scene = CCScene::node();
  scene->addChild(createAutoreleased<DemoLayer>(), 0, 0);
  return scene;
}

}  // namespace cb
