// The help page: its static look in and out of the tutorial, the timing of
// the alternating passes, the tutorial's demonstration creature, closing it
// by its button, and the tapping hand.
#include <gtest/gtest.h>

#include <cmath>

#include "game/foundation/TrovServices.h"
#include "game/foundation/TrovDataManager.h"
#include "game/world/TrovHelp.h"
#include "game/world/TrovWingsNode.h"
#include "platform/services/Folders.h"
#include "tests/game/foundation/RecordingSound.h"
#include "tests/game/stage/AbilityFixture.h"
#include "tests/support/TempDir.h"

namespace cb {
namespace {

constexpr const char* kSubSound = "Help_Sub1.caf";
constexpr float kW = 480;
constexpr float kH = 320;
// The demonstration creature bounces between a floor and a ceiling.
constexpr float kFloorY = 150;
constexpr float kCeilingY = 280;
// Actions finish on the first frame at or after their time; sums of 1/60 may
// land a hair either side, so states are read this many frames off a boundary.
constexpr int kMargin = 2;
// Chained steps may each come a frame late: a few seconds into the page.
constexpr int kLate = 6;

int frameAt(float seconds) { return static_cast<int>(std::lround(seconds * 60)); }

bool sameColor(ccColor3B a, ccColor3B b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

class HelpTest : public test::GameTest, public TrovHelpDelegate {
 protected:
  // A fresh set of the game's managers for each case.
  TrovScopedServices services_;
  void SetUp() override {
    GameTest::SetUp();
    float x = 0;
    for (const char* name : {"Hand_Tap.png", "Hand_UnTap.png", "Btn_Round.png", "Btn_Icon_X.png", "Btn_Icon_Play.png",
                             "Ingredient0.png", "Wings_Antenna.png", "Wings_AntennaHighlight.png", "Wings_Wing.png",
                             "Bead0.png", "Wings_FaceNormal.png", "Wings_FaceDead.png", "Wings_FaceAngry.png"}) {
      test::addFrame(name, CGSizeMake(16, 16), CGPointMake(x, 100));
      x += 16;
    }
    test::addAbilityFrames();
    test::prepareRecordingSound(&sounds_, false);
    TrovSoundManager::sm()->preloadEffect(kSubSound, TrovSoundManager::kExtra1);
    Folders::setDataDirectory(dir_.file("data"));
    TrovDataManager::prepare();
    TrovDataManager::dm()->ingredientData()->selectedIndex = 0;
    TrovDataManager::dm()->beadData()->selectedIndex = 0;
  }
  void TearDown() override {
    if (help_) help_->removeFromParentAndCleanup(true);
    help_ = nullptr;
    services_.clear();
    Folders::setDataDirectory("");
    GameTest::TearDown();
  }

  void quitFromTrovHelp(TrovHelp* help) override {
    ++quits_;
    // As an opener does: the page goes away while its button is being handled.
    help->removeFromParentAndCleanup(true);
  }

  // A page on the scene in the given game mode, its first pass started.
  TrovHelp* open(uint32_t gameMode) {
    TrovDataManager::dm()->gameData()->gameMode = gameMode;
    help_ = TrovHelp::node();
    if (!help_) return nullptr;
    help_->setDelegate(this);
    scene_->addChild(help_);
    help_->startLeftHelp();
    frame_ = 0;
    return help_;
  }
  void stepTo(int frame) {
    if (frame > frame_) stepFrames(frame - frame_);
    frame_ = std::max(frame_, frame);
  }
  std::vector<std::string> played() const {
    std::vector<std::string> out;
    for (const auto& c : sounds_)
      if (c.what == "play") out.push_back(c.file);
    return out;
  }

  test::TempDir dir_{"help-test"};
  std::vector<test::SoundCall> sounds_;
  Ref<TrovHelp> help_;
  int frame_ = 0;
  int quits_ = 0;
};

TEST_F(HelpTest, OutsideTheTutorialThePageHasOnlyItsHandsCaptionsAndCloseButton) {
  AutoreleasePool pool;
  TrovHelp* h = open(kTrovGameModeArcade);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->mWings(), nullptr);
  EXPECT_EQ(h->mAbility(), nullptr);
  auto* close = dynamic_cast<TrovRoundButton*>(h->getChildByTag(12));
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->position().x, 30);
  EXPECT_EQ(close->position().y, 28);
  EXPECT_EQ(h->getChildByTag(9), nullptr);

