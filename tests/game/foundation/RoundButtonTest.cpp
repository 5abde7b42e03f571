// Round buttons: the look of all 24 indices, the touch margins, slide-off and
// slide-on, the sounds, blocking, and the delegate.
#include <gtest/gtest.h>

#include <cmath>

#include "game/foundation/TrovServices.h"
#include "game/foundation/TrovRoundButton.h"
#include "game/foundation/TrovShadowLabel.h"
#include "tests/game/foundation/GameFixture.h"
#include "tests/game/foundation/RecordingSound.h"

namespace cb {
namespace {

// Icon frame name for each button index, in index order. Names repeat: Play at 9 and 17, Back at 7
// and 18, Refresh at 10 and 11, X at 12 and 16, Check at 14 and 15. The rows in
// EveryIndexHasItsLook tell each such pair apart by mirroring, position or base frame.
const char* const kIcons[] = {
    "Info", "Sound", "Setting", "Store", "LeaderBoard", "Achievement", "Trailer", "Back", "Reset", "Play", "Refresh",
    "Refresh", "X", "Help", "Check", "Check", "X", "Play", "Back", "Guide", "Facebook", "Twitter", "Natter", "Weibo",
};
// Size of the plain round base frame. The touch rects and margins checked below are derived from
// it.
constexpr CGSize kBaseSize = {50, 50};

class RoundButtonTest : public test::GameTest, public TrovRoundButtonDelegate {
 protected:
  // A fresh set of the game's managers for each case.
  TrovScopedServices services_;
  // Registers every frame the buttons look up by name: the plain base, the larger alert base, and
  // one 10x10 icon per entry of kIcons, laid side by side along y = 100. A repeated icon name is
  // simply registered again.
  void SetUp() override {
    GameTest::SetUp();
    test::addFrame("Btn_Round.png", kBaseSize);
    test::addFrame("Btn_Round_Alert.png", CGSizeMake(54, 54), CGPointMake(60, 0));
    float x = 0;
    for (const char* icon : kIcons) {
      test::addFrame(std::string("Btn_Icon_") + icon + ".png", CGSizeMake(10, 10), CGPointMake(x, 100));
      x += 10;
    }
    // Every sound call made by the buttons is appended to log_, which the tests read back with
    // filesOf.
    sound_ = test::prepareRecordingSound(&log_, false);
  }
  void TearDown() override {
    services_.clear();
    GameTest::TearDown();
  }
  // Records the tag of the clicked button. A tag equals the button's index, as
  // EveryIndexHasItsLook checks, so clicks_ lists the clicked indices in order.
  void clickedButtonFromTrovRoundButton(TrovRoundButton* b) override { clicks_.push_back(b->tag()); }

  // A button at rest on the scene, its lower-left corner at (100, 100).
  TrovRoundButton* placed(int index) {
    TrovRoundButton* b = TrovRoundButton::buttonWithIndex(index);
    b->setAnchorPoint(CGPointZero);
    b->setPosition(CGPointMake(100, 100));
    b->setDelegate(this);
    scene_->addChild(b);
    // One frame passes before the button is returned, so every test touches a button that has
    // already been on the scene for a frame.
    stepFrames(1);
    return b;
  }

