// The extended-story board: its items by their saved lock state, the unlock
// animation played once, the layout, the title's colour, and taps that start
// the main quest or a stage.
#include "engine/scene/CCScene.h"
#include "game/foundation/TrovQuests.h"
#include "game/foundation/TrovSceneRegistry.h"
#include "game/frontend/TrovLounge.h"
#include "platform/services/Localization.h"
#include "tests/game/frontend/storybook/StoryBookFixture.h"

namespace cb::test {
namespace {

// The quest whose extended board each test opens; openBoard selects it and quest() returns its
// entry.
constexpr unsigned kQuest = 2;
const ccColor3B kGold = {255, 240, 0}, kWhiteText = {255, 255, 255};

// SetUp turns extended stories on and registers, for the scene class of every quest row, a scene
// that records the class name in started_ and returns an empty scene, so a started stage can be
// seen without running it.
class StoryExTest : public StoryBookTest {
 public:
  void SetUp() override {
    StoryBookTest::SetUp();
    // Extended stories are on once the dragon quest is rewarded.
    story()->story[8].rewardSend = true;
    for (const auto& row : kTrovQuests)
      TrovSceneRegistry::registerScene(row.sceneClass, [this, c = std::string(row.sceneClass)] {
        started_.push_back(c);
        return CCScene::node();
      });
  }
  TrovStoryEx* openBoard() {
    game()->gameMode = 3;
    game()->didSeenStarAlert = true;
    story()->selectedIndex = kQuest;
    openHub();
    return panel<TrovStoryEx>();
  }
  TrovStoryEntry& quest() { return story()->story[kQuest]; }
  std::vector<std::string> started_;
};

// The rows cover every pairing of isUnlock and didSeenUnlock for items 1 to 4. Only unlocked and
// seen is playable without a chain; unlocked but unseen animates and keeps its chain for now;
// locked items keep the chain.
TEST_F(StoryExTest, ItemsFollowTheirUnlockAndSeenFlags) {
  struct Row {
    bool isUnlock, didSeenUnlock;
    bool playable, animates, chained, titled;
  };
  const Row rows[] = {
      {false, false, false, false, true, false},
      {false, true, false, false, true, false},
      {true, false, false, true, true, true},
      {true, true, true, false, false, true},
  };
  for (unsigned k = 1; k <= 4; ++k) {
    quest().exStory[k].isUnlock = rows[k - 1].isUnlock;
    quest().exStory[k].didSeenUnlock = rows[k - 1].didSeenUnlock;
  }
  TrovStoryEx* board = openBoard();
  ASSERT_NE(board, nullptr);
  for (unsigned k = 1; k <= 4; ++k) {
    const Row& row = rows[k - 1];
    SCOPED_TRACE("item " + std::to_string(k));
    TrovStoryExItem* item = board->item(k);
    ASSERT_NE(item, nullptr);
    // Each item's tag equals its stage index.
    EXPECT_EQ(item->tag(), static_cast<int>(k));
    EXPECT_EQ(item->mIsUnlock(), row.playable);
    EXPECT_EQ(item->mDoAnimation(), row.animates);
    EXPECT_EQ(item->mLockChain() != nullptr, row.chained);
    EXPECT_EQ(item->mLockBody() != nullptr, row.chained);
    EXPECT_EQ(item->mTitle() != nullptr, row.titled);
    if (row.titled) {
      EXPECT_EQ(item->mTitle()->string(), std::to_string(k));
    }
    if (row.animates) {
      EXPECT_EQ(item->mTitle()->mUpperLabel()->opacity(), 0) << "hidden until the chain falls";
      EXPECT_NE(item->mBeadIcon(), nullptr);
    }
  }
  screenshot("storyex-board");
}

// Stage 3 is unlocked but not yet seen, so opening the board starts its unlock animation. A touch
// during it plays Ignore, and didSeenUnlock is written and the item made playable only when the
// animation ends.
TEST_F(StoryExTest, TheUnlockChainRunsItsDurationsThenRecordsTheUnlockAsSeen) {
  quest().exStory[3].isUnlock = true;
  quest().exAbility = 4;
  sounds_.clear();
  TrovStoryEx* board = openBoard();
  ASSERT_NE(board, nullptr);
  TrovStoryExItem* item = board->item(3);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(countSounds("StoryShrink"), 1);
  // A touch during the animation: the ignore sound and no start.
  TouchScript tap;
  tap.tap(0, 1, middleOf(item));
  play(tap);
  EXPECT_EQ(countSounds("Ignore"), 1);
  EXPECT_EQ(panel<TrovStoryEx>(), board);
  EXPECT_TRUE(started_.empty());
  // Shrink 0.3 s, push 3 x 0.05 s, shine 2 x 0.5 s: 1.45 s = 87 frames.
  frames(80 - 3);
  EXPECT_FALSE(quest().exStory[3].didSeenUnlock);
  EXPECT_FALSE(item->mIsUnlock());
  EXPECT_EQ(countSounds("StoryTick"), 1);
  EXPECT_EQ(countSounds("StoryShiny"), 1);
  EXPECT_EQ(countSounds("StoryUnlock"), 0);
  frames(12);
  EXPECT_TRUE(quest().exStory[3].didSeenUnlock);
  EXPECT_TRUE(item->mIsUnlock());
  EXPECT_FALSE(item->mDoAnimation());
  EXPECT_EQ(countSounds("StoryUnlock"), 1);
  // 30 more frames let the lock fade out and the title fade in to full opacity.
  frames(30);
  EXPECT_EQ(item->mLockBody()->opacity(), 0);
  EXPECT_EQ(item->mLockChain()->opacity(), 0);
  EXPECT_EQ(item->mTitle()->mUpperLabel()->opacity(), 255);
  EXPECT_EQ(countSounds("StoryShrink"), 1) << "played once";

  // Seen now: the next board shows it open, with no animation.
  board = openBoard();
  ASSERT_NE(board, nullptr);
  EXPECT_TRUE(board->item(3)->mIsUnlock());
  EXPECT_FALSE(board->item(3)->mDoAnimation());
  EXPECT_EQ(board->item(3)->mLockChain(), nullptr);
}

// The ten items stand in two rows of five at x 52 to 428 in steps of 94, centred on 240: items 1
// to 5 at y 160, 6 to 10 at y 92. The main board sits 10 points in from the top right of the 480
// by 320 window.
TEST_F(StoryExTest, TheBoardLaysOutOnAWindow480PointsWide) {
  TrovStoryEx* board = openBoard();
  ASSERT_NE(board, nullptr);
  const float xs[5] = {52, 146, 240, 334, 428};
  for (unsigned k = 1; k <= 10; ++k) {
    SCOPED_TRACE("item " + std::to_string(k));
    TrovStoryExItem* item = board->item(k);
    ASSERT_NE(item, nullptr);
    EXPECT_FLOAT_EQ(item->position().x, xs[(k - 1) % 5]);
    EXPECT_FLOAT_EQ(item->position().y, k <= 5 ? 160 : 92);
  }
  TrovStoryExMain* main = board->mainBoard();
  ASSERT_NE(main, nullptr);
  const CGSize s = main->contentSize();
  EXPECT_FLOAT_EQ(main->position().x, 480 - s.width / 2 - 10);
  EXPECT_FLOAT_EQ(main->position().y, 320 - s.height / 2 - 10);
  EXPECT_FLOAT_EQ(board->title()->position().x, 120);
  EXPECT_FLOAT_EQ(board->title()->position().y, 270);
  EXPECT_FLOAT_EQ(board->mBackBtn()->position().x, 30);
  EXPECT_FLOAT_EQ(board->mBackBtn()->position().y, 28);
}

TEST_F(StoryExTest, TheTitleIsGoldWhenEveryStarOfTheElevenStagesIsCaught) {
  struct Row {
    const char* name;
    uint32_t lastAcquired;  // stage 10's stars; every other stage has all 4
    ccColor3B colour;
    const char* percentage;
  };
  // Worked: 11 stages of 4 stars make 44; stage 10 with 2 gives 42 of 44, 95.45%, shown as
  // "95.5%". The title and percentage turn gold only at 100%.
  const Row rows[] = {{"all caught", 4, kGold, "100%"}, {"one stage short", 2, kWhiteText, "95.5%"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (TrovExStoryEntry& x : quest().exStory) {
      x.starMax = 4;
      x.starAcquired = 4;
    }
    quest().exStory[10].starAcquired = row.lastAcquired;
    TrovStoryEx* board = openBoard();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->title()->mUpperLabel()->color(), row.colour);
    EXPECT_EQ(board->percentage()->mUpperLabel()->color(), row.colour);
    EXPECT_EQ(board->percentage()->string(), row.percentage);
  }
}

TEST_F(StoryExTest, TouchesStartTheMainQuestOrAnUnlockedStage) {
  // Stage 5 is unlocked and already seen, so it is playable at once with no animation; stage 6
  // stays locked.
  quest().exStory[5].isUnlock = true;
  quest().exStory[5].didSeenUnlock = true;
  quest().exAbility = 6;
  TrovStoryEx* board = openBoard();
  ASSERT_NE(board, nullptr);

  // Lifted outside the item: nothing starts.
  TrovStoryExItem* item = board->item(5);
  const CGPoint at = middleOf(item);
  TouchScript away;
  // The finger ends 80 points above the item, so lifting it outside cancels the touch.
  away.down(0, 1, at).move(1, 1, {at.x, at.y + 80}).up(2, 1, {at.x, at.y + 80});
  play(away, 10);
  EXPECT_EQ(panel<TrovStoryEx>(), board);
  EXPECT_TRUE(started_.empty());

  // A locked item: the ignore sound, nothing starts.
  sounds_.clear();
  TouchScript locked;
  locked.tap(0, 1, middleOf(board->item(6)));
  play(locked);
  EXPECT_EQ(countSounds("Ignore"), 1);
  EXPECT_TRUE(started_.empty());

  // The unlocked item: its stage starts with the quest's bead, no lounge.
  TouchScript tap;
  tap.tap(0, 1, at);
  play(tap, 2);
  EXPECT_EQ(countSounds("Button_OK"), 1);
  // The chosen stage is recorded as the quest's extended index, and the quest's own scene class
  // starts directly, with no lounge in between.
  EXPECT_EQ(quest().exIndex, 5u);
  EXPECT_EQ(beads()->selectedIndex, 6u);
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0], kTrovQuests[kQuest].sceneClass);