  EXPECT_TRUE(sameColor(h->mLeftColor()->color(), {0, 50, 80}));
  EXPECT_TRUE(sameColor(h->mRightColor()->color(), {0, 70, 70}));
  for (CCLayerColor* tint : {h->mLeftColor(), h->mRightColor()}) {
    EXPECT_EQ(tint->opacity(), 10);
    EXPECT_EQ(tint->contentSize().width, kW / 2);
    EXPECT_EQ(tint->contentSize().height, kH);
  }
  EXPECT_EQ(h->mRightColor()->position().x, kW / 2);
  EXPECT_EQ(h->mLeftHand()->position().x, 90);
  EXPECT_EQ(h->mLeftHand()->rotation(), 14);
  EXPECT_FALSE(h->mLeftHand()->mUnTap()->flipX());
  EXPECT_EQ(h->mRightHand()->position().x, kW - 90);
  EXPECT_EQ(h->mRightHand()->rotation(), -14);
  EXPECT_TRUE(h->mRightHand()->mTap()->flipX());
  EXPECT_TRUE(h->mRightHand()->mUnTap()->flipX());
  EXPECT_EQ(h->mFireLabel()->position().x, 90 + 15);
  EXPECT_EQ(h->mFireLabel()->position().y, 50 + 50);
  EXPECT_EQ(h->mStopLabel()->position().x, h->mFireLabel()->position().x);
  EXPECT_EQ(h->mRisingLabel()->position().x, kW - 90 - 20);
  EXPECT_EQ(h->mFallingLabel()->position().y, h->mRisingLabel()->position().y);
  for (TrovShadowLabel* l : {h->mFireLabel(), h->mStopLabel(), h->mRisingLabel(), h->mFallingLabel()})
    EXPECT_FALSE(l->visible());

  // A whole left pass makes no ability sound.
  stepTo(frameAt(3.0f) + kMargin);
  EXPECT_EQ(played(), (std::vector<std::string>{"Button_Items.caf", "Button_Cancel.caf"}));
}

TEST_F(HelpTest, TheHandTapsEachHalfInTurnOnTheClock) {
  AutoreleasePool pool;
  TrovHelp* h = open(kTrovGameModeArcade);
  ASSERT_NE(h, nullptr);
  struct State {
    bool leftLit, fire, stop, leftTapped, leftShown;
    bool rightLit, up, down, rightTapped, rightShown;
    bool isRight;
    bool operator==(const State&) const = default;
  };
  auto now = [&] {
    return State{h->mLeftColor()->opacity() == 255,
                 h->mFireLabel()->visible(),
                 h->mStopLabel()->visible(),
                 h->mLeftHand()->mTap()->visible(),
                 h->mLeftHand()->visible(),
                 h->mRightColor()->opacity() == 255,
                 h->mRisingLabel()->visible(),
                 h->mFallingLabel()->visible(),
                 h->mRightHand()->mTap()->visible(),
                 h->mRightHand()->visible(),
                 h->mIsRight()};
  };
  struct Row {
    float at;  // seconds after the first pass started
    State state;
  };
  const Row rows[] = {
      {0.0f, {false, false, false, false, true, false, false, false, false, false, false}},
      {0.5f, {true, true, false, true, true, false, false, false, false, false, false}},
      {1.5f, {false, false, true, false, true, false, false, false, false, false, false}},
      {2.5f, {false, false, false, false, true, false, false, false, false, false, false}},
      {3.0f, {false, false, false, false, true, false, false, false, false, true, true}},
      {3.5f, {false, false, false, false, true, true, true, false, true, true, true}},
      {4.5f, {false, false, false, false, true, false, false, true, false, true, true}},
      {5.5f, {false, false, false, false, true, false, false, false, false, true, true}},
      {6.0f, {false, false, false, false, true, false, false, false, false, true, false}},
      {6.5f, {true, true, false, true, true, false, false, false, false, true, false}},
  };
  EXPECT_EQ(now(), rows[0].state);
  // Every step is started by the one before it and may come up to a frame
  // late (an action's first frame, sums of 1/60 just short of the delay).
  std::vector<int> changes;
  std::vector<State> states{now()};
  for (int f = 1; f <= frameAt(6.5f) + 10; ++f) {
    stepTo(f);
    if (!(now() == states.back())) {
      changes.push_back(f);
      states.push_back(now());
    }
  }
  ASSERT_EQ(states.size(), std::size(rows));
  for (size_t i = 1; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].at);
    EXPECT_EQ(states[i], rows[i].state);
    const int since = i == 1 ? changes[0] : changes[i - 1] - changes[i - 2];
    const int wanted = frameAt(rows[i].at - rows[i - 1].at);
    EXPECT_GE(since, wanted);
    EXPECT_LE(since, wanted + (i == 1 ? 2 : 1));  // the first also waits for the action's first frame
  }
  // Both sides in turn take six seconds, give or take a frame a step.
  const int cycle = changes.back() - changes[0];
  EXPECT_GE(cycle, frameAt(6));
  EXPECT_LE(cycle, frameAt(6) + 8);
  EXPECT_TRUE(sameColor(h->mLeftColor()->color(), {0, 188, 222}));
  EXPECT_EQ(played(), (std::vector<std::string>{"Button_Items.caf", "Button_Cancel.caf", "Button_Items.caf",
                                                "Button_Cancel.caf", "Button_Items.caf"}));
}

