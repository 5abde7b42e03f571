// Coins and stars: the spin table, pools, when a slot frees and the collect
// flight.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/CCSpriteFrame.h"
#include "game/world/TrovGold.h"
#include "tests/game/foundation/GameFixture.h"

namespace cb {
namespace {

// One frame at 60 frames per second, used as the spin time in every step below.
constexpr float kDt = 1.0f / 60;

// A turn: frames 0 to 6, then 5 to 1 mirrored; the star's eye narrows with it.
const TrovSpinFrame kSpinFrames[12] = {{0, false}, {1, false}, {2, false}, {3, false}, {4, false}, {5, false},
                                       {6, false}, {5, true},  {4, true},  {3, true},  {2, true},  {1, true}};
// The star's eye width per spin index: 1 when face on, 0 at frame 6 edge on, then back up
// symmetrically.
const float kEyeScales[12] = {1.0f, 0.9f, 0.7f, 0.5f, 0.2f, 0.1f, 0.0f, 0.1f, 0.2f, 0.5f, 0.7f, 0.9f};

TEST(GoldSpinTest, FrameAndFlipTable) {
  for (unsigned i = 0; i < 12; ++i) {
    EXPECT_EQ(trovSpinFrame(i).frame, kSpinFrames[i].frame) << i;
    EXPECT_EQ(trovSpinFrame(i).flipX, kSpinFrames[i].flipX) << i;
    EXPECT_FLOAT_EQ(trovStarEyeScale(i), kEyeScales[i]) << i;
  }
}

class GoldTest : public test::GameTest {
 protected:
  // Builds count frames named by the pattern's single %d, laid side by side along one row at y row
  // so different sheets don't overlap.
  CCArray* frames(const std::string& pattern, int count, CGSize size, float row) {
    CCArray* a = CCArray::array();
    for (int i = 0; i < count; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, pattern.c_str(), i);
      a->addObject(test::addFrame(name, size, CGPointMake(i * size.width, row)));
    }
    return a;
  }
  // The coin is added to the scene and reset, so it starts free; the pool test relies on this.
  TrovGold* gold() {
    TrovGold* g = TrovGold::nodeWithGoldFrames(frames("Gold_Body%d.png", 7, CGSizeMake(16, 16), 0),
                                               frames("Gold_Effect%d.png", 10, CGSizeMake(20, 20), 16));
    scene_->addChild(g);
    g->resetWithSpeedRatio(1);
    return g;
  }
  TrovStar* star() {
    test::addFrame("Star_BodyEye.png", CGSizeMake(6, 6), CGPointMake(0, 100));
    TrovStar* s = TrovStar::nodeWithStarFrames(frames("Star_Body%d.png", 7, CGSizeMake(24, 24), 40),
                                               frames("Star_Effect%d.png", 10, CGSizeMake(24, 24), 64));
    scene_->addChild(s);
    s->resetWithSpeedRatio(1);
    return s;
  }
};

// The loop runs to 13, so index 12 wraps to 0 and 13 to 1. Three 1/60 steps total 0.05 s, and the
// extra 0.001 s carries the step just past it.
TEST_F(GoldTest, BodySpinsEveryFiftyMilliseconds) {
  AutoreleasePool pool;
  TrovStar* s = star();
  s->activateWithPosition(CGPointMake(200, 100));
  TrovStarBody* body = s->mBody();
  for (unsigned expected = 1; expected <= 13; ++expected) {
    for (int i = 0; i < 3; ++i) body->step(kDt);  // 0.05 s; the step fires just past it
    body->step(0.001f);
    EXPECT_EQ(body->mAniIndex(), expected % 12);
    const TrovSpinFrame f = kSpinFrames[expected % 12];
    EXPECT_TRUE(body->isFrameDisplayed(static_cast<CCSpriteFrame*>(body->mFrames()->objectAtIndex(f.frame))));
    EXPECT_EQ(body->flipX(), f.flipX);
    EXPECT_FLOAT_EQ(body->mEye()->scaleX(), kEyeScales[expected % 12]);
  }
  EXPECT_TRUE(body->mEye()->flipX());  // flipped once on the way past 7
}

TEST_F(GoldTest, PoolPlacesOnlyInFreeSlots) {
  AutoreleasePool pool;
  std::vector<Ref<TrovGold>> coins;
  for (int i = 0; i < 3; ++i) coins.emplace_back(gold());
  // Slots fill in order. A fourth request finds no free slot, returns null and leaves coin 2 at
  // its x of 102.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(trovActivateFirstFree(coins, CGPointMake(100.0f + i, 50)), coins[i].get());
  EXPECT_EQ(trovActivateFirstFree(coins, CGPointMake(400, 50)), nullptr);
  EXPECT_FLOAT_EQ(coins[2]->mBody()->position().x, 102);
  // Resetting slot 1 frees it, and the next request reuses it ahead of any later slot.
  coins[1]->reset();
  EXPECT_EQ(trovActivateFirstFree(coins, CGPointMake(300, 50)), coins[1].get());
}

TEST_F(GoldTest, CoinFreesWhenItsCentrePassesMinusTwenty) {
  AutoreleasePool pool;
  TrovGold* g = gold();
  g->activateWithPosition(CGPointMake(0, 100));
  // The coin scrolls at 140 per second of delta from x 0: 0.1 s moves it to -14.
  struct Case { float delta; bool body; bool node; } cases[] = {
      {0.1f, true, true},     // x = -14
      {0.04f, true, true},    // x = -19.6
      {0.01f, false, true},   // x = -21: the body hides
      {kDt, false, false}};   // the node follows at the next step
  for (const Case& c : cases) {
    g->step(kDt, c.delta);
    EXPECT_EQ(g->mBody()->visible(), c.body) << g->mBody()->position().x;
    EXPECT_EQ(g->visible(), c.node);
  }
  // Scrolling uses delta (the slowed time), the spin dt.
  g->activateWithPosition(CGPointMake(100, 100));
  // A full second of dt with zero delta leaves x at 100 and still advances the spin by only one
  // index.
  g->step(1, 0);
  EXPECT_FLOAT_EQ(g->mBody()->position().x, 100);
  EXPECT_EQ(g->mBody()->mAniIndex(), 1u);
}

TEST_F(GoldTest, StarFreesWhenItsRightEdgePassesZero) {
  AutoreleasePool pool;
  TrovStar* s = star();
  s->activateWithPosition(CGPointMake(0, 100));
  // With the 24 point star frames, -14 + 24 still leaves 10 on screen, while -25.2 + 24 = -1.2 is
  // past zero.
  s->step(kDt, 0.1f);  // x = -14: still on screen by its width
  EXPECT_TRUE(s->visible());
  EXPECT_FLOAT_EQ(s->mBubble()->position().x, -14);
  s->step(kDt, 0.08f);  // x = -25.2
  EXPECT_FALSE(s->visible());
}

TEST_F(GoldTest, CollectedCoinFliesAndItsSparkleScrollsAndFrees) {
  AutoreleasePool pool;
  std::vector<Ref<TrovGold>> coins;
  coins.emplace_back(gold());
  TrovGold* g = coins[0];
  g->activateWithPosition(CGPointMake(200, 100));
  // Collecting shows the sparkle at x 204, four to the right of the coin's 200.
  g->obtain();
  EXPECT_TRUE(g->mDidObtained());
  EXPECT_TRUE(g->mEffect()->visible());
  EXPECT_FLOAT_EQ(g->mEffect()->position().x, 204);
  // Still busy while the body flies or the sparkle plays.
  EXPECT_EQ(trovActivateFirstFree(coins, CGPointMake(0, 0)), nullptr);
  int frames = 0;
  // stepFrames runs the scene's actions while step scrolls and frees. The cap of 120 frames bounds
  // the loop.
  while (g->visible() && frames < 120) {
    stepFrames(1);
    g->step(kDt, kDt);
    ++frames;
  }
  EXPECT_FALSE(g->visible());
  EXPECT_FALSE(g->mBody()->visible());
  EXPECT_LT(g->mEffect()->position().x, 204);  // it scrolled with the world
  // The sparkle (ten frames past 0.04 s each) outlasts the 0.3 s flight and frees the slot.
  EXPECT_GE(frames, 24);
  EXPECT_NE(trovActivateFirstFree(coins, CGPointMake(0, 0)), nullptr);
}

TEST_F(GoldTest, CollectedStarPopsAndFlies) {
  AutoreleasePool pool;
  TrovStar* s = star();
  s->activateWithPosition(CGPointMake(200, 100));
  s->mBubble()->step(0.1f);  // wobble: 1.1 - 0.075
  EXPECT_NEAR(s->mBubble()->scaleX(), 1.025f, 1e-5);
  // The wobble mirrors around 1: 1.025 + 0.975 = 2.
  EXPECT_NEAR(s->mBubble()->scaleY(), 0.975f, 1e-5);
  s->obtain();
  EXPECT_TRUE(s->mBubble()->mIsPop());
  EXPECT_FLOAT_EQ(s->mBubble()->scaleX(), 1.2f);
  EXPECT_FLOAT_EQ(s->mBubble()->rotation(), s->mBubble()->mRotation());
  s->mBubble()->step(kDt);
  EXPECT_EQ(s->mBubble()->mAniIndex(), 1u);  // first burst frame at once
  // After the pop the bubble is drawn with GL_ONE as its destination factor, so it blends
  // additively.
  EXPECT_EQ(s->mBubble()->blendFunc().dst, static_cast<GLenum>(GL_ONE));
  int frames = 0;
  while (s->visible() && frames < 120) {
    stepFrames(1);
    s->step(kDt, kDt);
    ++frames;
  }
  EXPECT_FALSE(s->visible());
  // The flight ends at (50, 307) from a start of (200, 100).
  EXPECT_NEAR(s->mBody()->position().x, 50, 1e-3);
  EXPECT_NEAR(s->mBody()->position().y, 307, 1e-3);
}

}  // namespace
}  // namespace cb
