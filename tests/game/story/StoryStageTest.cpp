// A story stage built from its level: what is shown at the start, what comes
// into view frame by frame, pools that run out, a retry, a stage without a
// level, and the panel that follows a clear.
#include "tests/game/story/StoryFixture.h"

namespace cb::test {
namespace {

constexpr unsigned kIceQuest = 4;  // "Blocked Cave": the Ice world, no gimmick

int visibleIn(CCArray* pool) {
  int n = 0;
  if (pool)
    for (Object* o : *pool)
      if (static_cast<CCNode*>(o)->visible()) ++n;
  return n;
}

std::vector<CGPoint> visiblePositions(CCArray* pool) {
  std::vector<CGPoint> out;
  if (pool)
    for (Object* o : *pool)
      if (static_cast<CCNode*>(o)->visible()) out.push_back(static_cast<CCNode*>(o)->position());
  return out;
}

// Where the visible stars are (a star draws its body where it stands).
std::vector<CGPoint> starPositions(CCArray* stars) {
  std::vector<CGPoint> out;
  if (stars)
    for (Object* o : *stars) {
      auto* s = static_cast<TrovStar*>(o);
      if (s->visible()) out.push_back(CGPointMake(CGRectGetMidX(s->hitRect()), CGRectGetMidY(s->hitRect())));
    }
  return out;
}

TEST_F(StoryTest, TheFirstScreenIsShownAndAnItemAtTheLimitComesOneFrameLater) {
  // Window 480 wide: x 479 lies inside the first screen, x 480 on its limit.
  putLevel(kIceQuest, 0,
           levelArchive(1.0f, {{integer(1), num(100), num(150), nullptr},
                               {integer(1), num(479), num(160), nullptr},
                               {integer(1), num(480), num(170), nullptr},
                               {integer(0), num(2000), num(100), nullptr}}));
  TrovGameStory* g = startStory(kIceQuest, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_FLOAT_EQ(g->mGen().speedRatio, 1.0f);
  EXPECT_FLOAT_EQ(g->mGen().distance, 2000 + 480) << "the last item's x + 480";
  EXPECT_EQ(visibleIn(g->mStars()), 2);
  EXPECT_EQ(g->mMetaData()->index, 2u);
  takeOffOnly(g);  // two running frames: the stage scrolls
  EXPECT_EQ(visibleIn(g->mStars()), 3);
  EXPECT_EQ(g->mMetaData()->index, 3u);
}

TEST_F(StoryTest, ItemsOutOfOrderComeWithTheirPredecessor) {
  putLevel(kIceQuest, 0,
           levelArchive(1.0f, {{integer(1), num(1000), num(150), nullptr},
                               {integer(1), num(200), num(160), nullptr},
                               {integer(0), num(2000), num(100), nullptr}}));
  TrovGameStory* g = startStory(kIceQuest, 0);
  ASSERT_NE(g, nullptr);
  // The second item lies on the first screen but waits for the first.
  EXPECT_EQ(visibleIn(g->mStars()), 0);
  takeOffOnly(g);
  for (int f = 0; f < 60 * 10 && visibleIn(g->mStars()) == 0; ++f) {
    g->mWings()->setPosition(CGPointMake(50, 300));  // kept clear of the stars and the cave
    stepLogic();
  }
  const std::vector<CGPoint> stars = starPositions(g->mStars());
  ASSERT_EQ(stars.size(), 2u);
  // Both at once: the late one already inside the screen.
  EXPECT_GT(stars[0].x, 470);
  EXPECT_LT(stars[1].x, -300);
}

TEST_F(StoryTest, AnUnknownTypeIsPassedOver) {
  putLevel(kIceQuest, 0,
           levelArchive(1.0f, {{integer(7), num(100), num(150), nullptr},
                               {integer(-1), num(110), num(150), nullptr},
                               {integer(1), num(120), num(150), nullptr},
                               {integer(0), num(2000), num(100), nullptr}}));
  TrovGameStory* g = startStory(kIceQuest, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->mMetaData()->index, 3u);
  EXPECT_EQ(visibleIn(g->mStars()), 1);
  EXPECT_EQ(visibleIn(g->mPillars()), 0);
  EXPECT_EQ(visibleIn(g->mMobs()), 0);
  EXPECT_EQ(visibleIn(g->mBubbles()), 0);
}

TEST_F(StoryTest, MonstersAppear88PointsFurtherRightOnAWideWindow) {
  const std::vector<uint8_t> level =
      levelArchive(1.0f, {{integer(2), num(300), num(150), nullptr}, {integer(0), num(2000), num(100), nullptr}});
  putLevel(kIceQuest, 0, level);
  std::vector<float> xs;
  for (float width : {480.0f, 568.0f}) {
    attachView(width, 320);
    TrovGameStory* g = startStory(kIceQuest, 0);
    ASSERT_NE(g, nullptr);
    const std::vector<CGPoint> mobs = visiblePositions(g->mMobs());
    ASSERT_EQ(mobs.size(), 1u);
    xs.push_back(mobs[0].x);
  }
  EXPECT_FLOAT_EQ(xs[1] - xs[0], 88);
  EXPECT_FLOAT_EQ(xs[0], 300);
}

TEST_F(StoryTest, MoreItemsInViewThanThePoolHoldsAreDropped) {
  // The Ice world holds 30 stars on a window 480 wide.
  std::vector<LevelRow> rows;
  for (int i = 0; i < 31; ++i) rows.push_back({integer(1), num(100 + i), num(150), nullptr});
  rows.push_back({integer(1), num(3000), num(150), nullptr});
  rows.push_back({integer(0), num(4000), num(100), nullptr});
  putLevel(kIceQuest, 0, levelArchive(1.0f, rows));
  TrovGameStory* g = startStory(kIceQuest, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(visibleIn(g->mStars()), 30);
  EXPECT_EQ(g->mMetaData()->index, 31u) << "the 31st is consumed without a star";
  // Once the first ones have left, a later star finds a free one again.
  takeOffOnly(g);
  while (g->mMetaData()->index < 32 && g->mUI()->mRemainDistance() > 0) {
    g->mWings()->setPosition(CGPointMake(50, 300));  // kept clear of the stars
    stepLogic();
  }
  EXPECT_EQ(g->mMetaData()->index, 32u);
  EXPECT_GE(visibleIn(g->mStars()), 1);
}

TEST_F(StoryTest, ARetryRewindsTheLevelAndARetryFromTheExitDoesNot) {
  putLevel(kIceQuest, 0,
           levelArchive(1.0f, {{integer(1), num(100), num(150), nullptr},
                               {integer(1), num(900), num(150), nullptr},
                               {integer(0), num(1500), num(100), nullptr}}));
  TrovGameStory* g = startStory(kIceQuest, 0);
  ASSERT_NE(g, nullptr);
  takeOffOnly(g);
  int frames = 0;
  while (trovRunOutcome(g) == TrovRunOutcome::Running && frames++ < 60 * 20) stepLogic();
  ASSERT_EQ(trovRunOutcome(g), TrovRunOutcome::Crashed);
  EXPECT_GE(g->mMetaData()->index, 1u);
  TrovGameUIFail* fail = panel<TrovGameUIFail>(g);
  ASSERT_NE(fail, nullptr);
  g->retryFromTrovGameUIFail(fail);
  AutoreleasePool::drainCurrent();
  EXPECT_EQ(g->mMetaData()->index, 1u) << "the first screen again";
  EXPECT_EQ(visibleIn(g->mStars()), 1);
  EXPECT_NEAR(starPositions(g->mStars())[0].x, 100, 1);
  EXPECT_FALSE(g->mDidEventOccured());
  // The retry from the cave's exit keeps the level where it was: the course
  // moves on past the second star first, so that a rewind would show.
  takeOffOnly(g);
  frames = 0;
  while (g->mMetaData()->index < 2 && frames++ < 60 * 20) {
    g->mWings()->setPosition(CGPointMake(50, 300));  // kept clear of the stars
    stepLogic();
  }
  const uint32_t before = g->mMetaData()->index;
  ASSERT_GE(before, 2u);
  g->mOutside()->setMDidFullDisplayed(true);
  g->retryFromTrovGameUIFail(nullptr);
  EXPECT_EQ(g->mMetaData()->index, before);
}

TEST_F(StoryTest, AStageWithoutALevelIsNotBuiltAndTheMenuComes) {
  for (const std::vector<uint8_t>& bytes :
       {std::vector<uint8_t>{}, std::vector<uint8_t>{1, 2, 3}, levelArchive(1.0f, {})}) {
    putLevel(kIceQuest, 0, bytes);
    EXPECT_EQ(startStory(kIceQuest, 0), nullptr);
    ASSERT_NE(director_->runningScene(), nullptr);
    EXPECT_EQ(director_->runningScene()->tag(), kMainSceneTag);
  }
}

struct PanelCase {
  const char* name;
  unsigned quest, stage;
  bool rewardSend, rewardGolds;
  unsigned bats;
  bool reward;  // else the success panel at once
};

TEST_F(StoryTest, AClearShowsTheRewardWhenOneIsDueElseTheSuccessPanel) {
  const PanelCase cases[] = {
      {"first clear of a quest", 4, 0, false, false, 0, true},
      {"cleared before", 4, 0, true, false, 0, false},
      {"an extended stage, quest rewarded", 4, 5, true, false, 0, false},
      {"extended stage 10, its gold unpaid", 4, 10, true, false, 0, true},
      {"extended stage 10, its gold paid", 4, 10, true, true, 0, false},
      {"bat stage with 2 bats", 6, 0, false, false, 2, false},
      {"bat stage with 3 bats", 6, 0, false, false, 3, true},
      {"the bats' stage 10 has no bat", 6, 10, true, false, 0, true},
  };
  for (const PanelCase& c : cases) {
    SCOPED_TRACE(c.name);
    TrovDataManager::dm()->reset();
    TrovStoryEntry& e = storyData()->story[c.quest];
    e.rewardSend = c.rewardSend;
    e.rewardGolds = c.rewardGolds;
    TrovGameStory* g = startStory(c.quest, c.stage);
    ASSERT_NE(g, nullptr);
    for (unsigned i = 0; i < c.bats; ++i) g->mUI()->batCatched();
    g->createGameUISuccess();
    EXPECT_EQ(tempData()->capturedBats, c.bats);
    EXPECT_EQ(panel<TrovGameUIStoryReward>(g) != nullptr, c.reward);
    EXPECT_EQ(panel<TrovGameUIStorySuccess>(g) != nullptr, !c.reward);
    if (c.reward) {
      // Dismissed, the success panel follows.
      g->doneFromTrovGameUIStoryReward(panel<TrovGameUIStoryReward>(g));
      EXPECT_EQ(panel<TrovGameUIStoryReward>(g), nullptr);
      EXPECT_NE(panel<TrovGameUIStorySuccess>(g), nullptr);
    }
    // The panels stand at the overlays' height.
    EXPECT_EQ(panel<TrovGameUIStorySuccess>(g)->zOrder(), 10);
  }
}

}  // namespace
}  // namespace cb::test
