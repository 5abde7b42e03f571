// The five arcade worlds side by side: the stage each one builds, what moves
// before the first touch, and how each cave reacts to a crash.
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <typeinfo>

#include "game/foundation/TrovCommonUtil.h"
#include "tests/game/modes/ArcadeFixture.h"

namespace cb::test {
namespace {

struct WorldRow {
  unsigned world;
  const std::type_info& mob;
  float caveScratchDelay;
  TrovDustColours caveDust;
};

// The cave dust of each world (start, start variance, end as r, g, b, a).
const WorldRow kArcadeWorlds[] = {
    {0, typeid(TrovMobEgg), 0.1f, {{0.93f, 0.43f, 0.38f, 1.0f}, {0.1f, 0, 0, 0.45f}, {0.18f, 0.08f, 0.07f, 0}}},
    {1, typeid(TrovMobPenguin), 0.38f, {{0.8f, 1.0f, 1.0f, 1.0f}, {0, 0, 0.1f, 0.45f}, {0.47f, 0.83f, 0.89f, 0}}},
    {2, typeid(TrovMobMonkey), 2.0f, {{0.79f, 0.81f, 0.44f, 1.0f}, {0, 0.1f, 0, 0.45f}, {0.63f, 0.71f, 0.45f, 0}}},
    {3, typeid(TrovMobStarfish), 0.1f, {{1.0f, 0.51f, 0.29f, 1.0f}, {0.1f, 0, 0, 0.45f}, {0.18f, 0.08f, 0.07f, 0}}},
    {4, typeid(TrovMobBee), 0.38f, {{0.7f, 0.63f, 0.72f, 1.0f}, {0, 0, 0, 1.0f}, {0.37f, 0.37f, 0.45f, 0}}},
};
// The clouds' dust, in every world.
const TrovDustColours kCloudDust = {{0.9f, 0.94f, 1.0f, 1.0f}, {0, 0, 0.19f, 0.45f}, {0.82f, 0.87f, 1.0f, 0}};

void expectColour(const ccColor4F& actual, const ccColor4F& expected) {
  EXPECT_FLOAT_EQ(actual.r, expected.r);
  EXPECT_FLOAT_EQ(actual.g, expected.g);
  EXPECT_FLOAT_EQ(actual.b, expected.b);
  EXPECT_FLOAT_EQ(actual.a, expected.a);
}

void expectDust(CCParticleSystem* dust, const TrovDustColours& c) {
  ASSERT_NE(dust, nullptr);
  expectColour(dust->startColor(), c.start);
  expectColour(dust->startColorVar(), c.startVar);
  expectColour(dust->endColor(), c.end);
}

TEST_F(ArcadeTest, EveryWorldBuildsItsOwnArcadeStage) {
  const char* const classes[] = {"TrovGameRed", "TrovGameIce", "TrovGameForest", "TrovGameFire", "TrovGameMachine"};
  for (const WorldRow& row : kArcadeWorlds) {
    SCOPED_TRACE(classes[row.world]);
    sounds_.clear();
    TrovGame* g = startStage(row.world, 11);
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->className(), classes[row.world]);
    ASSERT_NE(g->mGolds(), nullptr);
    EXPECT_EQ(g->mGolds()->count(), 100u);
    EXPECT_EQ(g->mStars(), nullptr);
    ASSERT_NE(g->mPillars(), nullptr);
    EXPECT_EQ(g->mPillars()->count(), 10u);
    // One monster object, of the world's kind.
    ASSERT_NE(g->mMobs(), nullptr);
    ASSERT_EQ(g->mMobs()->count(), 1u);
    EXPECT_EQ(typeid(*g->mMobs()->objectAtIndex(0)), row.mob);
    EXPECT_FLOAT_EQ(g->mScratchSound_Cave().delay, row.caveScratchDelay);
    // The cave's dust after the reset, the clouds' once outside.
    expectDust(g->mDustParticle(), row.caveDust);
    g->changeDustParticleType(true);
    expectDust(g->mDustParticle(), kCloudDust);
    g->changeDustParticleType(false);
    expectDust(g->mDustParticle(), row.caveDust);
    // The arcade music starts with the stage.
    bool music = false;
    for (const SoundCall& c : sounds_) music = music || c.what == "playMusic";
    EXPECT_TRUE(music);
  }
}

TEST_F(ArcadeTest, BeforeTheFirstTouchOnlyTheWorldsOwnAnimationsMove) {
  // Red: the background only; Ice: nothing; Forest and Fire: the pillars'
  // frames; Machine: the pillars' frames and the background.
  const struct {
    unsigned world;
    bool background, pillarFrames;
  } rows[] = {{0, true, false}, {1, false, false}, {2, false, true}, {3, false, true}, {4, true, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.world);
    TrovGame* g = startStage(row.world, 5);
    ASSERT_NE(g, nullptr);
    auto snapshot = [&] {
      TraceHash bg, pillars;
      treeHash(g->mBG(), bg);
      for (Object* o : *g->mPillars()) {
        // The frame clocks: a world's stand-in may have a single frame.
        if (auto* m = dynamic_cast<TrovPillarMachine*>(o)) pillars.add(m->mElapsed() + m->mFrameIndex());
        if (auto* q = dynamic_cast<TrovPillarSequence*>(o)) pillars.add(q->mElapsed() + q->mFrameIndex());
      }
      return std::array<uint64_t, 3>{bg.value(), pillars.value(), stageHash(g)};
    };
    const auto before = snapshot();
    for (int i = 0; i < 40; ++i) stepLogic();
    const auto after = snapshot();
    EXPECT_EQ(before[0] != after[0], row.background);
    EXPECT_EQ(before[1] != after[1], row.pillarFrames);
    // Nothing scrolls and the wings wait.
    EXPECT_EQ(before[2], after[2]);
    EXPECT_FALSE(g->mDidGameBegan());
  }
}

TEST_F(ArcadeTest, IceAndDrillTurnTheWingsAQuarterTowardTheContact) {
  // The wings' body spans x 40..58 and y 150..168 around (50, 160).
  const struct {
    CGRect contact;
    float angle;
  } rows[] = {
      {CGRectMake(55, 150, 20, 20), std::atan(1.0f / 6.5f) * 180 / float(M_PI) + 90},   // right: +90
      {CGRectMake(30, 150, 15, 20), std::atan(-1.0f / 7.5f) * 180 / float(M_PI) - 90},  // left: -90
      {CGRectMake(45, 160, 10, 20), 180},                                               // level: +90
  };
  for (unsigned world : {1u, 4u}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(testing::Message() << "world " << world << " contact x " << row.contact.origin.x);
      TrovGame* g = startStage(world, 3);
      ASSERT_NE(g, nullptr);
      g->mWings()->setPosition(CGPointMake(50, 160));
      float a = 0;
      if (auto* ice = dynamic_cast<TrovGameIce*>(g)) {
        a = ice->wingsFreezed(row.contact);
        ASSERT_NE(g->mWings()->mFreeze(), nullptr);
        EXPECT_TRUE(g->mWings()->mFreeze()->visible());
      } else {
        a = static_cast<TrovGameMachine*>(g)->wingsBroken(row.contact);
        EXPECT_TRUE(g->mWings()->mDidBroken());
      }
      EXPECT_NEAR(a, row.angle, 1e-3);
    }
  }
}

