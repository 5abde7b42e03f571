// The hub's navigation: every delegate callback from a fixture save, with the
// save records it must leave and the panel it must open; the first panel of
// every game mode; and the scene class a start looks up.
#include <functional>

#include "game/foundation/TrovQuests.h"
#include "game/frontend/TrovInfo.h"
#include "game/frontend/TrovLounge.h"
#include "game/frontend/TrovMainButtons.h"
#include "tests/game/frontend/FrontendFixture.h"

namespace cb::test {
namespace {

// Stand-ins for the story book and the board, which other screens build.
class FakePanel : public CCLayer {
  CB_OBJECT(FakePanel)
 public:
  std::string name;
};

// Copies the four save records by value at one moment, so a row can edit a copy into what it
// expects and compare it, record by record, with a second copy taken after the callback.
struct Records {
  TrovGameData game;
  TrovStoryData story;
  TrovBeadData beads;
  TrovIngredientData ingredients;
};

class HubTest : public FrontendTest {
 protected:
  void SetUp() override {
    FrontendTest::SetUp();
    // The loop variable is a string literal, so each factory can keep its pointer; each call
    // returns an autoreleased FakePanel named after the key it was registered under.
    for (const char* name : {"TrovStory", "TrovStoryEx"})
      TrovMain::registerPanel(name, [name](TrovMain*) {
        FakePanel* p = createAutoreleased<FakePanel>();
        p->name = name;
        return p;
      });
    // Every game scene the hub can start, as a plain scene that says its name.
    std::vector<std::string> classes = {TrovMain::kTrailerClass, TrovMain::kTutorialClass};
    for (const char* c : TrovMain::kArcadeClasses) classes.push_back(c);
    for (const char* c : TrovMain::kInfinityClasses) classes.push_back(c);
    for (const auto& row : kTrovQuests) classes.push_back(row.sceneClass);
    for (const std::string& c : classes)
      TrovSceneRegistry::registerScene(c, [this, c] {
        started_.push_back(c);
        return CCScene::node();
      });
  }
  // The two story panels are removed before the base tear-down, so the next test's SetUp registers
  // them afresh.
  void TearDown() override {
    TrovMain::unregisterPanel("TrovStory");
    TrovMain::unregisterPanel("TrovStoryEx");
    FrontendTest::TearDown();
  }

  // game() and the others return pointers into the manager, so dereferencing copies the live
  // records rather than aliasing them.
  Records records() { return {*game(), *story(), *beads(), *ingredients()}; }

  // The panel's class, or the stand-in's name.
  std::string panelName() {
    CCNode* p = hub() ? hub()->panel() : nullptr;
    // "none" is what rows expect when a callback starts a game and leaves the hub with no panel.
    if (!p) return "none";
    if (auto* f = dynamic_cast<FakePanel*>(p)) return f->name;
    return p->className();
  }

 public:
  // In these tests, story 8 is the boss story, and setting its rewardSend flag is what the rows
  // call "extended stories on".
  void enableExtendedStories() { story()->story[8].rewardSend = true; }
  void clearAllStories() {
    // Sets rewardGolds on every main story; the first-panel test treats this as "all cleared".
    for (size_t i = 0; i < kTrovMainStoryCount; ++i) story()->story[i].rewardGolds = true;
  }

