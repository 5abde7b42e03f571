// The main menu into every mode, end to end: the game started on the
// headless view through the executable's own start, every finger and key sent
// through the executable's own routing (alerts, then the views over the scene,
// then a presented screen, then the director's view), from
// the hub's main buttons into each mode and back. Modes that are not in this
// build must say so and leave the menu usable; their rows expect the real
// scene once it is registered.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "ads/core/ADKAdWebView.h"
#include "ads/mediation/ADKMConfig.h"
#include "ads/web/ADKJavaScriptController.h"
#include "analytics/agent/Tally.h"
#include "app/host/GameLoop.h"
#include "game/foundation/AppController.h"
#include "game/foundation/TrovAnalytics.h"
#include "game/foundation/TrovGameServiceScreen.h"
#include "game/frontend/TrovInfo.h"
#include "game/frontend/TrovLounge.h"
#include "game/frontend/TrovMainButtons.h"
#include "game/frontend/TrovTrailer.h"
#include "game/frontend/TrovStory.h"
#include "game/frontend/TrovStoryEx.h"
#include "game/frontend/TrovStoryHint.h"
#include "game/modes/TrovAutopilotGame.h"
#include "game/modes/TrovGameArcade.h"
#include "game/modes/story/TrovGameStory.h"
#include "game/foundation/TrovQuests.h"
#include "game/modes/endless/TrovGameInfinity.h"
#include "game/modes/tutorial/TrovTutorial.h"
#include "game/start/TrovGameStart.h"
#include "game/frontend/TrovGuideViewController.h"
#include "game/frontend/TrovSocial.h"
#include "game/world/TrovGameUIFail.h"
#include "game/world/TrovGameUIOverlay.h"
#include "game/world/TrovGameUIPause.h"
#include "platform/gl/Screenshot.h"
#include "platform/media/MoviePlayer.h"
#include "platform/services/Localization.h"
#include "platform/services/PaymentQueue.h"
#include "platform/services/Reachability.h"
#include "platform/ui/ViewAnimator.h"
#include "platform/ui/ViewCompositor.h"
#include "platform/app/Application.h"
#include "tests/game/frontend/FrontendFixture.h"
#include "tests/game/tutorial/TutorialPilot.h"
#include "tests/social/SocialServer.h"

