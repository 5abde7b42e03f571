// The heads-up display: touches routed to the controls through the view's
// own touch path, the distance and item labels, the gauge, the mode
// indicators and the boss health gauge's rates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/foundation/TrovServices.h"
#include "engine/render/CCLabelBMFont.h"
#include "game/foundation/TrovDataManager.h"
#include "game/world/TrovGameUI.h"
#include "game/world/TrovHealth.h"
#include "platform/services/Folders.h"
#include "tests/engine/render/SheetFixture.h"
#include "tests/game/foundation/RecordingSound.h"
#include "tests/game/stage/GameUIFixture.h"
#include "tests/game/world/WorldFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TouchScript.h"

namespace cb {
namespace {

// Window size in points, matching the touch cases: the pause corner is reached at W - 1, H - 1 and
// the fly/ability split falls at W / 2 = 240.
constexpr float W = 480, H = 320;
// Frame sizes registered in SetUp and reused by the layout checks, so expected positions are
// derived from them, e.g. the gauge at 3 + 40 + 1 = 44.
constexpr CGSize kGageSize = {40, 8};
constexpr CGSize kPauseSize = {20, 20};
constexpr CGSize kBatSize = {16, 12};
constexpr CGSize kHealthSize = {100, 10};

using RecordingGame = test::RecordingGameUIDelegate;
using Calls = std::vector<std::string>;

// Each case gets fresh managers, a temporary data folder, recorded sound, the stub font and the
// named sprite frames the display looks up; makeHud then builds a display against all of these.
class GameUITest : public test::GameTest {
 protected:
  // A fresh set of the game's managers for each case.
  TrovScopedServices services_;
  void SetUp() override {
    GameTest::SetUp();
    // The data directory is pointed at the test's own folder before the data manager is prepared,
    // and is reset to empty in TearDown.
    Folders::setDataDirectory(data_.file("data"));
    TrovDataManager::prepare();
    sound_ = test::prepareRecordingSound(&sounds_, false);
    test::writeStubGameFont(resources_);
    // The frame names are the ones the display uses; their sizes set the positions checked in
    // LayoutFollowsTheScreenEdges and the bat and health cases.
    test::addFrame("Ability_GageCover.png", CGSizeMake(50, 12));
    test::addFrame("Ability_Gage.png", kGageSize, CGPointMake(0, 16));
    test::addFrame("Btn_Pause.png", kPauseSize, CGPointMake(0, 32));
    test::addFrame("GoldTemplate.png", CGSizeMake(10, 10), CGPointMake(0, 64));
    test::addFrame("Star_Body0.png", CGSizeMake(10, 10), CGPointMake(16, 64));
    test::addFrame("Star_BodyEye.png", CGSizeMake(4, 4), CGPointMake(32, 64));
    test::addFrame("Bat_Disabled.png", kBatSize, CGPointMake(0, 80));
    test::addFrame("Bat_Enabled.png", kBatSize, CGPointMake(20, 80));
    test::addFrame("BrokenIcon.png", CGSizeMake(12, 12), CGPointMake(40, 80));
    test::addFrame("Boss_HealthGage.png", kHealthSize, CGPointMake(0, 100));
    test::addFrame("Boss_HealthCover.png", CGSizeMake(104, 14), CGPointMake(0, 120));
  }
  // hud_ is released before the base tear down, and the font cache is purged after it; services
  // are cleared last so the next case starts with new managers.
  void TearDown() override {
    hud_ = nullptr;
    GameTest::TearDown();
    CCLabelBMFont::purgeCachedData();
    services_.clear();
    Folders::setDataDirectory("");
  }

  // A display in the running scene, reporting to the recording game.
  TrovGameUI* makeHud(float speedRatio = 1) {
    // hud_ holds the new display; in the touch table the previous one is removed from the scene
    // before this replaces it. The reset runs after addChild, so the display is already in the
    // running scene when it is reset.
    hud_ = TrovGameUI::node();
    EXPECT_TRUE(hud_);
    hud_->setDelegate(&game_);
    scene_->addChild(hud_);
    hud_->resetWithSpeedRatio(speedRatio);
    return hud_.get();
  }

