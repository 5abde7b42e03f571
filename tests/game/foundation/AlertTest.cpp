// The alert layers: each one's tag and buttons, what its buttons report,
// the purchase alert's two faces, and what the boss and reset alerts do.
#include <gtest/gtest.h>

#include "game/foundation/TrovAlertLayer.h"
#include "game/foundation/TrovDataManager.h"
#include "platform/services/Folders.h"
#include "tests/game/foundation/GameFixture.h"
#include "tests/game/foundation/RecordingSound.h"
#include "tests/support/TempDir.h"

namespace cb {
namespace {

// The fixture is also the delegate for every alert it builds, so each callback becomes one string
// in reports_ and a case can compare the whole sequence at once.
class AlertTest : public test::GameTest, public TrovAlertLayerDelegate {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // The data directory lives inside this case's temporary folder, and the shared data manager is
    // discarded before prepare() so each case starts from freshly prepared data.
    Folders::setDataDirectory(dir_.file("data"));
    TrovDataManager::discardShared();
    TrovDataManager::prepare();
    // Each frame is registered at 46x46, and x steps by 4. It would wrap to 0 only on reaching
    // 200, but the eighteen names stop it at 68.
    float x = 0;
    for (const char* f : {"Board.png", "Btn_Round.png", "Btn_Round_Alert.png", "Btn_Icon_Check.png", "Btn_Icon_X.png",
                          "Btn_Icon_Store.png", "GoldTemplate.png", "Tuto_RemoteWings.png", "Tuto_Device.png",
                          "Tuto_DeviceHighlight.png", "Hand_Tap.png", "Hand_UnTap.png", "Bead3.png", "Micro4.png",
                          "Ingredient2.png", "LockBody.png", "Btn_Infinity.png", "InApp_Item3.png"}) {
      test::addFrame(f, CGSizeMake(46, 46), CGPointMake(x, 0));
      x = x >= 200 ? 0 : x + 4;
    }
    // Sounds played from here on are appended to log_, which the cases read through test::filesOf.
    sound_ = test::prepareRecordingSound(&log_, false);
  }
  // This undoes SetUp in reverse order: the sound and data singletons go first, and the base
  // fixture's teardown runs last.
  void TearDown() override {
    TrovSoundManager::purge();
    TrovDataManager::discardShared();
    Folders::setDataDirectory("");
    GameTest::TearDown();
  }
  void clickedButtonFromTrovAlertLayer(TrovAlertLayer* a, int index) override {
    // The report holds the alert's tag as well as the button index, so presses on two different
    // alerts can be told apart in one list.
    reports_.push_back("clicked " + std::to_string(a->tag()) + " " + std::to_string(index));
  }
  void purchaseIngredientFromTrovAlertLayer(TrovAlertLayer*, int index) override {
    reports_.push_back("purchase " + std::to_string(index));
  }
  void moveStoreFromTrovAlertLayer(TrovAlertLayer*, int index) override {
    reports_.push_back("store " + std::to_string(index));
  }
  // Presses a button through its delegate path, as a finished tap does.
  void press(TrovRoundButton* b) {
    ASSERT_NE(b, nullptr);
    // This calls the button's delegate directly and skips touch dispatch. ASSERT_NE in a void
    // helper only returns from press(), so the calling case keeps running after a null button.
    static_cast<TrovRoundButtonDelegate*>(b->delegate())->clickedButtonFromTrovRoundButton(b);
  }

