// The launch on a manual clock: the intro, its hand-over, the wide-screen
// images, the puzzle's direct start, the brightness rule, and the life-cycle
// table driven by the same events the window sends.
#include "tests/game/foundation/StartupFixture.h"

namespace cb {
namespace {

using test::StartupTest;
using Type = platform::InputEvent::Type;

TEST_F(StartupTest, FreshSaveShowsTheIntroThenTheTrailer) {
  launch();
  IntroLayer* layer = intro();
  ASSERT_NE(layer, nullptr);
  ASSERT_NE(layer->mTitleBG(), nullptr);
  EXPECT_FLOAT_EQ(layer->mDefaultBG()->contentSize().width, 8);
  EXPECT_FLOAT_EQ(layer->mDefaultBG()->rotation(), -90);
  EXPECT_EQ(layer->mTitleBG()->opacity(), 0);
  step(55);
  EXPECT_EQ(layer->mTitleBG()->opacity(), 0);
  EXPECT_EQ(layer->mDefaultBG()->opacity(), 255);
  step(7);  // past 1 s
  EXPECT_EQ(layer->mTitleBG()->opacity(), 255);
  EXPECT_EQ(layer->mDefaultBG()->opacity(), 0);
  EXPECT_TRUE(shown_.empty());
  step(64);  // past 2 s
  ASSERT_EQ(shown_, std::vector<std::string>{"TrovTrailer"});
  EXPECT_EQ(running()->tag(), kTrailerTag);
  // The trailer's caller prepares the menu's sheets and sounds.
  EXPECT_EQ(test::filesOf(sounds_, "music"), std::vector<std::string>{"BackgroundMusic_Lounge.mp3"});
}

TEST_F(StartupTest, TutorialSeenLeadsToTheMainMenu) {
  presave([](TrovDataManager* dm) { dm->gameData()->didSeenTutorial = true; });
  launch();
  step(130);
  EXPECT_EQ(shown_, std::vector<std::string>{"TrovMain"});
  EXPECT_EQ(running()->tag(), kMainTag);
}

TEST_F(StartupTest, WideScreensUseTheTallImagesAndASecondReshapeChangesNothing) {
  launch(568, 320);
  IntroLayer* layer = intro();
  ASSERT_NE(layer, nullptr);
  EXPECT_FLOAT_EQ(layer->mDefaultBG()->contentSize().width, 12);
  EXPECT_FLOAT_EQ(layer->mTitleBG()->contentSize().width, 14);
  EXPECT_FLOAT_EQ(layer->mTitleBG()->position().x, 284);
  CCScene* first = running();
  app_->directorDidReshapeProjection(CCDirector::sharedDirector());
  step(1);
  EXPECT_EQ(running(), first);
  EXPECT_EQ(CCDirector::sharedDirector()->sceneStackCount(), 1u);
}

TEST_F(StartupTest, APendingPuzzleOpensTheForestQuestDirectly) {
  presave([](TrovDataManager* dm) {
    dm->gameData()->backlight.check = true;
    dm->gameData()->gameMode = 0;
    dm->storyData()->story[7].exIndex = 5;
  });
  launch();
  ASSERT_NE(glare_, nullptr);
  EXPECT_EQ(running()->getChildByTag(7), glare_);
  TrovDataManager* dm = TrovDataManager::dm();
  EXPECT_EQ(dm->gameData()->gameMode, 3u);
  EXPECT_EQ(dm->gameData()->mapType, 2u);
  EXPECT_EQ(dm->storyData()->selectedIndex, 7u);
  EXPECT_EQ(dm->storyData()->story[7].exIndex, 0u);
  EXPECT_NE(TrovGameCenter::gc(), nullptr);
  EXPECT_EQ(glare_->removed, 0) << "nothing was recorded yet";
  EXPECT_EQ(intro(), nullptr);
}

// A build without the quest's scene: the registry finds nothing, says so
// once on stderr, and the intro starts instead of an empty screen, on every
// launch while the flag is set.
TEST_F(StartupTest, APendingPuzzleWithoutItsSceneShowsTheIntro) {
  TrovSceneRegistry::unregisterScene("TrovGameStoryForest");
  presave([](TrovDataManager* dm) { dm->gameData()->backlight.check = true; });
  testing::internal::CaptureStderr();
  launch();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("no scene named 'TrovGameStoryForest'"), std::string::npos) << said;
  ASSERT_NE(intro(), nullptr);
  step(130);
  EXPECT_EQ(shown_, std::vector<std::string>{"TrovTrailer"});
}

// A launcher (or the menu) naming a scene this build lacks leaves what runs
// on screen; with no menu in the build either, the intro stays.
TEST_F(StartupTest, AMissingSceneFromTheMenuKeepsTheScreen) {
  launch();
  step(130);
  CCScene* menu = running();
  ASSERT_NE(menu, nullptr);
  app_->runGameWithMapType(2);  // no arcade stages registered here
  step(2);
  EXPECT_EQ(running(), menu);
}

TEST_F(StartupTest, WithoutAMenuTheIntroStays) {
  TrovSceneRegistry::clear();
  presave([](TrovDataManager* dm) { dm->gameData()->didSeenTutorial = true; });
  launch();
  step(200);
  ASSERT_NE(intro(), nullptr);
  EXPECT_NE(intro()->mTitleBG(), nullptr);
}

TEST_F(StartupTest, BrightnessPuzzleTable) {
  struct Case {
    const char* name;
    double after;  // seconds between leaving and coming back
    double drop;   // how much darker the screen is
    bool passes;
  } cases[] = {
      {"299 s and 0.11 darker", 299, 0.11, true},
      {"301 s is too late", 301, 0.11, false},
      {"exactly 0.1 darker is not enough", 100, 0.1, false},
      {"brighter", 10, -0.2, false},
  };
  presave([](TrovDataManager* dm) { dm->gameData()->backlight.check = true; });
  launch();
  TrovGameData* g = TrovDataManager::dm()->gameData();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g->backlight.check = true;
    app::Screen::main().setBrightness(0.8);
    app_->recordBacklightLevel();
    double recorded = g->backlight.level;
    EXPECT_FLOAT_EQ(g->backlight.level, 0.8f);
    EXPECT_DOUBLE_EQ(g->backlight.timeInterval, wall_.timeIntervalSinceReferenceDate());
    wall_.advance(c.after);
    // The drop is measured from the recorded value exactly as the rule does.
    app::Screen::main().setBrightnessProvider(std::make_unique<app::ValueBrightness>(recorded - c.drop));
    EXPECT_EQ(app_->isBacklightLevelPassed(), c.passes);
    int before = glare_->removed;
    app_->checkBacklight();
    EXPECT_EQ(glare_->removed - before, c.passes ? 1 : 0);
  }
  g->backlight.timeInterval = 0;
  EXPECT_FALSE(app_->isBacklightLevelPassed()) << "never recorded";
}