TEST_F(HelpTest, HandsFadeInOverHalfASecondAndOutOverThreeTenths) {
  AutoreleasePool pool;
  TrovHelp* h = open(kTrovGameModeArcade);
  ASSERT_NE(h, nullptr);
  CCSprite* lifted = h->mLeftHand()->mUnTap();
  EXPECT_LT(lifted->opacity(), 20);
  stepTo(frameAt(0.25f));
  EXPECT_GT(lifted->opacity(), 100);
  EXPECT_LT(lifted->opacity(), 155);
  stepTo(frameAt(0.5f) + kMargin);
  EXPECT_EQ(lifted->opacity(), 255);
  stepTo(frameAt(2.5f + 0.3f) + kLate);
  EXPECT_EQ(lifted->opacity(), 0);
  EXPECT_TRUE(h->mLeftHand()->visible());  // only the picture fades
  stepTo(frameAt(3.5f) + kLate);
  EXPECT_TRUE(sameColor(h->mRightColor()->color(), {38, 190, 190}));
  EXPECT_EQ(h->mRightHand()->mUnTap()->opacity(), 255);
}

TEST_F(HelpTest, TheTutorialCreatureFiresWithTheHandAndStaysInItsBand) {
  AutoreleasePool pool;
  TrovHelp* h = open(kTrovGameModeTutorial);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->mWings(), nullptr);
  ASSERT_NE(h->mAbility(), nullptr);
  EXPECT_STREQ(h->mAbility()->className(), "TrovAbilityCrush");
  EXPECT_EQ(h->mAbility()->delegate(), h);
  EXPECT_EQ(h->getChildByTag(12), nullptr);
  auto* play = dynamic_cast<TrovRoundButton*>(h->getChildByTag(9));
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->position().x, kW - 30);
  EXPECT_EQ(h->mWings()->position().x, kW / 2);
  EXPECT_EQ(h->mWings()->position().y, kFloorY);

  TrovWings* w = h->mWings();
  TrovAbility* a = h->mAbility();
  float lowest = 1000, highest = 0;
  bool fired = false;
  for (int f = 1; f <= frameAt(12); ++f) {
    const CGPoint before = w->position();
    stepTo(f);
    lowest = std::min(lowest, w->position().y);
    highest = std::max(highest, w->position().y);
    // The effect follows the creature from where it was when stepped (once
    // the page's schedule has started).
    if (f > 2) {
      EXPECT_EQ(a->position().x, before.x + a->mAbilityOffset().x);
      EXPECT_EQ(a->position().y, before.y + a->mAbilityOffset().y);
    }
    if (f == frameAt(0.5f) + kMargin) {
      fired = a->visible();
      EXPECT_EQ(played(), (std::vector<std::string>{"Button_Items.caf", kSubSound}));
    }
  }
  EXPECT_TRUE(fired);
  EXPECT_GE(lowest, kFloorY);
  EXPECT_LE(highest, kCeilingY);
  EXPECT_GT(highest, kFloorY + 20);  // the right pass lifts it
  int subs = 0;
  for (const auto& c : sounds_) subs += c.file == kSubSound && c.value == 1.0f;
  EXPECT_EQ(subs, 2);  // the left passes at 0.5 s and 6.5 s
}

