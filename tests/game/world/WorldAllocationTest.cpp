// Steady-state stepping and drawing of the world's objects allocates nothing
// once the pools are warm. The counting operator new is global: this is the
// one file of the program that includes it; add further objects here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/SimpleAudioEngine.h"
#include "engine/gl/CCConfiguration.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/world/TrovAbility.h"
#include "game/world/TrovGold.h"
#include "game/world/TrovSkewerTree.h"
#include "game/world/TrovWingsNode.h"
#include "tests/game/foundation/GameFixture.h"
#include "platform/foundation/Random.h"
#include "tests/game/world/FullWorld.h"
#include "tests/support/CountingNew.h"

namespace cb {
namespace {

constexpr float kDt = 1.0f / 60;

class WorldAllocationTest : public test::GameTest {};

CCArray* frames(const char* pattern, int count, float row) {
  CCArray* a = CCArray::array();
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, i);
    a->addObject(test::addFrame(name, CGSizeMake(16, 16), CGPointMake(i * 16.0f, row)));
  }
  return a;
}

TEST_F(WorldAllocationTest, WingsTreeCoinsAndStarsStepWithoutAllocating) {
  AutoreleasePool pool;
  float x = 0;
  for (const char* name : {"Ingredient0.png", "Wings_Antenna.png", "Wings_AntennaHighlight.png", "Wings_Wing.png",
                           "Bead0.png", "Wings_FaceNormal.png", "Wings_FaceDead.png", "Wings_FaceAngry.png",
                           "SkewerTree.png", "Star_BodyEye.png"}) {
    test::addFrame(name, CGSizeMake(16, 16), CGPointMake(x, 200));
    x += 16;
  }
  TrovWings* wings = TrovWings::wingsForGame(true, TrovWingsLooks{});
  ASSERT_NE(wings, nullptr);
  wings->reset();
  TrovSkewerTree* tree = TrovSkewerTree::spriteWithSpriteFrameName("SkewerTree.png");
  tree->setPosition(CGPointMake(100000, 0));
  tree->resetWithSpeedRatio(1);
  CCArray* gold = frames("Gold_Body%d.png", 7, 0);
  CCArray* sparkle = frames("Gold_Effect%d.png", 10, 16);
  CCArray* star = frames("Star_Body%d.png", 7, 32);
  CCArray* bubble = frames("Star_Effect%d.png", 10, 48);
  std::vector<Ref<TrovGold>> coins;
  std::vector<Ref<TrovStar>> stars;
  for (int i = 0; i < 100; ++i) {
    coins.emplace_back(TrovGold::nodeWithGoldFrames(gold, sparkle));
    coins.back()->resetWithSpeedRatio(0.001f);  // they stay on screen throughout
    trovActivateFirstFree(coins, CGPointMake(200.0f + i, 100));
  }
  for (int i = 0; i < 5; ++i) {
    stars.emplace_back(TrovStar::nodeWithStarFrames(star, bubble));
    stars.back()->resetWithSpeedRatio(0.001f);
    trovActivateFirstFree(stars, CGPointMake(300.0f + i, 100));
  }
  auto frame = [&](int i) {
    wings->setFlying((i / 20) % 2 == 0);
    wings->step(kDt);
    tree->step(kDt);
    for (auto& c : coins) c->step(kDt, kDt);
    for (auto& s : stars) s->step(kDt, kDt);
  };
  for (int i = 0; i < 120; ++i) frame(i);  // warm up
  allocations = 0;
  counting = true;
  for (int i = 0; i < 240; ++i) frame(i);
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_TRUE(coins[99]->visible());
}

// A whole world drawn frame after frame, with its sounds: the pools cycle
// (pillars, coins and monsters leave on the left and come back on the right),
// the gate, tree and sky scroll in, particles are born and die, the wings
// flap and signal and the monsters hum, the Machine's faces are struck by
// their hammers, and no frame allocates.
// With the game's real sheets and sound manager.
class SoundWorldTest : public test::GameTest {
 protected:
  void TearDown() override {
    TrovSoundManager::purge();
    SimpleAudioEngine::end();
    TrovImageManager::purge();
    test::GameTest::TearDown();
  }
};

class FullWorldAllocationTest : public SoundWorldTest, public testing::WithParamInterface<unsigned> {};

