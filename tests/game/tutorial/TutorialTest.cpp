// The tutorial on a headless director: what it sets in the save data, the
// help page first and the hints after it, the two ways a failure starts it
// again, and the way out to the main menu after success.
#include "game/modes/tutorial/TrovTutorial.h"
#include "tests/game/modes/ArcadeFixture.h"
#include "tests/game/tutorial/TutorialPilot.h"

namespace cb::test {
namespace {

constexpr int kHelpPlayButton = 9;
constexpr int kFailFrames = 60;     // "FAIL" shows 1.0 s after the failure...
constexpr int kRestartFrames = 18;  // ...and the course starts again 0.3 s later

class TutorialTest : public ArcadeTest {
 protected:
  void SetUp() override {
    ArcadeTest::SetUp();
    TrovTutorial::registerScene();
  }

  TrovTutorial* openTutorial() {
    director_->replaceScene(TrovSceneRegistry::sceneNamed("TrovTutorial"));
    stepFrames(1);
    AutoreleasePool::drainCurrent();
    return dynamic_cast<TrovTutorial*>(trovGameInScene(director_->runningScene()));
  }

  // A tap in game coordinates, then `settle` frames.
  void tap(CGPoint at, int settle = 2) {
    TouchScript s;
    s.tap(0, 5, at);
    for (int f = 0; f <= settle; ++f) stepLogic(&s, static_cast<unsigned>(f));
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) stepLogic();
  }
  static CGPoint onScreen(CCNode* n) { return n->parent()->convertToWorldSpace(n->position()); }

  // The help page's button that closes it.
  static TrovRoundButton* helpButton(TrovHelp* help) {
    for (Object* o : *help->children())
      if (auto* b = dynamic_cast<TrovRoundButton*>(o); b && b->tag() == kHelpPlayButton) return b;
    return nullptr;
  }

  // Closes the help through its button and waits until the display takes
  // touches (title 1.2 s, the last of the seven hints 1.2 s later and 0.5 s
  // of its pop).
  void closeHelpAndWait(TrovTutorial* t) {
    ASSERT_NE(t->help(), nullptr);
    TrovRoundButton* b = helpButton(t->help());
    ASSERT_NE(b, nullptr);
    tap(onScreen(b));
    ASSERT_EQ(t->help(), nullptr);
    steps(60 * 3);
    ASSERT_TRUE(t->mUI()->isTouchEnabled());
  }

  // Flies the course with the pilot until `until` holds or an outcome shows.
  template <class Until>
  void flyUntil(TrovTutorial* t, TutorialPilot& pilot, int maxFrames, Until until) {
    for (int f = 0; f < maxFrames && !until(); ++f) {
      director_->view()->handleInputEvents(pilot.eventsForFrame(t, director_->winSize()));
      stepLogic();
    }
  }

