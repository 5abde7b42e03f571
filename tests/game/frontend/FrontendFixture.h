// The front end on a headless director: the generated resources, saved data
// in a temporary folder, a recording sound facade, a local game service and
// payment queue in that folder, a recording link opener, and fingers that go
// through the view's own touch path.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/gl/CCGLView.h"
#include "engine/scene/CCScene.h"
#include "engine/scene/CCScheduler.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovGameCenter.h"
#include "game/frontend/TrovLinks.h"
#include "game/frontend/TrovMain.h"
#include "game/frontend/TrovStore.h"
#include "platform/app/AlertView.h"
#include "platform/app/Application.h"
#include "platform/app/ViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/GameService.h"
#include "platform/services/PaymentQueue.h"
#include "platform/services/SettingKeys.h"
#include "platform/text/Font.h"
#include "platform/ui/LinkOpener.h"
#include "tests/game/foundation/GameSceneFixture.h"
#include "tests/support/TouchScript.h"

namespace cb::test {

class FrontendTest : public GameSceneTest {
 public:
  FrontendTest() : GameSceneTest("cb-frontend") {}

  void SetUp() override {
    GameSceneTest::SetUp();
    Settings::setCurrent(settings_);
    GameService::shared().reset();
    GameService::shared().setStorePath(dir_.file("gameservice.plist"));
    app::AlertCenter::shared().clear();
    prepareManagers();
    TrovMain::registerScene();
    PaymentQueue::defaultQueue().reset();
    TrovStore::openPaymentQueue();
    ui::LinkOpener::shared().reset();
    appLinks_.clear();
    // The window whose views lie over the scene (the store's spinner).
    window_ = Ref<app::Window>(app::Window::windowWithFrame(CGRectMake(0, 0, 480, 320)));
    window_->makeKeyAndVisible();
    startEmptyScene();
  }

  void tearDownServices() override {
    TrovStore::stopObservingAtLaunch();
    PaymentQueue::defaultQueue().reset();
    drainRunLoop();
    ui::LinkOpener::shared().reset();
    window_ = nullptr;
    TrovGameCenter::purge();
    GameService::shared().reset();
    app::AlertCenter::shared().clear();
  }

  void TearDown() override {
    GameSceneTest::TearDown();
    Settings::setCurrent(nullptr);
  }

  // The debug overlay outlines in white what the art alone leaves coloured
  // at the probes: not every probe is white before addDebugDraw, each after.
  void expectDebugOutlinesAt(const std::vector<CGPoint>& probes, const std::function<void()>& addDebugDraw) {
    const std::array<uint8_t, 4> white = {255, 255, 255, 255};
    auto whiteAt = [&](CGPoint p) {
      return colourNear(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)), 1, white);
    };
    frames(1);
    int whiteBefore = 0;
    for (CGPoint p : probes) whiteBefore += whiteAt(p);
    EXPECT_LT(whiteBefore, static_cast<int>(probes.size()));
    addDebugDraw();
    frames(1);
    for (CGPoint p : probes) EXPECT_TRUE(whiteAt(p)) << p.x << "," << p.y;
  }

  TrovGameData* game() { return TrovDataManager::dm()->gameData(); }
  TrovStoryData* story() { return TrovDataManager::dm()->storyData(); }
  TrovBeadData* beads() { return TrovDataManager::dm()->beadData(); }
  TrovIngredientData* ingredients() { return TrovDataManager::dm()->ingredientData(); }

  // A fresh hub as the running scene, shown after one frame.
  TrovMain* openHub() {
    director_->replaceScene(TrovMain::scene());
    stepFrames(1);
    AutoreleasePool::drainCurrent();
    return hub();
  }
  TrovMain* hub() {
    CCScene* s = director_->runningScene();
    if (!s || !s->children() || s->children()->count() == 0) return nullptr;
    return dynamic_cast<TrovMain*>(s->children()->objectAtIndex(0));
  }
  template <class T>
  T* panel() {
    TrovMain* h = hub();
    return h ? dynamic_cast<T*>(h->panel()) : nullptr;
  }

  // Frames with the run loop's tasks (the payment queue's deliveries).
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      stepFrames(1);
      drainRunLoop();
      AutoreleasePool::drainCurrent();
    }
  }
  static void drainRunLoop() {
    while (RunLoop::main().runOnce(0) > 0) {
    }
  }

  // A tap at a point of the screen through the view, then a few frames.
  void tap(CGPoint at, int settle = 2) {
    TouchScript s;
    s.tap(0, 5, at);
    s.feed(director_->view(), 0);
    s.feed(director_->view(), 1);
    frames(settle);
  }
  // Where a node's position lies on the screen.
  static CGPoint onScreen(CCNode* n) {
    return n && n->parent() ? n->parent()->convertToWorldSpace(n->position()) : CGPointZero;
  }
  // The middle of a node's box on the screen.
  static CGPoint middleOf(CCNode* n) {
    const CGSize s = n->contentSize();
    return n->convertToWorldSpace(CGPointMake(s.width / 2, s.height / 2));
  }

  int alertsTitled(const std::string& title) const {
    int n = 0;
    for (const app::AlertRecord& r : app::AlertCenter::shared().history())
      if (r.title == title) ++n;
    return n;
  }

  // Links handed to the view layer's opener (recorded in tests, in order).
  static const std::vector<std::string>& openedLinks() { return ui::LinkOpener::shared().openedLinks(); }
  // An installed application answering its own link scheme; its links land in appLinks_.
  void installApp(const std::string& scheme) {
    ui::LinkOpener::shared().registerScheme(scheme, [this](const std::string& url) {
      appLinks_.push_back(url);
      return true;
    });
  }
  std::vector<std::string> appLinks_;
  Ref<app::Window> window_;
  std::shared_ptr<Settings> settings_ = std::make_shared<Settings>();
};

}  // namespace cb::test
