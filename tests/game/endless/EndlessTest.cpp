// The endless mode's rules on real runs: the start and the speed-ups, the egg
// economy of the left touch, the record on a crash, the egg placement rate,
// and each world's crash reaction and dust.
#include <cmath>

#include "game/foundation/TrovCommonUtil.h"
#include "game/world/TrovGameUIOverlay.h"
#include "tests/game/endless/EndlessFixture.h"

namespace cb::test {
namespace {

constexpr unsigned kRed = 0, kIce = 1, kForest = 2, kFire = 3, kMachine = 4;
constexpr int kFailDelayFrames = 60;  // the fail screen opens 1.0 s after the crash
// A run starts at speed ratio 2: the cave scrolls 280 points (metres) a second.
constexpr float kStartScroll = 280;

TEST_F(EndlessTest, ARunStartsAt2AndEverySpeedUpWidensAndQuickensTheCave) {
  TrovGameInfinity* g = startRun(kRed, 11);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->mGen().speedRatio, 2.0f);
  EXPECT_EQ(g->mGen().pillarHeight.min, 50u);
  EXPECT_EQ(g->mGen().pillarHeight.max, 220u);
  EXPECT_EQ(g->mGen().pillarInterval.min, 100u);
  EXPECT_EQ(g->mGen().pillarInterval.max, 200u);
  EXPECT_EQ(g->mUI()->mScrollX(), -kStartScroll);
  EXPECT_EQ(g->mSpeedForBalancing(), 0.0f);

  // 990 m since the start: no speed-up yet.
  g->stepForInfinityBalance(990 / kStartScroll);
  EXPECT_EQ(g->mSpeedForBalancing(), 0.0f);
  EXPECT_NEAR(g->mElapsedForBalancing(), 990, 1e-2);
  // Past 1000 m by 480: a speed-up, and the overshoot is dropped.
  g->stepForInfinityBalance(490 / kStartScroll);
  EXPECT_EQ(g->mElapsedForBalancing(), 0.0f);

  struct Row {
    int speedUps;
    double timeFactor;
    uint32_t intervalMin, intervalMax, heightMin, heightMax;
  };
  const Row rows[] = {
      {1, 1.025, 104, 204, 50, 220},
      {20, 1.5, 180, 280, 65, 235},
  };
  int done = 1;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.speedUps);
    for (; done < r.speedUps; ++done) g->stepForInfinityBalance(1001 / kStartScroll);
    EXPECT_NEAR(g->scrollTimeRatio(), r.timeFactor, 1e-6);
    EXPECT_EQ(g->mGen().pillarInterval.min, r.intervalMin);
    EXPECT_EQ(g->mGen().pillarInterval.max, r.intervalMax);
    EXPECT_EQ(g->mGen().pillarHeight.min, r.heightMin);
    EXPECT_EQ(g->mGen().pillarHeight.max, r.heightMax);
  }
  // The distance counter runs on the quickened time; the wings do not.
  takeOffOnly(g);
  const float before = g->mUI()->mRemainDistance();
  stepLogic();
  EXPECT_NEAR(g->mUI()->mRemainDistance() - before, kStartScroll / 60 * 1.5, 1e-3);
  // A new run starts again from the beginning.
  g->reset();
  EXPECT_EQ(g->mSpeedForBalancing(), 0.0f);
  EXPECT_EQ(g->mGen().pillarInterval.min, 100u);
  EXPECT_EQ(g->mGen().pillarHeight.max, 220u);
}