  std::vector<test::SoundCall> log_;
  test::RecordingSoundFacade* sound_ = nullptr;
  std::vector<int> clicks_;
};

TEST_F(RoundButtonTest, EveryIndexHasItsLook) {
  AutoreleasePool pool;
  struct Row {
    float normal, highlight, x, y;
    bool mirrored, cancel;
  };
  // Expected look per index, in order: resting scale, highlight scale, icon x and y, whether the
  // icon is mirrored, and whether the button plays the cancel sound.
  const Row rows[TrovRoundButton::kButtonCount] = {
      {0.8f, 1.1f, 20, 25, false, false}, {0.8f, 1.1f, 22, 25, false, false}, {1, 1.2f, 22, 25, false, false},
      {1, 1.2f, 22, 25, false, false},    {1, 1.2f, 22, 25, false, false},    {1, 1.2f, 22, 24, false, false},
      {1, 1.2f, 22, 25, false, false},    {1, 1.2f, 21, 25, false, true},     {1, 1.2f, 23, 25, false, false},
      {1, 1.2f, 25, 25, false, false},    {1, 1.2f, 23, 25, false, false},    {1, 1.2f, 23, 25, true, false},
      {1, 1.2f, 22, 25, false, true},     {0.8f, 1.1f, 22, 26, false, false}, {1, 1.2f, 22, 24, false, false},
      {1, 1.2f, 24, 26, false, false},    {1, 1.2f, 23, 27, false, true},     {1, 1.2f, 29, 25, false, false},
      {1, 1.2f, 23, 24, true, false},     {1, 1.2f, 22, 26, false, false},    {0.8f, 1.1f, 22, 24, false, false},
      {0.8f, 1.1f, 22, 24, false, false}, {0.8f, 1.1f, 22, 24, false, false}, {0.8f, 1.1f, 22, 24, false, false},
  };
  auto& cache = *CCSpriteFrameCache::sharedSpriteFrameCache();
  for (int i = 0; i < TrovRoundButton::kButtonCount; ++i) {
    SCOPED_TRACE(i);
    const Row& r = rows[i];
    TrovRoundButton* b = TrovRoundButton::buttonWithIndex(i);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->tag(), i);
    EXPECT_FLOAT_EQ(b->mNormalScale(), r.normal);
    EXPECT_FLOAT_EQ(b->mHighlightScale(), r.highlight);
    EXPECT_FLOAT_EQ(b->scale(), r.normal);
    EXPECT_EQ(b->mIsCancelSound(), r.cancel);
    // Indices 15 and 16 sit on the 54x54 alert base, so their valid rect is 62x62 instead of
    // 58x58.
    bool alertBase = i == 15 || i == 16;
    EXPECT_TRUE(b->isFrameDisplayed(cache.spriteFrameByName(alertBase ? "Btn_Round_Alert.png" : "Btn_Round.png")));
    CGSize base = alertBase ? CGSizeMake(54, 54) : kBaseSize;
    // The touch rect is the base frame grown by 4 on every side, in the button's own space. For
    // the 50x50 base it runs from -4 to 54 on both axes.
    CGRect valid = b->mValidRect();
    EXPECT_FLOAT_EQ(valid.origin.x, -4);
    EXPECT_FLOAT_EQ(valid.origin.y, -4);
    EXPECT_FLOAT_EQ(valid.size.width, base.width + 8);
    EXPECT_FLOAT_EQ(valid.size.height, base.height + 8);

    // Index 17 alone carries a second sprite, added before the icon, so the icon is always the
    // last child.
    ASSERT_EQ(b->children()->count(), i == 17 ? 2u : 1u);
    auto* icon = static_cast<CCSprite*>(b->children()->lastObject());
    EXPECT_TRUE(icon->isFrameDisplayed(cache.spriteFrameByName(std::string("Btn_Icon_") + kIcons[i] + ".png")));
    EXPECT_FLOAT_EQ(icon->position().x, r.x);
    EXPECT_FLOAT_EQ(icon->position().y, r.y);
    // The icon undoes the button's resting scale so it draws at its own size. At a resting scale
    // of 0.8 the icon's scale is 1.25; at 1.0 it stays 1.
    EXPECT_FLOAT_EQ(icon->scale(), 1 / r.normal);
    EXPECT_EQ(icon->flipX(), r.mirrored);
    if (i == 17) {
      auto* second = static_cast<CCSprite*>(b->children()->objectAtIndex(0));
      EXPECT_FLOAT_EQ(second->position().x, 19);
      EXPECT_FLOAT_EQ(second->position().y, 25);
      EXPECT_FLOAT_EQ(second->scale(), 1.0f);
    }
  }
}

TEST_F(RoundButtonTest, TouchMarginsAcceptThreePointsOutsideButNotFive) {
  AutoreleasePool pool;
  // The 4-point local margin shrinks to 3.2 scene points at scale 0.8, so index 0 accepts x from
  // 96.8 to 143.2: 97 and 143 click, 95 and 145 do not. At scale 1.0 the bounds are 96 and 154.
  for (int index : {9, 0}) {  // at rest scale 1.0 and 0.8
    SCOPED_TRACE(index);
    TrovRoundButton* b = placed(index);
    // Edge length of the button in scene points: 50 at scale 1.0 (index 9), 40 at 0.8 (index 0).
    float size = kBaseSize.width * b->mNormalScale();
    struct Case {
      CGPoint at;
      bool clicks;
    } cases[] = {
        {{100 - 3, 125}, true},        {{100 - 5, 125}, false},       {{100 + size + 3, 125}, true},
        {{100 + size + 5, 125}, false}, {{120, 100 - 3}, true},        {{120, 100 + size + 5}, false},
    };
    for (const Case& c : cases) {
      clicks_.clear();
      tap(c.at, c.at);
      EXPECT_EQ(clicks_.size(), c.clicks ? 1u : 0u) << c.at.x << "," << c.at.y;
      // Ten frames let the highlight shrink back, so the next case starts from the resting scale
      // and its hit area is measured from that.
      stepFrames(10);  // the highlight shrinks back
    }
    b->removeFromParentAndCleanup(true);
  }
}

TEST_F(RoundButtonTest, SlidingOffCancelsAndSlidingBackHighlights) {
  AutoreleasePool pool;
  TrovRoundButton* b = placed(9);
  // One touch object is carried through every phase, like a finger that never lifts.
  Ref<CCTouch> t(touchAt(CGPointMake(120, 120)));
  send(t, CCTouchPhase::Began, CGPointMake(120, 120));
  stepFrames(10);
  EXPECT_FLOAT_EQ(b->scale(), 1.2f);
  // Moving off the button drops it back to the resting 1.0 without ending the touch, which is why
  // the next move can highlight it again.
  send(t, CCTouchPhase::Moved, CGPointMake(300, 300));
  stepFrames(10);
  EXPECT_FLOAT_EQ(b->scale(), 1.0f);
  send(t, CCTouchPhase::Moved, CGPointMake(121, 121));
  stepFrames(10);
  EXPECT_FLOAT_EQ(b->scale(), 1.2f);
  send(t, CCTouchPhase::Moved, CGPointMake(300, 300));
  // Lifting the finger while away from the button yields neither a click nor a sound.
  send(t, CCTouchPhase::Ended, CGPointMake(300, 300));
  stepFrames(10);
  EXPECT_FLOAT_EQ(b->scale(), 1.0f);
  EXPECT_TRUE(clicks_.empty());
  EXPECT_TRUE(test::filesOf(log_, "play").empty());
}

TEST_F(RoundButtonTest, CancelButtonsPlayTheCancelSound) {
  AutoreleasePool pool;
  for (int index = 0; index < TrovRoundButton::kButtonCount; ++index) {
    TrovRoundButton* b = placed(index);
    log_.clear();
    tap(CGPointMake(110, 110), CGPointMake(110, 110));
    // These match the cancel flags in the look table: 7, 12 and 16 play the cancel sound, every
    // other index the OK sound, once per tap.
    bool cancel = index == 7 || index == 12 || index == 16;
    EXPECT_EQ(test::filesOf(log_, "play"),
              std::vector<std::string>{cancel ? "Button_Cancel.caf" : "Button_OK.caf"})
        << index;
    b->removeFromParentAndCleanup(true);
  }
}

TEST_F(RoundButtonTest, BlockedButtonsIgnoreNewTouchesButFinishClaimedOnes) {
  AutoreleasePool pool;
  TrovRoundButton* b = placed(3);
  Ref<CCTouch> t(touchAt(CGPointMake(120, 120)));
  send(t, CCTouchPhase::Began, CGPointMake(120, 120));
  // Fading out blocks new touches at once, before the fade has run.
  b->fadeOutWithDuration(1.0f);
  EXPECT_TRUE(b->mIsTouchBlocked()) << "blocked at once, before the fade ends";
  // The touch claimed before the block still ends in a click, reported with tag 3.
  send(t, CCTouchPhase::Ended, CGPointMake(120, 120));
  EXPECT_EQ(clicks_, std::vector<int>{3});
  tap(CGPointMake(120, 120), CGPointMake(120, 120));
  EXPECT_EQ(clicks_.size(), 1u);
  // Only enableTouch lifts the block, after which a tap clicks again.
  b->enableTouch(true);
  tap(CGPointMake(120, 120), CGPointMake(120, 120));
  EXPECT_EQ(clicks_.size(), 2u);
  // Fractional opacities are truncated: 127.9 becomes 127 on both the button and its icon.
  b->changeOpacity(127.9f);
  EXPECT_EQ(b->opacity(), 127);
  EXPECT_EQ(static_cast<CCSprite*>(b->children()->lastObject())->opacity(), 127);
}

TEST_F(RoundButtonTest, OpacitiesOutsideTheByteRangeAreHeldAtItsEnds) {
  TrovRoundButton* b = placed(0);
  TrovShadowLabel* l = TrovShadowLabel::labelWithString("GOLD", CGSizeMake(100, 30), kCCTextAlignmentCenter, "Nougat",
                                                        18, ccc3(255, 240, 0), CGPointMake(1, -1));
  ASSERT_NE(l, nullptr);
  struct Row {
    float opacity;
    GLubyte expected;
  };
  // Values above 255, including 1e30, hold at 255; values below zero and NaN give 0. Fractions
  // drop toward zero, so 254.9 gives 254, 255.5 gives 255 and 0.5 gives 0.
  const Row rows[] = {{300.0f, 255}, {255.5f, 255}, {-1.0f, 0}, {-300.0f, 0}, {1e30f, 255}, {std::nanf(""), 0},
                      {0.5f, 0},     {254.9f, 254}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.opacity);
    b->changeOpacity(row.opacity);
    EXPECT_EQ(b->opacity(), row.expected);
    EXPECT_EQ(static_cast<CCSprite*>(b->children()->lastObject())->opacity(), row.expected);
    // The shadow label clamps the same way and passes the result on to its upper label.
    l->changeOpacity(row.opacity);
    EXPECT_EQ(l->opacity(), row.expected);
    EXPECT_EQ(l->mUpperLabel()->opacity(), row.expected);
  }
}

TEST_F(RoundButtonTest, AButtonWithoutDelegateStillPlaysAndForgetsItsOwner) {
  AutoreleasePool pool;
  TrovRoundButton* b = placed(14);
  // With no delegate, the tap still plays the OK sound but reports no click.
  b->setDelegate(nullptr);
  tap(CGPointMake(110, 110), CGPointMake(110, 110));
  EXPECT_EQ(test::filesOf(log_, "play"), std::vector<std::string>{"Button_OK.caf"});
  EXPECT_TRUE(clicks_.empty());
  b->addDebugDraw();
  stepFrames(1);
}

}  // namespace
}  // namespace cb
