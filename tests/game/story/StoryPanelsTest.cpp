// The panels after a story clear: the reward booked as it opens, and the
// success panel's settlement, its count-up one a frame and its skip.
#include "engine/render/CCSpriteFrameCache.h"
#include "tests/game/story/StoryFixture.h"

namespace cb::test {
namespace {

constexpr unsigned kDragonQuest = 8;

struct RewardCase {
  const char* name;
  unsigned quest, stage;
  uint32_t rewardType, rewardIndex;
  TrovGameUIStoryReward::Kind kind;
  uint32_t gold;        // added
  int bead;             // made owned, -1 none
  bool rewardGolds;     // set by the panel
  const char* text;     // the line under the picture starts with it
};

TEST_F(StoryTest, TheRewardIsBookedAsThePanelOpensEvenIfNeverDismissed) {
  const RewardCase cases[] = {
      {"a bead", 0, 0, 1, 3, TrovGameUIStoryReward::Kind::Bead, 0, 3, false, "You obtained the "},
      {"gold of the most difficult quest", 7, 0, 5000, 1000, TrovGameUIStoryReward::Kind::Gold, 5000, -1, false,
       "That's amazing."},
      {"the extended reward, whatever the type", 4, 10, 1, 5, TrovGameUIStoryReward::Kind::Extended, 2000, -1, true,
       "You have cleared\nevery stage of "},
  };
  for (const RewardCase& c : cases) {
    SCOPED_TRACE(c.name);
    TrovDataManager::dm()->reset();
    ASSERT_NE(startStory(c.quest, c.stage), nullptr);
    TrovStoryEntry& e = storyData()->story[c.quest];
    e.rewardType = c.rewardType;
    e.rewardIndex = c.rewardIndex;
    const TrovGameData game = *gameData();
    const TrovStoryData story = *storyData();
    const TrovBeadData beads = *beadData();
    {
      AutoreleasePool pool;
      TrovGameUIStoryReward* panel = TrovGameUIStoryReward::node();
      ASSERT_NE(panel, nullptr);
      EXPECT_EQ(panel->kind(), c.kind);
      // The localized formats of the shipped string table, filled in.
      EXPECT_EQ(panel->text().rfind(c.text, 0), 0u) << panel->text();
      EXPECT_EQ(panel->text().find("%@"), std::string::npos) << panel->text();
      if (c.kind == TrovGameUIStoryReward::Kind::Bead) {
        ASSERT_NE(panel->picture(), nullptr);
      }
    }  // gone without a touch
    TrovGameData wantGame = game;
    wantGame.gold += c.gold;
    EXPECT_EQ(*gameData(), wantGame);
    TrovStoryData wantStory = story;
    wantStory.story[c.quest].rewardSend = true;
    if (c.rewardGolds) wantStory.story[c.quest].rewardGolds = true;
    EXPECT_EQ(*storyData(), wantStory);
    TrovBeadData wantBeads = beads;
    if (c.bead >= 0) wantBeads.bead[static_cast<size_t>(c.bead)].acquired = true;
    EXPECT_EQ(*beadData(), wantBeads);
  }
}

// A panel that cannot be built (its round buttons' frame missing) is said on
// stderr and the stage goes on as the base layer's does: a missing reward
// panel falls back to the success panel, a missing success panel starts the
// next run. Nothing is left ended without a screen.
TEST_F(StoryTest, APanelThatCannotBeBuiltFallsBackAndPlayGoesOn) {
  struct Case {
    const char* name;
    bool rewardBuilt;  // the frame goes only after the reward panel is up
  };
  const Case cases[] = {{"neither panel", false}, {"the reward, not the success panel", true}};
  CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
  Ref<CCSpriteFrame> round(frames->spriteFrameByName("Btn_Round.png"));
  ASSERT_TRUE(round);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrovDataManager::dm()->reset();
    TrovGameStory* g = startStory(0, 0);
    ASSERT_NE(g, nullptr);
    storyData()->story[0].rewardSend = false;
    g->beginGame();
    testing::internal::CaptureStderr();
    if (!c.rewardBuilt) frames->removeSpriteFrameByName("Btn_Round.png");
    g->wingsSucceed();
    ASSERT_TRUE(g->mDidRunEnded());
    stepFrames(90);
    AutoreleasePool::drainCurrent();
    if (c.rewardBuilt) {
      TrovGameUIStoryReward* reward = panel<TrovGameUIStoryReward>(g);
      ASSERT_NE(reward, nullptr);
      frames->removeSpriteFrameByName("Btn_Round.png");
      g->doneFromTrovGameUIStoryReward(reward);
      AutoreleasePool::drainCurrent();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    if (!c.rewardBuilt) {
      EXPECT_NE(said.find("reward screen cannot be built"), std::string::npos) << said;
      EXPECT_FALSE(storyData()->story[0].rewardSend) << "the reward waits for the next landing";
    }
    EXPECT_NE(said.find("success screen cannot be built"), std::string::npos) << said;
    EXPECT_EQ(panel<TrovGameUIStoryReward>(g), nullptr);
    EXPECT_EQ(panel<TrovGameUIStorySuccess>(g), nullptr);
    EXPECT_FALSE(g->mDidRunEnded()) << "the next run is ready";
    EXPECT_FALSE(g->mDidEventOccured());
    EXPECT_TRUE(g->mUI()->isTouchEnabled());
    // The frame comes back for the next case.
    frames->addSpriteFrame(round.get(), "Btn_Round.png");
  }
}

struct SettleCase {
  const char* name;
  unsigned quest, stage;
  bool enabled;
  unsigned bats;
  bool starSend;
  int starsShort;  // this run's stars below StarMax
  // expected
  int unlocked;  // the stage unlocked, -1 none
  const char* title;
  const char* result;
  bool paid;
};

TEST_F(StoryTest, TheSuccessPanelSettlesTheStage) {
  const SettleCase cases[] = {
      {"all stars, first time", 4, 0, false, 0, false, 0, -1, "Blocked Cave", "+2000", true},
      {"a star short", 4, 0, true, 0, false, 1, 1, "Blocked Cave", "Failed to capture\nall stars", false},
      {"all stars, paid before", 4, 9, true, 0, true, 0, 10, "Blocked Cave", "Already paid", false},
      {"fewer stars, paid before", 4, 9, true, 0, true, 3, 10, "Blocked Cave", "Failed to capture\nall stars", false},
      {"the last stage unlocks nothing", 4, 10, true, 0, false, 0, -1, "Blocked Cave", "+10000", true},
      {"bat stage, 2 bats", 6, 0, true, 2, false, 0, -1, "Failed to capture all the bats", "+2000", true},
      {"bat stage, 3 bats, before the extended stories", 6, 0, false, 3, false, 0, 1, "Capture The Bats", "+2000",
       true},
      {"bat stage 4, 3 bats", 6, 4, true, 3, false, 0, 5, "Capture The Bats", "+4000", true},
  };
  for (const SettleCase& c : cases) {
    SCOPED_TRACE(c.name);
    TrovDataManager::dm()->reset();
    TrovGameStory* g = startStory(c.quest, c.stage);
    ASSERT_NE(g, nullptr);
    storyData()->story[kDragonQuest].rewardSend = c.enabled;
    TrovExStoryEntry& x = storyData()->story[c.quest].exStory[c.stage];
    x.starSend = c.starSend;
    tempData()->capturedBats = c.bats;
    tempData()->failCountSinceGameLayer = 4;
    const TrovGameData game = *gameData();
    const TrovStoryData story = *storyData();
    const unsigned n = x.starMax - static_cast<unsigned>(c.starsShort);
    AutoreleasePool pool;
    TrovGameUIStorySuccess* panel = TrovGameUIStorySuccess::successWithAcquiredItem(n);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->title(), c.title);
    EXPECT_EQ(panel->result(), c.result);
    EXPECT_EQ(panel->mIsShowGold(), c.paid);
    EXPECT_EQ(tempData()->failCountSinceGameLayer, 0);
    TrovStoryData want = story;
    TrovExStoryEntry& wx = want.story[c.quest].exStory[c.stage];
    wx.starAcquired = n;
    if (c.paid) wx.starSend = true;
    if (c.unlocked >= 0) want.story[c.quest].exStory[static_cast<size_t>(c.unlocked)].isUnlock = true;
    EXPECT_EQ(*storyData(), want);
    // The pumpkin adds one foot to the skewer.
    EXPECT_EQ(gameData()->skewer.height, game.skewer.height + 1);
    EXPECT_EQ(gameData()->gold, game.gold + (c.paid ? x.starRewardGold : 0));
  }
}

// The title's size: 32 alone, 28 for missed bats; with the extended stories'
// subtitle above it, 30 in both cases.
TEST_F(StoryTest, TheSuccessTitleSizeFollowsTheSubtitle) {
  struct Case {
    const char* name;
    unsigned quest, stage, bats;
    bool enabled;
    const char* title;
    float size, y;
  } cases[] = {
      {"a clear", 4, 0, 0, false, "Blocked Cave", 32, 270},
      {"a clear under the subtitle", 4, 0, 0, true, "Blocked Cave", 30, 282},
      {"bats missed", 6, 0, 2, false, "Failed to capture all the bats", 28, 270},
      {"bats missed under the subtitle", 6, 0, 2, true, "Failed to capture all the bats", 30, 282},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrovDataManager::dm()->reset();
    ASSERT_NE(startStory(c.quest, c.stage), nullptr);
    storyData()->story[kDragonQuest].rewardSend = c.enabled;
    tempData()->capturedBats = c.bats;
    AutoreleasePool pool;
    TrovGameUIStorySuccess* panel = TrovGameUIStorySuccess::successWithAcquiredItem(0);
    ASSERT_NE(panel, nullptr);
    TrovShadowLabel* title = nullptr;
    for (Object* o : *panel->children())
      if (auto* l = dynamic_cast<TrovShadowLabel*>(o); l && l->string() == c.title) title = l;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->fontSize(), c.size);
    EXPECT_EQ(title->position().y, c.y);
  }
}

