// A run of the cave on a headless director: save data in a folder of its
// own, the generated resources, a recording sound facade and the game's
// random stream seeded, so each test starts from the same stage.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/render/CCParticleSystemQuad.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovHelpHand.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovServices.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/world/TrovBG.h"
#include "game/world/TrovBubble.h"
#include "game/world/TrovGame.h"
#include "game/world/TrovGate.h"
#include "game/world/TrovGold.h"
#include "game/world/TrovHelp.h"
#include "game/world/TrovMob.h"
#include "game/world/TrovOutside.h"
#include "game/world/TrovPillar.h"
#include "game/world/TrovSkewerTree.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/services/Folders.h"
#include "platform/services/Settings.h"
#include "tests/game/foundation/RecordingSound.h"
#include "tests/game/world/WorldFixture.h"
#include "tests/support/TempDir.h"

namespace cb::test {

// Records every call and never reaches the audio engine.
class QuietSoundFacade : public RecordingSoundFacade {
 public:
  QuietSoundFacade() : RecordingSoundFacade(false) {}
  void pauseBackgroundMusic() override {}
  void setBackgroundMusicLoop(bool) override {}
  float currentTimeOfBackgroundMusic() override { return 0; }
  bool isBackgroundMusicPlaying() override { return false; }
};

// The pool sizes of a game made by a test.
struct Pools {
  uint32_t golds = 0, stars = 0, bubbles = 0, pillars = 0;
};

class GameLayerTest : public GameTest {
 protected:
  // A fresh set of the game's managers for each case.
  TrovScopedServices services_;
  static constexpr uint64_t kSeed = 20261213;

  void SetUp() override {
    GameTest::SetUp();
    Settings::setCurrent(std::make_shared<Settings>());
    Folders::setDataDirectory(dir_.path());
    TrovDataManager::prepare();
    resourcePath_ = ResourceBundle::mainBundle()->resourcePath();
    ResourceBundle::mainBundle()->setResourcePath(CB_STAGE_RESOURCE_DIR);
    // The sheets the application loads at start-up, for every screen.
    TrovImageManager::prepare()->prepareMainImage();
    auto facade = std::make_unique<QuietSoundFacade>();
    facade_ = facade.get();
    facade_->log = &sounds_;
    TrovSoundManager::prepare(std::move(facade));
    TrovGameData* g = data()->gameData();
    g->level = 1;
    g->gameMode = kTrovGameModeArcade;
    g->mapType = kTrovMapRed;
    data()->beadData()->selectedIndex = 0;
    data()->beadData()->bead[0].didUsed = true;
    seedRandom(kSeed);
  }
  void TearDown() override {
    if (game_) game_->removeFromParentAndCleanup(true);
    game_ = nullptr;
    services_.clear();
    ResourceBundle::mainBundle()->setResourcePath(resourcePath_);
    Folders::setDataDirectory("");
    Settings::setCurrent(nullptr);
    GameTest::TearDown();
  }

  TrovDataManager* data() { return TrovDataManager::dm(); }

  // A game of class T with the given pools, running in the scene.
  template <class T = TrovGame>
  T* makeGame(Pools pools = {}) {
    T* game = createAutoreleased<T>([&](T* g) {
      g->setMNumberOfGold(pools.golds);
      g->setMNumberOfStar(pools.stars);
      g->setMNumberOfBubble(pools.bubbles);
      g->setMNumberOfPillar(pools.pillars);
      return g->init();
    });
    if (game) {
      scene_->addChild(game);
      game_ = Ref<TrovGame>(game);
    }
    return game;
  }

  // The file the sound manager plays for one of its events.
  std::string soundFileOf(void (TrovSoundManager::*event)()) {
    std::vector<SoundCall> probe;
    std::vector<SoundCall>* kept = facade_->log;
    facade_->log = &probe;
    (TrovSoundManager::sm()->*event)();
    facade_->log = kept;
    for (const SoundCall& c : probe)
      if (c.what == "play") return c.file;
    return "";
  }
  bool played(void (TrovSoundManager::*event)()) {
    const std::string file = soundFileOf(event);
    if (file.empty()) return false;
    for (const SoundCall& c : sounds_)
      if (c.what == "play" && c.file == file) return true;
    return false;
  }

  // How many children of the game are of class T.
  template <class T>
  int childrenOf(TrovGame* game) {
    int n = 0;
    if (CCArray* kids = game->children())
      for (Object* o : *kids) n += dynamic_cast<T*>(o) ? 1 : 0;
    return n;
  }

  TempDir dir_{"cb-stage"};
  std::string resourcePath_;
  std::vector<SoundCall> sounds_;
  RecordingSoundFacade* facade_ = nullptr;
  Ref<TrovGame> game_;
};

}  // namespace cb::test
