// The trailer: its captions on the music's clock, its steps, the skip button's
// two ways out and the ground's layout.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/frontend/TrovTrailer.h"
#include "tests/game/story/BossFixture.h"

namespace cb::test {
namespace {

// Tag given to the scene that SetUp registers under "TrovTutorial", so runningTag() can tell a
// skip to the tutorial apart from a skip to the menu (kMainSceneTag).
constexpr int kTutorialSceneTag = 4343;

class TrailerTest : public BossTest {
 protected:
  // The base fixture is set up first, then the trailer and a bare tutorial scene carrying
  // kTutorialSceneTag are registered by name, so sceneNamed can build either later.
  void SetUp() override {
    BossTest::SetUp();
    TrovTrailer::registerScene();
    TrovSceneRegistry::registerScene("TrovTutorial", [] {
      CCScene* s = CCScene::node();
      s->setTag(kTutorialSceneTag);
      return s;
    });
  }

  // didSeenTutorial is set before the scene is built because the skip button's destination depends
  // on it. One frame lets replaceScene take effect and the pool is drained. The trailer is then
  // found among the running scene's direct children, and nullptr comes back when there is no
  // scene, no children or no TrovTrailer.
  TrovTrailer* startTrailer(bool seenTutorial) {
    gameData()->didSeenTutorial = seenTutorial;
    director_->replaceScene(TrovSceneRegistry::sceneNamed("TrovTrailer"));
    stepFrames(1);
    AutoreleasePool::drainCurrent();
    CCScene* scene = director_->runningScene();
    if (!scene || !scene->children()) return nullptr;
    for (Object* o : *scene->children())
      if (auto* t = dynamic_cast<TrovTrailer*>(o)) return t;
    return nullptr;
  }

