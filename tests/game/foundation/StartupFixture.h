// A whole launch of the game on a headless view with a manual clock: data
// and agent folders in a temporary directory, a recording sound facade (no
// sound card), intro images written as fixtures, stand-in scenes for the
// names the intro and the puzzle hand over to.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/foundation/TrovServices.h"
#include "analytics/agent/Tally.h"
#include "analytics/agent/TallyUtil.h"
#include "audio/SimpleAudioEngine.h"
#include "engine/files/CCFileUtils.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "engine/render/CCTextureCache.h"
#include "engine/scene/CCScene.h"
#include "game/foundation/AppController.h"
#include "game/foundation/TrovAnalytics.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovGameCenter.h"
#include "game/foundation/TrovGameServiceScreen.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovSceneRegistry.h"
#include "platform/app/AlertView.h"
#include "platform/app/Application.h"
#include "platform/app/Screen.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/services/Folders.h"
#include "platform/services/GameService.h"
#include "platform/services/Reachability.h"
#include "tests/engine/render/RenderSupport.h"
#include "tests/game/foundation/RecordingSound.h"
#include "tests/support/FakeClocks.h"
#include "tests/support/GLFixture.h"
#include "tests/support/TempDir.h"

namespace cb::test {

// A layer that marks itself as the glare of "Glaring Cave".
class FakeGlaringLayer : public CCLayer, public TrovGlaringLayer {
  CB_OBJECT(FakeGlaringLayer)
 public:
  // Number of removeGlaringSprite calls, so tests can check how often the glare was cleared.
  int removed = 0;
  void removeGlaringSprite() override { ++removed; }
};

class StartupTest : public testing::Test {
 protected:
  // A fresh set of the game's managers for each case.
  TrovScopedServices services_;
  // Points every folder the launch writes to into the temporary directory. It also resets the app,
  // the alerts, the game service and the screen, gives reachability no network interfaces, and
  // replaces the scenes the launch hands over to.
  void SetUp() override {
    ASSERT_NE(headlessSurface(), nullptr);
    WallClock::setCurrent(&wall_);
    Folders::setDataDirectory(dir_.file("data"));
    TallyUtil::setApplicationSupportDirectory(dir_.file("data/support"));
    TallyUtil::setLibraryDirectory(dir_.file("data/agent"));
    GameService::shared().reset();
    GameService::shared().setStorePath(dir_.file("data/gameservice.plist"));
    Reachability::setSource([] { return std::vector<NetworkInterfaceInfo>{}; });
    app::Application::shared().reset();
    app::AlertCenter::shared().clear();
    app::Screen::main().setScale(1);
    app::Screen::main().setBrightnessProvider(std::make_unique<app::ValueBrightness>(0.8));
    prepareRecordingSound(&sounds_, false);
    writeIntroImages();
    TrovSceneRegistry::clear();
    for (const char* name : {"TrovMain", "TrovTrailer"})
      TrovSceneRegistry::registerScene(name, [this, name] {
        shown_.push_back(name);
        CCScene* s = CCScene::node();
        // name[4] tells the two names apart: 'M' in TrovMain, 'T' in TrovTrailer. Each scene gets
        // its own tag, and shown_ records the order of the hand-overs.
        s->setTag(name[4] == 'M' ? kMainTag : kTrailerTag);
        return s;
      });
    // The forest story scene carries a fake glaring layer under TrovGlaringLayer::kTag. glare_
    // keeps the last one made, so a test can count its removals.
    TrovSceneRegistry::registerScene("TrovGameStoryForest", [this] {
      CCScene* s = CCScene::node();
      glare_ = createAutoreleased<FakeGlaringLayer>();
      glare_->setTag(TrovGlaringLayer::kTag);
      s->addChild(glare_);
      return s;
    });
  }

  // Undoes launch and SetUp. The director is stopped and every setting a launch may change is put
  // back before the services, sound, analytics and caches are torn down.
  void TearDown() override {
    app_ = nullptr;
    CCDirector* d = CCDirector::sharedDirector();
    d->end();
    // The director lets go of clock_ here, while clock_ still exists.
    d->setFrameClock(nullptr);
    d->setDelegate(nullptr);
    d->setNotificationNode(nullptr);
    d->setContentScaleFactor(1);
    d->setNextDeltaTimeZero(false);
    if (d->isPaused()) d->resume();
    d->setProjection(kCCDirectorProjection3D);
    headlessSurface();
    app::Application::shared().reset();
    app::AlertCenter::shared().clear();
    TrovSceneRegistry::clear();
    services_.clear();
    SimpleAudioEngine::end();
    Tally::shutdown();
    GameService::shared().reset();
    Reachability::setSource(nullptr);
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCTextureCache::purgeSharedTextureCache();
    // Restores the main bundle that writeIntroImages replaced, and drops lookups cached against
    // the temporary one.
    CCFileUtils::sharedFileUtils()->setBundle(ResourceBundle::mainBundle());
    CCFileUtils::sharedFileUtils()->purgeCachedEntries();
    app::Screen::main().setBrightnessProvider(nullptr);
    Folders::setDataDirectory("");
    // WallClock no longer points at wall_ once the fixture's members are destroyed.
    WallClock::setCurrent(nullptr);
  }