TEST_F(HelpTest, EitherButtonStopsThePageAndAsksToQuit) {
  struct Row {
    uint32_t mode;
    CGPoint button;
  };
  const Row rows[] = {{kTrovGameModeArcade, {30, 28}}, {kTrovGameModeTutorial, {kW - 30, 28}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    AutoreleasePool pool;
    quits_ = 0;
    TrovHelp* h = open(r.mode);
    ASSERT_NE(h, nullptr);
    stepTo(10);
    tap(r.button, r.button);
    EXPECT_EQ(quits_, 1);
    EXPECT_EQ(h->parent(), nullptr);
    // Nothing of the page runs any more.
    const CGPoint wings = h->mWings() ? h->mWings()->position() : CGPointZero;
    stepFrames(120);
    if (h->mWings()) {
      EXPECT_EQ(h->mWings()->position().y, wings.y);
    }
    EXPECT_FALSE(h->mFireLabel()->visible());
    help_ = nullptr;
  }
}

class HelpHandTest : public test::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    test::addFrame("Hand_Tap.png", CGSizeMake(30, 36));
    test::addFrame("Hand_UnTap.png", CGSizeMake(30, 36), CGPointMake(40, 0));
  }
  TrovHelpHand* placed() {
    TrovHelpHand* hand = TrovHelpHand::node();
    if (hand) scene_->addChild(hand);
    return hand;
  }
};

TEST_F(HelpHandTest, PicturesAndMirroring) {
  AutoreleasePool pool;
  TrovHelpHand* hand = placed();
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(hand->mTap()->position().y, 10);
  EXPECT_FALSE(hand->mTap()->visible());
  EXPECT_TRUE(hand->mUnTap()->visible());
  hand->tap();
  EXPECT_TRUE(hand->mTap()->visible());
  EXPECT_FALSE(hand->mUnTap()->visible());
  hand->unTap();
  EXPECT_FALSE(hand->mTap()->visible());
  EXPECT_TRUE(hand->mUnTap()->visible());
  hand->setLocation(true);
  EXPECT_TRUE(hand->mTap()->flipX());
  EXPECT_TRUE(hand->mUnTap()->flipX());
  hand->setLocation(false);
  EXPECT_FALSE(hand->mTap()->flipX());
}

TEST_F(HelpHandTest, TapsPointEightSecondsLiftsPointFourUntilReset) {
  AutoreleasePool pool;
  TrovHelpHand* hand = placed();
  ASSERT_NE(hand, nullptr);
  hand->tapWithAni();
  EXPECT_TRUE(hand->mTap()->visible());
  // Each half starts the other, so a switch may come a frame late.
  std::vector<int> switches;
  bool tapped = true;
  for (int f = 1; f <= frameAt(3.7f); ++f) {
    stepFrames(1);
    EXPECT_NE(hand->mTap()->visible(), hand->mUnTap()->visible());
    if (hand->mTap()->visible() != tapped) {
      tapped = !tapped;
      switches.push_back(f);
    }
  }
  ASSERT_EQ(switches.size(), 6u);  // lifted at 0.8, pressed at 1.2, lifted at 2.0, ...
  for (size_t i = 0; i < switches.size(); ++i) {
    SCOPED_TRACE(i);
    const int since = switches[i] - (i == 0 ? 0 : switches[i - 1]);
    const int wanted = frameAt(i % 2 == 0 ? 0.8f : 0.4f);  // pressed 0.8 s, lifted 0.4 s
    EXPECT_GE(since, wanted);
    EXPECT_LE(since, wanted + (i == 0 ? 2 : 1));  // the first also waits for the action's first frame
  }
  hand->reset();
  EXPECT_FALSE(hand->visible());
  EXPECT_EQ(hand->numberOfRunningActions(), 0u);
  const bool frozen = hand->mTap()->visible();
  stepFrames(90);
  EXPECT_EQ(hand->mTap()->visible(), frozen);
}

TEST_F(HelpHandTest, LiftedFirstWhenStartedFromUnTap) {
  AutoreleasePool pool;
  TrovHelpHand* hand = placed();
  ASSERT_NE(hand, nullptr);
  hand->unTapWithAni();
  EXPECT_FALSE(hand->mTap()->visible());
  stepFrames(frameAt(0.4f) + kMargin);
  EXPECT_TRUE(hand->mTap()->visible());
}

TEST_F(HelpHandTest, FadesOnlyTheLiftedPicture) {
  AutoreleasePool pool;
  TrovHelpHand* hand = placed();
  ASSERT_NE(hand, nullptr);
  hand->setVisible(false);
  hand->fadeInWithDuration(0.5f);
  EXPECT_TRUE(hand->visible());
  EXPECT_EQ(hand->mUnTap()->opacity(), 0);
  stepFrames(frameAt(0.5f) + kMargin);
  EXPECT_EQ(hand->mUnTap()->opacity(), 255);
  hand->fadeOutWithDuration(0.3f);
  stepFrames(frameAt(0.3f) + kMargin);
  EXPECT_EQ(hand->mUnTap()->opacity(), 0);
  EXPECT_TRUE(hand->visible());
  EXPECT_EQ(hand->mTap()->opacity(), 255);
}

}  // namespace
}  // namespace cb
