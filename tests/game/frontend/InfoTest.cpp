// The information screen: the credits roll's own climb and jolt, settling
// after drags, and the reset behind its confirmation.
#include "game/frontend/TrovInfo.h"
#include "game/frontend/TrovMainButtons.h"
#include "tests/game/frontend/FrontendFixture.h"

namespace cb::test {
namespace {

class InfoTest : public FrontendTest {
 protected:
  TrovInfo* openInfo() {
    game()->gameMode = 0;
    TrovMain* h = openHub();
    h->infoFromTrovMainButtons(panel<TrovMainButtons>());
    return panel<TrovInfo>();
  }
  float rollY() { return panel<TrovInfo>()->mCredits()->position().y; }
  void setRollY(float y) {
    TrovInfoScroll* r = panel<TrovInfo>()->mCredits();
    r->setPosition(CGPointMake(r->position().x, y));
  }
  TrovAlertReset* resetAlert(TrovInfo* info) {
    for (Object* o : *info->children())
      if (auto* a = dynamic_cast<TrovAlertReset*>(o)) return a;
    return nullptr;
  }
};

TEST_F(InfoTest, TheRollClimbsToItsTopInSixSecondsAndJoltsEveryTwo) {
  TrovInfo* info = openInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(rollY(), 0);
  for (int i = 1; i <= 360; ++i) {
    frames(1);
    ASSERT_EQ(rollY(), 1.5f * i) << i;
  }
  EXPECT_EQ(rollY(), 540);
  EXPECT_EQ(info->mCredits()->mModifiedScrollTop(), 280);
  // The first frame at the top end jolts at once.
  frames(1);
  EXPECT_EQ(rollY(), 538);
  std::vector<int> jolts;
  for (int i = 1; i <= 400; ++i) {
    frames(1);
    if (rollY() == 538) jolts.push_back(i);
    EXPECT_GE(rollY(), 538);
    EXPECT_LT(rollY(), 541.5f);
  }
  ASSERT_GE(jolts.size(), 3u);
  // Two seconds at the top end, plus the two frames of the climb back.
  for (size_t i = 0; i < jolts.size(); ++i) {
    const int gap = jolts[i] - (i ? jolts[i - 1] : 0);
    EXPECT_GE(gap, 120 + 2) << i;
    EXPECT_LE(gap, 120 + 5) << i;
  }
}

TEST_F(InfoTest, ReleasedBelowTheRestPositionItSettlesUp) {
  openInfo();
  // Before passing 280 the rest position is 0.
  setRollY(-60);
  frames(1);
  EXPECT_FLOAT_EQ(rollY(), -60 + 60.0f / 6 + 1.5f);
  frames(1);
  EXPECT_FLOAT_EQ(rollY(), -48.5f + 48.5f / 6 + 1.5f);
  // After it: 280.
  for (int i = 0; i < 400; ++i) frames(1);
  ASSERT_EQ(panel<TrovInfo>()->mCredits()->mModifiedScrollTop(), 280);
  setRollY(200);
  frames(1);
  EXPECT_FLOAT_EQ(rollY(), 200 + 80.0f / 6 + 1.5f);
  int n = 0;
  while (rollY() < 280 && n < 100) {
    frames(1);
    ++n;
  }
  EXPECT_LT(n, 30);
}

TEST_F(InfoTest, ReleasedBeyondTheTopItSettlesDownAndStops) {
  TrovInfo* info = openInfo();
  info->mCredits()->setMIsTouchBlocked(true);  // no climb, no jolt: the settling alone
  setRollY(600);
  frames(1);
  EXPECT_FLOAT_EQ(rollY(), 590);
  frames(1);
  EXPECT_FLOAT_EQ(rollY(), 590 - 50.0f / 6);
  int n = 0;
  while (info->mCredits()->mDirection() != 0 && n < 200) {
    frames(1);
    ++n;
  }
  EXPECT_LT(n, 40) << "the settling ends";
  EXPECT_EQ(rollY(), 540);
  EXPECT_EQ(info->mCredits()->mYvel(), 0);
  frames(5);
  EXPECT_EQ(rollY(), 540);
}

TEST_F(InfoTest, ADragLeavesHalfItsLastMoveAsAGlide) {
  TrovInfo* info = openInfo();
  frames(100);  // y = 150, free
  const float start = rollY();
  TouchScript s;
  s.down(0, 1, {240, 100}).move(1, 1, {240, 90}).move(2, 1, {240, 70}).up(3, 1, {240, 70});
  s.play(director_->view(), 4, [&] { frames(1); });
  // Moved down 30 by the finger (while dragging the roll does not climb),
  // then one free frame: -20 in the last dragged frame × 0.5, × 0.96, plus
  // the climb of 1.5.
  EXPECT_NEAR(rollY(), start - 30 - 10 * 0.96f + 1.5f, 1e-3);
  const float y0 = rollY();
  frames(1);
  EXPECT_NEAR(rollY() - y0, -10 * 0.96f * 0.96f + 1.5f, 1e-3);
  (void)info;
}

// A finger lost to the window's focus (the desktop cancels it) ends the drag:
// the roll settles back and climbs again without another touch.
TEST_F(InfoTest, ACancelledDragLetsTheRollSettleAndClimb) {
  openInfo();
  frames(20);  // y = 30
  TouchScript s;
  s.down(0, 1, {240, 100}).move(1, 1, {240, 60}).move(2, 1, {240, 20}).cancel(3, 1, {240, 20});
  s.play(director_->view(), 4, [&] { frames(1); });
  EXPECT_FALSE(panel<TrovInfo>()->mCredits()->mIsDragging());
  const float low = rollY();
  EXPECT_LT(low, 0) << "dragged below the rest position";
  for (int i = 0; i < 120; ++i) frames(1);
  EXPECT_GT(rollY(), 0) << "settled back up and climbing";
  const float y = rollY();
  frames(1);
  EXPECT_GT(rollY(), y);
}

TEST_F(InfoTest, ResetAsksAndOnlyYesDeletesTheProgress) {
  for (int answer : {TrovAlertLayer::kNo, TrovAlertLayer::kYes}) {
    SCOPED_TRACE(answer);
    TrovDataManager::dm()->reset();
    game()->gold = 4321;
    game()->level = 12;
    story()->story[3].rewardSend = true;
    ingredients()->ingredient[5].didAcquired = true;
    TrovInfo* info = openInfo();
    const TrovGameData before = *game();
    tap(onScreen(info->mReset()));
    TrovAlertReset* alert = resetAlert(info);
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(info->mBack()->mIsTouchBlocked());
    EXPECT_TRUE(info->mCredits()->mIsTouchBlocked());
    // The roll is frozen and a touch beginning now is not the panel's.
    const float y = rollY();
    frames(3);
    EXPECT_EQ(rollY(), y);
    EXPECT_FALSE(info->ccTouchBegan(nullptr, nullptr));
    alert->clickedButtonFromTrovRoundButton(answer == TrovAlertLayer::kYes ? alert->mYes() : alert->mNo());
    frames(1);
    EXPECT_EQ(resetAlert(info), nullptr);
    EXPECT_FALSE(info->mBack()->mIsTouchBlocked());
    EXPECT_FALSE(info->mCredits()->mIsTouchBlocked());
    EXPECT_EQ(panel<TrovInfo>(), info) << "the screen stays open";
    if (answer == TrovAlertLayer::kYes) {
      const TrovGameData defaults = trovDefaultGameData(TrovDataManager::bundleVersion());
      EXPECT_EQ(game()->gold, defaults.gold);
      EXPECT_EQ(game()->level, defaults.level);
      EXPECT_FALSE(story()->story[3].rewardSend);
      EXPECT_FALSE(ingredients()->ingredient[5].didAcquired);
      AutoreleasePool pool;
      EXPECT_EQ(TrovDataManager::managerWithFolder(Folders::library())->gameData()->gold, defaults.gold);
    } else {
      EXPECT_EQ(*game(), before);
      EXPECT_TRUE(story()->story[3].rewardSend);
    }
  }
}

TEST_F(InfoTest, BackReturnsToTheMainButtons) {
  TrovInfo* info = openInfo();
  tap(onScreen(info->mBack()));
  EXPECT_NE(panel<TrovMainButtons>(), nullptr);
}

}  // namespace
}  // namespace cb::test
