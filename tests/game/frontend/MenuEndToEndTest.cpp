// The main menu into every mode, end to end: the application launched on the
// headless view, every finger sent the way the executable routes window
// input (alerts, then the views over the scene, then a presented screen,
// then the director's view), from
// the hub's main buttons into each mode and back. Modes that are not in this
// build must say so and leave the menu usable; their rows expect the real
// scene once it is registered.
#include <functional>

#include "analytics/agent/Tally.h"
#include "game/foundation/AppController.h"
#include "game/foundation/TrovAnalytics.h"
#include "game/foundation/TrovGameServiceScreen.h"
#include "game/frontend/TrovInfo.h"
#include "game/frontend/TrovLounge.h"
#include "game/frontend/TrovMainButtons.h"
#include "game/frontend/TrovStory.h"
#include "game/frontend/TrovStoryEx.h"
#include "game/frontend/TrovStoryHint.h"
#include "game/modes/TrovAutopilotGame.h"
#include "game/modes/TrovGameArcade.h"
#include "game/modes/story/TrovGameStory.h"
#include "game/foundation/TrovQuests.h"
#include "game/modes/endless/TrovGameInfinity.h"
#include "game/modes/tutorial/TrovTutorial.h"
#include "game/world/TrovGameUIPause.h"
#include "platform/app/Application.h"
#include "tests/game/frontend/FrontendFixture.h"
#include "tests/game/tutorial/TutorialPilot.h"

namespace cb::test {
namespace {

class MenuEndToEndTest : public FrontendTest {
 public:
  void SetUp() override {
    FrontendTest::SetUp();
    // The executable's registrations.
    TrovGameArcade::registerScenes();
    TrovGameStory::registerScenes();
    TrovGameInfinity::registerScenes();
    TrovTutorial::registerScene();
    TrovMain::registerScene();
    TrovStory::registerPanels();
    app_ = adopt(new AppController());
    ASSERT_TRUE(app_->didFinishLaunching(director_->view()));
  }
  void TearDown() override {
    TrovStory::unregisterPanels();
    director_->setDelegate(nullptr);
    director_->setNotificationNode(nullptr);
    app::Application::shared().reset();
    app_ = nullptr;
    FrontendTest::TearDown();
    // The launch started the analytics bridge and its agent.
    TrovAnalytics::purge();
    Tally::shutdown();
  }

  CCDirector* director() { return director_; }
  // One finger event the way the executable routes it.
  void route(const platform::InputEvent& e) {
    if (TrovOverlay::handleAlertInput(e)) return;
    if (app::Window* w = app::Application::shared().keyWindow(); w && w->handleViewInput(e)) return;
    if (!app_->isDirectorVisible()) {
      app_->navController()->handleInputEvent(e);
      return;
    }
    director_->view()->handleInputEvents({e});
  }
  void touch(CGPoint at, int settle = 3) {
    TouchScript s;
    s.tap(0, 7, at);
    for (const auto& step : s.steps()) route(TouchScript::eventFor(step));
    frames(settle);
  }
  void touchNode(CCNode* n, int settle = 3) { touch(onScreen(n), settle); }
  CCNode* modeButton(unsigned i) {
    TrovMainButtons* b = panel<TrovMainButtons>();
    return b ? static_cast<CCNode*>(b->mMainButtons()->objectAtIndex(i)) : nullptr;
  }
  void dismissSystemAlert() {
    if (app::AlertView* a = app::AlertCenter::shared().topAlert()) a->dismissWithClickedButtonIndex(0);
  }

  // From the main buttons into the arcade stage of `world` and back.
  void arcadeRun(unsigned world) { loungeRun(world, TrovMainButtons::kArcadeButton); }
  // From the main buttons through the lounge into the arcade or endless run
  // of `world` and back.
  void loungeRun(unsigned world, unsigned button) {
    const bool endless = button == TrovMainButtons::kInfinityButton;
    game()->mapType = (world + 4) % 5;  // the lounge moves one world on
    ASSERT_NE(panel<TrovMainButtons>(), nullptr);
    touchNode(modeButton(button));
    TrovLounge* lounge = panel<TrovLounge>();
    ASSERT_NE(lounge, nullptr);
    EXPECT_EQ(game()->gameMode, endless ? 5u : 4u);
    touchNode(lounge->mPlayBtn());
    TrovGame* stage = trovGameInScene(director_->runningScene());
    ASSERT_NE(stage, nullptr);
    EXPECT_STREQ(stage->className(), endless ? TrovMain::kInfinityClasses[world] : TrovMain::kArcadeClasses[world]);
    EXPECT_EQ(game()->mapType, world);
    // The stage runs: a finger on the right half takes off.
    TouchScript fly;
    fly.hold(0, 20, 1, {360, 160});
    for (unsigned f = 0; f <= 20; ++f) {
      for (const auto& step : fly.steps())
        if (step.frame == f) route(TouchScript::eventFor(step));
      frames(1);
    }
    EXPECT_TRUE(stage->mDidGameBegan());
    if (endless) {
      EXPECT_GT(stage->mUI()->mRemainDistance(), 0) << "the distance counts up";
    }
    // Pause in the top right corner, then quit.
    touch({475, 315});
    TrovGameUIPause* pause = nullptr;
    for (Object* o : *stage->children())
      if (auto* p = dynamic_cast<TrovGameUIPause*>(o)) pause = p;
    ASSERT_NE(pause, nullptr);
    touchNode(pause->mQuit());
    ASSERT_NE(hub(), nullptr) << "quit returns to the menu";
    // The menu's first panel for the arcade mode: the lounge.
    EXPECT_NE(panel<TrovLounge>(), nullptr);
    touchNode(panel<TrovLounge>()->mBackBtn());
    EXPECT_NE(panel<TrovMainButtons>(), nullptr);
    EXPECT_EQ(game()->gameMode, 0u);
  }