  // Intro images of distinct sizes, so tests can tell which was loaded.
  void writeIntroImages() {
    std::filesystem::create_directories(dir_.file("res"));
    // Sides of 8, 10, 12 and 14 pixels, so a test can tell which intro image was loaded from its
    // size.
    const std::pair<const char*, unsigned> images[] = {
        {"Default.png", 8}, {"Title.png", 10}, {"Default-568h@2x.png", 12}, {"Title-568h@2x.png", 14}};
    for (auto& [name, size] : images) {
      // Four bytes per pixel, each set to 200: Title.png gets 10 * 10 * 4 = 400 bytes.
      std::vector<uint8_t> px(size * size * 4, 200);
      ASSERT_TRUE(writePNG(dir_.file(std::string("res/") + name), size, size, PNG_FORMAT_RGBA, px));
    }
    // File lookups now resolve in the temporary res folder, and the cache purge makes them forget
    // earlier results.
    CCFileUtils::sharedFileUtils()->setBundle(ResourceBundle::bundleWithPath(dir_.file("res")));
    CCFileUtils::sharedFileUtils()->purgeCachedEntries();
  }

  // A save made before the launch (the launch reads it).
  void presave(const std::function<void(TrovDataManager*)>& change) {
    // The manager lives in its own pool, so it is gone before the launch reads the same folder.
    AutoreleasePool pool;
    TrovDataManager* dm = TrovDataManager::managerWithFolder(Folders::library());
    change(dm);
    ASSERT_TRUE(dm->save());
  }

  // A fresh manager reading what is on disk now.
  TrovGameData reread() {
    AutoreleasePool pool;
    // Returned by value, so the data outlives the pool that frees the manager.
    return *TrovDataManager::managerWithFolder(Folders::library())->gameData();
  }

  // Builds a headless surface of the given size and matches the main screen to it. It then
  // launches an AppController on a view of that surface, with the manual frame clock driving the
  // director. Any failure along the way stops the test.
  void launch(float width = 480, float height = 320) {
    platform::SurfaceOptions o;
    o.width = width;
    o.height = height;
    std::string error;
    auto surface = platform::createHeadlessSurface(o, &error);
    ASSERT_TRUE(surface) << error;
    app::Screen::main().setSize(width, height);
    Ref<CCGLView> view(CCGLView::viewWithSurface(std::move(surface), kEAGLColorFormatRGBA8, 0x81A6, false, false, 0));
    ASSERT_TRUE(view);
    // The frame clock advances from wall_, so game time moves only when the test calls step.
    clock_ = std::make_unique<ManualFrameClock>(&wall_);
    CCDirector::sharedDirector()->setFrameClock(clock_.get());
    app_ = adopt(new AppController());
    ASSERT_TRUE(app_->didFinishLaunching(view));
    CCDirector::sharedDirector()->startAnimation();
  }

  // Each frame ticks the manual clock once, then runs the main run loop once.
  void step(int frames) {
    for (int i = 0; i < frames; ++i) {
      clock_->step();
      RunLoop::main().runOnce(0);
    }
  }

  CCScene* running() { return CCDirector::sharedDirector()->runningScene(); }
  IntroLayer* intro() {
    CCScene* s = running();
    if (!s || !s->children() || s->children()->count() == 0) return nullptr;
    // The intro is taken to be the first child of the running scene. The result is null when there
    // is no scene, no child, or a first child that is not an IntroLayer.
    return dynamic_cast<IntroLayer*>(s->children()->objectAtIndex(0));
  }
  void send(platform::InputEvent::Type type) {
    platform::InputEvent e{};
    e.type = type;
    // An event with only its type set, sent through the application.
    app::Application::shared().handleInputEvent(e);
  }

  static constexpr int kMainTag = 101, kTrailerTag = 102;

  AutoreleasePool pool_;
  TempDir dir_{"cb-startup"};
  ManualWallClock wall_{1000.0, 400000000.0};
  std::unique_ptr<ManualFrameClock> clock_;
  std::vector<SoundCall> sounds_;
  std::vector<std::string> shown_;
  FakeGlaringLayer* glare_ = nullptr;
  // Released first in TearDown, before the director is ended.
  Ref<AppController> app_;
};

}  // namespace cb::test
