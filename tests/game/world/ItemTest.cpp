// Clouds, eggs and bubbles: animation, scrolling, collecting, the held
// wings' rise, the push and the burst.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/world/TrovBubble.h"
#include "tests/game/world/FakeWings.h"
#include "tests/game/world/WorldFixture.h"

namespace cb {
namespace {

using test::kStep;

class ItemTest : public test::GameTest {};

using test::FakeWings;

// A name of frames is data, never a format: only its first "%d" is the
// number, and any other percent sign is part of the name.
TEST_F(ItemTest, FrameNamesAreNeverFormats) {
  AutoreleasePool pool;
  const struct {
    const char* pattern;
    std::vector<std::string> names;  // the frames the cache holds
    unsigned found;
  } cases[] = {
      {"Odd%s%n_%d.png", {"Odd%s%n_0.png", "Odd%s%n_1.png", "Odd%s%n_2.png"}, 3},
      {"Gold_Body%d.png", {"Gold_Body0.png", "Gold_Body1.png", "Gold_Body2.png"}, 3},
      {"Bubble.png", {"Bubble.png"}, 3},  // no number: the one frame each time
      {"%d%d.png", {"0%d.png", "1%d.png", "2%d.png"}, 3},
      {"Long%.9999999f%d.png", {"Long%.9999999f0.png"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    for (const std::string& n : c.names) test::addFrame(n, CGSizeMake(4, 4));
    CCArray* frames = trovFramesNamed(c.pattern, 0, 2);
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->count(), c.found);
  }
}

TEST_F(ItemTest, CloudAndEggBodiesLoopAtTheirOwnPace) {
  AutoreleasePool pool;
  TrovCloud* cloud = TrovCloud::cloudWithFrames(test::makeFrames("Cloud_Body%d.png", 0, 11, CGSizeMake(20, 20)),
                                                test::makeFrames("Cloud_Effect%d.png", 0, 9, CGSizeMake(20, 20)));
  TrovEgg* egg = TrovEgg::eggWithFrames(test::makeFrames("Egg_Body%d.png", 0, 11, CGSizeMake(20, 20)),
                                        test::makeFrames("Egg_Effect%d.png", 0, 9, CGSizeMake(20, 20)));
  ASSERT_NE(cloud, nullptr);
  ASSERT_NE(egg, nullptr);
  struct Case {
    TrovItem* item;
    float period;
  };
  for (Case c : {Case{cloud, 0.08f}, Case{egg, 0.05f}}) {
    c.item->resetWithSpeedRatio(1);
    c.item->activateWithPosition(CGPointMake(200, 100));
    // A whole loop of 12 frames comes back to frame 0.
    int steps = 0;
    unsigned seen = 0;
    while (steps < 600) {
      c.item->stepForChangeFrames(kStep);
      ++steps;
      if (c.item->mBody()->mAniIndex() == 11) seen = 11;
      if (seen == 11 && c.item->mBody()->mAniIndex() == 0) break;
    }
    EXPECT_NEAR(steps * kStep, 12 * c.period, 2 * kStep);
  }
}

TEST_F(ItemTest, ItemScrollsOutAndCollectedBodyFliesToTheCounter) {
  AutoreleasePool pool;
  TrovCloud* cloud = TrovCloud::cloudWithFrames(test::makeFrames("Cloud_Body%d.png", 0, 11, CGSizeMake(20, 20)),
                                                test::makeFrames("Cloud_Effect%d.png", 0, 9, CGSizeMake(20, 20)));
  scene_->addChild(cloud);
  cloud->resetWithSpeedRatio(1);
  cloud->activateWithPosition(CGPointMake(10, 100));
  EXPECT_EQ(cloud->hitRect(), CGRectMake(3, 93, 14, 14));
  // Leaves the pool once its right edge passes 0: 10 + 20 points at 140/s.
  int steps = 0;
  while (cloud->visible() && steps < 100) {
    cloud->step(kStep, kStep);
    ++steps;
  }
  EXPECT_EQ(steps, 13);  // 30 / (140 / 60) = 12.9

  cloud->activateWithPosition(CGPointMake(200, 100));
  cloud->obtain();
  EXPECT_TRUE(cloud->mDidObtained());
  EXPECT_TRUE(cloud->mEffect()->visible());
  EXPECT_FLOAT_EQ(cloud->mEffect()->position().x, 204);
  stepFrames(30);  // the flight of 0.3 s ends with the body hidden
  EXPECT_FALSE(cloud->mBody()->visible());
  EXPECT_EQ(cloud->mBody()->position(), CGPointMake(50, 307));
  // The effect plays out once, then the slot is free again.
  for (int i = 0; i < 40 && cloud->visible(); ++i) cloud->step(kStep, kStep);
  EXPECT_FALSE(cloud->visible());
}

TEST_F(ItemTest, EggBobsAndKeepsItsDirectionWhenReused) {
  AutoreleasePool pool;
  TrovEgg* egg = TrovEgg::eggWithFrames(test::makeFrames("Egg_Body%d.png", 0, 11, CGSizeMake(20, 20)),
                                        test::makeFrames("Egg_Effect%d.png", 0, 9, CGSizeMake(20, 20)));
  egg->resetWithSpeedRatio(0);
  egg->activateWithPosition(CGPointMake(200, 100));
  const bool firstUp = egg->mIsWaveUp();
  // 4 points one way in 0.4 s (24 steps), then it turns.
  for (int i = 0; i < 24; ++i) egg->step(kStep, kStep);
  EXPECT_NEAR(egg->mBody()->position().y, 100 + (firstUp ? 4 : -4), 0.01);
  egg->step(kStep, kStep);
  EXPECT_NE(egg->mIsWaveUp(), firstUp);
  // Reused: the new run goes on in the direction the last one ended with.
  for (int i = 0; i < 5; ++i) egg->step(kStep, kStep);
  const bool ended = egg->mIsWaveUp();
  egg->activateWithPosition(CGPointMake(300, 150));
  EXPECT_EQ(egg->mIsWaveUp(), ended);
  EXPECT_EQ(egg->mWaveElapsed(), 0);
  egg->step(kStep, kStep);
  EXPECT_NEAR(egg->mBody()->position().y, 150 + (ended ? 1 : -1) * 10 * kStep, 1e-4);
}

// A frozen world only animates its items: a waiting egg bobs where it is,
// a cloud keeps still, and a collected item's body keeps its place (its
// flight is its own action) while the effect plays out where it was
// collected, without scrolling.
TEST_F(ItemTest, FrozenItemsAnimateInPlace) {
  AutoreleasePool pool;
  TrovCloud* cloud = TrovCloud::cloudWithFrames(test::makeFrames("Cloud_Body%d.png", 0, 11, CGSizeMake(20, 20)),
                                                test::makeFrames("Cloud_Effect%d.png", 0, 9, CGSizeMake(20, 20)));
  TrovEgg* egg = TrovEgg::eggWithFrames(test::makeFrames("Egg_Body%d.png", 0, 11, CGSizeMake(20, 20)),
                                        test::makeFrames("Egg_Effect%d.png", 0, 9, CGSizeMake(20, 20)));
  struct Case {
    TrovItem* item;
    bool bobs;
  };
  for (Case c : {Case{cloud, false}, Case{egg, true}}) {
    SCOPED_TRACE(c.bobs ? "egg" : "cloud");
    c.item->resetWithSpeedRatio(1);
    c.item->activateWithPosition(CGPointMake(200, 100));
    for (int i = 0; i < 12; ++i) c.item->stepForChangeFrames(kStep);
    EXPECT_FLOAT_EQ(c.item->mBody()->position().x, 200);
    EXPECT_NEAR(std::fabs(c.item->mBody()->position().y - 100), c.bobs ? 2.0f : 0.0f, 1e-3);
    EXPECT_GT(c.item->mBody()->mAniIndex(), 0u);

    c.item->activateWithPosition(CGPointMake(200, 100));
    c.item->obtain();
    for (int i = 0; i < 20; ++i) c.item->stepForChangeFrames(kStep);
    EXPECT_EQ(c.item->mBody()->position(), CGPointMake(200, 100)) << "no bob, no scroll while it flies";
    EXPECT_GT(c.item->mBody()->mAniIndex(), 0u) << "the body still turns";
    EXPECT_TRUE(c.item->mEffect()->visible());
    EXPECT_EQ(c.item->mEffect()->position(), CGPointMake(204, 100));
    EXPECT_GE(c.item->mEffect()->mAniIndex(), 6u);
    // Ten effect frames of 0.04 s: gone after 0.4 s, the node left to the running step to free.
    for (int i = 0; i < 10; ++i) c.item->stepForChangeFrames(kStep);
    EXPECT_FALSE(c.item->mEffect()->visible());
    EXPECT_TRUE(c.item->visible());
  }
}

class BubbleTest : public test::GameTest {
 protected:
  TrovBubble* makeBubble() {
    test::addFrame("Bubble.png", CGSizeMake(40, 40));
    test::makeFrames("Star_Effect%d.png", 1, 9, CGSizeMake(40, 40));
    CCArray* frames = CCArray::array();
    frames->addObjectsFromArray(test::makeFrames("Bubble.png", 0, 0, CGSizeMake(40, 40)));
    frames->addObjectsFromArray(trovFramesNamed("Star_Effect%d.png", 1, 9));
    TrovBubble* b = TrovBubble::bubbleWithFrames(frames);
    scene_->addChild(b);
    b->resetWithSpeedRatio(1);
    return b;
  }
};

TEST_F(BubbleTest, HeldWingsRiseButNeverAbove300) {
  AutoreleasePool pool;
  TrovBubble* b = makeBubble();
  struct Case {
    float startY;
    bool flying;
    float perStep;
  };
  for (Case c : {Case{100, true, 75 * kStep}, Case{100, false, 50 * kStep}, Case{299.5f, true, 0},
                 Case{299.5f, false, 0}, Case{310, false, 0}}) {
    SCOPED_TRACE(testing::Message() << c.startY << (c.flying ? " flying" : " gliding"));
    FakeWings w;
    w.p = CGPointMake(80, c.startY);
    w.flying = c.flying;
    b->activateWithPosition(CGPointMake(90, c.startY));
    EXPECT_EQ(b->hitRect(), CGRectMake(83, c.startY - 7, 14, 14));
    b->lockUpWithWings(&w);
    EXPECT_TRUE(b->mIsLockUp());
    b->step(kStep, kStep, &w);  // still swallowing: nothing moves
    EXPECT_FLOAT_EQ(w.p.y, c.startY);
    stepFrames(13);  // the 0.2 s swallow ends
    ASSERT_FALSE(b->mIsLockingUp());
    EXPECT_FLOAT_EQ(b->mScaleMax(), 1.1f);
    b->step(kStep, kStep, &w);
    if (c.perStep > 0) {
      EXPECT_NEAR(w.p.y, c.startY + c.perStep, 1e-4);
    }
    for (int i = 0; i < 600; ++i) {
      b->step(kStep, kStep, &w);
      ASSERT_LE(w.p.y, 300);
    }
    EXPECT_FLOAT_EQ(w.p.y, 300);
    EXPECT_EQ(b->position(), w.p);
    EXPECT_EQ(b->hitRect(), CGRectMake(56, 276, 48, 48));
  }
}

TEST_F(BubbleTest, PushFromAHundredPointsDecays) {
  AutoreleasePool pool;
  TrovBubble* b = makeBubble();
  b->resetWithSpeedRatio(0);
  FakeWings w;
  w.p = CGPointMake(200, 160);
  struct Case {
    CGPoint bubble;
    float dirX, dirY;
  };
  for (Case c : {Case{{300, 160}, 1, 0}, Case{{100, 160}, -1, 0}, Case{{200, 260}, 0, 1}, Case{{200, 60}, 0, -1},
                 Case{{260, 240}, 0.6f, 0.8f}}) {
    SCOPED_TRACE(testing::Message() << c.bubble.x << "," << c.bubble.y);
    b->activateWithPosition(c.bubble);
    b->crushWithWings(&w);
    ASSERT_TRUE(b->mDidCrush());
    float lastMove = 1e9f;
    for (int i = 0; i < 200; ++i) {
      CGPoint before = b->position();
      b->step(kStep, kStep, &w);
      float moved = std::hypot(b->position().x - before.x, b->position().y - before.y);
      ASSERT_LE(moved, lastMove + 1e-4f);
      lastMove = moved;
    }
    const float total = (std::sqrt(480.f * 480 + 320.f * 320) - 100) / 2;  // 238.4
    EXPECT_NEAR(b->position().x - c.bubble.x, total * c.dirX, 0.1);
    EXPECT_NEAR(b->position().y - c.bubble.y, total * c.dirY, 0.1);
  }
}

TEST_F(BubbleTest, RemainValueTakesAShareOrAll) {
  struct Case {
    float v, w, share, rest;
  };
  for (Case c : {Case{100, 0.1f, 10, 90}, Case{-100, 0.1f, -10, -90}, Case{10, 1.5f, 10, 0},
                 Case{-10, 1.5f, -10, 0}, Case{0, 0.1f, 0, 0}}) {
    float v = c.v;
    EXPECT_FLOAT_EQ(TrovBubble::remainValue(&v, c.w), c.share) << c.v << " " << c.w;
    EXPECT_FLOAT_EQ(v, c.rest);
  }
}

TEST_F(BubbleTest, PopPlaysNineBurstFramesThenFrees) {
  AutoreleasePool pool;
  TrovBubble* b = makeBubble();
  FakeWings w;
  w.p = CGPointMake(100, 100);
  b->activateWithPosition(w.p);
  b->lockUpWithWings(&w);
  stepFrames(13);
  b->pop();
  EXPECT_FLOAT_EQ(b->scaleX(), 1.5f);
  EXPECT_FLOAT_EQ(b->rotation(), b->mRotation());
  b->step(kStep, kStep, &w);  // the first burst frame at once
  EXPECT_EQ(b->mAniIndex(), 1u);
  EXPECT_EQ(b->blendFunc().dst, static_cast<GLenum>(GL_ONE));
  int steps = 1;
  while (b->visible() && steps < 100) {
    b->step(kStep, kStep, &w);
    ++steps;
  }
  // Each further frame takes two steps (more than 0.03 s).
  EXPECT_EQ(steps, 1 + 2 * 9);
  // The wings stay where they were once popped.
  EXPECT_FLOAT_EQ(w.p.y, 100);
}

}  // namespace
}  // namespace cb
