// The lounge: beads chosen only when owned, ingredients bought with gold and
// then chosen, the hover band of the wings, and the guide line per mode.
#include "game/frontend/TrovLounge.h"
#include "tests/game/frontend/FrontendFixture.h"

namespace cb::test {
namespace {

class LoungeTest : public FrontendTest {
 protected:
  // Sets the mode before openHub so the hub opens on the lounge; panel<TrovLounge>() returns null
  // otherwise, which callers check with ASSERT_NE. The default 4 is the mode the arcade button
  // sets.
  TrovLounge* openLounge(uint32_t mode = 4) {
    game()->gameMode = mode;
    openHub();
    return panel<TrovLounge>();
  }
  // The alert the lounge put up, if any.
  template <class T = TrovAlertLayer>
  T* alert(TrovLounge* l) {
    for (Object* o : *l->children())
      if (auto* a = dynamic_cast<T*>(o)) return a;
    return nullptr;
  }
  // Taps the item's centre as converted to screen coordinates, so the tap goes through the same
  // touch path as a finger would.
  void tapItem(TrovLoungeWindow* w, unsigned index) { tap(onScreen(w->itemAt(index))); }
};

TEST_F(LoungeTest, OnlyAcquiredBeadsCanBeSelected) {
  // Bead 3 is marked owned before the hub opens, so the lounge builds its items from this state.
  beads()->bead[3].acquired = true;
  TrovLounge* l = openLounge();
  ASSERT_NE(l, nullptr);
  TrovLoungeBeads* w = l->mBeadWindow();
  // Recorded so the test can show that a tap on an unowned bead leaves the check mark where it
  // was.
  const CGPoint checkAtStart = w->mCheck()->position();
  // Bead 5 is not won yet: the guide alert, the selection stays.
  tapItem(w, 5);
  EXPECT_EQ(beads()->selectedIndex, 0u);
  EXPECT_EQ(w->mCheck()->position(), checkAtStart);
  TrovAlertLayer* guide = alert(l);
  ASSERT_NE(guide, nullptr);
  // While the guide alert is up, other items' touches are disabled too; answering kYes removes the
  // alert and turns them back on.
  EXPECT_TRUE(w->itemAt(3)->mIsDisabledTouch());
  l->clickedButtonFromTrovAlertLayer(guide, TrovAlertLayer::kYes);
  EXPECT_EQ(alert(l), nullptr);
  EXPECT_FALSE(w->itemAt(3)->mIsDisabledTouch());
  // Bead 3 is: selected, checked, its name, guide and weight class shown.
  tapItem(w, 3);
  EXPECT_EQ(beads()->selectedIndex, 3u);
  EXPECT_EQ(w->mCheck()->position(), w->itemAt(3)->position());
  EXPECT_EQ(w->mLabel()->string(), "Micro Bead");
  EXPECT_EQ(w->mSubLabel()->string(), "Ability: The Remote Wings gets shrunk.");
  // Three weight-class signals; for bead 3 only the one at index 1 is visible, and the index is
  // streamed so a failing row can be identified.
  for (unsigned i = 0; i < 3; ++i)
    EXPECT_EQ(static_cast<CCNode*>(w->mSignals()->objectAtIndex(i))->visible(), i == 1) << i;
}

// Bead 0 and ingredient 0 are owned in the default data, so they show at full opacity without any
// setup.
TEST_F(LoungeTest, ItemsShowOwnershipAndTheNewMark) {
  ingredients()->ingredient[1].didAcquired = true;
  ingredients()->ingredient[1].didUsed = false;
  beads()->bead[2].acquired = true;
  beads()->bead[2].didUsed = true;
  TrovLounge* l = openLounge();
  struct Row {
    TrovLoungeWindowItem* item;
    GLubyte opacity;
    bool newMark;
    // Only the ingredient rows set this, because the cast below is valid only for ingredient
    // items.
    int gold;  // -1: no gold mark at all
  };
  auto ing = [&](unsigned i) { return static_cast<TrovLoungeIngredientsItem*>(l->mIngredientWindow()->itemAt(i)); };
  // Owned items show at 255, unowned ones at 100. The new mark needs an item that is acquired but
  // not yet used (ingredient 1); bead 2 is used, so it shows no mark. Only the unowned ingredient
  // 8 shows the gold price mark.
  const Row rows[] = {{l->mBeadWindow()->itemAt(0), 255, false, -1},
                      {l->mBeadWindow()->itemAt(2), 255, false, -1},
                      {l->mBeadWindow()->itemAt(4), 100, false, -1},
                      {ing(0), 255, false, 0},
                      {ing(1), 255, true, 0},
                      {ing(8), 100, false, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.item->tag());
    EXPECT_EQ(r.item->mItem()->opacity(), r.opacity);
    EXPECT_EQ(r.item->mNewIcon()->visible(), r.newMark);
    if (r.gold >= 0) {
      EXPECT_EQ(static_cast<TrovLoungeIngredientsItem*>(r.item)->mGold()->visible(), r.gold == 1);
    }
  }
  // Touch areas: beads 4 points larger on every side; ingredients reach 12
  // points further right than left.
  const CGSize bead = l->mBeadWindow()->itemAt(0)->mItem()->contentSize();
  // The bead touch area is centred on the icon with a 4-point margin on each side. For a 40×40
  // icon this is (-24, -24, 48, 48).
  EXPECT_EQ(l->mBeadWindow()->itemAt(0)->mValidRect(),
            CGRectMake(-bead.width / 2 - 4, -bead.height / 2 - 4, bead.width + 8, bead.height + 8));
  const CGRect r = ing(0)->mValidRect();
  const CGSize icon = ing(0)->mItem()->contentSize();
  // For a 40-point-wide icon these two checks require origin.x = -24 and width = 56, so the area
  // ends 4 points left of the icon and 12 points right of it.
  EXPECT_EQ(-r.origin.x - icon.width / 2, 4);
  EXPECT_EQ(r.origin.x + r.size.width - icon.width / 2, 16 - 4);
}

TEST_F(LoungeTest, BuyingAnIngredientWithGold) {
  struct Row {
    const char* name;
    uint32_t gold;
    int confirm;  // the alert's button
    bool bought;
    const char* goldShown;  // afterwards
  };
  // Tomato costs 7,200.
  const Row rows[] = {{"enough gold, confirmed", 10000, TrovAlertLayer::kYes, true, "2,800"},
                      {"exactly enough", 7200, TrovAlertLayer::kYes, true, "0"},
                      {"enough gold, cancelled", 10000, TrovAlertLayer::kNo, false, "10,000"},
                      {"one gold short: the alert only offers the store", 7199, TrovAlertLayer::kNo, false, "7,199"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Reset is needed because a purchase in one row would otherwise make ingredient 2 owned for
    // every later row.
    TrovDataManager::dm()->reset();
    game()->gold = row.gold;
    TrovLounge* l = openLounge();
    // Whole-struct snapshots, so any field the purchase should not touch is caught by the equality
    // checks.
    const TrovGameData gameBefore = *game();
    const TrovIngredientData before = *ingredients();
    tapItem(l->mIngredientWindow(), 2);
    auto* purchase = alert<TrovAlertPurchasingIngredients>(l);
    ASSERT_NE(purchase, nullptr);
    EXPECT_EQ(purchase->mTargetIndex(), 2u);
    // The alert offers the store when gold is below the 7,200 price: 7,199 gives the store alert,
    // 7,200 the purchase alert.
    EXPECT_EQ(purchase->mIsConfireTypeStore(), row.gold < 7200);
    // The play button stays blocked for as long as the alert is up.
    EXPECT_TRUE(l->mPlayBtn()->mIsTouchBlocked());
    purchase->clickedButtonFromTrovRoundButton(row.confirm == TrovAlertLayer::kYes ? purchase->mYes()
                                                                                   : purchase->mNo());
    // One frame passes before the checks, so a removal or unblock that takes effect on that frame
    // is counted.
    frames(1);
    EXPECT_EQ(alert(l), nullptr);
    EXPECT_FALSE(l->mPlayBtn()->mIsTouchBlocked());
    if (row.bought) {
      TrovGameData gameAfter = gameBefore;
      // Gold is the only game field a purchase changes; for the 7,200 row it drops to 0.
      gameAfter.gold = row.gold - 7200;
      EXPECT_EQ(*game(), gameAfter);
      TrovIngredientData expected = before;
      // A purchase also selects the ingredient and leaves it acquired but unused, which is why its
      // new mark shows below.
      expected.selectedIndex = 2;
      expected.ingredient[2].didAcquired = true;
      expected.ingredient[2].didUsed = false;
      EXPECT_EQ(*ingredients(), expected);
      EXPECT_EQ(l->mGoldLabel()->string(), row.goldShown);
      EXPECT_EQ(l->mIngredientWindow()->mLabel()->string(), "Tomato");
      EXPECT_EQ(l->mIngredientWindow()->mSubLabel()->string(), "When succeeded, Skewer Length + 6ft");
      EXPECT_TRUE(l->mIngredientWindow()->itemAt(2)->mNewIcon()->visible());
      EXPECT_EQ(countSounds("Purchasing"), 1);
    } else {
      // Both cancel cases leave the data unchanged, including the store offer declined with kNo.
      EXPECT_EQ(*game(), gameBefore);
      EXPECT_EQ(*ingredients(), before);
      EXPECT_EQ(l->mGoldLabel()->string(), row.goldShown);
    }
    // Cleared so countSounds sees a single purchase sound in each row.
    sounds_.clear();
  }
}

TEST_F(LoungeTest, ConfirmingNotEnoughGoldOpensTheStoreWhichReturnsToTheLounge) {
  // 10 gold is short of ingredient 8's price, so the alert is of the store type and kYes leads to
  // the store.
  game()->gold = 10;
  TrovLounge* l = openLounge();
  tapItem(l->mIngredientWindow(), 8);
  auto* a = alert<TrovAlertPurchasingIngredients>(l);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->mIsConfireTypeStore());
  a->clickedButtonFromTrovRoundButton(a->mYes());
  frames(1);
  TrovStore* store = panel<TrovStore>();
  ASSERT_NE(store, nullptr);
  // The store records that the lounge called it, and backFromTrovStore uses that to bring the
  // lounge back.
  EXPECT_EQ(store->mCallingIndex(), TrovStore::kCallingLounge);
  hub()->backFromTrovStore(store);
  EXPECT_NE(panel<TrovLounge>(), nullptr);
}

TEST_F(LoungeTest, SelectingAnOwnedIngredientKeepsItsNewMarkUntilARunStarts) {
  ingredients()->ingredient[4].didAcquired = true;
  ingredients()->ingredient[4].didUsed = false;
  TrovLounge* l = openLounge();
  tapItem(l->mIngredientWindow(), 4);
  EXPECT_EQ(ingredients()->selectedIndex, 4u);
  // Selecting an item does not mark it as used, so its new mark stays visible.
  EXPECT_FALSE(ingredients()->ingredient[4].didUsed);
  EXPECT_TRUE(l->mIngredientWindow()->itemAt(4)->mNewIcon()->visible());
  EXPECT_EQ(l->mIngredientWindow()->mCheck()->position(), l->mIngredientWindow()->itemAt(4)->position());
  EXPECT_EQ(l->mIngredientWindow()->mLabel()->string(), "Meatball");
}

TEST_F(LoungeTest, TheGuideLineDependsOnTheMode) {
  // The picture is drawn from the text; a longer text gives a wider picture.
  game()->infinity.recordHigh = 1234567;
  TrovLounge* infinity = openLounge(5);
  EXPECT_EQ(infinity->guideText(), "Highest Record : 1,234,567m");
  const float infinityWidth = infinity->guide()->contentSize().width;
  // Opening again rebuilds the hub, so panel<TrovLounge>() at the end refers to this arcade
  // lounge.
  TrovLounge* arcade = openLounge(4);
  EXPECT_EQ(arcade->guideText(), "Choose an ability bead & ingredient.");
  const float arcadeWidth = arcade->guide()->contentSize().width;
  EXPECT_GT(infinityWidth, 0);
  EXPECT_GT(arcadeWidth, 0);
  // The guide image is drawn from its text, so two different texts must give two different widths.
  EXPECT_NE(infinityWidth, arcadeWidth);
  EXPECT_EQ(panel<TrovLounge>()->guide()->scaleX(), 0.9f);
}

TEST_F(LoungeTest, TheWingsHoverInTheirBand) {
  // Above 165 they stop flapping, below 155 they flap; in between the last
  // choice holds, so they bob around the band.
  constexpr float kHoverHigh = 165, kHoverLow = 155;
  TrovLounge* l = openLounge();
  bool above = false, below = false;
  // 600 frames is about 10 s at 60 frames per second, long enough for the wings to cross both
  // edges of the band.
  for (int i = 0; i < 600; ++i) {
    const float y = l->mWings()->position().y;
    const bool wasFlying = l->mWings()->mIsFlying();
    frames(1);
    if (i < 2) continue;  // the first tick comes with the frame after the lounge is shown
    if (y > kHoverHigh) above = true;
    if (y < kHoverLow) below = true;
    // The tick steps, then decides on the new height.
    const float after = l->mWings()->position().y;
    // For example, 170 means not flying, 150 means flying, and 160 keeps whatever state it had
    // before the tick.
    if (after > kHoverHigh) EXPECT_FALSE(l->mWings()->mIsFlying()) << i;
    else if (after < kHoverLow) EXPECT_TRUE(l->mWings()->mIsFlying()) << i;
    else EXPECT_EQ(l->mWings()->mIsFlying(), wasFlying) << i;
  }
  // Both edges must be crossed, so wings that sit still inside the band fail the test.
  EXPECT_TRUE(above);
  EXPECT_TRUE(below);
}

TEST_F(LoungeTest, BackAndPlayButtons) {
  // Registers a bare scene under the ice stage's name so that play has a scene to replace the menu
  // with.
  TrovSceneRegistry::registerScene("TrovGameIce", [] { return CCScene::node(); });
  TrovLounge* l = openLounge(4);
  tap(onScreen(l->mBackBtn()));
  // Back resets the mode to 0 and removes the lounge.
  EXPECT_EQ(game()->gameMode, 0u);
  EXPECT_EQ(panel<TrovLounge>(), nullptr);
  l = openLounge(4);
  tap(onScreen(l->mPlayBtn()));
  // After play, mapType is 1, which matches the TrovGameIce scene registered above.
  EXPECT_EQ(game()->mapType, 1u);
  EXPECT_EQ(hub(), nullptr) << "a stage replaced the menu";
}

}  // namespace
}  // namespace cb::test
