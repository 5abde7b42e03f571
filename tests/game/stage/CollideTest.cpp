// Collisions and outcomes: the strict overlap test, pillars with and without
// the ghost and dragon abilities, scraping the floor and the ceiling, the
// skewer tree's stab, bump and miss, coins, bubbles and the slowed scroll.
#include <gtest/gtest.h>

#include "game/world/TrovGoldsPattern.h"
#include "tests/game/stage/GameLayerFixture.h"

namespace cb {
namespace {

using test::kStep;
using test::Pools;

TEST(Overlap, OnlyAStrictOverlapHits) {
  const CGRect a = CGRectMake(10, 10, 20, 20);
  struct Case {
    CGRect b;
    bool hit;
  } cases[] = {
      {CGRectMake(30, 10, 5, 5), false},                                         // shares the right edge
      {CGRectMake(-10, 10, 20, 5), false},                                       // shares the left edge
      {CGRectMake(10, 30, 5, 5), false},                                         // shares the top edge
      {CGRectMake(10, 0, 5, 10), false},                                         // shares the bottom edge
      {CGRectMake(30, 30, 5, 5), false},                                         // shares a corner
      {CGRectMake(29.9f, 29.9f, 5, 5), true}, {CGRectMake(15, 15, 1, 1), true},  // inside
      {CGRectMake(0, 0, 100, 100), true},                                        // around
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrovGame::isHitWithRect(a, c.b), c.hit) << c.b.origin.x << "," << c.b.origin.y;
    EXPECT_EQ(TrovGame::isHitWithRect(c.b, a), c.hit);
  }
}

class Collide : public test::GameLayerTest {
 protected:
  // A running stage with the wings at (50, 160).
  TrovGame* running(Pools pools = {0, 0, 0, 10}) {
    TrovGame* game = makeGame(pools);
    if (!game) return nullptr;
    game->beginGame();
    game->mWings()->physics().mLinearVelocity = 0;
    return game;
  }
  // A floor pillar whose hit strip crosses the wings.
  TrovPillar* pillarOnWings(TrovGame* game) {
    for (Object* o : *game->mPillars()) static_cast<TrovPillar*>(o)->setVisible(false);
    auto* p = static_cast<TrovPillar*>(game->mPillars()->objectAtIndex(0));
    p->activateWithPosX(100, false, 300);
    const float shift = 48 - p->hitRect().origin.x;
    p->activateWithPosX(100 + shift, false, 300);
    EXPECT_TRUE(TrovGame::isHitWithRect(game->mWings()->hitRect(), p->hitRect()));
    return p;
  }
  // Frames of scraping at height y until the run ends (or `limit`).
  int framesToDieScraping(TrovGame* game, float y, int limit = 100) {
    for (int n = 1; n <= limit; ++n) {
      game->mWings()->setPosition(CGPointMake(50, y));
      game->stepForScratch(kStep);
      if (game->mDidRunEnded()) return n;
    }
    return -1;
  }
};

TEST_F(Collide, PillarKillsOnceAndStopsTheFrame) {
  TrovGame* game = running();
  ASSERT_NE(game, nullptr);
  TrovPillar* p = pillarOnWings(game);
  EXPECT_TRUE(game->stepForPillar(kStep, 0));
  EXPECT_TRUE(game->mDidRunEnded());
  EXPECT_TRUE(game->mDidEventOccured());
  EXPECT_FALSE(p->mDidCrushed());
  EXPECT_TRUE(played(&TrovSoundManager::bumpToPillar));
}

TEST_F(Collide, GhostPassesButStillDiesByScrapingAndMissingTheTree) {
  TrovGame* game = running();
  ASSERT_NE(game, nullptr);
  game->mWings()->setGhost(true);
  pillarOnWings(game);
  EXPECT_FALSE(game->stepForPillar(kStep, 0));
  EXPECT_FALSE(game->mDidRunEnded());
  // The tree does not react to a ghost...
  game->mSkewerTree()->setPosition(CGPointMake(45, 60));
  EXPECT_FALSE(game->stepForSkewerTree(0));
  EXPECT_FALSE(game->mDidRunEnded());
  // ...but the floor does.
  EXPECT_GT(framesToDieScraping(game, 5), 0);

  // And a ghost that misses the tree fails too.
  TrovGame* again = running();
  again->mWings()->setGhost(true);
  again->mSkewerTree()->setPosition(CGPointMake(-300 - again->mSkewerTree()->contentSize().width - 1, 0));
  EXPECT_TRUE(again->stepForSkewerTree(0));
  EXPECT_TRUE(again->mDidRunEnded());
  EXPECT_FALSE(again->mWings()->mDidSucceed());
}

TEST_F(Collide, DragonCrushesAndFliesOn) {
  data()->beadData()->selectedIndex = 7;
  data()->beadData()->bead[7].didUsed = true;
  TrovGame* game = running();
  ASSERT_NE(game, nullptr);
  game->mWings()->setDragon(true);
  TrovPillar* p = pillarOnWings(game);
  EXPECT_FALSE(game->stepForPillar(kStep, 0));
  EXPECT_TRUE(p->mDidCrushed());
  EXPECT_FALSE(game->mDidRunEnded());
  EXPECT_TRUE(played(&TrovSoundManager::beginAbility));
  // A crushed pillar is never tested again, dragon or not.
  game->mWings()->setDragon(false);
  EXPECT_FALSE(game->stepForPillar(kStep, 0));
  EXPECT_FALSE(game->mDidRunEnded());
}

TEST_F(Collide, MonsterKillsUnlessGhostOrDragon) {
  struct Case {
    bool ghost, dragon, dies, crushed;
  } cases[] = {{false, false, true, false}, {true, false, false, false}, {false, true, false, true}};
  for (const Case& c : cases) {
    TrovGame* game = running();
    ASSERT_NE(game, nullptr);
    TrovMobEgg* egg = TrovMobEgg::mobWithParticle(false);
    game->addChild(egg);
    game->mMobs()->addObject(egg);
    egg->resetWithSpeedRatio(1);
    egg->activateWithPosition(game->mWings()->position());
    game->mWings()->setGhost(c.ghost);
    game->mWings()->setDragon(c.dragon);
    game->stepForMob(kStep, 0);
    EXPECT_EQ(game->mDidRunEnded(), c.dies) << c.ghost << c.dragon;
    EXPECT_EQ(egg->mDidCrushed(), c.crushed) << c.ghost << c.dragon;
    game->removeFromParentAndCleanup(true);
  }
}

// Pressing into the surface kills after 0.2 s, scraping while moving away
// after 0.3 s; leaving the surface starts the count again.
TEST_F(Collide, FloorAndCeilingKillAfterTheirScrapeTimes) {
  struct Case {
    const char* what;
    float y;
    bool flying;
    int frames;
  } cases[] = {
      {"floor, falling", 5, false, 12},
      {"floor, rising", 5, true, 18},
      {"ceiling, rising", 315, true, 12},
      {"ceiling, falling", 315, false, 18},
  };
  for (const Case& c : cases) {
    TrovGame* game = running();
    ASSERT_NE(game, nullptr);
    game->mWings()->setFlying(c.flying);
    // An interrupted scrape starts over.
    for (int i = 0; i < 10; ++i) {
      game->mWings()->setPosition(CGPointMake(50, c.y));
      game->stepForScratch(kStep);
    }
    game->mWings()->setPosition(CGPointMake(50, 160));
    game->stepForScratch(kStep);
    EXPECT_EQ(game->mScratchElapsed(), 0) << c.what;
    const int n = framesToDieScraping(game, c.y);
    EXPECT_NEAR(n, c.frames, 1) << c.what;
    EXPECT_EQ(game->mWings()->position().y, c.y < 160 ? 10 : 310) << c.what;
    game->removeFromParentAndCleanup(true);
  }
}

TEST_F(Collide, StabCountsOnlyFromAboveTheTipPlusTen) {
  struct Case {
    float high;
    bool lands;
  } cases[] = {{205, false}, {210, false}, {210.5f, true}, {320, true}};
  for (const Case& c : cases) {
    TrovGame* game = running();
    ASSERT_NE(game, nullptr);
    TrovSkewerTree* tree = game->mSkewerTree();
    tree->setPosition(CGPointMake(100, 0));
    const CGRect tip = tree->stabRect();
    // The wings' tip zone meets the tree's, their body stays above the trunk.
    game->mWings()->setPosition(CGPointMake(tip.origin.x + 2, tip.origin.y + tip.size.height + 5));
    ASSERT_TRUE(TrovGame::isHitWithRect(game->mWings()->stabRect(), tip));
    ASSERT_FALSE(TrovGame::isHitWithRect(game->mWings()->hitRect(), tree->hitRect()));
    game->mWings()->physics().mHeightHighRecord = tip.origin.y + tip.size.height + (c.high - 200);
    EXPECT_EQ(game->stepForSkewerTree(0), c.lands) << c.high;
    EXPECT_EQ(game->mWings()->mDidSucceed(), c.lands) << c.high;
    EXPECT_EQ(game->mDidRunEnded(), c.lands) << c.high;
    game->removeFromParentAndCleanup(true);
  }
}

TEST_F(Collide, LandingOpensTheSuccessOverlayAfterOneSecond) {
  TrovGame* game = running();
  ASSERT_NE(game, nullptr);
  game->wingsSucceed();
  EXPECT_TRUE(game->mSkewerTreeCover()->visible());
  // A failure after the landing changes nothing.
  game->gameOver();
  stepFrames(59);
  EXPECT_EQ(childrenOf<TrovGameUISuccess>(game), 0);
  stepFrames(3);
  EXPECT_EQ(childrenOf<TrovGameUISuccess>(game), 1);
  EXPECT_EQ(childrenOf<TrovGameUIFail>(game), 0);
}

TEST_F(Collide, BumpingTheTrunkKills) {
  TrovGame* game = running();
  ASSERT_NE(game, nullptr);
  game->mSkewerTree()->setPosition(CGPointMake(45, 0));
  game->mWings()->physics().mHeightHighRecord = 320;
  EXPECT_TRUE(game->stepForSkewerTree(0));
  EXPECT_TRUE(game->mDidRunEnded());
  EXPECT_FALSE(game->mWings()->mDidSucceed());
}

TEST_F(Collide, TwoCoinsInOneFrameAddTwice) {
  for (bool doubler : {false, true}) {
    data()->gameData()->goldDoubler = doubler;
    TrovGame* game = running({10, 0, 0, 10});
    ASSERT_NE(game, nullptr);
    game->mUI()->setMAcquiredItem(3);
    for (Object* o : *game->mGolds()) static_cast<TrovGold*>(o)->setVisible(false);
    game->activateGoldWithPosition(game->mWings()->position());
    game->activateGoldWithPosition(CGPointMake(game->mWings()->position().x + 2, game->mWings()->position().y));
    game->stepForGold(kStep, 0);
    EXPECT_EQ(game->mUI()->mAcquiredItem(), 3u + (doubler ? 4u : 2u));
    // Collected coins never count again.
    game->stepForGold(kStep, 0);
    EXPECT_EQ(game->mUI()->mAcquiredItem(), 3u + (doubler ? 4u : 2u));
    game->removeFromParentAndCleanup(true);
  }
}

TEST_F(Collide, BubbleShutsTheWingsInUntilATouchPopsIt) {
  data()->gameData()->gameMode = kTrovGameModeStory;  // bubbles come with the story art
  TrovGame* game = running({0, 0, 2, 10});
  ASSERT_NE(game, nullptr);
  ASSERT_EQ(game->mBubbles()->count(), 2u);
  auto* bubble = static_cast<TrovBubble*>(game->mBubbles()->objectAtIndex(0));
  bubble->activateWithPosition(game->mWings()->position());
  game->stepForBubble(kStep, 0);
  EXPECT_TRUE(game->mDidEventOccured());
  EXPECT_FALSE(game->mDidRunEnded());
  EXPECT_TRUE(game->mWings()->mDidLockUpInBubble());
  stepFrames(20);  // the bubble closes around the wings
  ASSERT_TRUE(bubble->mIsLockUp());
  // A second bubble does not take them again.
  auto* other = static_cast<TrovBubble*>(game->mBubbles()->objectAtIndex(1));
  other->activateWithPosition(game->mWings()->position());
  game->stepForBubble(kStep, 0);
  EXPECT_FALSE(other->mIsLockUp());
  other->setVisible(false);
  // Outside every shut bubble: nothing.
  game->activeAbilityFromTrovGameUIWithTouchedPosition(CGPointMake(200, 20));
  EXPECT_TRUE(game->mDidEventOccured());
  // Inside: popped, the run goes on.
  game->activeAbilityFromTrovGameUIWithTouchedPosition(bubble->position());
  EXPECT_TRUE(bubble->mIsPop());
  EXPECT_FALSE(game->mDidEventOccured());
  EXPECT_FALSE(game->mWings()->mDidLockUpInBubble());
  EXPECT_TRUE(played(&TrovSoundManager::bubblePop));
}

TEST_F(Collide, GhostWingsPassBubbles) {
  data()->gameData()->gameMode = kTrovGameModeStory;
  TrovGame* game = running({0, 0, 1, 10});
  ASSERT_NE(game, nullptr);
  ASSERT_EQ(game->mBubbles()->count(), 1u);
  game->mWings()->setGhost(true);
  auto* bubble = static_cast<TrovBubble*>(game->mBubbles()->objectAtIndex(0));
  bubble->activateWithPosition(game->mWings()->position());
  game->stepForBubble(kStep, 0);
  EXPECT_FALSE(game->mDidEventOccured());
}

// The slow-motion bead halves the cave's scroll, not the wings.
TEST_F(Collide, DelayHalvesTheScrollButNotTheWings) {
  data()->beadData()->selectedIndex = 5;
  data()->beadData()->bead[5].didUsed = true;
  auto scrollAndFall = [&](bool slowed, float* pillarDx, float* wingsDy) {
    TrovGame* game = running();
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->mAbility(), nullptr);
    if (slowed) {
      game->fireAbility();
      // The slow motion fades in.
      for (int i = 0; i < 120 && game->mAbility()->mDelayRatio() != 0.5f; ++i) game->mAbility()->step(kStep);
      ASSERT_EQ(game->mAbility()->mDelayRatio(), 0.5f);
    }
    TrovPillar* p = nullptr;
    for (Object* o : *game->mPillars())
      if (static_cast<TrovPillar*>(o)->visible()) p = static_cast<TrovPillar*>(o);
    ASSERT_NE(p, nullptr);
    const float x = p->position().x;
    const float y = game->mWings()->position().y;
    game->step(kStep);
    *pillarDx = p->position().x - x;
    *wingsDy = game->mWings()->position().y - y;
    game->removeFromParentAndCleanup(true);
  };
  float fullDx = 0, fullDy = 0, slowDx = 0, slowDy = 0;
  scrollAndFall(false, &fullDx, &fullDy);
  scrollAndFall(true, &slowDx, &slowDy);
  EXPECT_LT(fullDx, 0);
  EXPECT_FLOAT_EQ(slowDx, fullDx * 0.5f);
  EXPECT_FLOAT_EQ(slowDy, fullDy);
}