  test::TempDir dir_{"cb-alert"};
  std::vector<test::SoundCall> log_;
  test::RecordingSoundFacade* sound_ = nullptr;
  std::vector<std::string> reports_;
};

// Each row checks the tag, the dim opacity, and a yes button tagged 15, with a no button tagged 16
// only on two-button alerts. The base sits at 480 * 0.5 - 4 = 236, 176. A lone yes button is
// centred at x 0, and a pair sits at +70 / -70.
TEST_F(AlertTest, TagsAndButtons) {
  AutoreleasePool pool;
  // This is set before the table because every alert is created in the array's initializer.
  TrovDataManager::dm()->beadData()->selectedIndex = 3;
  struct Row {
    const char* name;
    TrovAlertLayer* alert;
    int tag;
    bool twoButtons;
  } rows[] = {
      {"ability tutorial", TrovAlertAbilityTutorial::alert(), 1, false},
      {"reset", TrovAlertReset::alert(), 2, true},
      {"infinity", TrovAlertInfinity::alert(), 3, false},
      {"defeating boss", TrovAlertDefeatingBoss::alert(), 4, false},
      {"purchasing", TrovAlertPurchasingIngredients::alertWithIndex(1), 8, true},
      {"hint gold", TrovAlertNotEnoughGoldForHint::alert(), 9, true},
      {"in-app result", TrovAlertInAppResult::alertWithResultType(0, 100, 5100), 11, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_NE(r.alert, nullptr);
    EXPECT_EQ(r.alert->tag(), r.tag);
    EXPECT_EQ(r.alert->opacity(), TrovAlertLayer::kDimOpacity);
    ASSERT_NE(r.alert->mYes(), nullptr);
    EXPECT_EQ(r.alert->mYes()->tag(), 15);
    EXPECT_EQ(r.alert->mNo() != nullptr, r.twoButtons);
    EXPECT_FLOAT_EQ(r.alert->mBaseLayer()->position().x, 480 * 0.5f - 4);
    EXPECT_FLOAT_EQ(r.alert->mBaseLayer()->position().y, 176);
    EXPECT_FLOAT_EQ(r.alert->mYes()->position().x, r.twoButtons ? 70 : 0);
    EXPECT_FLOAT_EQ(r.alert->mYes()->position().y, -94);
    if (r.twoButtons) {
      EXPECT_EQ(r.alert->mNo()->tag(), 16);
      EXPECT_FLOAT_EQ(r.alert->mNo()->position().x, -70);
    }
    EXPECT_FLOAT_EQ(r.alert->mBaseLayer()->scale(), 0) << "opens from nothing";
  }
}

TEST_F(AlertTest, ButtonsReportTheirTags) {
  AutoreleasePool pool;
  TrovAlertReset* reset = TrovAlertReset::alert();
  reset->setDelegate(this);
  // Only the reset alert is in the scene, so it is the one whose opening animation the frames
  // below advance.
  scene_->addChild(reset);
  press(reset->mYes());
  press(reset->mNo());
  TrovAlertInfinity* one = TrovAlertInfinity::alert();
  one->setDelegate(this);
  press(one->mYes());
  // Both reset buttons report tag 2, and the infinity alert's button reports tag 3, in press
  // order.
  EXPECT_EQ(reports_, (std::vector<std::string>{"clicked 2 15", "clicked 2 16", "clicked 3 15"}));
  // Across creating both alerts and the three presses, exactly one sound is played.
  EXPECT_EQ(test::filesOf(log_, "play"), std::vector<std::string>{"HintSuccess.caf"});
  // Opening animation: 0.375 s to full size.
  stepFrames(30);
  EXPECT_FLOAT_EQ(reset->mBaseLayer()->scale(), 1.0f);
}

TEST_F(AlertTest, PurchaseOrStoreByGold) {
  AutoreleasePool pool;
  TrovDataManager* dm = TrovDataManager::dm();
  int price = dm->ingredientData()->ingredient[2].price;  // 7200
  // This is the boundary case: gold equal to the price counts as enough and gives the purchase
  // face.
  dm->gameData()->gold = static_cast<uint32_t>(price);  // exactly enough
  TrovAlertPurchasingIngredients* buy = TrovAlertPurchasingIngredients::alertWithIndex(2);
  ASSERT_NE(buy, nullptr);
  EXPECT_FALSE(buy->mIsConfireTypeStore());
  EXPECT_EQ(buy->mTargetIndex(), 2u);
  EXPECT_EQ(buy->goldLabel()->mUpperLabel()->color().g, 255) << "white when the gold suffices";
  EXPECT_EQ(buy->goldLabel()->string(), "7,200");
  buy->setDelegate(this);
  press(buy->mYes());
  // On the purchase face both buttons go to purchaseIngredientFromTrovAlertLayer, which reports 15
  // and then 16.
  press(buy->mNo());

  // With one gold short, the same index gives the store face, and its yes button goes to
  // moveStoreFromTrovAlertLayer instead.
  dm->gameData()->gold = static_cast<uint32_t>(price - 1);
  TrovAlertPurchasingIngredients* store = TrovAlertPurchasingIngredients::alertWithIndex(2);
  EXPECT_TRUE(store->mIsConfireTypeStore());
  EXPECT_EQ(store->goldLabel()->mUpperLabel()->color().g, 0) << "red when short";
  store->setDelegate(this);
  press(store->mYes());
  EXPECT_EQ(reports_, (std::vector<std::string>{"purchase 15", "purchase 16", "store 15"}));
  EXPECT_EQ(TrovAlertPurchasingIngredients::alertWithIndex(9), nullptr) << "no such ingredient";
}

// Only creating the alert is needed. With no scene and no press, the story selection drops from 8
// to 0 and one sound plays.
TEST_F(AlertTest, DefeatingTheBossSelectsTheFirstQuest) {
  AutoreleasePool pool;
  TrovDataManager::dm()->storyData()->selectedIndex = 8;
  TrovAlertDefeatingBoss* a = TrovAlertDefeatingBoss::alert();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(TrovDataManager::dm()->storyData()->selectedIndex, 0u);
  EXPECT_EQ(test::filesOf(log_, "play"), std::vector<std::string>{"HintSuccess.caf"});
}

TEST_F(AlertTest, TheResetButtonKeepsShaking) {
  AutoreleasePool pool;
  TrovAlertReset* reset = TrovAlertReset::alert();
  scene_->addChild(reset);
  // After 120 frames the yes button still has exactly one running action, so the shake keeps going
  // rather than finishing.
  stepFrames(120);
  EXPECT_EQ(reset->mYes()->numberOfRunningActions(), 1u);
  // Removing with cleanup stops that action, so nothing keeps running on the detached button.
  reset->removeFromParentAndCleanup(true);
  EXPECT_EQ(reset->mYes()->numberOfRunningActions(), 0u);
}

TEST_F(AlertTest, TheTutorialHintTapsOnTheLeft) {
  AutoreleasePool pool;
  TrovDataManager::dm()->beadData()->selectedIndex = 3;
  TrovAlertAbilityTutorial* a = TrovAlertAbilityTutorial::alert();
  ASSERT_NE(a->device(), nullptr);
  EXPECT_TRUE(a->device()->mDeviceHighlight()->visible());
  // The left half's hand at (16, -15) on the device, moved by (-2, +4),
  // pressed and turned 14 degrees.
  EXPECT_FLOAT_EQ(a->device()->mHand()->position().x, 14);
  EXPECT_FLOAT_EQ(a->device()->mHand()->position().y, -11);
  EXPECT_FLOAT_EQ(a->device()->mHand()->rotation(), 14);
  EXPECT_TRUE(a->device()->mHand()->mTap()->visible());
  // The device sits 30 points below the alert's origin, written here as 20 - 50.
  EXPECT_FLOAT_EQ(a->device()->position().y, 20 - 50);
}

}  // namespace
}  // namespace cb