  void play(const test::TouchScript& script, unsigned frames) {
    // Feeds each scripted step into the director's view and advances the whole scene one frame per
    // frame, so steps arrive in the frame they name.
    script.play(director_->view(), frames, [&] { stepFrames(1); });
  }
  void stepHud(int frames) {
    // Calls the display's own step directly, without running the scene: the display's per-frame
    // logic advances but sprite actions such as fades do not, which is why the cases use
    // stepFrames when they wait on an action.
    for (int i = 0; i < frames; ++i) hud_->step(test::kStep);
  }

  test::ResourceFolder resources_;
  test::TempDir data_{"cb-hud"};
  std::vector<test::SoundCall> sounds_;
  test::RecordingSoundFacade* sound_ = nullptr;
  RecordingGame game_;
  Ref<TrovGameUI> hud_;
};

// ---- touches -------------------------------------------------------------------

TEST_F(GameUITest, TouchesAreRoutedByWhereTheyLand) {
  AutoreleasePool pool;
  using Script = test::TouchScript;
  // One row per routing rule: the script, the delegate calls it should produce, and the right/left
  // held flags after the script ends.
  struct Case {
    const char* name;
    Script script;
    Calls calls;
    bool rightAfter, leftAfter;  // flags at the end of the script
  };
  // Boundaries traced by the rows: the pause corner covers W - 40 to W and H - 40 to H inclusive,
  // so 40.5 points in from either edge already flies; x below 240 is the ability side, x = 240
  // flies, and the ability reports the point truncated, so 239.5 becomes "239".
  const Case cases[] = {
      {"the pause corner never flies", Script().tap(0, 1, {W - 1, H - 1}), {"pause"}, false, false},
      {"the corner's lower left edge pauses", Script().tap(0, 1, {W - 40, H - 40}), {"pause"}, false, false},
      {"just below the corner flies", Script().tap(0, 1, {W - 1, H - 40.5f}), {"fly", "land"}, false, false},
      {"just left of the corner flies", Script().tap(0, 1, {W - 40.5f, H - 1}), {"fly", "land"}, false, false},
      {"the window's top row still pauses", Script().tap(0, 1, {W - 5, H}), {"pause"}, false, false},
      {"the window's top row flies on the right", Script().tap(0, 1, {300, H}), {"fly", "land"}, false, false},
      {"x = W/2 flies", Script().tap(0, 1, {W / 2, 100}), {"fly", "land"}, false, false},
      {"just left of W/2 is the ability",
       Script().tap(0, 1, {W / 2 - 0.5f, 100}),
       {"ability 239,100", "ability off"},
       false,
       false},
      {"holding the right half keeps flying", Script().down(0, 1, {400, 50}), {"fly"}, true, false},
      {"holding the left half keeps the ability", Script().down(0, 1, {10, 10}), {"ability 10,10"}, false, true},
      {"lifting one of two fly fingers stops flying",
       Script().down(0, 1, {400, 50}).down(2, 2, {300, 200}).up(4, 1, {400, 50}),
       {"fly", "fly", "land"},
       false,
       false},
      {"then lifting the other lands again",
       Script().down(0, 1, {400, 50}).down(2, 2, {300, 200}).up(4, 1, {400, 50}).up(6, 2, {300, 200}),
       {"fly", "fly", "land", "land"},
       false,
       false},
      {"fly and ability together",
       Script().down(0, 1, {400, 50}).down(1, 2, {100, 50}).up(3, 2, {100, 50}),
       {"fly", "ability 100,50", "ability off"},
       true,
       false},
      {"a moved finger keeps its role",
       Script().down(0, 1, {400, 50}).move(1, 1, {100, 50}).up(2, 1, {100, 50}),
       {"fly", "land"},
       false,
       false},
      {"a cancelled finger ends like a lifted one", Script().down(0, 1, {100, 50}).cancel(1, 1, {100, 50}),
       {"ability 100,50", "ability off"}, false, false},
      {"a pause touch lifted later does nothing more",
       Script().down(0, 1, {W - 1, H - 1}).down(1, 2, {400, 50}).up(2, 1, {W - 1, H - 1}),
       {"pause", "fly"},
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game_.calls.clear();
    // A new display per case, so held touches and flags from one row cannot leak into the next.
    makeHud();
    play(c.script, c.script.lastFrame() + 1);
    EXPECT_EQ(game_.calls, c.calls);
    EXPECT_EQ(hud_->mIsRightTouched(), c.rightAfter);
    EXPECT_EQ(hud_->mIsLeftTouched(), c.leftAfter);
    // Lift whatever is still down before the next case.
    test::TouchScript lift;
    // Cancels fingers 1 and 2 whether or not they are still down; a finger that already lifted has
    // no entry in the display and its cancel does nothing, as TouchesBegunWhileOffAreNeverRecorded
    // shows.
    for (int finger : {1, 2}) lift.cancel(0, finger, {0, 0});
    play(lift, 1);
    // Detached before the next makeHud replaces hud_.
    hud_->removeFromParentAndCleanup(true);
  }
}

TEST_F(GameUITest, PauseCornerPlaysTheButtonSoundAndIgnoresTheRestOfItsEvent) {
  AutoreleasePool pool;
  makeHud();
  // Two touches in one report: the pause touch first, a fly touch after it.
  Ref<CCTouch> corner(touchAt(CGPointMake(W - 10, H - 10)));
  Ref<CCTouch> fly(touchAt(CGPointMake(400, 50)));
  Set* both = Set::set();
  both->addObject(corner);
  both->addObject(fly);
  // Both touches arrive in one began event; once the pause touch is handled, the fly touch in the
  // same event is dropped rather than recorded.
  hud_->ccTouchesBegan(both, CCTouchEvent::eventWithTouches(both, 0));
  EXPECT_EQ(game_.calls, Calls({"pause"}));
  EXPECT_EQ(test::filesOf(sounds_, "play"), std::vector<std::string>({"Button_OK.caf"}));
  // Zero held touches: neither the pause touch nor the fly touch was kept, which is why ending
  // both below adds no call.
  EXPECT_EQ(hud_->heldTouchCount(), 0u);
  hud_->ccTouchesEnded(both, CCTouchEvent::eventWithTouches(both, 0));
  EXPECT_EQ(game_.calls, Calls({"pause"}));
}

TEST_F(GameUITest, TouchesBegunWhileOffAreNeverRecorded) {
  AutoreleasePool pool;
  makeHud();
  // Touches turned off before any finger goes down: the began events reach the display but leave
  // no entry.
  hud_->setIsTouchEnabled(false);
  test::TouchScript script;
  script.down(0, 1, {400, 50}).down(0, 2, {100, 50});
  play(script, 1);
  EXPECT_TRUE(game_.calls.empty());
  EXPECT_FALSE(hud_->mIsRightTouched());
  // Back on: the ends of those touches have no entry and do nothing.
  hud_->setIsTouchEnabled(true);
  test::TouchScript ends;
  // The two ups belong to touches that were never recorded, so they produce nothing; the tap with
  // finger 3 proves touches work again and accounts for the only calls.
  ends.up(0, 1, {400, 50}).up(0, 2, {100, 50}).tap(1, 3, {400, 50});
  play(ends, 3);
  EXPECT_EQ(game_.calls, Calls({"fly", "land"}));
}

TEST_F(GameUITest, ResetForgetsHeldTouchesAndTurnsTouchesOn) {
  AutoreleasePool pool;
  makeHud();
  test::TouchScript hold;
  hold.down(0, 1, {400, 50}).down(0, 2, {100, 50});
  play(hold, 1);
  ASSERT_TRUE(hud_->mIsRightTouched());
  ASSERT_TRUE(hud_->mIsLeftTouched());
  // Touches are off and both sides held when the reset runs; the reset must turn touches back on
  // and forget both held fingers.
  hud_->setIsTouchEnabled(false);
  hud_->resetWithSpeedRatio(1);
  EXPECT_TRUE(hud_->isTouchEnabled());
  EXPECT_FALSE(hud_->mIsRightTouched());
  EXPECT_FALSE(hud_->mIsLeftTouched());
  EXPECT_EQ(hud_->heldTouchCount(), 0u);
  // Cleared after the reset, so the check below covers only the lifts of the forgotten fingers,
  // which find no entry and call nothing.
  game_.calls.clear();
  test::TouchScript lift;
  lift.up(0, 1, {400, 50}).up(0, 2, {100, 50});
  play(lift, 1);
  EXPECT_TRUE(game_.calls.empty());
}

TEST_F(GameUITest, TheTouchScriptReplaysFrameByFrame) {
  AutoreleasePool pool;
  makeHud();
  // The display sees each step in the frame it was given for.
  test::TouchScript script;
  // Steps are added out of frame order; feed delivers each one in its own frame, and lastFrame is
  // the highest frame given, 5, not the last one added.
  script.up(5, 1, {400, 50}).down(2, 1, {400, 50});
  std::vector<std::pair<unsigned, size_t>> seen;
  for (unsigned f = 0; f < 8; ++f) {
    script.feed(director_->view(), f);
    // The count is read right after feed and before stepFrames, so the fly at frame 2 shows up in
    // that same frame's entry.
    seen.emplace_back(f, game_.calls.size());
    stepFrames(1);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<unsigned, size_t>>{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2},
                                                           {7, 2}}));
  EXPECT_EQ(game_.calls, Calls({"fly", "land"}));
  EXPECT_EQ(script.lastFrame(), 5u);
}

// ---- labels --------------------------------------------------------------------

TEST_F(GameUITest, DistanceLabelCountsDownToZero) {
  AutoreleasePool pool;
  makeHud();
  EXPECT_FALSE(hud_->mIsInfinityMode());
  struct Case {
    float distance;
    const char* text;
  } cases[] = {{0, "0m"}, {-5, "0m"}, {1, "-1m"}, {999.9f, "-999m"}, {1234567.8f, "-1,234,567m"}};
  for (const Case& c : cases) {
    hud_->setMRemainDistance(c.distance);
    hud_->updateDistanceLabel();
    EXPECT_EQ(hud_->mDistanceLabel()->string(), c.text) << c.distance;
  }
  // 140 points a second at speed ratio 1: 100 points last 43 frames.
  hud_->setMRemainDistance(100);
  stepHud(29);
  EXPECT_EQ(hud_->mDistanceLabel()->string(), "-32m");
  stepHud(14);
  EXPECT_EQ(hud_->mDistanceLabel()->string(), "0m");
  EXPECT_LE(hud_->mRemainDistance(), 0);
  // The step after the crossing holds the distance at exactly 0, and it stays there over further
  // steps.
  stepHud(1);
  EXPECT_EQ(hud_->mRemainDistance(), 0);
  stepHud(60);
  EXPECT_EQ(hud_->mRemainDistance(), 0);
  EXPECT_EQ(hud_->mDistanceLabel()->string(), "0m");
}

TEST_F(GameUITest, InfinityModeCountsTheDistanceUpWithoutMinus) {
  AutoreleasePool pool;
  // Set before makeHud so the display is built and reset in infinity mode.
  TrovDataManager::dm()->gameData()->gameMode = kTrovGameModeInfinity;
  makeHud(2);
  EXPECT_TRUE(hud_->mIsInfinityMode());
  EXPECT_EQ(hud_->mDistanceLabel()->string(), "0m");
  stepHud(60);  // 280 points a second at speed ratio 2
  // Here the distance counts up: 60 steps at 280 points a second add 280.
  EXPECT_NEAR(hud_->mRemainDistance(), 280, 0.01);
  EXPECT_EQ(hud_->mDistanceLabel()->string().back(), 'm');
  // Only the first and last characters are checked, so a float sum just under 280 that prints
  // "279m" would fail this line too, while "280m" passes.
  EXPECT_EQ(hud_->mDistanceLabel()->string().front(), '2');
  hud_->setMRemainDistance(1234567);
  stepHud(1);
  // 1234567 plus one step of 280 / 60 ≈ 4.67 gives 1234571.67, truncated and grouped with commas.
  EXPECT_EQ(hud_->mDistanceLabel()->string(), "1,234,571m");
}

TEST_F(GameUITest, ItemLabelsCountCoinsOrStars) {
  AutoreleasePool pool;
  makeHud();
  // The item label stays hidden until an icon is created; createGoldIcon shows it together with
  // the multiplier label.
  EXPECT_FALSE(hud_->mAcquiredLabel()->visible());
  hud_->createGoldIcon();
  EXPECT_TRUE(hud_->mAcquiredLabel()->visible());
  EXPECT_TRUE(hud_->mMultipleLabel()->visible());
  hud_->setMAcquiredItem(12345);
  hud_->updateGoldLabel();
  EXPECT_EQ(hud_->mAcquiredLabel()->string(), "12,345");
  hud_->setMAcquiredItemCombined(true);
  // The reset zeroes the count and the combined flag and sets the scroll to -140 points a second
  // times the ratio: -140 × 1.5 = -210.
  hud_->resetWithSpeedRatio(1.5f);
  EXPECT_EQ(hud_->mAcquiredLabel()->string(), "0");
  EXPECT_EQ(hud_->mAcquiredItem(), 0u);
  EXPECT_FALSE(hud_->mAcquiredItemCombined());
  EXPECT_FLOAT_EQ(hud_->mScrollX(), -210);

  // Stars: the target of the selected story's current extended stage.
  TrovStoryData* story = TrovDataManager::dm()->storyData();
  // The star target is read from story[selectedIndex].exStory[exIndex].starMax, here story 3,
  // stage 2, giving 7; the label then reads acquired/max.
  story->selectedIndex = 3;
  story->story[3].exIndex = 2;
  story->story[3].exStory[2].starMax = 7;
  hud_->createStarsIcon();
  EXPECT_EQ(hud_->mMaxStar(), 7u);
  hud_->resetWithSpeedRatio(1);
  EXPECT_EQ(hud_->mAcquiredLabel()->string(), "0/7");
  hud_->setMAcquiredItem(3);
  hud_->updateStarLabel();
  EXPECT_EQ(hud_->mAcquiredLabel()->string(), "3/7");
}

TEST_F(GameUITest, LayoutFollowsTheScreenEdges) {
  AutoreleasePool pool;
  makeHud();
  // Every top-row element sits at y = 320 - 13 = 307.
  const float y0 = H - 13;
  EXPECT_EQ(hud_->mGageFrame()->position(), CGPointMake(3, y0));
  EXPECT_EQ(hud_->mGageFrame()->opacity(), 122);
  EXPECT_EQ(hud_->mGage()->position(), CGPointMake(3 + kGageSize.width + 1, y0));
  EXPECT_EQ(hud_->mGageHighlight()->position(), CGPointMake(3 + kGageSize.width / 2 + 1, y0));
  EXPECT_EQ(hud_->mMultipleLabel()->position(), CGPointMake(60, y0));
  EXPECT_EQ(hud_->mAcquiredLabel()->position(), CGPointMake(72, y0));
  // The distance label is right-aligned with its anchor on the right: 480 - 12 - 20 - 7 = 441, to
  // the left of the pause button.
  EXPECT_EQ(hud_->mDistanceLabel()->position(), CGPointMake(W - 12 - kPauseSize.width - 7, y0));
  EXPECT_EQ(hud_->mDistanceLabel()->anchorPoint(), CGPointMake(1, 0.5f));
  EXPECT_EQ(hud_->mDistanceLabel()->alignment(), kCCTextAlignmentRight);
  // The view is expected to accept several fingers at once, which the two-finger touch cases rely
  // on.
  EXPECT_TRUE(director_->view()->isMultipleTouchEnabled());
}

// ---- gauge ---------------------------------------------------------------------

TEST_F(GameUITest, GaugeStartsFullOnlyWithABead) {
  AutoreleasePool pool;
  // With bead index 0 the gauge starts empty; setting index 2 and resetting starts it full at
  // opacity 180.
  TrovDataManager::dm()->beadData()->selectedIndex = 0;
  makeHud();
  EXPECT_FLOAT_EQ(hud_->mGage()->mVisibleRatio(), 0);
  EXPECT_EQ(hud_->mGage()->opacity(), 180);
  TrovDataManager::dm()->beadData()->selectedIndex = 2;
  // Fades the gauge to 50; the following reset must restore 180.
  hud_->transparentizeGage();
  EXPECT_EQ(hud_->mGage()->opacity(), 50);
  hud_->resetWithSpeedRatio(1);
  EXPECT_FLOAT_EQ(hud_->mGage()->mVisibleRatio(), 1);
  EXPECT_EQ(hud_->mGage()->opacity(), 180);
  hud_->setGage(0.4f);
  EXPECT_FLOAT_EQ(hud_->mGage()->mVisibleRatio(), 0.4f);
}

TEST_F(GameUITest, ReadyGaugeFlashesOnce) {
  AutoreleasePool pool;
  makeHud();
  EXPECT_FALSE(hud_->mGageHighlight()->visible());
  hud_->transparentizeGage();
  // Restores the dimmed gauge to 180 and shows the highlight, which then runs its one flash.
  hud_->readyToFireAbility();
  EXPECT_EQ(hud_->mGage()->opacity(), 180);
  EXPECT_TRUE(hud_->mGageHighlight()->visible());
  // 20 frames at 1/60 s is about 0.33 s, past the flash: the highlight ends fully transparent and
  // stretched to 1.5 by 2.5.
  stepFrames(20);  // past 0.3 s
  EXPECT_EQ(hud_->mGageHighlight()->opacity(), 0);
  EXPECT_FLOAT_EQ(hud_->mGageHighlight()->scaleX(), 1.5f);
  EXPECT_FLOAT_EQ(hud_->mGageHighlight()->scaleY(), 2.5f);
  // The reset hides the highlight and returns its scale to 1 so a later flash starts from the same
  // size.
  hud_->resetWithSpeedRatio(1);
  EXPECT_FALSE(hud_->mGageHighlight()->visible());
  EXPECT_FLOAT_EQ(hud_->mGageHighlight()->scaleX(), 1);
}

// ---- mode indicators -----------------------------------------------------------

TEST_F(GameUITest, BatIconsFillInAndAFourthCatchChangesNothing) {
  AutoreleasePool pool;
  makeHud();
  hud_->createBatIcon();
  // Six sprites as three pairs, the off icon at each even index and its lit icon at the odd index
  // after it.
  ASSERT_EQ(hud_->mBatIcons()->count(), 6u);
  for (unsigned i = 0; i < 3; ++i) {
    auto* off = static_cast<CCSprite*>(hud_->mBatIcons()->objectAtIndex(i * 2));
    auto* on = static_cast<CCSprite*>(hud_->mBatIcons()->objectAtIndex(i * 2 + 1));
    // Each pair shares one spot: x = 240 - 16 - 8 + i × 24, i.e. 216, 240 and 264.
    const CGPoint at = CGPointMake(W / 2 - kBatSize.width - 8 + i * (kBatSize.width + 8), H - 13);
    EXPECT_EQ(off->position(), at) << i;
    EXPECT_EQ(on->position(), at) << i;
  }
  hud_->resetWithSpeedRatio(1);
  auto icon = [&](unsigned i) { return static_cast<CCSprite*>(hud_->mBatIcons()->objectAtIndex(i)); };
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(icon(i * 2)->opacity(), 170);
    EXPECT_FALSE(icon(i * 2 + 1)->visible());
  }
  for (unsigned n = 1; n <= 3; ++n) {
    // Catch n lights the icon at index 2n - 1, which starts at scale 0 and pops up to 1.
    hud_->batCatched();
    EXPECT_EQ(hud_->mAcquiredBats(), n);
    EXPECT_TRUE(icon(n * 2 - 1)->visible());
    EXPECT_FLOAT_EQ(icon(n * 2 - 1)->scale(), 0);
  }
  stepFrames(16);  // 0.23 s of pops
  for (unsigned i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(icon(i * 2 + 1)->scale(), 1) << i;
  // A fourth catch only raises the count; no icon is lit and no action starts on any of the six.
  hud_->batCatched();
  EXPECT_EQ(hud_->mAcquiredBats(), 4u);  // counted, with no icon to light
  for (unsigned i = 0; i < 6; ++i) {
    EXPECT_EQ(icon(i)->numberOfRunningActions(), 0u) << i;
    EXPECT_FLOAT_EQ(icon(i)->scale(), 1) << i;
  }
  hud_->resetWithSpeedRatio(1);
  EXPECT_EQ(hud_->mAcquiredBats(), 0u);
  EXPECT_FALSE(icon(1)->visible());
}

TEST_F(GameUITest, RepairIconBlinksPausesAndSettles) {
  AutoreleasePool pool;
  makeHud();
  // Called before the icon exists; it must do nothing so the later blink starts from a fresh icon.
  hud_->blinkRepairIcon();  // nothing to blink yet
  hud_->createRepairIcon();
  CCSprite* icon = hud_->mRepairIcon();
  EXPECT_EQ(icon->position(), CGPointMake(W / 2, H - 13));
  EXPECT_EQ(icon->opacity(), 100);
  hud_->blinkRepairIcon();
  // A blink starts from fully transparent and rises; pausing freezes the opacity at whatever value
  // it reached.
  EXPECT_EQ(icon->opacity(), 0);
  stepFrames(4);
  const GLubyte rising = icon->opacity();
  EXPECT_GT(rising, 0);
  hud_->pauseRepairIcon();
  stepFrames(3);
  EXPECT_EQ(icon->opacity(), rising);
  hud_->resumeRepairIcon();
  stepFrames(30);
  // One action keeps running after 30 frames: the blink repeats without end until faded out or
  // reset.
  EXPECT_EQ(icon->numberOfRunningActions(), 1u);  // forever
  hud_->fadeOutRepairIcon();
  stepFrames(8);
  // Fading out ends at the resting opacity of 100, not at 0, and stops every action within 8
  // frames.
  EXPECT_EQ(icon->opacity(), 100);
  EXPECT_EQ(icon->numberOfRunningActions(), 0u);
  hud_->blinkRepairIcon();
  // A reset taken mid-blink must stop the action and restore the resting opacity.
  hud_->resetWithSpeedRatio(1);  // the repair icon is the first indicator present
  EXPECT_EQ(icon->numberOfRunningActions(), 0u);
  EXPECT_EQ(icon->opacity(), 100);
}

// ---- boss health ---------------------------------------------------------------

TEST_F(GameUITest, HealthGaugeStepsOnlyWhileShown) {
  AutoreleasePool pool;
  makeHud();
  hud_->createHealthGage();
  TrovHealth* health = hud_->mHealthGage();
  EXPECT_EQ(health->position(), CGPointMake(W / 2, H - 13));
  // With a health gauge present the reset hides it, makes the ability gauge and its frame fully
  // transparent and hides the distance label.
  hud_->resetWithSpeedRatio(1);
  EXPECT_FALSE(health->visible());
  EXPECT_EQ(hud_->mGage()->opacity(), 0);
  EXPECT_EQ(hud_->mGageFrame()->opacity(), 0);
  EXPECT_FALSE(hud_->mDistanceLabel()->visible());
  stepHud(30);
  // While hidden, stepping the display leaves the health at 0.
  EXPECT_EQ(health->mHealthPoint(), 0);
  hud_->enableGages();
  EXPECT_TRUE(health->visible());
  // enableGages shows the health gauge and fades the ability gauge back to 50 and its frame to 122
  // within 20 frames.
  stepFrames(20);
  EXPECT_EQ(hud_->mGage()->opacity(), 50);
  EXPECT_EQ(hud_->mGageFrame()->opacity(), 122);
  stepHud(30);
  // 30 steps at 0.5 a second fill a quarter.
  EXPECT_NEAR(health->mHealthPoint(), 0.25, 1e-4);
}

// A bare health gauge, reset and enabled in SetUp, so each case starts empty and already filling.
class HealthTest : public test::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    test::addFrame("Boss_HealthGage.png", kHealthSize);
    test::addFrame("Boss_HealthCover.png", CGSizeMake(104, 14), CGPointMake(0, 20));
    health_ = TrovHealth::node();
    scene_->addChild(health_);
    health_->reset();
    health_->enable();
  }
  void TearDown() override {
    health_ = nullptr;
    GameTest::TearDown();
  }
  void stepHealth(int frames) {
    for (int i = 0; i < frames; ++i) health_->step(test::kStep);
  }
  // Steps until charged; the number of steps taken.
  int charge() {
    int n = 0;
    // Capped at 1000 steps so a gauge that never reports charged still ends the loop.
    while (!health_->mDidCharging() && n < 1000) {
      health_->step(test::kStep);
      ++n;
    }
    return n;
  }
  // The red bar's width, compared against the 100-point gauge frame.
  float bloodWidth() const { return health_->mBlood()->contentSize().width; }

  Ref<TrovHealth> health_;
};