// The reward panel's check button leads to the success panel; its three
// buttons play the stage again or go back to the menu.
TEST_F(StoryTest, ThePanelsButtonsWorkUnderAFinger) {
  struct Case {
    const char* name;
    int tag;
    bool toMenu;
  } cases[] = {
      {"home", TrovGameUIStorySuccess::kHome, true},
      {"again", TrovGameUIStorySuccess::kAgain, false},
      {"continue", TrovGameUIStorySuccess::kContinue, true},
  };
  // A finger down and up inside the button, as the player presses it.
  auto press = [this](TrovRoundButton* b) {
    ASSERT_NE(b, nullptr);
    TouchScript s;
    s.tap(0, 7, b->parent()->convertToWorldSpace(b->position()));
    stepLogic(&s, 0);
    stepLogic(&s, 1);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrovDataManager::dm()->reset();
    TrovGameStory* g = startStory(0, 0);
    ASSERT_NE(g, nullptr);
    storyData()->story[0].rewardSend = false;
    g->createGameUISuccess();
    auto* reward = panel<TrovGameUIStoryReward>(g);
    ASSERT_NE(reward, nullptr);
    for (int i = 0; i < 60; ++i) stepLogic();
    press(dynamic_cast<TrovRoundButton*>(reward->getChildByTag(TrovGameUIStoryReward::kCheckButton)));
    EXPECT_EQ(panel<TrovGameUIStoryReward>(g), nullptr);
    auto* success = panel<TrovGameUIStorySuccess>(g);
    ASSERT_NE(success, nullptr);
    for (int i = 0; i < 60 * 10; ++i) stepLogic();  // the count runs to its end
    press(dynamic_cast<TrovRoundButton*>(success->getChildByTag(c.tag)));
    stepFrames(2);
    AutoreleasePool::drainCurrent();
    ASSERT_NE(director_->runningScene(), nullptr);
    if (c.toMenu) {
      EXPECT_EQ(director_->runningScene()->tag(), kMainSceneTag);
      continue;
    }
    EXPECT_EQ(trovGameInScene(director_->runningScene()), g);
    EXPECT_EQ(panel<TrovGameUIStorySuccess>(g), nullptr);
    EXPECT_FALSE(g->mDidGameBegan());
  }
}