  static bool sameX(CCNode* n, CGPoint p) { return n->position().x == p.x && n->position().y == p.y; }
};

TEST_F(TutorialTest, EnteringSetsTheTutorialsSaveData) {
  gameData()->gameMode = kTrovGameModeMenu;
  gameData()->mapType = 3;
  TrovDataManager::dm()->beadData()->selectedIndex = 6;
  TrovDataManager::dm()->ingredientData()->selectedIndex = 5;
  TrovTutorial* t = openTutorial();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(gameData()->gameMode, static_cast<uint32_t>(kTrovGameModeTutorial));
  // The course is the red world's, built in it; the player's saved world stays.
  EXPECT_EQ(gameData()->mapType, 3u);
  EXPECT_NE(dynamic_cast<TrovBGRed*>(t->mBG()), nullptr);
  EXPECT_NE(dynamic_cast<TrovGateRed*>(t->mGate()), nullptr);
  ASSERT_NE(t->mPillars(), nullptr);
  ASSERT_EQ(t->mPillars()->count(), 1u);
  EXPECT_NE(dynamic_cast<TrovPillarRed*>(t->mPillars()->objectAtIndex(0)), nullptr);
  EXPECT_EQ(t->mWings()->mFaceBurnning(), nullptr) << "no fire world's looks";
  EXPECT_EQ(TrovDataManager::dm()->beadData()->selectedIndex, 4u) << "the crusher";
  EXPECT_EQ(TrovDataManager::dm()->ingredientData()->selectedIndex, 0u);
  // The course: seven hints, one floor pillar at 1060, the tree at 2200
  // with its hint and five ghost wings, four arrows on the gate.
  ASSERT_EQ(t->mDevices()->count(), 7u);
  const CGPoint course[] = {{50, 116}, {290, 50}, {410, 290}, {530, 50}, {650, 290}, {1120, 160}, {2000, 50}};
  for (unsigned i = 0; i < 7; ++i) {
    auto* d = static_cast<TrovTutorialDevice*>(t->mDevices()->objectAtIndex(i));
    EXPECT_TRUE(sameX(d, course[i])) << i;
    EXPECT_EQ(d->scale(), 0.0f) << "hidden until they pop";
  }
  auto* pillar = static_cast<TrovPillar*>(t->mPillars()->objectAtIndex(0));
  EXPECT_EQ(t->mPillars()->count(), 1u);
  EXPECT_TRUE(pillar->visible());
  EXPECT_FALSE(pillar->isFlip());
  EXPECT_TRUE(sameX(t->mSkewerTree(), {2200, 0}));
  ASSERT_NE(t->treeDevice(), nullptr);
  EXPECT_TRUE(sameX(t->treeDevice(), {30, 260}));
  EXPECT_EQ(t->mArrows()->count(), 4u);
  EXPECT_EQ(static_cast<CCSprite*>(t->mArrows()->objectAtIndex(3))->position().x, -14 + 22 * 3);
  EXPECT_FALSE(t->mUI()->visible());
  EXPECT_FALSE(t->mStartingMessage()->visible());
}

TEST_F(TutorialTest, TouchesDoNothingUntilTheHelpIsClosedAndTheHintsHavePopped) {
  TrovTutorial* t = openTutorial();
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->help(), nullptr);
  tap(kFlyPoint);
  EXPECT_FALSE(t->mDidGameBegan()) << "under the help";
  tap(onScreen(helpButton(t->help())));
  EXPECT_EQ(t->help(), nullptr);
  EXPECT_TRUE(t->mTutorial()->visible());
  // 2.9 s after the help: the title has moved up, the last hint has popped.
  steps(160);
  tap(kFlyPoint);
  EXPECT_FALSE(t->mDidGameBegan()) << "while the hints pop in";
  EXPECT_FALSE(t->mUI()->visible());
  steps(20);
  EXPECT_TRUE(t->mUI()->visible());
  EXPECT_EQ(t->mTutorial()->position().y, 320 - 14);
  EXPECT_FLOAT_EQ(t->mTutorial()->scale(), 0.5f);
  for (Object* o : *t->mDevices()) EXPECT_FLOAT_EQ(static_cast<CCNode*>(o)->scale(), 1.0f);
  screenshot("tutorial-hints");
  tap(kFlyPoint);
  EXPECT_TRUE(t->mDidGameBegan());
}

TEST_F(TutorialTest, AFailureInTheCaveStartsTheWholeCourseAgain) {
  TrovTutorial* t = openTutorial();
  ASSERT_NE(t, nullptr);
  closeHelpAndWait(t);
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    // A tap takes off; then the wings fall to the floor.
    tap(kFlyPoint);
    ASSERT_TRUE(t->mDidGameBegan());
    int f = 0;
    while (!t->mDidEventOccured() && f++ < 60 * 10) stepLogic();
    ASSERT_TRUE(t->mDidRunEnded());
    steps(kFailFrames);
    EXPECT_TRUE(t->mFail()->visible());
    EXPECT_FALSE(t->mDidGameBegan() && !t->mDidEventOccured());
    steps(kRestartFrames);
    EXPECT_FALSE(t->mFail()->visible());
    EXPECT_FALSE(t->mDidGameBegan());
    EXPECT_FALSE(t->mDidRunEnded());
    EXPECT_EQ(t->help(), nullptr) << "the help is not shown again";
    EXPECT_EQ(t->mTutorial()->position().y, 320 - 14) << "the title stays at the top";
    auto* first = static_cast<TrovTutorialDevice*>(t->mDevices()->objectAtIndex(0));
    EXPECT_TRUE(sameX(first, {50, 116}));
    EXPECT_TRUE(first->visible());
    EXPECT_TRUE(sameX(t->mSkewerTree(), {2200, 0}));
    EXPECT_EQ(static_cast<TrovPillar*>(t->mPillars()->objectAtIndex(0))->position().x, 1060);
    EXPECT_TRUE(t->mUI()->isTouchEnabled());
  }
}