namespace cb::test {
namespace {

class MenuEndToEndTest : public FrontendTest {
 public:
  void SetUp() override {
    FrontendTest::SetUp();
    // Whether the game's window was there when launching was said to be over.
    launchObserver_ = NotificationCenter::defaultCenter().addObserver(
        kAppDidFinishLaunchingNotification, nullptr,
        [this](Notification*) { launches_.push_back(app::Application::shared().keyWindow() != nullptr); });
    // The game starts as the executable starts it.
    app_ = TrovGameStart::start(director_->view());
    ASSERT_NE(app_, nullptr);
    input_ = std::make_unique<host::GameLoop>(director_->view(), app_.get());
  }
  void TearDown() override {
    input_ = nullptr;
    NotificationCenter::defaultCenter().removeObserverToken(launchObserver_);
    TrovGameStart::unregisterGame();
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
  uint64_t launchObserver_ = 0;
  std::vector<bool> launches_;
  // One finger or key event the way the executable routes it.
  void route(const platform::InputEvent& e) { input_->route(e); }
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
    const char* const arcade[] = {"TrovGameRed", "TrovGameIce", "TrovGameForest", "TrovGameFire", "TrovGameMachine"};
    const char* const infinity[] = {"TrovGameInfinityRed", "TrovGameInfinityIce", "TrovGameInfinityForest",
                                    "TrovGameInfinityFire", "TrovGameInfinityMachine"};
    EXPECT_STREQ(stage->className(), (endless ? infinity : arcade)[world]);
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
  std::unique_ptr<host::GameLoop> input_;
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
         t->game()->didSeenTutorial = true;
         t->touchNode(t->panel<TrovMainButtons>()->mTrailer());
         notBuiltOrRunning(t, TrovMain::kTrailerClass);
         // Played to its end (about 67 s of music), then the menu again.
         for (int f = 0; f < 60 * 75 && !t->hub(); ++f) t->frames(1);
         ASSERT_NE(t->hub(), nullptr) << "the trailer ends in the menu";
         EXPECT_NE(t->panel<TrovMainButtons>(), nullptr);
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

// The harness starts the game the way the executable does: launching over
// once the window is made, the ad layer's page views, mediation over the SDK's own adapter, the purchase dialog, and
// the keys through the same routing as the fingers.
TEST_F(MenuEndToEndTest, TheGameStartsWithTheExecutablesServices) {
  // The start tells the SDKs once that launching is over, its window made.
  EXPECT_EQ(launches_, std::vector<bool>{true});
  EXPECT_TRUE(app::Application::shared().hasFinishedLaunching());
  Ref<ADKAdWebView> web(ADKAdWebView::webViewWithFrame(CGRectMake(0, 0, 320, 50)));
  EXPECT_NE(dynamic_cast<ADKPageAdWebView*>(web.get()), nullptr) << "banners show real pages";
  EXPECT_TRUE(ADKMClassRegistry::hasClassNamed("ADKMAdapterAdKitAds")) << "mediation is installed";
  // payment.confirm is "ask" by default: a purchase asks the player.
  PaymentQueue::defaultQueue().addPayment("IP_CON_GOLDS_1_99");
  frames(2);
  EXPECT_EQ(alertsTitled("Confirm Your In-App Purchase"), 1);
  dismissSystemAlert();
  frames(2);

  game()->gameMode = 0;
  openHub();
  touchNode(modeButton(TrovMainButtons::kArcadeButton));
  ASSERT_NE(panel<TrovLounge>(), nullptr);
  platform::InputEvent escape;
  escape.type = platform::InputEvent::Type::KeyDown;
  escape.key = platform::kKeyEscape;
  route(escape);
  escape.type = platform::InputEvent::Type::KeyUp;
  route(escape);
  frames(3);
  EXPECT_NE(panel<TrovMainButtons>(), nullptr) << "Escape leaves the lounge";
}

TEST_F(MenuEndToEndTest, TheIntroHandsOverToTheMainMenu) {
  // A later start lands on the main buttons; a first one (the tutorial not
  // seen) on the trailer.
  game()->didSeenTutorial = true;
  director_->replaceScene(IntroLayer::scene());
  frames(2 * 60 + 10);
  ASSERT_NE(hub(), nullptr);
  EXPECT_NE(panel<TrovMainButtons>(), nullptr);
  game()->didSeenTutorial = false;
  director_->replaceScene(IntroLayer::scene());
  frames(2 * 60 + 10);
  CCScene* running = director_->runningScene();
  ASSERT_NE(running, nullptr);
  bool trailer = false;
  for (Object* o : *running->children()) trailer = trailer || dynamic_cast<TrovTrailer*>(o) != nullptr;
  EXPECT_TRUE(trailer);
}

// The guide end to end: a story stage failed for the second time offers the
// guide button; online, it opens the guide screen over the stage, which finds
// the clip on the loopback video page, plays it, and closes back to the stage.
TEST_F(MenuEndToEndTest, TheFailScreensGuidePlaysTheClipAndClosesBackToTheStage) {
  SocialServer server;
  std::ifstream in(CB_MOVIE_CLIP, std::ios::binary);
  const std::string clip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(clip.empty()) << CB_MOVIE_CLIP;
  server.serve("/clip.mkv", clip, 200, "video/x-matroska");
  server.serve("/watch/guide",
               "<script>var bootstrap_data = \")]}'{\\\"content\\\":{\\\"player_data\\\":{"
               "\\\"fmt_stream_map\\\":[{\\\"url\\\":\\\"" +
                   server.url("/clip.mkv") + "\\\"}]}}}\";</script>",
               200, "text/html");
  settings_->set("guide.video_site", server.baseUrl());
  settings_->set("guide.player_url", "");
  // What the test changes of the process goes back as it ends.
  struct Restore {
    ~Restore() {
      Reachability::setSource(nullptr);
      AppController::setFreeGuideFactory(nullptr);
      StringTable::reloadMain();
    }
  } restore;
  // The quest's guide value: a watch page on the configured site.
  ASSERT_TRUE(StringTable::main().loadText("\"Free Guide 0_0\" = \"watch/guide\";"));
  // Online through a wired interface with a default route.
  Reachability::setSource([] { return std::vector<NetworkInterfaceInfo>{{"eth0", true, false, true}}; });

  game()->gameMode = kTrovGameModeStory;
  game()->mapType = kTrovQuests[0].mapType;
  story()->selectedIndex = 0;
  story()->story[0].exIndex = 0;
  director_->replaceScene(TrovSceneRegistry::sceneNamed(kTrovQuests[0].sceneClass));
  frames(2);
  TrovGame* stage = trovGameInScene(director_->runningScene());
  ASSERT_NE(stage, nullptr);
  // One failure before this one: the fail screen offers the guide.
  TrovDataManager::dm()->tempData()->failCountSinceGameLayer = 1;
  touch({360, 160});
  TrovGameUIFail* fail = nullptr;
  for (int f = 0; f < 60 * 20 && !fail; ++f) {
    frames(1);
    for (Object* child : *stage->children())
      if (auto* o = dynamic_cast<TrovGameUIFail*>(child)) fail = o;
  }
  ASSERT_NE(fail, nullptr) << "the stage left alone never failed";
  frames(240);  // the counting ends
  auto* guideButton = dynamic_cast<TrovRoundButton*>(fail->getChildByTag(overlay::kGuide));
  ASSERT_NE(guideButton, nullptr);
  touchNode(guideButton);

  auto* guide = dynamic_cast<TrovGuideViewController*>(app_->navController()->visibleViewController());
  ASSERT_NE(guide, nullptr) << "the guide button opened no guide";
  EXPECT_FALSE(app_->isDirectorVisible());
  EXPECT_TRUE(director_->isPaused());
  // On a wired network the stream is sought after 5 s.
  // The director's frames stop under the guide; the clock goes on.
  auto guideFrames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      // The clip's time moves only as far as the decoder has got, so the
      // machine's speed decides nothing (the player ends a stream that gets
      // no data for a while of the clock's time).
      MoviePlayer* player = guide->mPlayer();
      if (player && player->playbackState() == MoviePlaybackState::Playing)
        player->waitUntilBuffered(player->currentPlaybackTime() + 1.0 / 60, 20.0);
      wall_.advance(1.0 / 60);
      frames(1);
      ui::ViewAnimator::shared().update();
    }
  };
  EXPECT_FALSE(director_->isAnimating());
  guideFrames(60 * 5 + 10);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (guide->mPlayButton()->alpha() < 1 && std::chrono::steady_clock::now() < limit) guideFrames(1);
  EXPECT_EQ(server.requestCount("/watch/guide"), 1u);
  ASSERT_EQ(guide->mPlayButton()->alpha(), 1.0f) << "the play button never came";
  EXPECT_EQ(guide->mPlayer()->contentURL(), server.url("/clip.mkv"));