// A left touch after the take-off, with `count` eggs, by bead, with its
// ability (or light) already in use or not: in use means a first finger,
// which fired it, still holds the left half.
TEST_F(EndlessTest, EachLeftTouchSpendsAnEggByTheBeadsRules) {
  enum Bead : uint32_t { kNone = 0, kHeadlight = 2, kCrush = 4, kGhost = 6 };
  for (uint32_t bead : {kNone, kHeadlight, kCrush, kGhost}) {
    for (uint32_t count : {0u, 1u, 3u}) {
      for (bool running : {false, true}) {
        SCOPED_TRACE(testing::Message() << "bead " << bead << ", " << count << " eggs" << (running ? ", in use" : ""));
        AutoreleasePool pool;
        // In use: one more egg, spent by a first touch.
        TrovGameInfinity* g = startRun(kRed, 21, count + (running && bead != kNone ? 1 : 0), bead);
        ASSERT_NE(g, nullptr);
        takeOffOnly(g);
        if (running && bead != kNone) leftDown(3);
        ASSERT_EQ(g->mUI()->mAcquiredItem(), count);
        if (running && bead == kHeadlight) {
          ASSERT_TRUE(g->mHeadlight()->isOn());
        }
        if (running && bead == kGhost) {
          ASSERT_TRUE(g->mAbility()->mIsRunning());
        }
        const int ignoredBefore = ignored();

        leftDown(2);

        uint32_t eggs = count;
        bool refused = count == 0 || bead == kNone;
        if (!refused) {
          // The light goes off for free; everything else costs an egg, even
          // a touch the running ghost refuses.
          eggs = bead == kHeadlight && running ? count : count - 1;
          refused = bead == kGhost && running;
        }
        EXPECT_EQ(g->mUI()->mAcquiredItem(), eggs);
        EXPECT_EQ(gameData()->infinity.egg, eggs) << "written in place";
        EXPECT_EQ(ignored() - ignoredBefore, refused ? 1 : 0);
        if (bead == kHeadlight) {
          // On stays on when the eggs are gone.
          EXPECT_EQ(g->mHeadlight()->isOn(), count == 0 ? running : !running);
        }
        if (bead == kGhost) {
          EXPECT_EQ(g->mAbility()->mIsRunning(), count > 0 || running);
        }
        if (bead == kCrush && count > 0) {
          // The crusher is over as it fires: armed again while eggs remain.
          EXPECT_FALSE(g->mAbility()->mIsRunning() && eggs > 0);
          EXPECT_EQ(g->mAbility()->mIsFireAvailable(), eggs > 0);
          EXPECT_EQ(g->mUI()->mGage()->mVisibleRatio() == 1.0f, eggs > 0);
        }
        // Lifting a finger ends a running ability; the eggs stay spent.
        leftUp(2);
        EXPECT_EQ(g->mUI()->mAcquiredItem(), eggs);
        if (bead == kGhost) {
          EXPECT_FALSE(g->mAbility()->mIsRunning());
        }
        if (running && bead != kNone) leftUp(3);
      }
    }
  }
}

TEST_F(EndlessTest, AnEggCaughtIsCountedAndArmsOnlyAnIdleAbility) {
  for (bool running : {false, true}) {
    SCOPED_TRACE(running ? "while the ghost runs" : "idle");
    AutoreleasePool pool;
    sounds_.clear();
    TrovGameInfinity* g = startRun(kRed, 31, running ? 1 : 0, 6);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->mUI()->mGage()->mVisibleRatio(), running ? 1.0f : 0.0f) << "no egg, an empty gauge";
    takeOffOnly(g);
    if (running) leftDown(3);
    const float gauge = g->mUI()->mGage()->mVisibleRatio();
    auto* egg = static_cast<TrovEgg*>(g->mEggs()->objectAtIndex(0));
    egg->activateWithPosition(g->mWings()->position());
    stepLogic();
    EXPECT_TRUE(egg->mDidObtained());
    EXPECT_EQ(g->mUI()->mAcquiredItem(), 1u);
    EXPECT_EQ(gameData()->infinity.egg, 1u);
    EXPECT_EQ(countSounds("Acquiring_Egg.caf"), 1);
    if (running) {
      EXPECT_LT(g->mUI()->mGage()->mVisibleRatio(), gauge) << "the run time keeps counting down";
    } else {
      EXPECT_EQ(g->mUI()->mGage()->mVisibleRatio(), 1.0f);
    }
  }
}

