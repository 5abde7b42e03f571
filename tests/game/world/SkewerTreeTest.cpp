// The goal tree's rectangles and shine, its cover's wrinkle, the ray of
// light and the headlight's recorded state.
#include <gtest/gtest.h>

#include "game/world/TrovSkewerTree.h"
#include "tests/game/foundation/GameFixture.h"

namespace cb {
namespace {

class SkewerTreeTest : public test::GameTest {};

// Each field is compared with EXPECT_FLOAT_EQ, which allows only a few units of rounding, so any
// real offset in one coordinate fails on its own line.
void expectRect(const CGRect& r, float x, float y, float w, float h) {
  EXPECT_FLOAT_EQ(r.origin.x, x);
  EXPECT_FLOAT_EQ(r.origin.y, y);
  EXPECT_FLOAT_EQ(r.size.width, w);
  EXPECT_FLOAT_EQ(r.size.height, h);
}

// With a 10 by 200 frame at x 1000, the trunk is a 4 wide strip starting 3 in (1003), 190 tall
// from the ground, and the tip is the remaining 10 on top of it (y 190).
TEST_F(SkewerTreeTest, TrunkAndTipRectangles) {
  AutoreleasePool pool;
  test::addFrame("SkewerTree.png", CGSizeMake(10, 200));
  TrovSkewerTree* tree = TrovSkewerTree::spriteWithSpriteFrameName("SkewerTree.png");
  ASSERT_NE(tree, nullptr);
  tree->setPosition(CGPointMake(1000, 0));
  expectRect(tree->hitRect(), 1003, 0, 4, 190);
  expectRect(tree->stabRect(), 1003, 190, 4, 10);
  // A ratio of 1.5 for 0.5 s moves the tree 105, which is 140 per second at ratio 1, the same rate
  // the sunlight test gives.
  tree->resetWithSpeedRatio(1.5f);
  tree->step(0.5f);
  EXPECT_FLOAT_EQ(tree->position().x, 1000 - 105);
  // The tip rectangle follows the moved position: 895 + 3 = 898.
  expectRect(tree->stabRect(), 898, 190, 4, 10);
}

TEST_F(SkewerTreeTest, PauseFreezesTheShine) {
  AutoreleasePool pool;
  test::addFrame("SkewerTree.png", CGSizeMake(10, 200));
  TrovSkewerTree* tree = TrovSkewerTree::spriteWithSpriteFrameName("SkewerTree.png");
  // The tree is in the scene so that stepFrames advances the shine's actions; the direct step
  // calls above do not need this.
  scene_->addChild(tree);
  tree->resetWithSpeedRatio(1);
  // Starting from 0 gives a known base, so after 9 frames the opacity must lie strictly between 0
  // and 200, that is, part way through the fade.
  tree->mShiny()->setOpacity(0);
  stepFrames(9);  // part way up to 200
  const GLubyte before = tree->mShiny()->opacity();
  EXPECT_GT(before, 0);
  EXPECT_LT(before, 200);
  // While paused, 10 more frames must leave the opacity exactly where it was, and after resuming 5
  // frames must raise it.
  tree->pauseSchedulerAndActions();
  stepFrames(10);
  EXPECT_EQ(tree->mShiny()->opacity(), before);
  tree->resumeSchedulerAndActions();
  stepFrames(5);
  EXPECT_GT(tree->mShiny()->opacity(), before);
  // stopShiny both hides the shine and removes its running actions, so a later resume has nothing
  // left to continue.
  tree->stopShiny();
  EXPECT_FALSE(tree->mShiny()->visible());
  EXPECT_EQ(tree->mShiny()->numberOfRunningActions(), 0u);
}

TEST_F(SkewerTreeTest, CoverWrinkleFollowsTheEdgeAndStaysWide) {
  AutoreleasePool pool;
  test::addFrame("SkewerTreeCover.png", CGSizeMake(20, 100));
  test::addFrame("SkewerTreeWrinkle.png", CGSizeMake(20, 4), CGPointMake(0, 128));
  TrovSkewerTreeCover* cover = TrovSkewerTreeCover::spriteWithSpriteFrameName("SkewerTreeCover.png", "SkewerTreeWrinkle.png");
  ASSERT_NE(cover, nullptr);
  // After reset the cover is hidden and the wrinkle has zero width.
  cover->reset();
  EXPECT_FALSE(cover->visible());
  EXPECT_FLOAT_EQ(cover->mWrinkle()->scaleX(), 0);
  // The wrinkle's scaleX is twice the ratio, capped at 1. It never narrows while the ratio falls
  // (0.2 after 0.5 keeps 1). Its y is the cover's 100 height times (1 - ratio), so 0.25 gives 75,
  // and its x stays at half of the 20 width.
  struct Case { float ratio; float scaleX; float y; } cases[] = {
      {0.25f, 0.5f, 75}, {0.4f, 0.8f, 60}, {0.5f, 1, 50}, {0.2f, 1, 80}, {1, 1, 0}};
  for (const Case& c : cases) {
    cover->setVisibleRatio(c.ratio);
    EXPECT_FLOAT_EQ(cover->mWrinkle()->scaleX(), c.scaleX) << c.ratio;
    EXPECT_FLOAT_EQ(cover->mWrinkle()->position().y, c.y) << c.ratio;
    EXPECT_FLOAT_EQ(cover->mWrinkle()->position().x, 10);
    EXPECT_FLOAT_EQ(cover->mVisibleRatio(), c.ratio);
  }
  // reset forgets the widest scale reached, so 0.1 gives 2 × 0.1 = 0.2 again.
  cover->reset();
  cover->setVisibleRatio(0.1f);
  EXPECT_FLOAT_EQ(cover->mWrinkle()->scaleX(), 0.2f);
}

TEST_F(SkewerTreeTest, SunlightScrolls) {
  AutoreleasePool pool;
  test::addFrame("Game_Light.png", CGSizeMake(40, 100));
  TrovSunlight* light = TrovSunlight::spriteWithSpriteFrameName("Game_Light.png");
  ASSERT_NE(light, nullptr);
  // Hiding the light first shows that resetWithSpeedRatio makes it visible.
  light->setVisible(false);
  light->setPosition(CGPointMake(300, 0));
  light->resetWithSpeedRatio(2);
  EXPECT_TRUE(light->visible());
  // Ratio 2 for 0.25 s moves it 2 × 140 × 0.25 = 70.
  light->step(0.25f);
  EXPECT_FLOAT_EQ(light->position().x, 300 - 70);
}

TEST_F(SkewerTreeTest, HeadlightKeepsTheRecordedStateAcrossReset) {
  AutoreleasePool pool;
  test::addFrame("Headlight.png", CGSizeMake(60, 30));
  // Both layouts are checked: one light or three.
  for (bool three : {false, true}) {
    TrovHeadlight* h = TrovHeadlight::nodeWithThreeLights(three);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->lights().size(), three ? 3u : 1u);
    EXPECT_FALSE(h->isOn());
    // reset shows every light again even though the last setOn turned them off with false as its
    // second argument.
    h->setOn(true, true);
    h->setOn(false, false);
    h->reset();
    for (auto& l : h->lights()) EXPECT_TRUE(l->visible());
    // Every light lands at the given point offset by (1, 3) and takes the given rotation
    // unchanged.
    h->setPos(CGPointMake(50, 160), 12);
    for (auto& l : h->lights()) {
      EXPECT_FLOAT_EQ(l->position().x, 51);
      EXPECT_FLOAT_EQ(l->position().y, 163);
      EXPECT_FLOAT_EQ(l->rotation(), 12);
    }
    // The third light of the three-light layout is stretched to a y scale of 2.2, and the single
    // light is drawn at opacity 100.
    if (three) {
      EXPECT_FLOAT_EQ(h->lights()[2]->scaleY(), 2.2f);
    } else {
      EXPECT_EQ(h->lights()[0]->opacity(), 100);
    }
  }
}

}  // namespace
}  // namespace cb