  // The help button into the tutorial; its course flown by the pilot through
  // the view's touch path, then its play button back to the menu.
  void tutorialRun() {
    TrovMainButtons* b = panel<TrovMainButtons>();
    ASSERT_NE(b, nullptr);
    touchNode(b->mSetting(), 15);
    touchNode(b->mHelp());
    auto* tutorial = dynamic_cast<TrovTutorial*>(trovGameInScene(director_->runningScene()));
    ASSERT_NE(tutorial, nullptr);
    EXPECT_EQ(game()->gameMode, 2u);
    ASSERT_NE(tutorial->help(), nullptr);
    TrovRoundButton* close = nullptr;
    for (Object* o : *tutorial->help()->children())
      if (auto* rb = dynamic_cast<TrovRoundButton*>(o)) close = rb;
    ASSERT_NE(close, nullptr);
    touchNode(close, 180);  // the title, then the hints pop in
    ASSERT_EQ(tutorial->help(), nullptr);
    test::TutorialPilot pilot;
    for (int f = 0; f < 60 * 40 && !tutorial->mDidRunEnded(); ++f) {
      for (const auto& e : pilot.eventsForFrame(tutorial, director_->winSize())) route(e);
      frames(1);
    }
    ASSERT_TRUE(tutorial->mWings()->mDidSucceed()) << "the pilot lands on the tree";
    frames(100);
    ASSERT_TRUE(tutorial->mPlayBtn()->visible());
    touchNode(tutorial->mPlayBtn());
    ASSERT_NE(hub(), nullptr) << "the play button leads to the menu";
    EXPECT_NE(panel<TrovMainButtons>(), nullptr);
    EXPECT_EQ(beads()->selectedIndex, 0u) << "no bead once the tutorial is left";
  }