 protected:
  // Holds the scene classes the hub looked up, in order; tests clear it just before the call they
  // check.
  std::vector<std::string> started_;
};

// One navigation case: how to prepare the save, which panel sends, which delegate call it makes,
// and what must follow.
struct NavigationRow {
  const char* name;
  // Runs on a freshly reset save before the hub opens, because the hub picks its first panel from
  // the save when it is built.
  std::function<void(HubTest*, TrovGameData*, TrovStoryData*)> fixture;
  // Puts the sending panel up (after the hub opened its first one).
  std::function<void(TrovMain*)> open;
  // Calls the hub's delegate method with the sender, cast to the type that method takes.
  std::function<void(TrovMain*, CCNode*)> callback;
  // The save records the callback must leave, from the ones before.
  std::function<void(Records&)> writes;
  // "none" when the hub is left with no panel, which matches what panelName returns.
  const char* nextPanel;
  const char* startedScene;  // nullptr: no scene starts
};

// For each row: reset the save, apply the fixture, open the hub, swap its first panel for the
// sender, snapshot the records, fire the callback, then check the records, the panel and any scene
// start.
TEST_F(HubTest, EveryCallbackWritesItsFieldsAndOpensTheNextPanel) {
  // Game modes as these tests use them: 0 menu, 1 trailer, 2 tutorial, 3 story, 4 arcade, 5
  // infinity, 6 ending.
  auto mode = [](uint32_t m) { return [m](HubTest*, TrovGameData* g, TrovStoryData*) { g->gameMode = m; }; };
  auto openButtons = [](TrovMain* h) { h->createMainButtons(); };
  auto openLounge = [](TrovMain* h) { h->createLounge(); };
  auto openStory = [](TrovMain* h) { h->createStory(); };
  auto openStoryEx = [](TrovMain* h) { h->createExStory(); };
  auto openInfo = [](TrovMain* h) { h->createInfo(); };
  // The calling index records who opened the store: 0 the main buttons, 1 the lounge, 2 the story
  // book.
  auto openStore = [](unsigned calling) { return [calling](TrovMain* h) { h->createStoreWithCallingIndex(calling); }; };
  auto none = [](Records&) {};
  // Each adapter takes a member-function pointer, deduced through auto, and wraps it into the
  // row's uniform callback type; buttons and lounge cast the sender, while node passes it
  // unchanged.
  auto buttons = [](auto f) { return [f](TrovMain* h, CCNode* s) { (h->*f)(static_cast<TrovMainButtons*>(s)); }; };
  auto lounge = [](auto f) { return [f](TrovMain* h, CCNode* s) { (h->*f)(static_cast<TrovLounge*>(s)); }; };
  auto node = [](auto f) { return [f](TrovMain* h, CCNode* s) { (h->*f)(s); }; };

  const NavigationRow rows[] = {
      {"story from the main buttons", mode(0), openButtons, buttons(&TrovMain::storyFromTrovMainButtons),
       [](Records& r) {
         // Going to the story marks the touch hand as seen and switches the save to mode 3.
         r.game.didSeenStoryTouchHand = true;
         r.game.gameMode = 3;
       },
       "TrovStory", nullptr},
      {"arcade from the main buttons", mode(0), openButtons, buttons(&TrovMain::arcadeFromTrovMainButtons),
       [](Records& r) { r.game.gameMode = 4; }, "TrovLounge", nullptr},
      {"infinity from the main buttons", mode(0), openButtons, buttons(&TrovMain::infinityFromTrovMainButtons),
       [](Records& r) { r.game.gameMode = 5; }, "TrovLounge", nullptr},
      {"info from the main buttons", mode(0), openButtons, buttons(&TrovMain::infoFromTrovMainButtons), none,
       "TrovInfo", nullptr},
      {"store from the main buttons", mode(0), openButtons, buttons(&TrovMain::storeFromTrovMainButtons), none,
       "TrovStore", nullptr},
      {"trailer from the main buttons keeps the buttons", mode(0), openButtons,
       buttons(&TrovMain::trailerFromTrovMainButtons), none, "TrovMainButtons", TrovMain::kTrailerClass},
      {"back from the information", mode(0), openInfo,
       [](TrovMain* h, CCNode* s) { h->backFromTrovInfo(static_cast<TrovInfo*>(s)); }, none, "TrovMainButtons",
       nullptr},
      {"story book play, extended stories on",
       [](HubTest* t, TrovGameData* g, TrovStoryData* s) {
         g->gameMode = 3;
         t->enableExtendedStories();
         // Story 2 with extended index 3: with extended stories on, the save stays untouched and
         // the extended board opens.
         s->selectedIndex = 2;
         s->story[2].exIndex = 3;
       },
       openStory, node(&TrovMain::exStoryFromTrovStory), none, "TrovStoryEx", nullptr},
      {"story book play, extended stories off: the quest's extended index resets",
       [](HubTest*, TrovGameData* g, TrovStoryData* s) {
         // The same story with extended stories off: exIndex drops from 3 to 0 and the lounge
         // opens instead.
         g->gameMode = 3;
         s->selectedIndex = 2;
         s->story[2].exIndex = 3;
       },
       openStory, node(&TrovMain::exStoryFromTrovStory), [](Records& r) { r.story.story[2].exIndex = 0; }, "TrovLounge",
       nullptr},
      {"story book play of the boss story opens the lounge, not the board",
       [](HubTest* t, TrovGameData* g, TrovStoryData* s) {
         g->gameMode = 3;
         t->enableExtendedStories();
         // Story 8 goes to the lounge even with extended stories on.
         s->selectedIndex = 8;
       },
       openStory, node(&TrovMain::exStoryFromTrovStory), none, "TrovLounge", nullptr},
      {"back from the story book", mode(3), openStory, node(&TrovMain::backFromTrovStory),
       [](Records& r) { r.game.gameMode = 0; }, "TrovMainButtons", nullptr},
      {"store from the story book", mode(3), openStory, node(&TrovMain::storeFromTrovStory), none, "TrovStore",
       nullptr},
      {"board play of an extended quest starts it with its bead",
       [](HubTest* t, TrovGameData* g, TrovStoryData* s) {
         g->gameMode = 3;
         t->enableExtendedStories();
         // Story 4 starts TrovGameStoryIce. Its exAbility of 6 becomes the selected bead,
         // ingredient 0 is marked used, and mapType becomes 1, the world
         // EachStoryStartsItsQuestClassInItsWorld expects for story 4.
         s->selectedIndex = 4;
         s->story[4].exIndex = 2;
         s->story[4].exAbility = 6;
       },
       openStoryEx, node(&TrovMain::playFromTrovStoryEx),
       [](Records& r) {
         r.beads.selectedIndex = 6;
         r.ingredients.ingredient[0].didUsed = true;
         r.game.mapType = 1;
       },
       "none", "TrovGameStoryIce"},
      {"board play of the main quest goes through the lounge",
       [](HubTest* t, TrovGameData* g, TrovStoryData* s) {
         g->gameMode = 3;
         t->enableExtendedStories();
         s->selectedIndex = 4;
         // An extended index of 0 means the main quest, which goes to the lounge without writing
         // anything or starting a scene.
         s->story[4].exIndex = 0;
         s->story[4].exAbility = 6;
       },
       openStoryEx, node(&TrovMain::playFromTrovStoryEx), none, "TrovLounge", nullptr},
      {"back from the board", mode(3), openStoryEx, node(&TrovMain::backFromTrovStoryEx), none, "TrovStory", nullptr},
      {"lounge play in arcade mode", mode(4), openLounge, lounge(&TrovMain::playFromTrovLounge),
       [](Records& r) {
         // An arcade start from a fresh save plays Ice at mapType 0 and then moves mapType on to
         // 1.
         r.ingredients.ingredient[0].didUsed = true;
         r.game.mapType = 1;
       },
       "none", "TrovGameIce"},
      {"back from the arcade lounge", mode(4), openLounge, lounge(&TrovMain::backFromTrovLounge),
       [](Records& r) { r.game.gameMode = 0; }, "TrovMainButtons", nullptr},
      {"back from the infinity lounge", mode(5), openLounge, lounge(&TrovMain::backFromTrovLounge),
       [](Records& r) { r.game.gameMode = 0; }, "TrovMainButtons", nullptr},
      {"back from a story lounge with extended stories on",
       [](HubTest* t, TrovGameData* g, TrovStoryData* s) {
         g->gameMode = 3;
         t->enableExtendedStories();
         // Backing out of a non-boss story lounge with extended stories on returns to the extended
         // board.
         s->selectedIndex = 2;
       },
       openLounge, lounge(&TrovMain::backFromTrovLounge), none, "TrovStoryEx", nullptr},
      {"back from the boss story's lounge opens the story book",
       [](HubTest* t, TrovGameData* g, TrovStoryData* s) {
         g->gameMode = 3;
         t->enableExtendedStories();
         // Backing out of the boss lounge goes to the story book instead.
         s->selectedIndex = 8;
       },
       openLounge, lounge(&TrovMain::backFromTrovLounge), none, "TrovStory", nullptr},
      {"back from a story lounge with extended stories off", mode(3), openLounge, lounge(&TrovMain::backFromTrovLounge),
       none, "TrovStory", nullptr},
      {"store from the lounge", mode(4), openLounge, lounge(&TrovMain::storeFromTrovLounge), none, "TrovStore",
       nullptr},
      {"back from a store opened by the main buttons", mode(0), openStore(0),
       [](TrovMain* h, CCNode* s) { h->backFromTrovStore(static_cast<TrovStore*>(s)); }, none, "TrovMainButtons",
       nullptr},
      {"back from a store opened by the lounge", mode(4), openStore(1),
       [](TrovMain* h, CCNode* s) { h->backFromTrovStore(static_cast<TrovStore*>(s)); }, none, "TrovLounge", nullptr},
      {"back from a store opened by the story book", mode(3), openStore(2),
       [](TrovMain* h, CCNode* s) { h->backFromTrovStore(static_cast<TrovStore*>(s)); }, none, "TrovStory", nullptr},
  };
  for (const NavigationRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row starts from the default save, so one row's writes never reach the next.
    TrovDataManager::dm()->reset();
    row.fixture(this, game(), story());
    TrovMain* h = openHub();
    ASSERT_NE(h, nullptr);
    // The sender replaces whatever the hub opened first.
    if (CCNode* first = h->panel()) h->removeChild(first, true);
    row.open(h);
    // Holds the sender so it stays alive after the callback detaches it, which lets its parent be
    // checked below.
    Ref<CCNode> sender(h->panel());
    ASSERT_TRUE(sender);
    // Cleared after openHub, so only starts made by the callback are counted.
    started_.clear();
    Records expected = records();
    row.writes(expected);
    row.callback(h, sender.get());
    const Records after = records();
    EXPECT_EQ(after.game, expected.game);
    EXPECT_EQ(after.story, expected.story);
    EXPECT_EQ(after.beads, expected.beads);
    EXPECT_EQ(after.ingredients, expected.ingredients);
    // The trailer start is the only case that leaves the sender attached to the hub; every other
    // callback removes it.
    const bool trailer = row.startedScene && std::string(row.startedScene) == TrovMain::kTrailerClass;
    EXPECT_EQ(sender->parent(), trailer ? h : nullptr);
    EXPECT_EQ(panelName(), row.nextPanel);
    if (row.startedScene) {
      ASSERT_EQ(started_.size(), 1u);
      EXPECT_EQ(started_[0], row.startedScene);
    } else {
      EXPECT_TRUE(started_.empty());
    }
    // One frame lets the scene replacement and the autorelease pool finish before the next row
    // resets the save.
    frames(1);
  }
}

TEST_F(HubTest, TheStoreOpensWithTheCallingIndexOfItsCaller) {
  struct Row {
    void (TrovMain::*open)();
    std::function<void(TrovMain*, CCNode*)> callback;
    unsigned calling;
  };
  const Row rows[] = {
      {&TrovMain::createMainButtons,
       [](TrovMain* h, CCNode* s) { h->storeFromTrovMainButtons(static_cast<TrovMainButtons*>(s)); }, 0},
      {&TrovMain::createLounge, [](TrovMain* h, CCNode* s) { h->storeFromTrovLounge(static_cast<TrovLounge*>(s)); }, 1},
      {&TrovMain::createStory, [](TrovMain* h, CCNode* s) { h->storeFromTrovStory(s); }, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.calling);
    TrovMain* h = openHub();
    // Clears the first panel, so the row's panel becomes the hub's only panel and the sender of
    // the callback.
    h->removeChild(h->panel(), true);
    (h->*row.open)();
    row.callback(h, h->panel());
    TrovStore* store = panel<TrovStore>();
    ASSERT_NE(store, nullptr);
    // The store must report the index of the panel that opened it, e.g. 1 when the lounge sent it.
    EXPECT_EQ(store->mCallingIndex(), row.calling);
  }
}

TEST_F(HubTest, TheStoreButtonWithPaymentsOffLeavesTheMainButtons) {
  // settings_ is the current Settings object from the fixture's SetUp, so the hub reads this
  // value.
  settings_->set(settings::kCanMakePayments.name, false);
  TrovMain* h = openHub();
  auto* buttons = panel<TrovMainButtons>();
  ASSERT_NE(buttons, nullptr);
  h->storeFromTrovMainButtons(buttons);
  // Comparing pointers checks that the same buttons stay up rather than being rebuilt, while a
  // single "Sorry" alert explains why.
  EXPECT_EQ(panel<TrovMainButtons>(), buttons);
  EXPECT_EQ(alertsTitled("Sorry"), 1);
}

TEST_F(HubTest, TheFirstPanelFollowsTheSavedGameMode) {
  struct Row {
    const char* name;
    std::function<void(HubTest*, TrovGameData*, TrovStoryData*)> fixture;
    const char* panel;
  };
  // Rows for mode 3 narrow the choice: extended off gives the story book; extended on gives the
  // board unless every story is cleared, in which case the main buttons appear unless the star
  // alert was seen or infinity is on.
  const Row rows[] = {
      {"menu", [](HubTest*, TrovGameData* g, TrovStoryData*) { g->gameMode = 0; }, "TrovMainButtons"},
      {"trailer", [](HubTest*, TrovGameData* g, TrovStoryData*) { g->gameMode = 1; }, "TrovMainButtons"},
      {"tutorial", [](HubTest*, TrovGameData* g, TrovStoryData*) { g->gameMode = 2; }, "TrovMainButtons"},
      {"story, extended stories off", [](HubTest*, TrovGameData* g, TrovStoryData*) { g->gameMode = 3; }, "TrovStory"},
      {"story, extended stories on, not all cleared",
       [](HubTest* t, TrovGameData* g, TrovStoryData*) {
         g->gameMode = 3;
         t->enableExtendedStories();
       },
       "TrovStoryEx"},
      {"story, all cleared, no star alert seen, infinity off",
       [](HubTest* t, TrovGameData* g, TrovStoryData*) {
         g->gameMode = 3;
         t->enableExtendedStories();
         t->clearAllStories();
       },
       "TrovMainButtons"},
      {"story, all cleared, star alert seen",
       [](HubTest* t, TrovGameData* g, TrovStoryData*) {
         g->gameMode = 3;
         t->enableExtendedStories();
         t->clearAllStories();
         g->didSeenStarAlert = true;
       },
       "TrovStoryEx"},
      {"story, all cleared, infinity on",
       [](HubTest* t, TrovGameData* g, TrovStoryData*) {
         g->gameMode = 3;
         t->enableExtendedStories();
         t->clearAllStories();
         g->infinity.enabled = true;
       },
       "TrovStoryEx"},
      {"story of the boss with extended stories on",
       [](HubTest* t, TrovGameData* g, TrovStoryData* s) {
         g->gameMode = 3;
         t->enableExtendedStories();
         s->selectedIndex = 8;
       },
       "TrovLounge"},
      {"arcade", [](HubTest*, TrovGameData* g, TrovStoryData*) { g->gameMode = 4; }, "TrovLounge"},
      {"infinity", [](HubTest*, TrovGameData* g, TrovStoryData*) { g->gameMode = 5; }, "TrovLounge"},
      {"ending", [](HubTest*, TrovGameData* g, TrovStoryData*) { g->gameMode = 6; }, "TrovMainButtons"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Reset before each fixture, so each row's first panel depends only on that row's edits.
    TrovDataManager::dm()->reset();
    row.fixture(this, game(), story());
    openHub();
    EXPECT_EQ(panelName(), row.panel);
    // Exactly one panel beside the sky.
    EXPECT_EQ(hub()->children()->count(), 2u);
  }
}

TEST_F(HubTest, ReturningFromTheTutorialResetsTheBead) {
  game()->gameMode = 2;
  beads()->selectedIndex = 4;
  openHub();
  // Returning from the tutorial (mode 2) drops the selected bead from 4 back to 0.
  EXPECT_EQ(beads()->selectedIndex, 0u);
  EXPECT_EQ(panelName(), "TrovMainButtons");
}

TEST_F(HubTest, ReachingTheMenuClearsThePendingBrightnessPuzzle) {
  game()->backlight.check = true;
  openHub();
  // Opening the hub clears a pending backlight check.
  EXPECT_FALSE(game()->backlight.check);
}

TEST_F(HubTest, EveryStartFromTheLoungeMovesOneWorldOn) {
  // A fresh save plays Ice, Forest, Fire, Machine, then Red again.
  const char* const arcade[] = {"TrovGameIce", "TrovGameForest", "TrovGameFire", "TrovGameMachine", "TrovGameRed"};
  const char* const endless[] = {"TrovGameInfinityIce", "TrovGameInfinityForest", "TrovGameInfinityFire",
                                 "TrovGameInfinityMachine", "TrovGameInfinityRed"};
  for (uint32_t mode : {4u, 5u}) {
    SCOPED_TRACE(mode);
    TrovDataManager::dm()->reset();
    game()->gameMode = mode;
    // A new hub each round, because each start replaces the running scene; after the i-th start
    // mapType is (i+1)%5, so the fifth start wraps it from 4 to 0.
    for (unsigned i = 0; i < 5; ++i) {
      TrovMain* h = openHub();
      started_.clear();
      h->playFromTrovLounge(panel<TrovLounge>());
      ASSERT_EQ(started_.size(), 1u);
      EXPECT_EQ(started_[0], (mode == 4 ? arcade : endless)[i]);
      EXPECT_EQ(game()->mapType, (i + 1) % 5);
      frames(1);
    }
  }
}

TEST_F(HubTest, EachStoryStartsItsQuestClassInItsWorld) {
  // For each of the nine stories, the quest class and the mapType it must leave; for example,
  // story 2 starts TrovGameStoryRed and sets mapType to 0.
  const std::pair<const char*, unsigned> quests[9] = {
      {"TrovGameStoryForest", 2},  {"TrovGameStoryFire", 3},   {"TrovGameStoryRed", 0},
      {"TrovGameStoryMachine", 4}, {"TrovGameStoryIce", 1},    {"TrovGameStoryFire", 3},
      {"TrovGameStoryIce", 1},     {"TrovGameStoryForest", 2}, {"TrovGameStoryBoss", 0}};
  for (unsigned i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    TrovDataManager::dm()->reset();
    game()->gameMode = 3;
    // A non-default world is preset so that a story's own world has to overwrite it.
    game()->mapType = 4;
    story()->selectedIndex = i;
    story()->story[i].exIndex = 1;  // the class depends on the story alone
    TrovMain* h = openHub();
    started_.clear();
    h->playStory();
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0], quests[i].first);
    EXPECT_EQ(game()->mapType, quests[i].second);
    frames(1);
  }
}

TEST_F(HubTest, AModeNotInThisBuildSaysSoAndKeepsAPanel) {
  // With a fresh save in mode 5, the lounge would look up TrovGameInfinityIce; with it gone, the
  // start fails.
  TrovSceneRegistry::unregisterScene("TrovGameInfinityIce");
  TrovMain::unregisterPanel("TrovStory");
  game()->gameMode = 5;
  TrovMain* h = openHub();
  h->playFromTrovLounge(panel<TrovLounge>());
  EXPECT_EQ(alertsTitled("Not available"), 1);
  // mapType stays at its fresh value of 0 because the world only moves on after a successful
  // start.
  EXPECT_EQ(game()->mapType, 0u) << "the world is not moved on for a run that does not start";
  EXPECT_EQ(panelName(), "TrovLounge");
  // The story book itself missing: the main buttons stay reachable.
  h->removeChild(h->panel(), true);
  h->createMainButtons();
  // With TrovStory unregistered, the story button alerts a second time, stays on the main buttons
  // and leaves the mode at 0, neither 3 nor the earlier 5.
  h->storyFromTrovMainButtons(panel<TrovMainButtons>());
  EXPECT_EQ(alertsTitled("Not available"), 2);
  EXPECT_EQ(panelName(), "TrovMainButtons");
  EXPECT_EQ(game()->gameMode, 0u);
}

TEST_F(HubTest, StartingAnyRunMarksTheSelectedIngredientUsed) {
  // playStory is called whatever the saved mode is (menu, story or arcade); each time, ingredient
  // 2, acquired and unused, must end up used.
  for (uint32_t mode : {0u, 3u, 4u}) {
    SCOPED_TRACE(mode);
    TrovDataManager::dm()->reset();
    game()->gameMode = mode;
    ingredients()->selectedIndex = 2;
    ingredients()->ingredient[2].didAcquired = true;
    ingredients()->ingredient[2].didUsed = false;
    TrovMain* h = openHub();
    h->playStory();
    EXPECT_TRUE(ingredients()->ingredient[2].didUsed);
    frames(1);
  }
}

}  // namespace
}  // namespace cb::test
