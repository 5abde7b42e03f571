// The front end on a headless director: the generated resources, saved data
// in a temporary folder, a recording sound facade, a local game service and
// payment queue in that folder, a recording link opener, and fingers that go
// through the view's own touch path.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/files/CCFileUtils.h"
#include "engine/gl/CCGLView.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "engine/render/CCTextureCache.h"
#include "engine/scene/CCScene.h"
#include "engine/scene/CCScheduler.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovGameCenter.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovSceneRegistry.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/frontend/TrovLinks.h"
#include "game/frontend/TrovMain.h"
#include "game/frontend/TrovStore.h"
#include "platform/app/AlertView.h"
#include "platform/app/Application.h"
#include "platform/app/ViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/Folders.h"
#include "platform/services/GameService.h"
#include "platform/services/PaymentQueue.h"
#include "platform/services/SettingKeys.h"
#include "platform/text/Font.h"
#include "platform/ui/LinkOpener.h"
#include "tests/game/foundation/RecordingSound.h"
#include "tests/support/DirectorFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TouchScript.h"

namespace cb::test {

inline constexpr float kFrame = 1.0f / 60;

class FrontendTest : public DirectorTest {
 public:
  void SetUp() override {
    DirectorTest::SetUp();
    WallClock::setCurrent(&wall_);
    Settings::setCurrent(settings_);
    attachView(480, 320);
    director_->setProjection(kCCDirectorProjection2D);
    savedResources_ = ResourceBundle::mainBundle()->resourcePath();
    ResourceBundle::mainBundle()->setResourcePath(CB_RESOURCE_DIR);
    CCFileUtils::sharedFileUtils()->setBundle(ResourceBundle::mainBundle());
    CCFileUtils::sharedFileUtils()->purgeCachedEntries();
    Font::registerFontsInDirectory(CB_RESOURCE_DIR);
    Folders::setDataDirectory(dir_.path());
    GameService::shared().reset();
    GameService::shared().setStorePath(dir_.file("gameservice.plist"));
    app::AlertCenter::shared().clear();
    TrovDataManager::prepare();
    TrovImageManager::prepare()->prepareMainImage();
    auto facade = std::make_unique<RecordingSoundFacade>(false);
    facade->log = &sounds_;
    TrovSoundManager::prepare(std::move(facade));
    TrovSceneRegistry::clear();
    TrovMain::registerScene();
    PaymentQueue::defaultQueue().reset();
    TrovStore::openPaymentQueue();
    ui::LinkOpener::shared().reset();
    appLinks_.clear();
    // The window whose views lie over the scene (the store's spinner).
    window_ = Ref<app::Window>(app::Window::windowWithFrame(CGRectMake(0, 0, 480, 320)));
    window_->makeKeyAndVisible();
    director_->runWithScene(CCScene::node());
    director_->startAnimation();
    stepFrames(1);
  }

  void TearDown() override {
    AutoreleasePool::drainCurrent();
    DirectorTest::TearDown();
    TrovStore::stopObservingAtLaunch();
    PaymentQueue::defaultQueue().reset();
    drainRunLoop();
    ui::LinkOpener::shared().reset();
    window_ = nullptr;
    TrovSceneRegistry::clear();
    TrovGameCenter::purge();
    TrovSoundManager::purge();
    TrovImageManager::purge();
    TrovDataManager::discardShared();
    GameService::shared().reset();
    app::AlertCenter::shared().clear();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCTextureCache::purgeSharedTextureCache();
    ResourceBundle::mainBundle()->setResourcePath(savedResources_);
    CCFileUtils::sharedFileUtils()->purgeCachedEntries();
    Folders::setDataDirectory("");
    WallClock::setCurrent(nullptr);
    Settings::setCurrent(nullptr);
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

  int countSounds(const std::string& what) const {
    int n = 0;
    for (const SoundCall& c : sounds_)
      if (c.what == "play" && c.file.find(what) != std::string::npos) ++n;
    return n;
  }

  TempDir dir_{"cb-frontend"};
  std::vector<SoundCall> sounds_;
  std::string savedResources_;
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