  Ref<AppController> app_;
};

struct Row {
  const char* name;
  std::function<void(MenuEndToEndTest*)> play;
};

TEST_F(MenuEndToEndTest, FromTheMainMenuIntoEveryMode) {
  game()->gameMode = 0;
  openHub();
  ASSERT_NE(panel<TrovMainButtons>(), nullptr);
  auto notBuiltOrRunning = [](MenuEndToEndTest* t, const std::string& sceneClass) {
    if (TrovSceneRegistry::contains(sceneClass)) {
      TrovGame* g = trovGameInScene(t->director()->runningScene());
      EXPECT_TRUE(t->hub() == nullptr) << sceneClass << " should be running";
      (void)g;
      return;
    }
    EXPECT_GE(t->alertsTitled("Not available"), 1) << sceneClass;
    t->dismissSystemAlert();
    EXPECT_NE(t->hub(), nullptr);
    EXPECT_NE(t->hub()->panel(), nullptr);
  };
  const Row rows[] = {
      {"arcade, Red", [](MenuEndToEndTest* t) { t->arcadeRun(0); }},
      {"arcade, Ice", [](MenuEndToEndTest* t) { t->arcadeRun(1); }},
      {"arcade, Forest", [](MenuEndToEndTest* t) { t->arcadeRun(2); }},
      {"arcade, Fire", [](MenuEndToEndTest* t) { t->arcadeRun(3); }},
      {"arcade, Machine", [](MenuEndToEndTest* t) { t->arcadeRun(4); }},
      {"store and back",
       [](MenuEndToEndTest* t) {
         t->touchNode(t->panel<TrovMainButtons>()->mStore());
         TrovStore* store = t->panel<TrovStore>();
         ASSERT_NE(store, nullptr);
         // The quit button lies below the screen: push the list up.
         TouchScript drag;
         drag.down(0, 3, {240, 40}).move(1, 3, {240, 200}).move(2, 3, {240, 380}).up(3, 3, {240, 380});
         for (unsigned f = 0; f <= 3; ++f) {
           for (const auto& step : drag.steps())
             if (step.frame == f) t->route(TouchScript::eventFor(step));
           t->frames(1);
         }
         t->frames(60);
         t->touchNode(store->mQuitBtn());
         EXPECT_NE(t->panel<TrovMainButtons>(), nullptr);
       }},
      {"information and back",
       [](MenuEndToEndTest* t) {
         TrovMainButtons* b = t->panel<TrovMainButtons>();
         t->touchNode(b->mSetting(), 15);
         t->touchNode(b->mInfo());
         TrovInfo* info = t->panel<TrovInfo>();
         ASSERT_NE(info, nullptr);
         t->frames(30);
         t->touchNode(info->mBack());
         EXPECT_NE(t->panel<TrovMainButtons>(), nullptr);
       }},
      {"lounge and back",
       [](MenuEndToEndTest* t) {
         t->touchNode(t->modeButton(TrovMainButtons::kArcadeButton));
         ASSERT_NE(t->panel<TrovLounge>(), nullptr);
         t->touchNode(t->panel<TrovLounge>()->mBackBtn());
         EXPECT_NE(t->panel<TrovMainButtons>(), nullptr);
       }},
      {"leaderboards and achievements",
       [](MenuEndToEndTest* t) {
         for (TrovRoundButton* button :
              {t->panel<TrovMainButtons>()->mLeader(), t->panel<TrovMainButtons>()->mAchievement()}) {
           t->touchNode(button);
           ASSERT_FALSE(t->app_->isDirectorVisible());
           auto* screen = dynamic_cast<TrovGameServiceScreen*>(t->app_->navController()->visibleViewController());
           ASSERT_NE(screen, nullptr);
           EXPECT_EQ(screen->kind(), button->tag() == TrovMainButtons::kLeader
                                         ? TrovGameServiceScreen::Kind::Leaderboards
                                         : TrovGameServiceScreen::Kind::Achievements);
           t->touch({470, 10});  // "Done", in the lower right corner
           t->frames(30);
           EXPECT_TRUE(t->app_->isDirectorVisible());
         }
         EXPECT_NE(t->panel<TrovMainButtons>(), nullptr);
       }},
      // Filled in as the modes are built.
      {"story, quests 0 to 7",
       [&](MenuEndToEndTest* t) {
         t->touchNode(t->modeButton(TrovMainButtons::kStoryButton));
         for (unsigned quest = 0; quest < 8; ++quest) {
           SCOPED_TRACE(kTrovQuests[quest].title);
           TrovStory* book = t->panel<TrovStory>();
           ASSERT_NE(book, nullptr);
           // The book's page of the quest, then a tap on it.
           book->moveToStoryAtIndex(quest);
           t->touch({240, 200});
           TrovLounge* lounge = t->panel<TrovLounge>();
           ASSERT_NE(lounge, nullptr);
           EXPECT_EQ(t->story()->selectedIndex, quest);
           t->touchNode(lounge->mPlayBtn());
           TrovGame* stage = trovGameInScene(t->director()->runningScene());
           ASSERT_NE(stage, nullptr);
           EXPECT_STREQ(stage->className(), kTrovQuests[quest].sceneClass);
           EXPECT_EQ(t->game()->mapType, kTrovQuests[quest].mapType);
           EXPECT_EQ(t->story()->story[quest].exIndex, 0u);
           // Back from the quest: the book again.
           t->openHub();
           app::AlertCenter::shared().clear();
         }
         t->touchNode(t->panel<TrovStory>()->mBackBtn());
         EXPECT_NE(t->panel<TrovMainButtons>(), nullptr);
         t->game()->gameMode = 0;
       }},
      {"story, a hint cookie broken and read",
       [&](MenuEndToEndTest* t) {
         t->game()->gold = 2000;
         t->touchNode(t->modeButton(TrovMainButtons::kStoryButton));
         TrovStory* book = t->panel<TrovStory>();
         ASSERT_NE(book, nullptr);
         book->moveToStoryAtIndex(1);
         TrovStoryItem* page = book->mScroll()->item(1);
         CCSprite* button = page->mHintBtn();
         t->touch(page->convertToWorldSpace(
             CGPointMake(button->boundingBox().origin.x + 70, button->boundingBox().origin.y + 20)));
         TrovStoryHint* screen = book->hintScreen();
         ASSERT_NE(screen, nullptr);
         EXPECT_EQ(t->game()->gold, 0u);
         TrovStoryHintCookieManager* m = screen->mCookieManager();
         auto body = [](TrovStoryCookiePiece* half) {
           const CGRect b = half->mBody()->boundingBox();
           return half->convertToWorldSpace(CGPointMake(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2));
         };
         auto playScript = [t](const TouchScript& s) {
           for (unsigned f = 0; f <= s.lastFrame(); ++f) {
             for (const auto& step : s.steps())
               if (step.frame == f) t->route(TouchScript::eventFor(step));
             t->frames(1);
           }
         };
         // Two fingers pull the halves apart, then one unrolls the paper.
         const CGPoint L = body(m->mLeftPiece()), R = body(m->mRightPiece());
         TouchScript pull;
         pull.down(0, 2, R).down(1, 1, L).move(2, 1, {L.x - 1, L.y}).move(3, 1, {L.x - 80, L.y}).up(4, 2, R);
         playScript(pull);
         ASSERT_TRUE(m->mLeftPiece()->mDidBroken());
         const CGPoint roll = {onScreen(m->mLeftPiece()->mPaperRoll()).x, L.y};
         TouchScript unroll;
         unroll.down(0, 3, roll).move(1, 3, {roll.x + 1, roll.y}).move(2, 3, {roll.x + 300, roll.y});
         unroll.up(3, 3, {roll.x + 300, roll.y}).up(3, 1, {L.x - 80, L.y});
         playScript(unroll);
         EXPECT_TRUE(t->story()->story[1].hintOpened);
         t->touchNode(screen->mQuitButton());
         EXPECT_EQ(book->hintScreen(), nullptr);
         EXPECT_TRUE(page->mHintDetail()->visible());
         t->touchNode(book->mBackBtn());
         t->game()->gameMode = 0;
       }},
      {"story, a stage of the board",
       [&](MenuEndToEndTest* t) {
         t->story()->story[8].rewardSend = true;  // extended stories on
         TrovStoryEntry& e = t->story()->story[2];
         e.exStory[4].isUnlock = true;
         e.exStory[4].didSeenUnlock = true;
         e.exAbility = 3;
         t->touchNode(t->modeButton(TrovMainButtons::kStoryButton));
         TrovStory* book = t->panel<TrovStory>();
         ASSERT_NE(book, nullptr);
         book->moveToStoryAtIndex(2);
         t->touch({240, 200});
         TrovStoryEx* board = t->panel<TrovStoryEx>();
         ASSERT_NE(board, nullptr);
         t->touchNode(board->item(4));
         EXPECT_EQ(e.exIndex, 4u);
         EXPECT_EQ(t->beads()->selectedIndex, 3u);
         TrovGame* stage = trovGameInScene(t->director()->runningScene());
         ASSERT_NE(stage, nullptr) << "the stage starts without the lounge";
         EXPECT_STREQ(stage->className(), kTrovQuests[2].sceneClass);
         t->game()->gameMode = 0;
         t->story()->story[8].rewardSend = false;
         t->openHub();
       }},
      {"endless, Red then Forest",
       [&](MenuEndToEndTest* t) {
         t->game()->infinity.enabled = true;
         t->game()->infinity.openAlert = true;
         t->openHub();
         t->loungeRun(0, TrovMainButtons::kInfinityButton);
         t->loungeRun(2, TrovMainButtons::kInfinityButton);
       }},
      {"boss",
       [&](MenuEndToEndTest* t) {
         t->game()->gameMode = 3;
         t->story()->selectedIndex = 8;
         t->hub()->playStory();
         t->frames(2);
         notBuiltOrRunning(t, "TrovGameStoryBoss");
         t->game()->gameMode = 0;
       }},
      {"ending returns to the main buttons",
       [&](MenuEndToEndTest* t) {
         t->game()->gameMode = 6;
         t->openHub();
         EXPECT_NE(t->panel<TrovMainButtons>(), nullptr);
         t->game()->gameMode = 0;
       }},
      {"tutorial", [](MenuEndToEndTest* t) { t->tutorialRun(); }},
      {"trailer",
       [&](MenuEndToEndTest* t) {
         t->touchNode(t->panel<TrovMainButtons>()->mTrailer());
         notBuiltOrRunning(t, TrovMain::kTrailerClass);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!hub() || !panel<TrovMainButtons>()) {
      game()->gameMode = 0;
      openHub();
    }
    app::AlertCenter::shared().clear();
    row.play(this);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace cb::test

namespace cb::test {
namespace {

TEST_F(MenuEndToEndTest, TheIntroHandsOverToTheMainMenu) {
  // A first start (the tutorial not seen, no trailer in this build) and a
  // later one both land on the main buttons.
  for (bool seenTutorial : {false, true}) {
    SCOPED_TRACE(seenTutorial);
    game()->didSeenTutorial = seenTutorial;
    director_->replaceScene(IntroLayer::scene());
    frames(2 * 60 + 10);
    ASSERT_NE(hub(), nullptr);
    EXPECT_NE(panel<TrovMainButtons>(), nullptr);
  }
}

}  // namespace
}  // namespace cb::test