// Shut in a bubble and hitting a pillar in the same frame still ends the
// run with its overlay (the bubble had already stopped the scroll).
TEST_F(Collide, PillarInTheFrameABubbleCloses) {
  data()->gameData()->gameMode = kTrovGameModeStory;
  TrovGame* game = running({0, 0, 1, 10});
  ASSERT_NE(game, nullptr);
  ASSERT_EQ(game->mBubbles()->count(), 1u);
  stepFrames(1);
  game->mWings()->setPosition(CGPointMake(50, 160));
  static_cast<TrovBubble*>(game->mBubbles()->objectAtIndex(0))->activateWithPosition(game->mWings()->position());
  pillarOnWings(game);
  game->step(0);
  EXPECT_TRUE(game->mWings()->mDidLockUpInBubble());
  EXPECT_TRUE(game->mDidRunEnded());
  stepFrames(62);
  EXPECT_EQ(childrenOf<TrovGameUIFail>(game), 1);
}

// A failure and a landing in one frame: the first one counts, alone.
TEST_F(Collide, FailureFirstMeansNoLanding) {
  TrovGame* game = running();
  ASSERT_NE(game, nullptr);
  stepFrames(1);
  game->gameOver();
  game->wingsSucceed();
  EXPECT_FALSE(game->mWings()->mDidSucceed());
  stepFrames(62);
  EXPECT_EQ(childrenOf<TrovGameUIFail>(game), 1);
  EXPECT_EQ(childrenOf<TrovGameUISuccess>(game), 0);
}

