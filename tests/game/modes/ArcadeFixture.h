// Whole arcade stages on the game's headless director, the seeded stream, and
// the pilot's finger going through the view's own touch path.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/gl/CCGLView.h"
#include "engine/render/CCParticleSystemQuad.h"
#include "engine/scene/CCScene.h"
#include "engine/scene/CCScheduler.h"
#include "game/foundation/AppController.h"
#include "game/foundation/TrovHelpHand.h"
#include "game/foundation/TrovSceneRegistry.h"
#include "game/modes/TrovAutopilotGame.h"
#include "game/modes/TrovGameArcade.h"
#include "game/world/TrovBG.h"
#include "game/world/TrovBubble.h"
#include "game/world/TrovGate.h"
#include "game/world/TrovGold.h"
#include "game/world/TrovHelp.h"
#include "game/world/TrovMob.h"
#include "game/world/TrovOutside.h"
#include "game/world/TrovPillar.h"
#include "game/world/TrovSkewerTree.h"
#include "platform/foundation/Random.h"
#include "platform/gl/Screenshot.h"
#include "tests/game/foundation/GameSceneFixture.h"
#include "tests/game/modes/StageTrace.h"
#include "tests/support/TouchScript.h"

namespace cb::test {

inline constexpr int kMainSceneTag = 4242;
// The fly finger: the middle of the right half.
inline constexpr int kFlyFinger = 1;
inline const CGPoint kFlyPoint = {360, 160};

class ArcadeTest : public GameSceneTest {
 protected:
  ArcadeTest() : GameSceneTest("cb-arcade") {}

  void SetUp() override {
    GameSceneTest::SetUp();
    prepareManagers();
    TrovGameArcade::registerScenes();
    TrovSceneRegistry::registerScene("TrovMain", [] {
      CCScene* s = CCScene::node();
      s->setTag(kMainSceneTag);
      return s;
    });
    startEmptyScene();
  }

  TrovGameData* gameData() { return TrovDataManager::dm()->gameData(); }

  // A fresh stage of `world` on the seeded stream, shown after one frame.
  TrovGame* startStage(unsigned world, uint64_t seed, uint32_t level = 1) {
    gameData()->gameMode = kTrovGameModeArcade;
    gameData()->mapType = world;
    gameData()->level = level;
    seedRandom(seed);
    director_->replaceScene(TrovSceneRegistry::sceneNamed(std::string("TrovGame") + AppController::worldName(world)));
    stepFrames(1);
    AutoreleasePool::drainCurrent();
    return trovGameInScene(director_->runningScene());
  }

  // One frame without drawing: the script's touches of `frame`, then the
  // scheduler.
  void stepLogic(const TouchScript* script = nullptr, unsigned frame = 0) {
    if (script) script->feed(director_->view(), frame);
    wall_.advance(kFrame);
    director_->scheduler()->update(kFrame);
    AutoreleasePool::drainCurrent();
  }

  // Flies with the pilot until an overlay opens. Its touches are written into
  // `script` (frame 0 is the first flown frame) and played from there, so the
  // run can be replayed; the trace gets one hash a frame.
  TrovRunOutcome fly(TrovGame* g, int maxFrames, TouchScript* script, std::vector<uint64_t>* trace = nullptr) {
    TrovAutopilotFinger finger;
    bool down = false;
    for (int f = 0; f < maxFrames && trovRunOutcome(g) == TrovRunOutcome::Running; ++f) {
      const bool want = finger.wantsDown(g);
      if (want != down) {
        if (want) script->down(f, kFlyFinger, kFlyPoint);
        else script->up(f, kFlyFinger, kFlyPoint);
        down = want;
      }
      stepLogic(script, f);
      if (trace) trace->push_back(stageHash(g));
    }
    return trovRunOutcome(g);
  }

  // A tap on the right half: the take-off, then nothing.
  void takeOffOnly(TrovGame* g) {
    TouchScript tap;
    tap.tap(0, kFlyFinger, kFlyPoint);
    stepLogic(&tap, 0);
    stepLogic(&tap, 1);
    ASSERT_TRUE(g->mDidGameBegan());
  }

  // With CB_SCREENSHOT_DIR set, draws a frame and writes it there as
  // NAME.png, for a person to look at.
  void screenshot(const std::string& name) {
    const char* dir = std::getenv("CB_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    stepFrames(1);
    std::string error;
    EXPECT_TRUE(platform::saveFramebufferPNG(std::string(dir) + "/" + name + ".png", 480, 320, &error)) << error;
  }
};

}  // namespace cb::test
