// Endless runs on a headless director: the arcade stage's set-up (generated
// resources, saved data in a temporary folder, recorded sounds, the seeded
// stream, the pilot's finger through the view's touch path) with the endless
// worlds registered and the local game service kept in the same folder.
#pragma once

#include <string>

#include "game/foundation/TrovGameCenter.h"
#include "game/modes/endless/TrovGameInfinity.h"
#include "game/world/TrovGameUIFail.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/GameService.h"
#include "tests/game/modes/ArcadeFixture.h"

namespace cb::test {

class EndlessTest : public ArcadeTest {
 protected:
  void SetUp() override {
    ArcadeTest::SetUp();
    GameService::shared().reset();
    GameService::shared().setStorePath(dir_.file("Library/gameservice.plist"));
    TrovGameCenter::purge();
    TrovGameCenter::prepare();
    settle();
    TrovGameInfinity::registerScenes();
  }
  void TearDown() override {
    ArcadeTest::TearDown();
    TrovGameCenter::purge();
    GameService::shared().reset();
  }

  // Runs what the game service queued on the main loop.
  void settle() {
    for (int i = 0; i < 5; ++i) RunLoop::main().runOnce(0);
  }

  // A fresh endless run of `world` on the seeded stream with `eggs` owned and
  // `bead` selected, shown after one frame.
  TrovGameInfinity* startRun(unsigned world, uint64_t seed, uint32_t eggs = 0, uint32_t bead = 0) {
    gameData()->gameMode = kTrovGameModeInfinity;
    gameData()->mapType = world;
    gameData()->infinity.egg = eggs;
    TrovDataManager::dm()->beadData()->selectedIndex = bead;
    // The ability's first-use alert is not part of this mode.
    if (bead < kTrovBeadCount) TrovDataManager::dm()->beadData()->bead[bead].didUsed = true;
    seedRandom(seed);
    const std::string name = std::string("TrovGameInfinity") + AppController::worldName(world);
    director_->replaceScene(TrovSceneRegistry::sceneNamed(name));
    stepFrames(1);
    AutoreleasePool::drainCurrent();
    return dynamic_cast<TrovGameInfinity*>(trovGameInScene(director_->runningScene()));
  }

  // A finger on the left half (the ability) goes down or up, then a frame.
  // Lifting it stops a running ability.
  void leftDown(int finger) {
    TouchScript s;
    s.down(0, finger, {100, 160 + 10.0f * static_cast<float>(finger)});
    stepLogic(&s, 0);
  }
  void leftUp(int finger) {
    TouchScript s;
    s.up(0, finger, {100, 160 + 10.0f * static_cast<float>(finger)});
    stepLogic(&s, 0);
  }
  // A tap on the left half.
  void touchLeft() {
    leftDown(2);
    leftUp(2);
  }

  int ignored() const { return countSounds("Ignore.caf"); }
};

}  // namespace cb::test