// An ability that runs its time out re-arms the gauge at once while eggs
// remain and empties it when none do; the Crush bead re-arms as it fires.
TEST_F(EndlessTest, TheGaugeReArmsWhenAnAbilityEndsWhileEggsRemain) {
  enum Bead : uint32_t { kStraight = 1, kMicro = 3, kDelay = 5, kGhost = 6, kDragon = 7 };
  for (uint32_t bead : {kStraight, kMicro, kDelay, kGhost, kDragon}) {
    for (uint32_t eggs : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << "bead " << bead << ", " << eggs << " eggs");
      AutoreleasePool pool;
      TrovGameInfinity* g = startRun(kRed, 41, eggs, bead);
      ASSERT_NE(g, nullptr);
      takeOffOnly(g);
      leftDown(2);
      ASSERT_TRUE(g->mAbility()->mIsRunning());
      ASSERT_EQ(gameData()->infinity.egg, eggs - 1);
      // The run time counts down on the gauge until the ability ends by itself.
      int frames = 0;
      while (g->mAbility()->mIsRunning() && frames++ < 60 * 30) g->stepForAbility(kFrame);
      ASSERT_FALSE(g->mAbility()->mIsRunning());
      EXPECT_GT(frames, 10);
      const bool left = eggs > 1;
      EXPECT_EQ(g->mUI()->mGage()->mVisibleRatio(), left ? 1.0f : 0.0f);
      if (left) {
        EXPECT_TRUE(g->mAbility()->mIsFireAvailable()) << "armed again";
      }
      leftUp(2);
    }
  }
}

TEST_F(EndlessTest, OnlyALongerRunBreaksTheRecordAndPostsIt) {
  struct Row {
    const char* name;
    float distance;
    uint32_t recordAfter;
    bool posted;
  };
  const Row rows[] = {
      {"longer", 1500.7f, 1500, true},
      {"equal", 1000.0f, 1000, false},
      {"shorter", 400.2f, 1000, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    AutoreleasePool pool;
    // A board of its own for each row.
    GameService::shared().setStorePath(dir_.file(std::string("Library/") + r.name + ".plist"));
    sounds_.clear();
    gameData()->infinity.recordHigh = 1000;
    TrovGameInfinity* g = startRun(kRed, 41);
    ASSERT_NE(g, nullptr);
    g->mUI()->setMRemainDistance(r.distance);
    g->gameOver();
    for (int i = 0; i <= kFailDelayFrames + 1 && childrenOf<TrovGameUIFail>(g) == 0; ++i) stepLogic();
    settle();
    ASSERT_EQ(childrenOf<TrovGameUIFail>(g), 1);
    EXPECT_EQ(gameData()->infinity.recordHigh, r.recordAfter);
    EXPECT_EQ(TrovDataManager::dm()->tempData()->infinityDistance, static_cast<uint32_t>(r.distance));
    const std::optional<int64_t> best = GameService::shared().bestScore("GC_Leader_Infinity_Distance");
    EXPECT_EQ(best.has_value(), r.posted);
    if (r.posted && best) {
      EXPECT_EQ(*best, 1500);
    }
    EXPECT_EQ(countSounds("Result_Success.caf"), r.posted ? 1 : 0) << "the success sound only for a new record";
  }
}

// Counts where eggs would be placed instead of showing them.
class EggCountingRun : public TrovGameInfinityRed {
  CB_OBJECT(EggCountingRun)
 public:
  void activateGoldWithPosition(CGPoint /*p*/) override { ++placed; }
  int placed = 0;
};

TEST_F(EndlessTest, AnEggComesWithOnePillarIn21) {
  gameData()->gameMode = kTrovGameModeInfinity;
  gameData()->mapType = kRed;
  seedRandom(51);
  EggCountingRun* g = createAutoreleased<EggCountingRun>();
  ASSERT_NE(g, nullptr);
  g->placed = 0;
  constexpr int kPillarsLaid = 21000;
  for (int i = 0; i < kPillarsLaid; ++i) {
    g->mGen().prevX = 200;
    g->genPillar();
  }
  // 1000 expected; four standard deviations of the binomial either way.
  const double sigma = std::sqrt(kPillarsLaid * (1.0 / 21) * (20.0 / 21));
  EXPECT_NEAR(g->placed, kPillarsLaid / 21.0, 4 * sigma);
}

TEST_F(EndlessTest, AllEggsOnScreenDropANewPlacement) {
  TrovGameInfinity* g = startRun(kRed, 52);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->mEggs()->count(), 10u);
  for (int i = 0; i < 11; ++i) g->activateGoldWithPosition(CGPointMake(300 + 10 * i, 100));
  int visible = 0;
  for (Object* o : *g->mEggs()) visible += static_cast<TrovEgg*>(o)->visible() ? 1 : 0;
  EXPECT_EQ(visible, 10);
}