TEST_P(FullWorldAllocationTest, SteadyFramesAllocateNothing) {
  AutoreleasePool pool;
  const unsigned world = GetParam();
  seedRandom(20261213);
  test::loadWorldSheets(world);
  TrovSaveContext story;
  story.gameMode = 3;
  story.mapType = world;
  TrovSoundManager* sounds = TrovSoundManager::prepare();
  sounds->prepareCommonSound();
  sounds->prepareGameSound(story);
  test::FullWorld full(world, scene_);
  // As the program's run loop: the tick, the director's frame (actions,
  // particles, drawing), then the frame's autoreleased objects go.
  auto frame = [&] {
    full.tick();
    stepFrames(1);
    AutoreleasePool::drainCurrent();
  };
  // Warm up: every pool fills and cycles at least once.
  for (int i = 0; i < 300; ++i) frame();
  ASSERT_GE(full.visiblePillars(), 7) << "a pillar every half second, each on screen for almost four";
  ASSERT_GE(full.visibleCoins(), 95);
  ASSERT_GT(full.visibleMobs(), 0);
  ASSERT_GT(full.scratch()->particleCount(), 0u);

  const unsigned framesBefore = director_->totalFrames();
  constexpr int kFrames = 240;
  int blowFrames = 0;
  for (int i = 0; i < kFrames; ++i) {
    const std::vector<uint32_t> before = full.blowState();
    allocations = 0;
    counting = true;
    frame();
    counting = false;
    const bool blow = full.blowState() != before;
    if (blow) ++blowFrames;
    EXPECT_EQ(allocations.load(), 0) << test::kWorldNames[world] << " frame " << i << (blow ? " (a blow)" : "");
  }
  // The Machine's faces strike while counting: six parts of blows with this seed.
  if (world == kTrovMapMachine) EXPECT_GT(blowFrames, 0);
  else EXPECT_EQ(blowFrames, 0);
  EXPECT_EQ(director_->totalFrames(), framesBefore + kFrames);
  // What was on screen while counting.
  EXPECT_TRUE(full.outside()->visible());
  EXPECT_TRUE(full.bat()->visible());
  EXPECT_TRUE(full.ghost()->visible());
  EXPECT_GE(full.visibleCoins(), 95);
}

INSTANTIATE_TEST_SUITE_P(Worlds, FullWorldAllocationTest, testing::Values(0u, 1u, 2u, 3u, 4u),
                         [](const testing::TestParamInfo<unsigned>& info) {
                           return std::string(test::kWorldNames[info.param]);
                         });

// A bead's effect changes frame every few steps from its own sheet, whose
// texture name is long, and hums or roars while it runs.
TEST_F(SoundWorldTest, PlayingBeadEffectsAllocateNothing) {
  AutoreleasePool pool;
  struct Bead {
    int index;
    const char* ability;
  } beads[] = {{1, "TrovAbilityStraight"}, {3, "TrovAbilityMicro"}, {4, "TrovAbilityCrush"},
               {5, "TrovAbilityDelay"},    {6, "TrovAbilityGhost"},  {7, "TrovAbilityDragon"}};
  // A software GL driver compiles a shader variant the first time a sprite
  // turns plain white and switches program: that allocation is the driver's.
  CCConfiguration* config = CCConfiguration::sharedConfiguration();
  const bool whiteQuads = config->whiteQuadProgram();
  config->setWhiteQuadProgram(false);
  test::loadWorldSheets(kTrovMapRed);
  TrovSoundManager* sounds = TrovSoundManager::prepare();
  sounds->prepareCommonSound();
  for (const Bead& bead : beads) {
    TrovImageManager::im()->addSpriteFramesAtBeadIndex(bead.index);
    TrovSaveContext story;
    story.gameMode = 3;
    story.mapType = kTrovMapRed;
    story.beadIndex = bead.index;
    sounds->prepareGameSound(story);

    TrovAbility* effect = trovAbilityWithClassName(bead.ability);
    ASSERT_NE(effect, nullptr) << bead.ability;
    const std::string& sheet = static_cast<CCSpriteFrame*>(effect->mFrames()->objectAtIndex(0))->textureFilename();
    EXPECT_GT(sheet.size(), std::string().capacity()) << sheet << ": a name the heap must hold";
    scene_->addChild(effect);
    effect->reset();
    effect->fireAbility();
    auto frame = [&] {
      effect->step(kDt);
      stepFrames(1);
      AutoreleasePool::drainCurrent();
    };
    frame();  // the first step starts the sounds and the fades

    unsigned frameChanges = 0;
    allocations = 0;
    counting = true;
    for (int i = 0; i < 180 && effect->visible(); ++i) {
      const unsigned before = effect->mFrameIndex();
      frame();
      frameChanges += effect->mFrameIndex() != before;
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0) << bead.ability;
    EXPECT_GE(frameChanges, 8u) << bead.ability;
    effect->removeFromParentAndCleanup(true);
    AutoreleasePool::drainCurrent();
  }
  config->setWhiteQuadProgram(whiteQuads);
}

}  // namespace
}  // namespace cb