TEST_F(TutorialTest, AMissUnderTheSkyTriesAgainFromTheApproachToTheTree) {
  TrovTutorial* t = openTutorial();
  ASSERT_NE(t, nullptr);
  closeHelpAndWait(t);
  TutorialPilot pilot;
  flyUntil(t, pilot, 60 * 30, [&] { return t->mOutside()->mDidFullDisplayed() || t->mDidEventOccured(); });
  ASSERT_FALSE(t->mDidEventOccured());
  ASSERT_TRUE(t->mOutside()->mDidFullDisplayed());
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    // Straight up into the sky's top: a failure under the open sky.
    TouchScript up;
    up.down(0, kFlyFinger + 1, kFlyPoint);
    unsigned f = 0;
    while (!t->mDidEventOccured() && f < 60 * 10) stepLogic(&up, f++);
    ASSERT_TRUE(t->mDidRunEnded());
    ASSERT_FALSE(t->mWings()->mDidSucceed());
    steps(kFailFrames);
    EXPECT_TRUE(t->mFail()->visible());
    // The finger is lifted during the FAIL.
    TouchScript lift;
    lift.up(0, kFlyFinger + 1, kFlyPoint);
    stepLogic(&lift, 0);
    steps(kRestartFrames - 1);
    EXPECT_FALSE(t->mFail()->visible());
    EXPECT_FALSE(t->mDidGameBegan());
    EXPECT_FALSE(t->mDidRunEnded());
    EXPECT_TRUE(t->mStartingMessage()->visible());
    EXPECT_TRUE(t->mUI()->isTouchEnabled());
    EXPECT_EQ(t->mUI()->mRemainDistance(), 0.0f);
    const unsigned n = t->mDevices()->count();
    for (unsigned i = 0; i + 1 < n; ++i)
      EXPECT_FALSE(static_cast<CCNode*>(t->mDevices()->objectAtIndex(i))->visible()) << i;
    auto* last = static_cast<CCNode*>(t->mDevices()->objectAtIndex(n - 1));
    EXPECT_TRUE(last->visible());
    EXPECT_TRUE(sameX(last, {400, 50}));
    for (Object* o : *t->mArrows()) EXPECT_FALSE(static_cast<CCNode*>(o)->visible());
    EXPECT_TRUE(sameX(t->mSkewerTree(), {600, 0}));
    // The retry takes off again.
    tap(kFlyPoint);
    EXPECT_TRUE(t->mDidGameBegan());
  }
}

TEST_F(TutorialTest, TheCourseFlownOntoTheTreeLeadsToTheMainMenu) {
  TrovTutorial* t = openTutorial();
  ASSERT_NE(t, nullptr);
  closeHelpAndWait(t);
  TutorialPilot pilot;
  int flown = 0;
  flyUntil(t, pilot, 60 * 40, [&] {
    if (++flown == 60 * 5) screenshot("tutorial-pillar");
    return t->mDidRunEnded();
  });
  ASSERT_TRUE(t->mDidRunEnded());
  ASSERT_TRUE(t->mWings()->mDidSucceed()) << "the pilot crushed the pillar and landed";
  EXPECT_TRUE(static_cast<TrovPillar*>(t->mPillars()->objectAtIndex(0))->mDidCrushed());
  steps(kFailFrames + 2);
  EXPECT_TRUE(t->mWellDone()->visible());
  EXPECT_EQ(countSounds("Result_Success.caf"), 1);
  ASSERT_TRUE(t->mPlayBtn()->visible());
  steps(40);
  tap(onScreen(t->mPlayBtn()), 3);
  EXPECT_EQ(countSounds("Result_Success.caf"), 1);
  stepFrames(1);  // the director changes scenes as it draws
  ASSERT_NE(director_->runningScene(), nullptr);
  EXPECT_EQ(director_->runningScene()->tag(), kMainSceneTag);
}

}  // namespace
}  // namespace cb::test