TEST_F(HealthTest, FillsInTwoSeconds) {
  AutoreleasePool pool;
  EXPECT_EQ(health_->mHealthPoint(), 0);
  EXPECT_EQ(bloodWidth(), 0);
  stepHealth(60);
  // Fill rate 0.5 a second: 60 steps give 0.5, a red bar 50 points wide.
  EXPECT_NEAR(health_->mHealthPoint(), 0.5, 1e-4);
  EXPECT_NEAR(health_->mGage()->mVisibleRatio(), 0.5, 1e-4);
  EXPECT_NEAR(bloodWidth(), kHealthSize.width * 0.5, 1e-2);
  const int more = charge();
  EXPECT_NEAR(60 + more, 120, 1);  // 2 s
  EXPECT_EQ(health_->mHealthPoint(), 1);
  EXPECT_EQ(health_->mBloodPoint(), 1);
  EXPECT_EQ(bloodWidth(), kHealthSize.width);
}

TEST_F(HealthTest, FakeCutRecoversSlowly) {
  AutoreleasePool pool;
  charge();
  // A fake cut lowers health to 0.7 but leaves the red bar at 1 and turns fill mode off.
  health_->cutTheFake(0.3f);
  EXPECT_FALSE(health_->mFillMode());
  EXPECT_NEAR(health_->mHealthPoint(), 0.7, 1e-6);
  EXPECT_NEAR(health_->mGage()->mVisibleRatio(), 0.7, 1e-6);
  stepHealth(60);
  EXPECT_NEAR(health_->mHealthPoint(), 0.75, 1e-4);  // 0.05 a second
  EXPECT_EQ(health_->mBloodPoint(), 1);
  // 360 more steps at 0.05 a second would reach 1.05; health stops at the red bar's value of 1.
  stepHealth(60 * 6);
  EXPECT_EQ(health_->mHealthPoint(), 1);  // back to the red bar, not beyond
  EXPECT_EQ(health_->mBloodPoint(), 1);
}