  // The main quest: extended index 0 and the lounge first.
  started_.clear();
  // Starting the stage left the board, so it is opened again before the main board is tapped.
  board = openBoard();
  ASSERT_NE(board, nullptr);
  TouchScript main;
  main.tap(0, 1, middleOf(board->mainBoard()));
  play(main, 2);
  EXPECT_EQ(quest().exIndex, 0u);
  EXPECT_NE(panel<TrovLounge>(), nullptr);
  EXPECT_TRUE(started_.empty());
}

// A language's "TextSize" is taken off the gold and star counts, which the
// shadow label then adds back: those stay at 18 (17 on an item) while the
// other values grow with the language.
TEST_F(StoryExTest, TheCountsTakeTheLanguagesTextSizeOff) {
  // The destructor reloads the main string table at test end, even after a failed ASSERT, so
  // TextSize 2 does not reach later tests.
  struct Reload {
    ~Reload() { StringTable::reloadMain(); }
  } reload;
  ASSERT_TRUE(StringTable::main().loadText("\"TextSize\" = \"2\";"));
  struct Row {
    const char* name;
    bool rewardSend, starsComplete;
    // Worked: the board's counts stay at 18 and the item's star count at 17 when not obtained;
    // obtained values grow by the TextSize of 2, to 20 and 19.
    float reward, star, itemStar;
  } rows[] = {
      {"gold and counts", false, false, 18, 18, 17},
      {"obtained", true, true, 20, 20, 19},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    quest().rewardType = 5000;
    quest().rewardSend = r.rewardSend;
    quest().exStory[0].starMax = 3;
    quest().exStory[0].starAcquired = r.starsComplete ? 3 : 1;
    // Item 1 is unlocked and seen so it shows its star label without an unlock animation.
    quest().exStory[1].isUnlock = true;
    quest().exStory[1].didSeenUnlock = true;
    quest().exStory[1].starSend = r.starsComplete;
    quest().exStory[1].starMax = 4;
    quest().exStory[1].starAcquired = r.starsComplete ? 4 : 2;
    TrovStoryEx* board = openBoard();
    ASSERT_NE(board, nullptr);
    TrovStoryExMain* main = board->mainBoard();
    ASSERT_NE(main->rewardValue(), nullptr);
    ASSERT_NE(main->starValue(), nullptr);
    EXPECT_EQ(main->rewardValue()->fontSize(), r.reward);
    EXPECT_EQ(main->starValue()->fontSize(), r.star);
    ASSERT_NE(board->item(1)->mStarLabel(), nullptr);
    EXPECT_EQ(board->item(1)->mStarLabel()->fontSize(), r.itemStar);
  }
}

}  // namespace
}  // namespace cb::test