  void untilMusic(float t) {
    // The loop is capped at 60 * 80 = 4800 logic frames, 80 s at 60 fps. A stalled music clock
    // therefore ends the loop and fails the assertion instead of hanging the test.
    for (int f = 0; f < 60 * 80 && musicTime() < t; ++f) stepLogic();
    ASSERT_GE(musicTime(), t) << "the music's clock stalled";
  }
  // An invisible label reads "(hidden)", so a hidden caption never compares equal to an expected
  // text.
  std::string caption(TrovTrailer* t) { return t->mLabel()->visible() ? t->mLabel()->string() : "(hidden)"; }
  // Reads -1 while no scene is running.
  int runningTag() { return director_->runningScene() ? director_->runningScene()->tag() : -1; }
};

// Each row's count is floor(screen / w) + 2, and end is (count - 1) * w. For example, 480 / 256
// gives 1 + 2 = 3 tiles, ending at 2 * 256 = 512. The last row would give 1920 / 64 + 2 = 32 but
// is capped at 14, ending at 13 * 64 = 832.
TEST(TrailerGround, TilesCoverTheScreenWithOneToSpareAndAtMostFourteen) {
  struct Row {
    float screen, w;
    int count;
    float end;
  };
  const Row rows[] = {
      {480, 256, 3, 512},  // floor(W / w) + 2 tiles, the end at (count - 1) w
      {480, 240, 4, 720},
      {568, 256, 4, 768},
      {1920, 64, 14, 832},  // a narrow tile on a wide screen: the pattern's 14
  };
  for (const Row& r : rows) {
    float end = 0;
    EXPECT_EQ(TrovTrailer::groundTileCount(r.screen, r.w, &end), r.count) << r.screen << " " << r.w;
    EXPECT_FLOAT_EQ(end, r.end) << r.screen << " " << r.w;
  }
}

TEST_F(TrailerTest, CaptionsFollowTheMusicThroughEveryStep) {
  TrovTrailer* t = startTrailer(true);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(gameData()->gameMode, static_cast<uint32_t>(kTrovGameModeTrailer));
  EXPECT_EQ(t->mStep(), TrovTrailer::kFadeIn);
  // The tile width comes from the loaded sprite, so the expected count of floor(480 / w) + 2
  // follows whatever ground texture the sheets hold.
  const float w = static_cast<CCSprite*>(t->mTiles()->objectAtIndex(0))->contentSize().width;
  EXPECT_EQ(t->mTiles()->count(), static_cast<uint32_t>(std::floor(480 / w)) + 2);
  untilMusic(3.1f);
  EXPECT_EQ(t->mStep(), TrovTrailer::kStandBy);
  untilMusic(4.05f);
  EXPECT_EQ(t->mStep(), TrovTrailer::kUnrolling);
  untilMusic(4.5f);
  // Unrolling 240 points at 600 points a second takes 0.4 s, which fits between the 4.05 s and 4.5
  // s checks.
  EXPECT_EQ(t->mStep(), TrovTrailer::kReading) << "half the screen unrolled at 600 points a second";
  // Each caption after its scroll; records 8 to 13 at once.
  struct Row {
    float at;
    const char* text;
  };
  // untilMusic only moves forward, so these rows must stay in rising order of time.
  const Row rows[] = {
      {5.3f, "There was a dragon attack on the village."},
      {7.7f, "An angry kid threw his half-eaten skewer\nup to the dragon."},
      {12.0f, "The skewer was admired for its taste\nand the dragon demanded."},
      {44.05f, "It's the end of the record."},
      {50.55f, "Almost 500 years have already passed since\nthis scroll was written."},
      {56.05f, "Hurry up assembling the skewer!"},
  };
  for (const Row& r : rows) {
    untilMusic(r.at);
    EXPECT_EQ(caption(t), r.text) << "at " << r.at;
  }
  EXPECT_EQ(t->mStep(), TrovTrailer::kDimming);
  untilMusic(59.6f);
  EXPECT_EQ(t->mStep(), TrovTrailer::kAwake);
  EXPECT_EQ(caption(t), "Wait a sec!");
  EXPECT_EQ(t->mBlackSprite()->opacity(), 0) << "jumps from 150 straight to 0";
  untilMusic(60.65f);
  EXPECT_EQ(caption(t), "Something's here...");
  untilMusic(64.15f);
  EXPECT_EQ(caption(t), "What?");
  EXPECT_EQ(t->mStep(), TrovTrailer::kEnding);
  // About three seconds later the next scene: the menu, the tutorial being seen.
  t->retain()->autorelease();
  int frames = 0;
  // Up to 240 frames (4 s) are allowed, and about 180 are expected with a tolerance of 6 frames.
  for (; frames < 60 * 4 && runningTag() != kMainSceneTag; ++frames) stepFrames(1);
  EXPECT_EQ(runningTag(), kMainSceneTag);
  EXPECT_NEAR(frames, 3 * 60, 6) << "1.0 s of wait and 2.0 s of fade";
}

TEST_F(TrailerTest, ACaptionHidesOnTheFirstFrameItsTimeIsUp) {
  TrovTrailer* t = startTrailer(true);
  ASSERT_NE(t, nullptr);
  // 0.5 s at 60 fps is 30 frames. The check accepts 30 or 31 because the label hides on the first
  // frame whose elapsed time reaches the limit.
  t->changeCaptionWithString("x", 0.5f);
  int frames = 0;
  while (t->mLabel()->visible() && frames < 100) {
    stepLogic();
    ++frames;
  }
  EXPECT_GE(frames, 30);
  EXPECT_LE(frames, 31);
}

TEST_F(TrailerTest, SkipLeadsToTheTutorialTheFirstTimeAndMarksItSeen) {
  TrovTrailer* t = startTrailer(false);
  ASSERT_NE(t, nullptr);
  untilMusic(1.0f);
  t->clickedButtonFromTrovRoundButton(t->mSkipBtn());
  // Two frames let the scene replacement requested by the skip take effect.
  stepFrames(2);
  EXPECT_EQ(runningTag(), kTutorialSceneTag);
  EXPECT_TRUE(gameData()->didSeenTutorial);
  EXPECT_FALSE(facade()->musicClock.isRunning()) << "the music stops";
}

TEST_F(TrailerTest, SkipLeadsToTheMenuOnLaterRuns) {
  TrovTrailer* t = startTrailer(true);
  ASSERT_NE(t, nullptr);
  // The skip is pressed during kUnrolling, showing it works mid-animation and not only at the
  // start.
  untilMusic(4.2f);
  ASSERT_EQ(t->mStep(), TrovTrailer::kUnrolling);
  t->clickedButtonFromTrovRoundButton(t->mSkipBtn());
  stepFrames(2);
  EXPECT_EQ(runningTag(), kMainSceneTag);
}

TEST_F(TrailerTest, TheGroundScrollsWithTheScrollAndWrapsBehindTheLastTile) {
  TrovTrailer* t = startTrailer(true);
  ASSERT_NE(t, nullptr);
  untilMusic(30.0f);
  float minX = 1e9f, maxX = -1e9f;
  for (Object* o : *t->mTiles()) {
    const float x = static_cast<CCNode*>(o)->position().x;
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
  }
  // The tiles still side by side, covering the screen.
  const float w = static_cast<CCSprite*>(t->mTiles()->objectAtIndex(0))->contentSize().width;
  // After 30 s of scrolling, the leftmost tile lies within one tile width left of the screen edge.
  // A span of exactly (count - 1) * w shows wrapped tiles stay contiguous with no gap or overlap.
  EXPECT_LE(minX, 0);
  EXPECT_GE(minX, -w);
  EXPECT_NEAR(maxX - minX, static_cast<float>(t->mTiles()->count() - 1) * w, 1e-2f);
}

}  // namespace
}  // namespace cb::test