TEST_F(Collide, EachStarCountsOnce) {
  data()->gameData()->gameMode = kTrovGameModeStory;  // stars come with the story art
  data()->gameData()->goldDoubler = true;             // doubles coins, not stars
  TrovGame* game = running({0, 3, 0, 10});
  ASSERT_NE(game, nullptr);
  ASSERT_EQ(game->mStars()->count(), 3u);
  game->activateStarWithPosition(game->mWings()->position());
  game->activateStarWithPosition(CGPointMake(game->mWings()->position().x + 1, game->mWings()->position().y));
  game->activateStarWithPosition(CGPointMake(400, 300));
  game->stepForStar(kStep, 0);
  EXPECT_EQ(game->mUI()->mAcquiredItem(), 2u);
  game->stepForStarOnlyChangeFrames(kStep, 0);
  EXPECT_EQ(game->mUI()->mAcquiredItem(), 2u);
}

// Which dust the walls give: the cave's at a new stage, the clouds' over the
// sky and after a retry from the exit.
class DustRecordingGame : public TrovGame {
  CB_OBJECT(DustRecordingGame)
 public:
  std::vector<bool> calls;
  void changeDustParticleType(bool outside) override { calls.push_back(outside); }
};

TEST_F(Collide, DustFollowsCaveAndSky) {
  TrovGame* base = running();
  ASSERT_NE(base, nullptr);
  base->removeFromParentAndCleanup(true);
  auto* game = makeGame<DustRecordingGame>({0, 0, 0, 10});
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->calls, std::vector<bool>{false});
  game->beginGame();
  game->mOutside()->setMDidFullDisplayed(true);
  game->mWings()->setPosition(CGPointMake(50, 5));
  game->stepForScratch(kStep);
  EXPECT_EQ(game->calls, (std::vector<bool>{false, true}));
  game->retryFromExit(nullptr);
  EXPECT_EQ(game->calls, (std::vector<bool>{false, true, true}));
  EXPECT_FALSE(game->mDidRunEnded());
  EXPECT_EQ(game->mUI()->mRemainDistance(), 0);
}

}  // namespace
}  // namespace cb