TEST_F(EndlessTest, TheOneMonsterIsConsideredAgainEvery1000To2000m) {
  TrovGameInfinity* g = startRun(kRed, 53);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->mMobs()->count(), 1u);
  EXPECT_GE(g->mNextRegenMobDistance(), 500);
  EXPECT_LE(g->mNextRegenMobDistance(), 1000);
  auto* mob = static_cast<TrovMob*>(g->mMobs()->objectAtIndex(0));
  mob->setVisible(false);
  g->setMNextRegenMobDistance(500);
  g->mUI()->setMRemainDistance(500);
  g->genMobWithNextX(600, 0, 100);
  EXPECT_EQ(g->mNextRegenMobDistance(), 500) << "not before the distance is passed";
  bool shown = false;
  for (int i = 0; i < 40; ++i) {
    const float next = g->mNextRegenMobDistance();
    g->mUI()->setMRemainDistance(next + 1);
    g->mGen().prevX = 450;
    g->genMobWithNextX(600, 0, 100);
    const float step = g->mNextRegenMobDistance() - next;
    EXPECT_GE(step, 1000);
    EXPECT_LE(step, 2000);
    if (mob->visible() && !shown) {
      shown = true;
      // Beyond the right edge: (600 - 450) + 1.5 x 480 + 50.
      EXPECT_FLOAT_EQ(mob->position().x, 150 + 720 + 50);
    }
  }
  EXPECT_TRUE(shown) << "a coin toss each time";
}

void expectColour(const ccColor4F& c, const ccColor4F& want) {
  EXPECT_FLOAT_EQ(c.r, want.r);
  EXPECT_FLOAT_EQ(c.g, want.g);
  EXPECT_FLOAT_EQ(c.b, want.b);
  EXPECT_FLOAT_EQ(c.a, want.a);
}

