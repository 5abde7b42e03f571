// Steady-state stepping and drawing of the world's objects allocates nothing
// once the pools are warm. The counting operator new is global: this is the
// one file of the program that includes it; add further objects here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/foundation/TrovServices.h"
#include "audio/SimpleAudioEngine.h"
#include "engine/gl/CCConfiguration.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "game/foundation/TrovData.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovSaveContext.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/world/TrovAbility.h"
#include "game/world/TrovGold.h"
#include "game/world/TrovSkewerTree.h"
#include "game/world/TrovWingsNode.h"
#include "tests/game/foundation/GameFixture.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/ResourceBundle.h"
#include "tests/support/CountingNew.h"

namespace cb {
namespace {

constexpr float kAllocationDt = 1.0f / 60;

class WorldAllocationTest : public test::GameTest {};

// Points the bundle at the generated resources and loads every sheet a
// world's objects draw from, as a game of that world does.
void loadWorldSheets(unsigned mapType) {
  ResourceBundle::mainBundle()->setResourcePath(CB_RESOURCE_DIR);
  TrovImageManager* im = TrovImageManager::prepare();
  TrovSaveContext story;
  story.gameMode = 3;
  story.mapType = mapType;
  im->prepareMainImage();
  im->prepareGameImage(story);
  for (const char* sheet : {"Gold.plist", "Egg.plist", "Cloud.plist"})
    CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(im->convertFileName(sheet));
}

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
    wings->step(kAllocationDt);
    tree->step(kAllocationDt);
    for (auto& c : coins) c->step(kAllocationDt, kAllocationDt);
    for (auto& s : stars) s->step(kAllocationDt, kAllocationDt);
  };
  for (int i = 0; i < 120; ++i) frame(i);  // warm up
  allocations = 0;
  counting = true;
  for (int i = 0; i < 240; ++i) frame(i);
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_TRUE(coins[99]->visible());
}

// With the game's real sheets and sound manager.
class SoundWorldTest : public test::GameTest {
 protected:
  // A fresh set of the game's managers for each case.
  TrovScopedServices services_;
  void TearDown() override {
    services_.clear();
    SimpleAudioEngine::end();
    test::GameTest::TearDown();
  }
};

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
  loadWorldSheets(kTrovMapRed);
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
      effect->step(kAllocationDt);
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