TEST_F(StartupTest, LeavingAndComingBackDarkerRemovesTheGlare) {
  presave([](TrovDataManager* dm) { dm->gameData()->backlight.check = true; });
  launch();
  step(1);
  send(Type::Hidden);  // resign (records 0.8), then background
  EXPECT_FALSE(CCDirector::sharedDirector()->isAnimating());
  wall_.advance(60);
  app::Screen::main().setBrightness(0.5);
  send(Type::Shown);  // foreground and active: the check runs
  EXPECT_EQ(glare_->removed, 2) << "once on entering the foreground, once on becoming active";
  EXPECT_TRUE(CCDirector::sharedDirector()->isAnimating());
  EXPECT_FALSE(CCDirector::sharedDirector()->isPaused());
}

TEST_F(StartupTest, TerminationSavesTheMenuMode) {
  launch();
  TrovDataManager::dm()->gameData()->gameMode = 4;
  TrovDataManager::dm()->gameData()->gold = 4321;
  send(Type::Quit);
  TrovGameData saved = reread();
  EXPECT_EQ(saved.gameMode, 0u);
  EXPECT_EQ(saved.gold, 4321u);
  EXPECT_EQ(CCDirector::sharedDirector()->runningScene(), nullptr) << "the director was ended";
}

TEST_F(StartupTest, LifeCycleTable) {
  launch();
  step(2);
  CCDirector* d = CCDirector::sharedDirector();
  TrovGameData* g = TrovDataManager::dm()->gameData();

  g->gold = 1111;
  send(Type::FocusLost);
  EXPECT_TRUE(d->isPaused());
  EXPECT_EQ(reread().gold, 1111u) << "resigning saves";
  EXPECT_EQ(g->gameMode, reread().gameMode) << "the mode being played is kept";
  send(Type::FocusGained);
  EXPECT_FALSE(d->isPaused());
  send(Type::Hidden);
  EXPECT_FALSE(d->isAnimating());
  send(Type::Shown);
  EXPECT_TRUE(d->isAnimating());
  send(Type::LowMemory);
  app::Application::shared().handleEvent(app::AppEvent::TimeChanged);
  EXPECT_TRUE(d->nextDeltaTimeZero());

  // A modal screen over the director: the director is left alone, but the
  // data is saved all the same.
  NotificationCenter::defaultCenter().postNotificationName("Noti_Leaderboard", nullptr);
  EXPECT_FALSE(app_->isDirectorVisible());
  g->gold = 2222;
  send(Type::FocusLost);
  EXPECT_FALSE(d->isPaused());
  EXPECT_EQ(reread().gold, 2222u);
  send(Type::Hidden);
  EXPECT_TRUE(d->isAnimating());
  send(Type::Shown);
}