TEST_F(EndlessTest, EveryWorldsDustInTheCaveAndOverTheClouds) {
  struct Row {
    unsigned world;
    ccColor4F start, variance, end;
  };
  const Row rows[] = {
      {kRed, {0.93f, 0.43f, 0.38f, 1.0f}, {0.1f, 0, 0, 0.45f}, {0.18f, 0.08f, 0.07f, 0}},
      {kFire, {1.0f, 0.51f, 0.29f, 1.0f}, {0.1f, 0, 0, 0.45f}, {0.18f, 0.08f, 0.07f, 0}},
      {kIce, {0.8f, 1.0f, 1.0f, 1.0f}, {0, 0, 0.1f, 0.45f}, {0.47f, 0.83f, 0.89f, 0}},
      {kMachine, {0.7f, 0.63f, 0.72f, 1.0f}, {0, 0, 0, 1.0f}, {0.37f, 0.37f, 0.45f, 0}},
      {kForest, {0.79f, 0.81f, 0.44f, 1.0f}, {0, 0.1f, 0, 0.45f}, {0.63f, 0.71f, 0.45f, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(AppController::worldName(r.world));
    AutoreleasePool pool;
    TrovGameInfinity* g = startRun(r.world, 61);
    ASSERT_NE(g, nullptr);
    CCParticleSystem* dust = g->mDustParticle();
    ASSERT_NE(dust, nullptr);
    g->changeDustParticleType(false);
    expectColour(dust->startColor(), r.start);
    expectColour(dust->startColorVar(), r.variance);
    expectColour(dust->endColor(), r.end);
    g->changeDustParticleType(true);
    expectColour(dust->startColor(), {0.9f, 0.94f, 1.0f, 1.0f});
    expectColour(dust->startColorVar(), {0, 0, 0.19f, 0.45f});
    expectColour(dust->endColor(), {0.82f, 0.87f, 1.0f, 0});
  }
}

// A floor pillar as tall as the cave, standing where the wings are.
TrovPillar* pillarOnTheWings(TrovGame* g) {
  auto* p = static_cast<TrovPillar*>(g->mPillars()->objectAtIndex(0));
  p->activateWithPosX(g->mWings()->position().x - 10, false, 320);
  return p;
}

TEST_F(EndlessTest, EveryWorldReactsToAPillarAndEndsTheRun) {
  for (unsigned world : {kRed, kIce, kForest, kFire, kMachine}) {
    SCOPED_TRACE(AppController::worldName(world));
    AutoreleasePool pool;
    TrovGameInfinity* g = startRun(world, 71);
    ASSERT_NE(g, nullptr);
    takeOffOnly(g);
    TrovWings* w = g->mWings();
    TrovPillar* p = pillarOnTheWings(g);
    ASSERT_TRUE(TrovGame::isHitWithRect(w->hitRect(), p->hitRect()));
    stepLogic();
    // Every world's hit ends the run in the frame of the hit, the Forest's
    // wind too: the distance stops there.
    ASSERT_TRUE(g->mDidRunEnded());
    const float distance = g->mUI()->mRemainDistance();
    switch (world) {
      case kIce:
        EXPECT_TRUE(w->mFreeze()->visible());
        EXPECT_TRUE(w->mFaceDead()->visible());
        break;
      case kFire: {
        ASSERT_NE(g->mBurnning(), nullptr);
        EXPECT_TRUE(g->mBurnning()->visible());
        EXPECT_FLOAT_EQ(g->mBurnning()->position().x, w->position().x);
        EXPECT_FLOAT_EQ(g->mBurnning()->position().y, w->position().y + 16);
        EXPECT_TRUE(w->mFaceBurnning()->visible());
        break;
      }
      case kMachine: EXPECT_TRUE(w->mDidBroken()); break;
      case kForest:
        // Blown out of the cave: the wind leaves the wings untouchable.
        EXPECT_TRUE(w->mAbilityGhost());
        EXPECT_FALSE(g->mUI()->isTouchEnabled());
        break;
      default: EXPECT_TRUE(w->mFaceDead()->visible()); break;
    }
    EXPECT_EQ(g->mBurnning() != nullptr, world == kFire);
    for (int i = 0; i < kFailDelayFrames - 2; ++i) stepLogic();
    EXPECT_EQ(childrenOf<TrovGameUIFail>(g), 0) << "not before 1.0 s";
    stepLogic();
    stepLogic();
    EXPECT_EQ(childrenOf<TrovGameUIFail>(g), 1);
    EXPECT_EQ(g->mUI()->mRemainDistance(), distance);
    EXPECT_EQ(TrovDataManager::dm()->tempData()->infinityDistance, static_cast<uint32_t>(distance));
  }
}

TEST_F(EndlessTest, TheForestsDragonCrushesThePillarsItTouches) {
  TrovGameInfinity* g = startRun(kForest, 81, 2, 7);
  ASSERT_NE(g, nullptr);
  takeOffOnly(g);
  leftDown(3);
  ASSERT_TRUE(g->mWings()->mAbilityDragon());
  TrovPillar* p = pillarOnTheWings(g);
  stepLogic();
  EXPECT_TRUE(p->mDidCrushed());
  EXPECT_FALSE(g->mDidEventOccured());
}

TEST_F(EndlessTest, RetryStartsANewRunAndTheMusicAgain) {
  TrovGameInfinity* g = startRun(kIce, 91, 3);
  ASSERT_NE(g, nullptr);
  takeOffOnly(g);
  for (int i = 0; i < 30; ++i) stepLogic();
  g->gameOver();
  for (int i = 0; i <= kFailDelayFrames; ++i) stepLogic();
  TrovGameUIFail* fail = nullptr;
  for (Object* o : *g->children())
    if (auto* f = dynamic_cast<TrovGameUIFail*>(o)) fail = f;
  ASSERT_NE(fail, nullptr);
  auto musicStarts = [&] {
    int n = 0;
    for (const SoundCall& c : sounds_)
      if (c.what == "playMusic" && c.file.find("BackgroundMusic_3") != std::string::npos) ++n;
    return n;
  };
  EXPECT_EQ(musicStarts(), 1) << "the endless music, looped, as the run is built";
  g->retryFromTrovGameUIFail(fail);
  EXPECT_EQ(musicStarts(), 2) << "no music was playing: it starts again";
  EXPECT_EQ(childrenOf<TrovGameUIFail>(g), 0);
  EXPECT_FALSE(g->mDidGameBegan());
  EXPECT_FALSE(g->mDidRunEnded());
  EXPECT_EQ(g->mUI()->mRemainDistance(), 0.0f);
  EXPECT_EQ(g->mUI()->mAcquiredItem(), 3u);
  // The second run ends again.
  takeOffOnly(g);
  g->gameOver();
  for (int i = 0; i <= kFailDelayFrames; ++i) stepLogic();
  EXPECT_EQ(childrenOf<TrovGameUIFail>(g), 1);
}

}  // namespace
}  // namespace cb::test