  // With CB_SCREENSHOT_DIR set, the scene (and the views over it) as PNG.
  auto shot = [&](const std::string& name, ui::View* over) {
    const char* dir = std::getenv("CB_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    stepFrames(1);
    if (over) {
      ui::ViewCompositor compositor;
      compositor.draw(over, CGSizeMake(480, 320), 1);
    }
    std::string error;
    EXPECT_TRUE(platform::saveFramebufferPNG(std::string(dir) + "/" + name, 480, 320, &error)) << error;
  };
  guideFrames(30);  // the play button fades in
  shot("guide-ready.png", guide->view());

  // Play: the player rises over the screen and shows the clip's frames.
  touch({240, 320 - 187});
  guideFrames(30);
  EXPECT_EQ(guide->mPlayer()->playbackState(), MoviePlaybackState::Playing);
  const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (guide->mPlayer()->frameSerial() < 2 && std::chrono::steady_clock::now() < shown) guideFrames(1);
  EXPECT_GE(guide->mPlayer()->frameSerial(), 2u) << guide->mPlayer()->errorMessage();
  shot("guide-playing.png", guide->view());

  // The clip (2 s) plays to its end and the player leaves the screen.
  const auto ended = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (guide->mPlayer()->playbackState() == MoviePlaybackState::Playing && std::chrono::steady_clock::now() < ended)
    guideFrames(1);
  EXPECT_NE(guide->mPlayer()->playbackState(), MoviePlaybackState::Playing);
  guideFrames(30);
  // The close button in the upper right corner: back to the stage.
  touch({480 - 25, 320 - 25});
  frames(30);
  EXPECT_TRUE(app_->isDirectorVisible());
  EXPECT_FALSE(director_->isPaused());
  EXPECT_EQ(trovGameInScene(director_->runningScene()), stage);
  shot("guide-closed.png", nullptr);
}

}  // namespace
}  // namespace cb::test
