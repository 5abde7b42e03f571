// The story book: paging by drags through the view, the settle onto a page,
// taps that choose a quest or buy a hint, the dragon page's conditions and
// the way back from a cookie.
#include <cmath>
#include <vector>

#include "game/foundation/TrovDataManager.h"
#include "game/frontend/TrovLounge.h"
#include "game/frontend/TrovStore.h"
#include "platform/services/Localization.h"
#include "tests/game/frontend/storybook/StoryBookFixture.h"

namespace cb::test {
namespace {

// The scroll's x position for page n is -kPage * n and its mLimitedX is +kPage * n, as the tests
// below check; for example page 3 sits at x = -1104.
constexpr float kPage = 368;  // the distance between two pages
// Drags start and taps land here; the quest-opening tap in OnlyATapThatDidNotMoveOpensAQuest
// relies on this point lying in the page's story tap area.
const CGPoint kOnPage = {240, 200};

// Each row drags one finger by `drag` points in a single move, lifts it where it moved to, then
// waits for the settle. The turn threshold lies between 50 and 51 points either way, a 300-point
// drag still turns only one page, and drags before page 0 or past page 8 leave the page where it
// was.
TEST_F(StoryBookTest, ADragTurnsOnePageFromFiftyOnePointsAndClampsAtBothEnds) {
  struct Row {
    const char* name;
    unsigned start;
    float drag;  // points along x; negative moves the finger left
    unsigned page;
  };
  const Row rows[] = {
      {"50 points left stay", 0, -50, 0},      {"51 points left turn", 0, -51, 1},
      {"a long drag turns one", 2, -300, 3},   {"50 points right stay", 4, 50, 4},
      {"51 points right turn back", 4, 51, 3}, {"before the first page", 0, 120, 0},
      {"past the last page", 8, -120, 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TrovStory* book = openBook(row.start);
    ASSERT_NE(book, nullptr);
    // The book must already sit on its start page, so any turn seen after the drag comes from the
    // drag alone.
    EXPECT_FLOAT_EQ(book->mScroll()->position().x, -kPage * row.start);
    TouchScript s;
    s.down(0, 1, kOnPage)
        .move(1, 1, CGPointMake(kOnPage.x + row.drag, kOnPage.y))
        .up(2, 1, CGPointMake(kOnPage.x + row.drag, kOnPage.y));
    // The 90 extra frames leave room for the settle, which AReleasedPageSettlesBySixthsOfTheGap
    // shows ends in under 60 frames.
    play(s, 90);
    EXPECT_EQ(book->mPage()->mCurrentPage(), row.page);
    // The page turned to is written back into the story data as the selected quest.
    EXPECT_EQ(story()->selectedIndex, row.page);
    EXPECT_DOUBLE_EQ(book->mScroll()->mLimitedX(), kPage * row.page);
    EXPECT_FLOAT_EQ(book->mScroll()->position().x, -kPage * row.page) << "settled on the page";
    EXPECT_EQ(panel<TrovStory>(), book) << "a drag chooses no quest";
  }
}

// The first play(s, 0) runs the down and the 60-point move with no frames after, so the finger
// stays down at x = -60. The release is then fed by hand and exactly one frame runs, so the first
// settle step can be checked on its own.
TEST_F(StoryBookTest, AReleasedPageSettlesBySixthsOfTheGap) {
  TrovStory* book = openBook(0);
  ASSERT_NE(book, nullptr);
  TouchScript s;
  s.down(0, 1, kOnPage).move(1, 1, {kOnPage.x - 60, kOnPage.y});
  play(s, 0);
  s = TouchScript();
  s.up(0, 1, {kOnPage.x - 60, kOnPage.y});
  s.feed(director_->view(), 0);
  frames(1);
  // From x = -60 towards -368: each frame covers a sixth of what is left.
  float expected = -60 + (-kPage + 60) / 6;
  EXPECT_NEAR(book->mScroll()->position().x, expected, 1e-3);
  frames(1);
  expected += (-kPage - expected) / 6;
  EXPECT_NEAR(book->mScroll()->position().x, expected, 1e-3);
  int frame = 0;
  // The loop waits for exact equality, so the settle must land on -368 rather than only approach
  // it; the 120-frame cap ends the loop if it never does.
  while (book->mScroll()->position().x != -kPage && frame < 120) {
    frames(1);
    ++frame;
  }
  EXPECT_EQ(book->mScroll()->position().x, -kPage) << "the settle converges onto the page";
  EXPECT_LT(frame, 60);
  frames(10);
  EXPECT_EQ(book->mScroll()->position().x, -kPage) << "and stays there";
}

// A one-point move is enough to make a touch a drag. On the page it opens no quest and plays no
// Button_OK; on the hint button it opens no hint screen and spends no gold.
TEST_F(StoryBookTest, OnlyATapThatDidNotMoveOpensAQuest) {
  TrovStory* book = openBook(3);
  ASSERT_NE(book, nullptr);
  TouchScript moved;
  moved.down(0, 1, kOnPage).move(1, 1, {kOnPage.x + 1, kOnPage.y}).up(2, 1, {kOnPage.x + 1, kOnPage.y});
  play(moved);
  EXPECT_EQ(panel<TrovStory>(), book) << "a one-point move opened a quest";
  EXPECT_EQ(countSounds("Button_OK"), 0);

  // A tap on the hint button that moved a point buys nothing either.
  const uint32_t gold = game()->gold = 100000;
  // The book was opened on page 3, so item(3) is the page on show; the helper turns its hint
  // button's centre into a world point for the touch.
  const CGPoint hint = hintButtonOnScreen(book->mScroll()->item(3));
  moved = TouchScript();
  moved.down(0, 1, hint).move(1, 1, {hint.x, hint.y + 1}).up(2, 1, {hint.x, hint.y + 1});
  play(moved);
  EXPECT_EQ(book->hintScreen(), nullptr);
  EXPECT_EQ(game()->gold, gold);

  TouchScript still;
  still.tap(0, 1, kOnPage);
  play(still);
  EXPECT_EQ(countSounds("Button_OK"), 1);
  EXPECT_EQ(story()->selectedIndex, 3u);
  // Without extended stories the hub opens the lounge of the quest.
  EXPECT_NE(panel<TrovLounge>(), nullptr);
  // The quest opened through the lounge keeps extended index 0.
  EXPECT_EQ(story()->story[3].exIndex, 0u);
}

// Each row snapshots the whole game and story data before the tap. Afterwards the game data must
// match the snapshot with only gold lowered by 2000 on a purchase, and the story data must match
// in every row.
TEST_F(StoryBookTest, AHintCookieIsBoughtWithEnoughGoldAndOtherwiseTheAlertOpens) {
  struct Row {
    const char* name;
    uint32_t gold;
    bool bought;
  };
  // Quest 1's cookie costs 2000.
  const Row rows[] = {{"exactly the price", 2000, true}, {"more", 5000, true}, {"one short", 1999, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TrovStory* book = openBook(1);
    ASSERT_NE(book, nullptr);
    game()->gold = row.gold;
    const TrovGameData gameBefore = *game();
    const TrovStoryData storyBefore = *story();
    // Clearing the sounds makes the counts below cover this row's tap alone, not earlier rows or
    // the hub opening.
    sounds_.clear();
    TouchScript tap;
    tap.tap(0, 1, hintButtonOnScreen(book->mScroll()->item(1)));
    play(tap);
    TrovGameData gameExpected = gameBefore;
    if (row.bought) {
      gameExpected.gold = row.gold - 2000;
      EXPECT_NE(book->hintScreen(), nullptr);
      EXPECT_EQ(countSounds("Purchasing"), 1);
      EXPECT_FALSE(book->mScroll()->visible()) << "the book hides under the cookie";
      EXPECT_TRUE(book->mIsTouchBlocked());
      // Quest 1 forces no blank: its cookie holds the hint and counts nothing.
      EXPECT_TRUE(book->hintScreen()->mCookieManager()->mDidSuccess());
      // The spent gold is on disk at once.
      TrovDataManager::dm()->waitForBackgroundSaves();
      // A second manager on the same folder reads the save back from disk; waiting for the
      // background saves first means it reads the finished write.
      Ref<TrovDataManager> reread(TrovDataManager::managerWithFolder(TrovDataManager::dm()->folder()));
      ASSERT_TRUE(reread->load());
      EXPECT_EQ(reread->gameData()->gold, row.gold - 2000);
    } else {
      EXPECT_EQ(book->hintScreen(), nullptr);
      EXPECT_EQ(countSounds("Button_Items"), 1);
      EXPECT_EQ(countSounds("Purchasing"), 0);
      EXPECT_TRUE(book->mIsTouchBlocked());
      TrovAlertNotEnoughGoldForHint* alert = nullptr;
      // The alert is found among the book's children by its type; if there were several, the last
      // one would be kept.
      for (Object* o : *book->children())
        if (auto* a = dynamic_cast<TrovAlertNotEnoughGoldForHint*>(o)) alert = a;
      ASSERT_NE(alert, nullptr);
      // Answering No ends the alert: touches unblock and the book stays the panel on show.
      book->clickedButtonFromTrovAlertLayer(alert, TrovAlertLayer::kNo);
      EXPECT_FALSE(book->mIsTouchBlocked());
      EXPECT_EQ(panel<TrovStory>(), book);
    }
    // On the alert path gameExpected still holds the old gold, so this check proves nothing was
    // spent.
    EXPECT_EQ(*game(), gameExpected);
    EXPECT_EQ(*story(), storyBefore);
  }
}

// createHintCookie is called directly with no gold, which raises the not-enough-gold alert without
// a touch. Yes opens the store marked as called from the story, and backFromTrovStore brings the
// book back with the gold still at 0.
TEST_F(StoryBookTest, TheAlertsYesLeadsToTheStoreAndBackToTheBook) {
  TrovStory* book = openBook(2);
  ASSERT_NE(book, nullptr);
  game()->gold = 0;
  book->createHintCookie();
  TrovAlertNotEnoughGoldForHint* alert = nullptr;
  for (Object* o : *book->children())
    if (auto* a = dynamic_cast<TrovAlertNotEnoughGoldForHint*>(o)) alert = a;
  ASSERT_NE(alert, nullptr);
  book->clickedButtonFromTrovAlertLayer(alert, TrovAlertLayer::kYes);
  frames(1);
  TrovStore* store = panel<TrovStore>();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->mCallingIndex(), TrovStore::kCallingStory);
  hub()->backFromTrovStore(store);
  EXPECT_NE(panel<TrovStory>(), nullptr);
  EXPECT_EQ(game()->gold, 0u);
}

// The dragon page, index 8, shows a "?" unless boss mobs were seen or both conditions hold: quests
// 0 to 7 rewarded and a 15 ft skewer. The rows show that either condition alone keeps the page
// hidden, and that once the conditions show, each tick and label colour follows only its own
// condition.
TEST_F(StoryBookTest, TheDragonPageShowsItsConditionsOnlyOnceSeenOrEarned) {
  struct Row {
    const char* name;
    bool seenBossMobs;
    bool allCleared;
    uint32_t skewer;
    bool shown;
    bool clearedTick, skewerTick;
  };
  const Row rows[] = {
      {"nothing yet", false, false, 0, false, false, false},
      {"all cleared, skewer 14 ft", false, true, 14, false, true, false},
      {"skewer 15 ft alone", false, false, 15, false, false, true},
      {"all cleared and 15 ft", false, true, 15, true, true, true},
      {"boss mobs seen", true, false, 3, true, false, false},
      {"seen and cleared", true, true, 3, true, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Resetting the data for each row keeps one row's flags and heights from carrying into the
    // next.
    TrovDataManager::dm()->reset();
    game()->didSeenBossMobs = row.seenBossMobs;
    game()->skewer.height = row.skewer;
    // Setting rewardSend on quests 0 to 7 is what these rows count as all the story cleared.
    for (unsigned q = 0; q < 8; ++q) story()->story[q].rewardSend = row.allCleared;
    TrovStory* book = openBook(8);
    ASSERT_NE(book, nullptr);
    TrovStoryItem* dragon = book->mScroll()->item(8);
    ASSERT_NE(dragon, nullptr);
    if (!row.shown) {
      ASSERT_NE(dragon->question(), nullptr);
      EXPECT_EQ(dragon->question()->string(), "?");
      EXPECT_EQ(dragon->mHintBtn(), nullptr);
      EXPECT_EQ(dragon->conditionTick(0), nullptr);
      // A hidden page has no ticks or hint button, so the remaining checks do not apply to it.
      continue;
    }
    EXPECT_EQ(dragon->question(), nullptr);
    ASSERT_NE(dragon->conditionTick(0), nullptr);
    ASSERT_NE(dragon->conditionTick(1), nullptr);
    EXPECT_EQ(dragon->conditionTick(0)->visible(), row.clearedTick);
    EXPECT_EQ(dragon->conditionTick(1)->visible(), row.skewerTick);
    const ccColor3B gold = {255, 240, 0}, pale = {202, 247, 255};
    EXPECT_EQ(dragon->conditionLabel(0)->mUpperLabel()->color(), row.clearedTick ? gold : pale);
    EXPECT_EQ(dragon->conditionLabel(1)->mUpperLabel()->color(), row.skewerTick ? gold : pale);
    EXPECT_EQ(dragon->conditionLabel(0)->string(), "Requires all the story cleared");
    EXPECT_EQ(dragon->conditionLabel(1)->string(),
              "Skewer Length\ncurrent: " + std::to_string(row.skewer) + "ft, target: 15ft");
    EXPECT_NE(dragon->mHintBtn(), nullptr) << "the dragon's hint can be bought";
  }
}

TEST_F(StoryBookTest, PagesShowTheirHintRowAndTitleColour) {
  // Quest 0's hint is open from the start; quest 5 with all stars but a
  // closed hint keeps a white title.
  for (TrovExStoryEntry& x : story()->story[5].exStory) x.starAcquired = x.starMax;
  TrovStory* book = openBook(0);
  ASSERT_NE(book, nullptr);
  TrovStoryItem* first = book->mScroll()->item(0);
  EXPECT_FALSE(first->mHintBtn()->visible());
  EXPECT_TRUE(first->mHintDetail()->visible());
  EXPECT_EQ(first->mHintDetail()->string(), "None");
  TrovStoryItem* fifth = book->mScroll()->item(5);
  EXPECT_TRUE(fifth->mHintBtn()->visible());
  EXPECT_FALSE(fifth->mHintDetail()->visible());
  EXPECT_EQ(fifth->mHintBtnPrice()->string(), "6,000 GOLDS");
  EXPECT_EQ(fifth->mTitle()->mUpperLabel()->color(), (ccColor3B{255, 255, 255}));
  screenshot("storybook-pages");
  // Half way between two pages: both show.
  book->mScroll()->setPosition(CGPointMake(-kPage / 2, 0));
  book->mScroll()->setMIsDragging(true);
  screenshot("storybook-two-pages");
}

// With the debug overlay on, the scroll outlines the page's story and hint
// tap areas in white.
TEST_F(StoryBookTest, TheDebugOverlayOutlinesThePagesTapAreas) {
  TrovStory* book = openBook(0);
  ASSERT_NE(book, nullptr);
  // The 60 frames come before the probes are worked out, because convertToWorldSpace uses the
  // scroll's current position.
  frames(60);
  TrovStoryScroll* scroll = book->mScroll();
  const CGRect story = TrovStoryScroll::storyRectOfPage(0), hint = TrovStoryScroll::hintRectOfPage(0);
  // The probes sit on outline edges: the story area's left and right edges at mid height, its
  // bottom edge 40 points right of centre, the hint area's left edge and its top edge.
  const std::vector<CGPoint> probes = {
      scroll->convertToWorldSpace(CGPointMake(story.origin.x, CGRectGetMidY(story))),
      scroll->convertToWorldSpace(CGPointMake(CGRectGetMaxX(story), CGRectGetMidY(story))),
      scroll->convertToWorldSpace(CGPointMake(CGRectGetMidX(story) + 40, story.origin.y)),
      scroll->convertToWorldSpace(CGPointMake(hint.origin.x, CGRectGetMidY(hint))),
      scroll->convertToWorldSpace(CGPointMake(CGRectGetMidX(hint), CGRectGetMaxY(hint))),
  };
  expectDebugOutlinesAt(probes, [&] { scroll->addDebugDraw(); });
}

// A language's "TextSize" is taken off the gold and star counts, which the
// shadow label then adds back: those stay at 18 while the other values grow
// with the language.
TEST_F(StoryBookTest, TheCountsTakeTheLanguagesTextSizeOff) {
  struct Reload {
    // The destructor reloads the main string table when the test ends, even after a failed ASSERT,
    // so the "TextSize" loaded next does not reach later tests.
    ~Reload() { StringTable::reloadMain(); }
  } reload;
  ASSERT_TRUE(StringTable::main().loadText("\"TextSize\" = \"2\";"));
  struct Row {
    const char* name;
    bool extended, rewardSend, starsComplete;
    // Worked: with TextSize 2 the counts stay at 18, while in the obtained row the values shown
    // grow by 2 to 20.
    float reward, star;
  } rows[] = {
      {"gold and count", false, false, false, 18, 18},
      {"gold and percentage", true, false, false, 18, 18},
      {"obtained", false, true, true, 20, 20},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Rewarding quest 8 turns extended stories on, which the second row's name says swaps the star
    // count for a percentage.
    story()->story[8].rewardSend = r.extended;
    TrovStoryEntry& e = story()->story[0];
    e.rewardType = 5000;
    e.rewardSend = r.rewardSend;
    for (TrovExStoryEntry& x : e.exStory) {
      x.starMax = 3;
      x.starAcquired = r.starsComplete ? 3 : 1;
    }
    // The pool lives for one row, so objects autoreleased while this row's page is built go away
    // before the next row.
    AutoreleasePool pool;
    // The page is built on its own from its index, without opening the book.
    TrovStoryItem* page = TrovStoryItem::itemWithIndex(0);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->rewardValue(), nullptr);
    ASSERT_NE(page->starValue(), nullptr);
    EXPECT_EQ(page->rewardValue()->fontSize(), r.reward);
    EXPECT_EQ(page->starValue()->fontSize(), r.star);
  }
}

}  // namespace
}  // namespace cb::test
