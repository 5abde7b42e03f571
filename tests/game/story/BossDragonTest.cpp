// The dragon alone: its attack cycle as the boss layer hears it, its tumble,
// its wing beat and its sounds, the laser's streaming tiles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/foundation/TrovImageManager.h"
#include "tests/game/story/BossFixture.h"

namespace cb::test {
namespace {

struct Heard {
  std::string what;
  float at;
};

// Answers like the boss layer: a burning laser is stopped at once.
class RecordingBoss : public TrovDragonDelegate {
 public:
  TrovDragon* dragon = nullptr;
  float now = 0;
  std::vector<Heard> heard;
  void dragonAppearancedFromTrovDragon() override { heard.push_back({"appeared", now}); }
  void fireLaserFromTrovDragon() override { heard.push_back({"fireLaser", now}); }
  void stopLaserFromTrovDragon() override {
    heard.push_back({"stopLaser", now});
    dragon->animationOfStopLaser();
  }
  void fireMobFromTrovDragon() override { heard.push_back({"fireMob", now}); }
  void hitWithMobFromTrovDragonWithPosition(CGPoint) override { heard.push_back({"hit", now}); }
};

class DragonTest : public BossTest {
 protected:
  void SetUp() override {
    BossTest::SetUp();
    gameData()->gameMode = kTrovGameModeStory;
    gameData()->mapType = kTrovMapRed;
    storyData()->selectedIndex = kBossQuest;
    TrovImageManager::im()->prepareGameImage();
    TrovSoundManager::sm()->prepareGameSound();
    dragon_ = TrovDragon::node();
    ASSERT_NE(dragon_, nullptr);
    dragon_->createEventMob();
    director_->runningScene()->addChild(dragon_);
    boss_.dragon = dragon_;
    dragon_->setDelegate(&boss_);
    dragon_->reset();
  }
  void TearDown() override {
    dragon_->setDelegate(nullptr);
    dragon_->removeFromParentAndCleanup(true);
    BossTest::TearDown();
  }

  // One frame of the dragon's own step and its actions; returns the time.
  void frame() {
    boss_.now += kFrame;
    wall_.advance(kFrame);
    dragon_->step(kFrame, nullptr);
    director_->scheduler()->update(kFrame);
    AutoreleasePool::drainCurrent();
  }
  void runUntil(float seconds) {
    while (boss_.now < seconds) frame();
  }
  std::vector<Heard> heardOf(const std::string& what) const {
    std::vector<Heard> out;
    for (const Heard& h : boss_.heard)
      if (h.what == what) out.push_back(h);
    return out;
  }

