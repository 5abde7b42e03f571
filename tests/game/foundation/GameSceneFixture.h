// The game on a headless director, as the front end and the stages share it:
// the generated resources, saved data in a temporary folder, the image
// manager with the front end's sheets, and a recording sound facade.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/foundation/TrovServices.h"
#include "engine/files/CCFileUtils.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "engine/render/CCTextureCache.h"
#include "engine/scene/CCScene.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovSceneRegistry.h"
#include "game/foundation/TrovSoundManager.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/services/Folders.h"
#include "platform/text/Font.h"
#include "tests/game/foundation/RecordingSound.h"
#include "tests/support/DirectorFixture.h"
#include "tests/support/TempDir.h"

namespace cb::test {

inline constexpr float kFrame = 1.0f / 60;

class GameSceneTest : public DirectorTest {
 protected:
  // A fresh set of the game's managers for each case.
  TrovScopedServices services_;
  explicit GameSceneTest(const char* dirName) : dir_(dirName) {}

  // Everything up to the scenes: subclasses register theirs, then call
  // startEmptyScene().
  void SetUp() override {
    DirectorTest::SetUp();
    WallClock::setCurrent(&wall_);
    attachView(480, 320);
    director_->setProjection(kCCDirectorProjection2D);
    savedResources_ = ResourceBundle::mainBundle()->resourcePath();
    ResourceBundle::mainBundle()->setResourcePath(CB_RESOURCE_DIR);
    CCFileUtils::sharedFileUtils()->setBundle(ResourceBundle::mainBundle());
    CCFileUtils::sharedFileUtils()->purgeCachedEntries();
    Font::registerFontsInDirectory(CB_RESOURCE_DIR);
    Folders::setDataDirectory(dir_.path());
  }

  // The managers over the saved data, the scene registry emptied.
  void prepareManagers() {
    TrovDataManager::prepare();
    // The front end's sheets stay loaded under a stage (the tree is there).
    TrovImageManager::prepare()->prepareMainImage();
    auto facade = std::make_unique<RecordingSoundFacade>(false);
    facade->log = &sounds_;
    TrovSoundManager::prepare(std::move(facade));
    TrovSceneRegistry::clear();
  }

  void startEmptyScene() {
    director_->runWithScene(CCScene::node());
    director_->startAnimation();
    stepFrames(1);
  }

  void TearDown() override {
    // What a test made goes while its context and caches are still there.
    AutoreleasePool::drainCurrent();
    DirectorTest::TearDown();
    tearDownServices();
    TrovSceneRegistry::clear();
    services_.clear();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCTextureCache::purgeSharedTextureCache();
    ResourceBundle::mainBundle()->setResourcePath(savedResources_);
    CCFileUtils::sharedFileUtils()->purgeCachedEntries();
    Folders::setDataDirectory("");
    WallClock::setCurrent(nullptr);
  }
  // What a subclass set up beside the managers, after the director's end.
  virtual void tearDownServices() {}

  // How many times a sound whose file name holds `what` was played.
  int countSounds(const std::string& what) const {
    int n = 0;
    for (const SoundCall& c : sounds_)
      if (c.what == "play" && c.file.find(what) != std::string::npos) ++n;
    return n;
  }

  TempDir dir_;
  std::vector<SoundCall> sounds_;
  std::string savedResources_;
};

}  // namespace cb::test
