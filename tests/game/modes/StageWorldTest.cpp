// A stage is built in the world it is started in, whatever world the save
// names: its background, gate, pillars, monsters, light, sparks, the wings'
// world looks and the world's pillar sound all come from that world, and
// starting it leaves the player's saved world alone.
#include <gtest/gtest.h>

#include "game/modes/endless/TrovGameInfinity.h"
#include "tests/game/modes/ArcadeFixture.h"

namespace cb {
namespace {

class StageWorld : public test::ArcadeTest {
 protected:
  void SetUp() override {
    ArcadeTest::SetUp();
    TrovGameInfinity::registerScenes();
  }

  // Starts `scene` with `saved` as the saved world; the save is not touched.
  TrovGame* start(const std::string& scene, uint32_t mode, uint32_t saved) {
    gameData()->gameMode = mode;
    gameData()->mapType = saved;
    gameData()->level = 1;
    // The stage before goes first: its last frame would draw from the
    // stream after the seed.
    director_->replaceScene(CCScene::node());
    stepFrames(1);
    AutoreleasePool::drainCurrent();
    sounds_.clear();
    seedRandom(7);
    director_->replaceScene(TrovSceneRegistry::sceneNamed(scene));
    stepFrames(1);
    AutoreleasePool::drainCurrent();
    return trovGameInScene(director_->runningScene());
  }

  bool preloaded(const std::string& file) const {
    for (const test::SoundCall& c : sounds_)
      if (c.what == "preload" && c.file == file) return true;
    return false;
  }
};

// What each world's stage is made of (the world tables of the game layer).
struct WorldLook {
  const char* name;
  bool (*isBG)(CCNode*);
  bool (*isGate)(CCNode*);
  bool (*isPillar)(CCNode*);
  bool (*isMob)(CCNode*);
  GLubyte lightOpacity;
  ccColor3B lightColour;
  CGPoint scratchAt;
  const char* pillarSound;
};

template <class T>
bool is(CCNode* n) {
  return dynamic_cast<T*>(n) != nullptr;
}

// clang-format off
const WorldLook kStageWorlds[] = {
    {"Red", is<TrovBGRed>, is<TrovGateRed>, is<TrovPillarRed>, is<TrovMobEgg>, 51, {195, 160, 160}, {42, 1},
     "Bump_RedPillar.caf"},
    {"Ice", is<TrovBGIce>, is<TrovGateIce>, is<TrovPillarIce>, is<TrovMobPenguin>, 130, {45, 67, 88}, {38, 1},
     "Bump_IcePillar.caf"},
    {"Forest", is<TrovBGForest>, is<TrovGateForest>, is<TrovPillarForest>, is<TrovMobMonkey>, 100, {87, 120, 98},
     {48, 71}, "Bump_ForestPillar.caf"},
    {"Fire", is<TrovBGFire>, is<TrovGateFire>, is<TrovPillarFire>, is<TrovMobStarfish>, 70, {155, 155, 155}, {47, 2},
     "Bump_FirePillar.caf"},
    {"Machine", is<TrovBGMachine>, is<TrovGateMachine>, is<TrovPillarMachine>, is<TrovMobBee>, 130, {45, 67, 88},
     {328, 1}, "Bump_MachinePillar.caf"},
};
// clang-format on

void expectBuiltIn(TrovGame* g, uint32_t world, bool withGate) {
  const WorldLook& w = kStageWorlds[world];
  ASSERT_NE(g->mBG(), nullptr);
  EXPECT_TRUE(w.isBG(g->mBG()));
  if (withGate) {
    ASSERT_NE(g->mGate(), nullptr);
    EXPECT_TRUE(w.isGate(g->mGate()));
  }
  ASSERT_NE(g->mPillars(), nullptr);
  ASSERT_GT(g->mPillars()->count(), 0u) << "the world's pillar frames are loaded";
  for (Object* o : *g->mPillars()) EXPECT_TRUE(w.isPillar(static_cast<CCNode*>(o)));
  ASSERT_GT(g->mMobs()->count(), 0u);
  for (Object* o : *g->mMobs()) EXPECT_TRUE(w.isMob(static_cast<CCNode*>(o)));
  ASSERT_NE(g->mSunlight(), nullptr);
  EXPECT_EQ(g->mSunlight()->opacity(), w.lightOpacity);
  EXPECT_EQ(g->mSunlight()->color().r, w.lightColour.r);
  EXPECT_EQ(g->mSunlight()->color().g, w.lightColour.g);
  EXPECT_EQ(g->mSunlight()->color().b, w.lightColour.b);
  ASSERT_NE(g->mScratchParticle(), nullptr);
  EXPECT_EQ(g->mScratchParticle()->position().x, w.scratchAt.x);
  EXPECT_EQ(g->mScratchParticle()->position().y, w.scratchAt.y);
  // The wings carry the world's death looks: ice freezes, fire burns, the
  // machine breaks them.
  ASSERT_NE(g->mWings(), nullptr);
  EXPECT_EQ(g->mWings()->mFreeze() != nullptr, world == kTrovMapIce);
  EXPECT_EQ(g->mWings()->mFaceBurnning() != nullptr, world == kTrovMapFire);
  EXPECT_EQ(g->mWings()->mBrokenParticle() != nullptr, world == kTrovMapMachine);
}

TEST_F(StageWorld, AnArcadeStageIsBuiltInItsWorldAndLeavesTheSavedWorld) {
  for (uint32_t world = kTrovMapRed; world <= kTrovMapMachine; ++world) {
    const uint32_t saved = (world + 2) % 5;
    SCOPED_TRACE(kStageWorlds[world].name);
    TrovGame* g = start(std::string("TrovGame") + kStageWorlds[world].name, kTrovGameModeArcade, saved);
    ASSERT_NE(g, nullptr);
    expectBuiltIn(g, world, true);
    EXPECT_TRUE(preloaded(kStageWorlds[world].pillarSound));
    EXPECT_EQ(gameData()->mapType, saved) << "starting a stage writes nothing of the player's";
  }
}

TEST_F(StageWorld, AnEndlessStageIsBuiltInItsWorldAndLeavesTheSavedWorld) {
  for (uint32_t world = kTrovMapRed; world <= kTrovMapMachine; ++world) {
    const uint32_t saved = (world + 3) % 5;
    SCOPED_TRACE(kStageWorlds[world].name);
    TrovGame* g = start(std::string("TrovGameInfinity") + kStageWorlds[world].name, kTrovGameModeInfinity, saved);
    ASSERT_NE(g, nullptr);
    expectBuiltIn(g, world, false);
    EXPECT_EQ(gameData()->mapType, saved);
  }
}

// The same stage started from either saved world flies the same: the saved
// world takes no part in it.
TEST_F(StageWorld, TheSavedWorldDoesNotChangeTheFlight) {
  std::vector<uint64_t> traces[2];
  for (int i = 0; i < 2; ++i) {
    TrovGame* g = start("TrovGameFire", kTrovGameModeArcade, i == 0 ? kTrovMapFire : kTrovMapIce);
    ASSERT_NE(g, nullptr);
    test::TouchScript script;
    fly(g, 600, &script, &traces[i]);
    // A finger the flight left down leaves before the next stage.
    test::TouchScript lift;
    lift.up(0, test::kFlyFinger, test::kFlyPoint);
    lift.feed(director_->view(), 0);
  }
  ASSERT_GT(traces[0].size(), 100u);
  EXPECT_EQ(traces[0], traces[1]);
}

}  // namespace
}  // namespace cb