  TrovDragon* dragon_ = nullptr;
  RecordingBoss boss_;
};

// Each gap between two calls is a timer that fires on the first frame past
// its time and actions that end on frame boundaries: up to three frames late.
constexpr float kGapSlack = 3.5f / 60;

struct Expected {
  const char* what;
  float at;
};

void expectTimeline(const std::vector<Heard>& heard, const std::vector<Expected>& expected, const char* cycle) {
  ASSERT_GE(heard.size(), expected.size()) << cycle;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(heard[i].what, expected[i].what) << cycle << " call " << i;
    const float gap = heard[i].at - (i ? heard[i - 1].at : 0);
    const float want = expected[i].at - (i ? expected[i - 1].at : 0);
    EXPECT_GE(gap, want - 0.5f / 60) << cycle << " call " << i << " " << expected[i].what;
    EXPECT_LE(gap, want + kGapSlack) << cycle << " call " << i << " " << expected[i].what;
  }
}

TEST_F(DragonTest, DefaultCycleFiresOneLaserThenFourThrowsThenStunsItself) {
  dragon_->animationOfAppearance();
  runUntil(12.4f);
  // Appear; 1.5 s stand-by, 1.8 s wind-up, the blast's 0.2 s then 0.8 s of
  // burning; 0.2 s back; the throw wind-up of 1.8 s; throws 1.0 s apart; the
  // egg's 0.8 s return.
  expectTimeline(boss_.heard,
                 {{"appeared", 0.7f},
                  {"fireLaser", 4.3f},
                  {"stopLaser", 5.3f},
                  {"fireMob", 8.3f},
                  {"fireMob", 9.3f},
                  {"fireMob", 10.3f},
                  {"fireMob", 11.3f},
                  {"hit", 12.1f}},
                 "default");
  EXPECT_EQ(boss_.heard.size(), 8u);
  // Then 2.5 s of tumble and it is stunned; 2.0 s later it leaves.
  const float hit = boss_.heard.back().at;
  runUntil(hit + 2.5f + 0.1f);
  EXPECT_EQ(dragon_->mStep(), TrovDragon::kStunned);
  runUntil(hit + 4.5f + 0.1f);
  EXPECT_EQ(dragon_->mStep(), TrovDragon::kBusy);
  // 0.3 s out, 1.0 s away, 1.0 s back in: stand-by again.
  runUntil(hit + 4.5f + 2.3f + 0.1f);
  EXPECT_EQ(dragon_->mStep(), TrovDragon::kStandBy);
}

TEST_F(DragonTest, FierceCycleFiresTwoLasersThenEightThrows) {
  dragon_->setMLaserCountMax(2);
  dragon_->setMMobCountMax(8);
  dragon_->animationOfAppearance();
  runUntil(21.0f);
  std::vector<Expected> expected = {
      {"appeared", 0.7f}, {"fireLaser", 4.3f}, {"stopLaser", 5.3f}, {"fireLaser", 8.8f}, {"stopLaser", 9.8f}};
  for (int i = 0; i < 8; ++i) expected.push_back({"fireMob", 12.8f + static_cast<float>(i)});
  expected.push_back({"hit", 20.6f});
  expectTimeline(boss_.heard, expected, "fierce");
  EXPECT_EQ(heardOf("fireLaser").size(), 2u);
  EXPECT_EQ(heardOf("fireMob").size(), 8u);
}

TEST_F(DragonTest, TheStunTumbleGoesUpOnceFierceAndEitherWayBefore) {
  struct Row {
    bool stunUp;
    uint64_t seed;
  };
  int up = 0, down = 0;
  for (uint64_t seed = 1; seed <= 8; ++seed) {
    for (bool stunUp : {true, false}) {
      dragon_->reset();
      dragon_->setMIsStunUp(stunUp);
      dragon_->setPosition(CGPointMake(380, 160));
      dragon_->setVisible(true);
      seedRandom(seed);
      dragon_->animationOfStun2();
      // Dizzy from the end of the tumble on (2.5 s and the 0.02 s jolt).
      int frames = 0;
      while (dragon_->mStep() != TrovDragon::kStunned && frames < 60 * 3) {
        frame();
        ++frames;
      }
      EXPECT_NEAR(static_cast<float>(frames) * kFrame, 2.52f, 3 * kFrame);
      const CGPoint at = dragon_->position();
      EXPECT_EQ(dragon_->mStep(), TrovDragon::kStunned) << seed;
      const bool wentUp = std::fabs(at.y - 360) < 4;
      const bool wentDown = std::fabs(at.y + 40) < 4;
      EXPECT_TRUE(wentUp || wentDown) << "seed " << seed << " y " << at.y;
      EXPECT_NEAR(at.x, 50, 1) << seed;
      if (stunUp) {
        EXPECT_TRUE(wentUp) << "a fierce dragon always tumbles upward, seed " << seed;
      } else {
        (wentUp ? up : down) += 1;
      }
    }
  }
  EXPECT_GT(up, 0);
  EXPECT_GT(down, 0);
}

TEST_F(DragonTest, OneFlapSoundPerBeatSilentUntilTheFirstStandBy) {
  int beats = 0;
  bool wasDown = dragon_->mIsWingsDown();
  dragon_->animationOfAppearance();
  const size_t before = gainsOf("Dragon_Flaps.caf").size();
  EXPECT_EQ(before, 0u);
  std::vector<int> beatFrames;
  for (int f = 0; f < 60 * 3; ++f) {
    frame();
    const bool down = dragon_->mIsWingsDown();
    if (down && !wasDown) {
      ++beats;
      beatFrames.push_back(f);
    }
    wasDown = down;
  }
  const std::vector<float> gains = gainsOf("Dragon_Flaps.caf");
  ASSERT_GT(beats, 3);
  EXPECT_EQ(static_cast<int>(gains.size()), beats) << "one sound for both wings, once per beat";
  // Stand-by comes 1.0 s after the appearance began: before it, gain 0.
  for (size_t i = 0; i < gains.size(); ++i) {
    const float at = (static_cast<float>(beatFrames[i]) + 1) * kFrame;
    if (at < 1.0f - 0.5f * kFrame) {
      EXPECT_FLOAT_EQ(gains[i], 0.0f) << "beat at " << at;
    } else if (at > 1.0f + 1.5f * kFrame) {
      EXPECT_FLOAT_EQ(gains[i], 1.0f) << "beat at " << at;
    }
  }
}

TEST(DragonLaserTiles, OriginsStreamLeftAndWrapByThreeWidths) {
  struct Row {
    float origin, w, dt, expected;
  };
  const Row rows[] = {
      {0, 256, 1.0f / 60, -20},                                   // 1200 points a second
      {512, 256, 1.0f / 60, 492},   {-240, 256, 1.0f / 60, 508},  // past -w: back by 3w
      {-236, 256, 1.0f / 60, 512},                                // exactly -w wraps too
      {-235, 256, 1.0f / 60, -255},                               // not yet
      {-40, 64, 0.05f, -100 + 192},                               // a big step past -w
  };
  for (const Row& r : rows)
    EXPECT_NEAR(TrovDragonLaser::advancedOrigin(r.origin, r.w, r.dt), r.expected, 1e-3f)
        << "origin " << r.origin << " w " << r.w;
}

TEST_F(DragonTest, LaserTilesCoverTheBeamWithoutAGapAsTheyStream) {
  TrovDragonLaser* laser = TrovDragonLaser::spriteWithSpriteFrameName("Boss_Laser.png");
  ASSERT_NE(laser, nullptr);
  const float w = laser->textureRect().size.width;
  const float spriteW = laser->contentSize().width;
  laser->reset();
  for (int i = 0; i < TrovDragonLaser::kTiles; ++i) EXPECT_FLOAT_EQ(laser->tile(i).originx, w * i);
  for (int f = 0; f < 200; ++f) {
    laser->step(kFrame);
    // Some tile starts at or left of 0 and the tiles, side by side, reach w.
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < TrovDragonLaser::kTiles; ++i) {
      const auto& t = laser->tile(i);
      lo = std::min(lo, t.originx);
      EXPECT_GT(t.originx, -w - 1e-3f);
      const float width = t.vertices[1].x - t.vertices[0].x;
      if (t.originx >= spriteW) {
        EXPECT_FLOAT_EQ(width, 0) << "a tile beyond the sprite has no width";
        continue;
      }
      hi = std::max(hi, t.vertices[1].x);
      EXPECT_LE(t.vertices[1].x, spriteW + 1e-3f) << "cut at the sprite's width";
    }
    EXPECT_LE(lo, 0.0f);
    EXPECT_NEAR(hi, spriteW, 1e-3f);
  }
}

}  // namespace
}  // namespace cb::test