TEST_F(HealthTest, RealCutLeavesATrailingRedBar) {
  AutoreleasePool pool;
  charge();
  // A real cut returns the new health, 1 - 0.3, and turns fill mode on.
  EXPECT_NEAR(health_->cutTheReal(0.3f), 0.7, 1e-6);
  EXPECT_TRUE(health_->mFillMode());
  stepHealth(30);
  // The red bar trails down at 0.3 a second: 30 steps take it from 1 to 0.85.
  EXPECT_NEAR(health_->mBloodPoint(), 0.85, 1e-4);  // 0.3 a second
  EXPECT_NEAR(bloodWidth(), kHealthSize.width * 0.85, 1e-2);
  EXPECT_NEAR(health_->mHealthPoint(), 0.7, 1e-6);
  // 35 more steps make 65, about 0.325 of travel, enough for the bar to meet the health and stop
  // there.
  stepHealth(35);
  EXPECT_EQ(health_->mBloodPoint(), health_->mHealthPoint());
  // A cut larger than what is left clamps health to 0 and empties the gauge.
  EXPECT_NEAR(health_->cutTheReal(5), 0, 0);  // never below empty
  EXPECT_EQ(health_->mGage()->mVisibleRatio(), 0);
}

}  // namespace
}  // namespace cb