TEST_F(ArcadeTest, IceFreezesOnPillarsGateAndCaveFloorButFallsNormallyInTheSky) {
  TrovGame* g = startStage(1, 9);
  ASSERT_NE(g, nullptr);
  takeOffOnly(g);
  const CGRect floor = CGRectMake(47, 150, 8, 10);
  g->wingsFalledWithHitRect(floor);
  EXPECT_TRUE(g->mDidEventOccured());
  EXPECT_TRUE(g->mWings()->mFreeze()->visible());

  g = startStage(1, 9);
  takeOffOnly(g);
  g->mOutside()->setMDidFullDisplayed(true);
  g->wingsFalledWithHitRect(floor);
  EXPECT_TRUE(g->mDidEventOccured());
  EXPECT_FALSE(g->mWings()->mFreeze()->visible());
}

// Moves the first visible pillar onto the wings and returns it.
TrovPillar* pillarOnTheWings(TrovGame* g) {
  for (Object* o : *g->mPillars()) {
    auto* p = static_cast<TrovPillar*>(o);
    if (!p->visible()) continue;
    const CGRect r = p->hitRect();
    p->setPosition(CGPointMake(p->position().x + g->mWings()->position().x - CGRectGetMidX(r), p->position().y));
    g->mWings()->setPosition(CGPointMake(g->mWings()->position().x, CGRectGetMidY(r)));
    return p;
  }
  return nullptr;
}