TEST_F(StoryTest, TheBestStarCountStaysAndAStageWithoutStarsPaysNothing) {
  TrovGameStory* g = startStory(4, 2);
  ASSERT_NE(g, nullptr);
  TrovExStoryEntry& x = storyData()->story[4].exStory[2];
  x.starAcquired = 8;
  {
    AutoreleasePool pool;
    ASSERT_NE(TrovGameUIStorySuccess::successWithAcquiredItem(3), nullptr);
  }
  EXPECT_EQ(x.starAcquired, 8u);
  // A stage that counts no stars: nothing to pay and nothing divided by it.
  x.starMax = 0;
  x.starAcquired = 0;
  const uint32_t gold = gameData()->gold;
  AutoreleasePool pool;
  TrovGameUIStorySuccess* panel = TrovGameUIStorySuccess::successWithAcquiredItem(0);
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->mIsShowGold());
  EXPECT_EQ(gameData()->gold, gold);
  EXPECT_FALSE(x.starSend);
}

TEST_F(StoryTest, TheSuccessPanelCountsOneAFrameAndATouchSkipsToTheEnd) {
  TrovGameStory* g = startStory(4, 0);
  ASSERT_NE(g, nullptr);
  gameData()->skewer.height = 10;
  TrovGameUIStorySuccess* panel = TrovGameUIStorySuccess::successWithAcquiredItem(3);
  ASSERT_NE(panel, nullptr);
  g->addChild(panel, 10);
  EXPECT_EQ(panel->mCountingCurrentHeight(), 10u);
  EXPECT_EQ(panel->mCountingMaxHeight(), 11u);
  // The ingredient's entry takes 0.6 s; then the length, then the stars.
  int frames = 0;
  while (panel->mCountingCurrentHeight() == 10 && frames < 120) {
    stepLogic();
    ++frames;
  }
  EXPECT_NEAR(frames, 37, 2);
  EXPECT_EQ(panel->mStep(), 1u) << "one foot: counted in one frame";
  EXPECT_FALSE(panel->mResultLabel()->visible());
  for (unsigned stars = 1; stars < 3; ++stars) {
    stepLogic();
    EXPECT_EQ(panel->mCountingCurrentItem(), stars);
    EXPECT_FALSE(panel->finished());
  }
  stepLogic();
  EXPECT_EQ(panel->mCountingCurrentItem(), 3u);
  EXPECT_TRUE(panel->finished());
  EXPECT_TRUE(panel->mResultLabel()->visible());
  EXPECT_EQ(countSounds("Result_End.caf"), 1);

  // A touch during the entry: the final numbers at once, and no count after.
  TrovGameUIStorySuccess* skipped = TrovGameUIStorySuccess::successWithAcquiredItem(2);
  ASSERT_NE(skipped, nullptr);
  g->addChild(skipped, 10);
  stepLogic();
  skipped->ccTouchesBegan(nullptr, nullptr);
  EXPECT_TRUE(skipped->finished());
  EXPECT_EQ(skipped->mCountingCurrentItem(), 2u);
  EXPECT_EQ(skipped->mCountingCurrentHeight(), skipped->mCountingMaxHeight());
  EXPECT_FLOAT_EQ(skipped->mIngredient()->scale(), 0.65f);
  const unsigned height = skipped->mCountingCurrentHeight();
  for (int i = 0; i < 90; ++i) stepLogic();
  EXPECT_EQ(skipped->mCountingCurrentHeight(), height);
  EXPECT_EQ(countSounds("Result_End.caf"), 2);
}

TEST_F(StoryTest, NoStarsStillShowZeroAfterOneFrame) {
  TrovGameStory* g = startStory(4, 0);
  ASSERT_NE(g, nullptr);
  gameData()->skewer.height = 0;
  TrovGameUIStorySuccess* panel = TrovGameUIStorySuccess::successWithAcquiredItem(0);
  ASSERT_NE(panel, nullptr);
  g->addChild(panel, 10);
  for (int i = 0; i < 120 && !panel->finished(); ++i) stepLogic();
  EXPECT_TRUE(panel->finished());
  EXPECT_EQ(panel->mCountingCurrentItem(), 0u);
}

}  // namespace
}  // namespace cb::test