TEST_F(StartupTest, GameServiceScreensComeAndGo) {
  launch();
  step(1);
  NotificationCenter::defaultCenter().postNotificationName("Noti_Achievement", nullptr);
  auto* screen = dynamic_cast<TrovGameServiceScreen*>(app_->navController()->visibleViewController());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->kind(), TrovGameServiceScreen::Kind::Achievements);
  step(2);  // drawn over the scene by the overlay
  platform::InputEvent tapDone{};
  tapDone.type = Type::TouchEnded;
  tapDone.x = 470;
  tapDone.y = 310;  // lower right, in view points from the top
  app_->navController()->handleInputEvent(tapDone);
  EXPECT_TRUE(app_->isDirectorVisible());
}

TEST_F(StartupTest, NoNetworkForTheGuideShowsAnAlert) {
  launch();
  NotificationCenter::defaultCenter().postNotificationName(AppController::kShowFreeGuideNotification, nullptr);
  const auto& h = app::AlertCenter::shared().history();
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].title, "Unexpected error");
  EXPECT_EQ(h[0].message, "Sorry, Please try again later.");
  EXPECT_EQ(h[0].buttons, std::vector<std::string>{"Done"});
  step(2);  // the overlay draws the box
  platform::InputEvent tap{};
  tap.type = Type::TouchEnded;
  tap.x = 240;
  tap.y = 320 - (85 + 20);  // inside the button row of the centred box
  EXPECT_TRUE(TrovOverlay::handleAlertInput(tap));
  EXPECT_EQ(app::AlertCenter::shared().topAlert(), nullptr);
  EXPECT_EQ(app::AlertCenter::shared().history()[0].clickedButton, 0);
}

TEST_F(StartupTest, LaunchStepsConfigureTheEngine) {
  launch();
  EXPECT_TRUE(app::Application::shared().isIdleTimerDisabled());
  CCDirector* d = CCDirector::sharedDirector();
  EXPECT_EQ(d->projection(), kCCDirectorProjection2D);
  EXPECT_DOUBLE_EQ(d->animationInterval(), 1.0 / 60);
  EXPECT_FALSE(d->displayStats());
  EXPECT_EQ(d->view()->depthFormat(), 0x81A6u);
  CCFileUtils* f = CCFileUtils::sharedFileUtils();
  EXPECT_FALSE(f->enableFallbackSuffixes());
  EXPECT_EQ(f->iPhoneRetinaDisplaySuffix(), "-hd");
  EXPECT_EQ(f->iPadSuffix(), "-ipad");
  EXPECT_EQ(f->iPadRetinaDisplaySuffix(), "-ipadhd");
  EXPECT_TRUE(app_->navController()->isNavigationBarHidden());
  EXPECT_EQ(app::Application::shared().keyWindow(), app_->window());
  EXPECT_NE(TrovDataManager::dm(), nullptr);
  EXPECT_NE(TrovImageManager::im(), nullptr);
  EXPECT_NE(TrovAnalytics::anal(), nullptr);
  EXPECT_TRUE(app_->shouldAutorotateToInterfaceOrientation(3));
  EXPECT_FALSE(app_->shouldAutorotateToInterfaceOrientation(1));
  EXPECT_EQ(app_->supportedInterfaceOrientationsForWindow(24), 26u);
  EXPECT_FALSE(app_->navController()->shouldAutorotate(1));
}

TEST_F(StartupTest, LaunchersBookTheModeAndAskForTheScene) {
  launch();
  TrovGameData* g = TrovDataManager::dm()->gameData();
  TrovStoryData* s = TrovDataManager::dm()->storyData();
  g->mapType = 4;
  app_->runArcade();
  EXPECT_EQ(g->gameMode, 4u);
  EXPECT_EQ(g->mapType, 0u) << "after Machine comes Red";
  // "Narrow Cave" is played in the Machine world, "Blocked Cave" in the Ice world.
  app_->runStoryWithIndex(3, 2);
  EXPECT_EQ(g->gameMode, 3u);
  EXPECT_EQ(g->mapType, 4u);
  EXPECT_EQ(s->selectedIndex, 3u);
  EXPECT_EQ(s->story[3].exIndex, 2u);
  app_->runStoryWithIndex(4, 0);
  EXPECT_EQ(g->mapType, 1u);
  app_->runStoryWithIndex(3, 2);
  app_->runStoryWithIndex(8, 0);  // the boss starts through runBoss only
  EXPECT_EQ(s->selectedIndex, 3u);
  app_->runBoss();
  EXPECT_EQ(s->selectedIndex, 8u);
  EXPECT_EQ(g->mapType, 0u);
  app_->runTrailer();
  EXPECT_EQ(g->gameMode, 1u);
  step(1);
  EXPECT_EQ(running()->tag(), kTrailerTag);
}

}  // namespace
}  // namespace cb