TEST_F(ArcadeTest, ForestPillarsBlowTheWingsAwayWithoutEndingTheRun) {
  TrovGame* g = startStage(2, 21);
  ASSERT_NE(g, nullptr);
  takeOffOnly(g);
  ASSERT_NE(pillarOnTheWings(g), nullptr);
  EXPECT_TRUE(g->stepForPillar(kFrame, kFrame));
  EXPECT_FALSE(g->mDidEventOccured());
  EXPECT_TRUE(g->mWings()->mAbilityGhost());
  EXPECT_FALSE(g->mUI()->isTouchEnabled());
  // Blown away, the wings pass through every pillar.
  ASSERT_NE(pillarOnTheWings(g), nullptr);
  EXPECT_FALSE(g->stepForPillar(kFrame, kFrame));

  // With the dragon the pillar breaks and the flight goes on.
  g = startStage(2, 21);
  takeOffOnly(g);
  g->mWings()->setDragon(true);
  TrovPillar* p = pillarOnTheWings(g);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(g->stepForPillar(kFrame, kFrame));
  EXPECT_TRUE(p->mDidCrushed());
  EXPECT_FALSE(g->mWings()->mAbilityGhost());
  // A broken pillar is never touched again.
  g->mWings()->setDragon(false);
  EXPECT_FALSE(g->stepForPillar(kFrame, kFrame));
  EXPECT_FALSE(g->mDidEventOccured());
}

TEST_F(ArcadeTest, FireShowsTheFlamesAboveTheWingsAndMovesThemInsteadOfTheWings) {
  auto* g = dynamic_cast<TrovGameFire*>(startStage(3, 4));
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->mBurnning(), nullptr);
  EXPECT_FALSE(g->mBurnning()->visible());
  takeOffOnly(g);
  const CGPoint at = g->mWings()->position();
  g->wingsBumpedToPillarWithHitRect(CGRectMake(at.x, at.y, 2, 40));
  EXPECT_TRUE(g->mDidEventOccured());
  ASSERT_TRUE(g->mBurnning()->visible());
  EXPECT_FLOAT_EQ(g->mBurnning()->position().x, at.x);
  EXPECT_FLOAT_EQ(g->mBurnning()->position().y, at.y + 16);
  for (int i = 0; i < 10; ++i) stepLogic();
  EXPECT_GT(g->mBurnning()->mFrameIndex(), 0u);
  EXPECT_FLOAT_EQ(g->mWings()->position().y, at.y);
  // A new stage hides them again.
  g->reset();
  EXPECT_FALSE(g->mBurnning()->visible());
}

TEST_F(ArcadeTest, CaveScrapesSoundAtEachWorldsPace) {
  // Scraping for two seconds in steps of a frame: Red alternates its two
  // sounds every 0.1 s, the Forest sounds once.
  const struct {
    unsigned world;
    int minSounds, maxSounds;
    size_t files;
  } rows[] = {{0, 15, 21, 2}, {2, 1, 1, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.world);
    TrovGame* g = startStage(row.world, 8);
    ASSERT_NE(g, nullptr);
    sounds_.clear();
    for (int i = 0; i < 119; ++i) g->stepForScratchSound(kFrame);
    std::set<std::string> files;
    int n = 0;
    for (const SoundCall& c : sounds_) {
      if (c.what != "play") continue;
      ++n;
      files.insert(c.file);
    }
    EXPECT_GE(n, row.minSounds);
    EXPECT_LE(n, row.maxSounds);
    EXPECT_EQ(files.size(), row.files);
  }
}

}  // namespace
}  // namespace cb::test
