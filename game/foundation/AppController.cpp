/*
 * Starts the game and follows its life: at launch it prepares the data, image, sound and analytics
 * singletons, configures the director, texture and file defaults, builds the window with its
 * navigation and director controllers, and registers for the menu notifications. The first scene
 * is picked when the director first reshapes its projection: the intro, or straight back into the
 * Glaring Cave quest when the saved backlight flag is set. Life-cycle callbacks pause, stop and
 * resume the director only while its controller is the visible one, save on resign and terminate,
 * and test whether the screen was dimmed enough to clear the glare puzzle. The run launchers set
 * the saved mode and world, then run or replace a scene looked up by name in the scene registry.
 */
#include "game/foundation/AppController.h"

#include <cstdio>

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "audio/CDSoundEngine.h"
#include "engine/files/CCFileUtils.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureCache.h"
#include "engine/scene/CCScene.h"
#include "game/foundation/TrovAnalytics.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovGameCenter.h"
#include "game/foundation/TrovGameServiceScreen.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovLocalized.h"
#include "game/foundation/TrovQuests.h"
#include "game/foundation/TrovSceneRegistry.h"
#include "game/foundation/TrovSoundManager.h"
#include "platform/app/Screen.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/gl/Surface.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/GameService.h"
#include "platform/services/PaymentQueue.h"
#include "platform/services/SettingKeys.h"
#include "platform/services/Settings.h"
#include "platform/text/Font.h"
#include "social/VeskBanner.h"

namespace cb {

namespace {

constexpr GLenum kDepth24 = 0x81A6;
constexpr unsigned kGlaringQuest = kTrovGlaringQuest;
constexpr unsigned kBossQuest = kTrovBossQuest;
const char* const kWorlds[5] = {"Red", "Ice", "Forest", "Fire", "Machine"};

// Both give nullptr while TrovDataManager::dm() has no manager instead of dereferencing it.
TrovGameData* game() { return TrovDataManager::dm() ? TrovDataManager::dm()->gameData() : nullptr; }
TrovStoryData* story() { return TrovDataManager::dm() ? TrovDataManager::dm()->storyData() : nullptr; }

void save() {
  if (TrovDataManager* dm = TrovDataManager::dm()) dm->save();
}

// Seconds since the reference date, the unit kept in backlight.timeInterval and compared with
// kBacklightWindow.
double now() { return WallClock::current().timeIntervalSinceReferenceDate(); }

// The services' held writes retry on timers that die with the process: each
// is tried once more, and what still fails is said as lost.
void writeHeldBeforeQuitting() {
  std::string why;
  // The same string receives the failure reason of each call and is printed right after it.
  if (!GameService::shared().writeHeldNow(&why))
    std::fprintf(stderr, "cinderbramble: the game quits without keeping the scores and achievements: %s\n",
                 why.c_str());
  // A payment file that cannot be read held back every change: none is lost.
  PaymentQueue& payments = PaymentQueue::defaultQueue();
  if (!payments.writeHeldNow(&why) && payments.isRead())
    std::fprintf(stderr, "cinderbramble: the game quits without keeping the payments: %s\n", why.c_str());
}

}  // namespace

// ---- the director's controller --------------------------------------------------

TrovDirectorViewController* TrovDirectorViewController::controllerWithDirector(CCDirector* director) {
  return createAutoreleased<TrovDirectorViewController>([&](TrovDirectorViewController* c) {
    c->director_ = director;
    // A null director makes the init step report failure.
    return director != nullptr;
  });
}

bool TrovDirectorViewController::handleInputEvent(const platform::InputEvent& event) {
  CCGLView* view = director_ ? director_->view() : nullptr;
  if (!view) return false;
  // The event goes to the view as a one-element list; false is returned only when there is no
  // director or no view yet.
  view->handleInputEvents({event});
  return true;
}

TrovController* TrovController::controllerWithRoot(app::ViewController* root) {
  return createAutoreleased<TrovController>([&](TrovController* c) { return c->initWithRootViewController(root); });
}

// ---- splash -----------------------------------------------------------------------

CCScene* IntroLayer::scene() {
  CCScene* scene = CCScene::node();
  if (IntroLayer* layer = IntroLayer::node()) scene->addChild(layer);
  return scene;
}

IntroLayer::~IntroLayer() {
  mDefaultBG_ = nullptr;
  mTitleBG_ = nullptr;
}

const char* IntroLayer::defaultPicture(float width) {
  // The wide file is chosen only when the window width equals kWideWidth exactly; every other
  // width takes the plain file.
  return width == kWideWidth ? "Default-568h@2x.png" : "Default.png";
}

const char* IntroLayer::titlePicture(float width) {
  return width == kWideWidth ? "Title-568h@2x.png" : "Title.png";
}

bool IntroLayer::init() {
  if (!CCLayer::init()) return false;
  CCDirector* d = CCDirector::sharedDirector();
  CGSize win = d->winSize();
  TrovImageManager* im = TrovImageManager::im();
  // Without retina support the sprites are shrunk by the screen's scale, e.g. a scale of 2 gives
  // 0.5; with retina support they stay at 1.
  float scale = im && im->isRetinaSupported() ? 1.0f : 1.0f / app::Screen::main().scale();
  CGPoint centre = CGPointMake(win.width / 2, win.height / 2);
  mDefaultBG_ = CCSprite::spriteWithFile(defaultPicture(win.width));
  if (mDefaultBG_) {
    mDefaultBG_->setRotation(-90);
    mDefaultBG_->setPosition(centre);
    mDefaultBG_->setScale(scale);
    addChild(mDefaultBG_);
  }
  mTitleBG_ = CCSprite::spriteWithFile(titlePicture(win.width));
  if (mTitleBG_) {
    mTitleBG_->setPosition(centre);
    // The title starts fully transparent; onEnter makes it appear after one second.
    mTitleBG_->setOpacity(0);
    mTitleBG_->setScale(scale);
    addChild(mTitleBG_);
  }
  return true;
}

void IntroLayer::onEnter() {
  CCLayer::onEnter();
  // The default picture vanishes at 1 s through a zero-length fade.
  if (mDefaultBG_)
    mDefaultBG_->runAction(
        CCSequence::actions({CCDelayTime::actionWithDuration(1), CCFadeOut::actionWithDuration(0)}));
  // The hand-over runs even without a title image.
  CCNode* clock = mTitleBG_ ? static_cast<CCNode*>(mTitleBG_.get()) : this;
  // With a title it appears at 1 s and launch runs at 2 s; without one the layer's own two-second
  // delay keeps launch at the same 2 s.
  if (mTitleBG_)
    clock->runAction(CCSequence::actions(
        {CCDelayTime::actionWithDuration(1), CCFadeIn::actionWithDuration(0), CCDelayTime::actionWithDuration(1),
         CCCallFunc::actionWithTarget(this, CB_SEL(IntroLayer, launch))}));
  else
    clock->runAction(CCSequence::actions(
        {CCDelayTime::actionWithDuration(2), CCCallFunc::actionWithTarget(this, CB_SEL(IntroLayer, launch))}));
}

void IntroLayer::launch() {
  TrovGameData* g = game();
  const char* next = "TrovTrailer";
  // A player who has seen the tutorial goes to the menu; otherwise the trailer is next and the
  // main images and sounds are prepared here first.
  if (g && g->didSeenTutorial) {
    next = "TrovMain";
  } else {
    if (TrovImageManager* im = TrovImageManager::im()) im->prepareMainImage();
    if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->prepareMainSound();
  }
  // A first start goes to the menu while the trailer is not in this build.
  if (!TrovSceneRegistry::contains(next)) next = "TrovMain";
  // When the registry gives no scene for the name nothing is replaced and the intro stays on
  // screen.
  if (CCScene* scene = TrovSceneRegistry::sceneNamed(next)) CCDirector::sharedDirector()->replaceScene(scene);
}

// ---- launch -----------------------------------------------------------------------

AppController::~AppController() {
  // A zero token marks a slot never registered and is skipped; each removed token is zeroed.
  for (uint64_t& token : observers_) {
    if (token) NotificationCenter::defaultCenter().removeObserverToken(token);
    token = 0;
  }
  // Each delegate is cleared only while it still points at this controller, so a delegate
  // installed since stays in place.
  if (director_ && director_->delegate() == this) director_->setDelegate(nullptr);
  if (app::Application::shared().delegate() == this) app::Application::shared().setDelegate(nullptr);
  window_ = nullptr;
  navController_ = nullptr;
}

bool AppController::didFinishLaunching(CCGLView* view) {
  // 1. The screen stays on while the game runs.
  app::Application::shared().setIdleTimerDisabled(true);
  // 2. The singletons and the fonts.
  prepareServices();
  // A set seed makes every run of the game draw the same numbers.
  if (auto settings = Settings::current())
    if (std::optional<int64_t> seed = settings->findInt(settings::kRandomSeed))
      seedRandom(static_cast<uint64_t>(*seed));
  // 3. The window over the main screen.
  window_ = app::Window::windowWithFrame(app::Screen::main().bounds());
  // 4. The GL view comes from the executable (window or headless surface).
  if (!view) return false;
  // 5. The director.
  director_ = CCDirector::sharedDirector();
  director_->setDisplayStats(false);
  // 1.0 / 60 asks for 60 frames per second, an interval of about 16.7 ms.
  director_->setAnimationInterval(1.0 / 60);
  director_->setView(view);
  // The delegate must be in place before setProjection below, whose callback
  // directorDidReshapeProjection picks the first scene.
  director_->setDelegate(this);
  // Setting the projection calls back directorDidReshapeProjection: the first scene.
  director_->setProjection(kCCDirectorProjection2D);
  // TrovImageManager::im() is used without a check here, so prepareServices above must have made
  // the manager.
  if (TrovImageManager::im()->isRetinaSupported()) director_->enableRetinaDisplay(true);
  // 6. Texture defaults.
  CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
  CCTexture2D::PVRImagesHavePremultipliedAlpha(true);
  // 7. File lookup.
  CCFileUtils* files = CCFileUtils::sharedFileUtils();
  files->setEnableFallbackSuffixes(false);
  files->setiPhoneRetinaDisplaySuffix("-hd");
  files->setiPadSuffix("-ipad");
  files->setiPadRetinaDisplaySuffix("-ipadhd");
  // 8. The navigation controller over the director's controller.
  directorController_ = TrovDirectorViewController::controllerWithDirector(director_);
  // The director's controller is the navigation root; isDirectorVisible compares against it to
  // decide whether life-cycle callbacks touch the director.
  navController_ = TrovController::controllerWithRoot(directorController_);
  navController_->setNavigationBarHidden(true);
  window_->setRootViewController(navController_);
  window_->makeKeyAndVisible();
  // Shown, the view lays out: the director reshapes and picks the first scene.
  view->layoutSubviews();
  // 9. The notifications of the menu buttons and the fail screen.
  NotificationCenter& nc = NotificationCenter::defaultCenter();
  // The three tokens fill observers_, which the destructor walks to remove them; each lambda
  // captures this.
  observers_[0] = nc.addObserver("Noti_Leaderboard", nullptr, [this](Notification* n) { showLeaderboard(n); });
  observers_[1] = nc.addObserver("Noti_Achievement", nullptr, [this](Notification* n) { showAchievement(n); });
  observers_[2] = nc.addObserver(kShowFreeGuideNotification, nullptr, [this](Notification* n) { showFreeGuide(n); });
  // 10. The promotion banner over the whole window, once per launch.
  if (VeskBanner* banner = VeskBanner::prepare()) {
    banner->setExposureReporter([](const std::string& name) {
      if (TrovAnalytics* a = TrovAnalytics::anal()) a->bannerExposed(name);
    });
    auto settings = Settings::current();
    // Without current settings the key's default value names the banner project.
    banner->bannerWithProjectName(
        settings ? settings->get(settings::kBannerProjectName) : std::string(settings::kBannerProjectName.defaultValue),
        window_->view());
  }
  // The application delegate is set last, once the director and the navigation controller exist
  // for the life-cycle callbacks to use.
  app::Application::shared().setDelegate(this);
  director_->setNotificationNode(TrovOverlay::node());
  return true;
}

void AppController::prepareServices() {
  // The main screen's size in points is part of every analytics report.
  const CGRect screen = app::Screen::main().bounds();
  // Width and height are cut to whole points, e.g. 568.0 by 320.0 gives 568 and 320.
  DeviceInfo::current().setScreenSize(static_cast<int>(screen.size.width), static_cast<int>(screen.size.height));
  // Save data first: the others read it.
  TrovDataManager::prepare();
  TrovImageManager::prepare();
  TrovSoundManager::prepare();
  TrovAnalytics::prepare();
  // The game's own font family ("Nougat") ships in the resource directory.
  Font::registerFontsInDirectory(ResourceBundle::mainBundle()->resourcePath());
}

void AppController::prepareBeforeView() {
  // Set before the driver's thread reads the environment.
  CDSoundEngine::prepareEnvironment();
  // The shader programs are built inside the headless display callback under their own autorelease
  // pool, so objects autoreleased there are released when the callback returns.
  platform::prepareHeadlessDisplay([] {
    AutoreleasePool pool;
    CCShaderCache* programs = CCShaderCache::sharedShaderCache();
    programs->programForKey(kCCShader_PositionTextureColor);  // sprites and labels
    programs->programForKey(kCCShader_PositionColor);         // colour layers and the sky
  });
  // prepareServices comes before the decoding below so that the image manager asked for by im()
  // can exist.
  prepareServices();
  const float width = app::Screen::main().bounds().size.width;
  // The two splash files are the ones IntroLayer::init loads for this same width.
  CCTextureCache::decodeAhead({IntroLayer::defaultPicture(width), IntroLayer::titlePicture(width)});
  if (TrovImageManager* im = TrovImageManager::im()) im->decodeMainImageAhead();
}

bool AppController::isDirectorVisible() const {
  // True only while the navigation controller's visible controller is the director's own.
  return navController_ && navController_->visibleViewController() == directorController_.get();
}

void AppController::prepareMenu() {
  if (TrovImageManager* im = TrovImageManager::im()) im->prepareMainImage();
  if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->prepareMainSound();
  // Scores and achievements of every mode go through the client.
  if (!TrovGameCenter::gc()) TrovGameCenter::prepare();
}

void AppController::directorDidReshapeProjection(CCDirector* director) {
  // Only the first reshape picks a scene: once a scene runs or is stacked, later reshapes change
  // nothing.
  if (!director || director->runningScene() || director->sceneStackCount() > 0) return;
  TrovGameData* g = game();
  // Without saved data or with the backlight flag off, the intro starts.
  if (!g || !g->backlight.check) {
    director->runWithScene(IntroLayer::scene());
    return;
  }
  // The player left inside "Glaring Cave": straight back into it.
  g->gameMode = kTrovGameModeStory;
  // The quest's world, selection and first extra index are set as runStoryWithIndex does for other
  // quests.
  g->mapType = kTrovQuests[kGlaringQuest].mapType;
  story()->selectedIndex = kGlaringQuest;
  story()->story[kGlaringQuest].exIndex = 0;
  prepareMenu();
  if (!TrovGameCenter::gc()) TrovGameCenter::prepare();
  // Without the quest in this build the intro starts as usual (the missing
  // name is said on stderr); the flag stays for a build that has it.
  CCScene* scene = TrovSceneRegistry::sceneNamed(kTrovQuests[kGlaringQuest].sceneClass);
  director->runWithScene(scene ? scene : IntroLayer::scene());  // drawn at once: the scene runs from here
  // If the screen was dimmed enough since the recorded level, the glare goes at once from the new
  // scene.
  if (isBacklightLevelPassed())
    if (TrovGlaringLayer* glare = glaringLayer()) glare->removeGlaringSprite();
}

// ---- life cycle ---------------------------------------------------------------------

void AppController::applicationWillResignActive() {
  // The brightness is recorded only while the game view shows, and recordBacklightLevel adds its
  // own tests of the flag and the glaring layer.
  if (isDirectorVisible()) {
    director_->pause();
    recordBacklightLevel();
  }
  // Always: a modal screen over the game must not cost the progress if the
  // process is killed while away.
  save();
}

void AppController::applicationDidEnterBackground() {
  if (isDirectorVisible()) director_->stopAnimation();
}

void AppController::applicationWillEnterForeground() {
  if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->checkOtherPlaying();
  if (isDirectorVisible()) director_->startAnimation();
  // The test runs here and again on activation, so a dimmed screen is noticed on either callback.
  checkBacklight();
}

void AppController::applicationDidBecomeActive() {
  if (isDirectorVisible()) director_->resume();
  checkBacklight();
}

void AppController::applicationWillTerminate() {
  // The mode is set to menu before saving, so the saved mode is the menu.
  if (TrovGameData* g = game()) g->gameMode = kTrovGameModeMenu;
  save();
  writeHeldBeforeQuitting();
  if (director_) director_->end();
}

void AppController::applicationDidReceiveMemoryWarning() {
  if (director_) director_->purgeCachedData();
}

void AppController::applicationSignificantTimeChange() {
  // The next frame's delta is zero, so a clock jump does not make running actions leap.
  if (director_) director_->setNextDeltaTimeZero(true);
}

// ---- brightness puzzle ---------------------------------------------------------------

TrovGlaringLayer* AppController::glaringLayer() const {
  // Falls back to the shared director while director_ is unset.
  CCDirector* d = director_ ? director_ : CCDirector::sharedDirector();
  CCScene* running = d->runningScene();
  if (!running) return nullptr;
  // Only a child tagged TrovGlaringLayer::kTag directly on the running scene that really is a
  // TrovGlaringLayer counts; anything else gives nullptr.
  return dynamic_cast<TrovGlaringLayer*>(running->getChildByTag(TrovGlaringLayer::kTag));
}

void AppController::recordBacklightLevel() {
  TrovGameData* g = game();
  // Nothing is written unless the flag is set and the glaring layer is on screen, so leaving from
  // another scene keeps the earlier record.
  if (!g || !g->backlight.check || !glaringLayer()) return;
  // The level is kept as a float and the time in seconds, both read back by
  // isBacklightLevelPassed.
  g->backlight.level = static_cast<float>(app::Screen::main().brightness());
  g->backlight.timeInterval = now();
}

bool AppController::isBacklightLevelPassed() {
  TrovGameData* g = game();
  // A zero time means no level has been recorded.
  if (!g || g->backlight.timeInterval == 0.0) return false;
  if (now() - g->backlight.timeInterval > kBacklightWindow) return false;
  // Passes within kBacklightWindow seconds of the record when the brightness now is strictly below
  // the level minus kBacklightDrop; e.g. with a level of 0.8 it must fall below 0.8 minus
  // kBacklightDrop, and equal to that bound does not pass.
  return static_cast<double>(g->backlight.level) - kBacklightDrop > app::Screen::main().brightness();
}

void AppController::checkBacklight() {
  TrovGameData* g = game();
  // Both the flag and a passed test are needed; the record is not cleared, so a later call inside
  // the window can pass again.
  if (!g || !g->backlight.check || !isBacklightLevelPassed()) return;
  if (TrovGlaringLayer* glare = glaringLayer()) glare->removeGlaringSprite();
}

// ---- notifications ------------------------------------------------------------------

void AppController::showLeaderboard(Object*) {
  TrovGameServiceScreen* screen = TrovGameServiceScreen::leaderboards(
      [this](app::ViewController* c) { leaderboardViewControllerDidFinish(c); });
  // Nothing is shown without a screen or before the navigation controller exists.
  if (screen && navController_) navController_->presentViewController(screen, true);
}

void AppController::showAchievement(Object*) {
  TrovGameServiceScreen* screen = TrovGameServiceScreen::achievements(
      [this](app::ViewController* c) { achievementViewControllerDidFinish(c); });
  if (screen && navController_) navController_->presentViewController(screen, true);
}

// A function-local static, made at first use; until setFreeGuideFactory fills it showFreeGuide
// presents nothing.
static AppController::GuideFactory& guideFactory() {
  static AppController::GuideFactory factory;
  return factory;
}

void AppController::setFreeGuideFactory(GuideFactory factory) { guideFactory() = std::move(factory); }

void AppController::showFreeGuide(Object*) {
  // Without the network an alert is shown; with it, a missing factory or navigation controller or
  // a null guide shows nothing.
  if (TrovCommonUtil::isNetworkReachable()) {
    if (!guideFactory() || !navController_) return;
    if (app::ViewController* guide = guideFactory()()) navController_->presentViewController(guide, true);
    return;
  }
  app::AlertView::alertWithTitle(trovLocalized("Unexpected error"), trovLocalized("Sorry, Please try again later."),
                                 nullptr, trovLocalized("Done"))
      ->show();
}

void AppController::leaderboardViewControllerDidFinish(app::ViewController*) {
  if (navController_) navController_->dismissViewController(true);
}

void AppController::achievementViewControllerDidFinish(app::ViewController*) {
  if (navController_) navController_->dismissViewController(true);
}

bool AppController::shouldAutorotateToInterfaceOrientation(int o) {
  // Only the two landscape orientations are accepted.
  return o == kOrientationLandscapeRight || o == kOrientationLandscapeLeft;
}

// ---- direct launchers ---------------------------------------------------------------

const char* AppController::worldName(unsigned mapType) { return mapType < 5 ? kWorlds[mapType] : "Red"; }

void AppController::runOrReplace(CCScene* scene) {
  if (!director_) return;
  // Something counts as running if there is a current scene or any stacked scene, the same test
  // directorDidReshapeProjection makes.
  const bool running = director_->runningScene() || director_->sceneStackCount() > 0;
  // A missing scene (said on stderr) leaves the menu up, or shows the intro
  // when nothing runs yet: never an empty screen.
  if (!scene && !running) scene = IntroLayer::scene();
  if (!scene) return;
  if (running) director_->replaceScene(scene);
  else director_->runWithScene(scene);
}

// Prepares the menu's resources and the game-service client only; no scene is changed.
void AppController::runEngine() { prepareMenu(); }

void AppController::runTutorial() {
  prepareMenu();
  runOrReplace(TrovSceneRegistry::sceneNamed("TrovTutorial"));
}

void AppController::runTrailer() {
  prepareMenu();
  if (TrovGameData* g = game()) g->gameMode = kTrovGameModeTrailer;
  runOrReplace(TrovSceneRegistry::sceneNamed("TrovTrailer"));
}

void AppController::runEnding() {
  prepareMenu();
  if (TrovGameData* g = game()) {
    g->gameMode = kTrovGameModeEnding;
    // The ending is set in the red world.
    g->mapType = kTrovMapRed;
  }
  // The main-menu sound and images are released and the in-game ones prepared before the ending
  // scene is made.
  if (TrovSoundManager* sm = TrovSoundManager::sm()) {
    sm->releaseMainSound();
    sm->prepareGameSound();
  }
  if (TrovImageManager* im = TrovImageManager::im()) {
    im->releaseMainImage();
    im->prepareGameImage();
  }
  runOrReplace(TrovSceneRegistry::sceneNamed("TrovGameEnding"));
}

void AppController::runArcade() {
  prepareMenu();
  TrovGameData* g = game();
  if (!g) return;
  g->gameMode = kTrovGameModeArcade;
  // The world moves on by one and wraps: 1 (Ice) becomes 2 (Forest), and 4 (Machine) or any larger
  // value becomes 0 (Red).
  g->mapType = g->mapType >= 4 ? 0 : g->mapType + 1;
  // worldName maps 0 to 4 to the five names and anything else to Red, so the name is e.g.
  // TrovGameForest.
  runOrReplace(TrovSceneRegistry::sceneNamed(std::string("TrovGame") + worldName(g->mapType)));
}

void AppController::runInfinity() {
  prepareMenu();
  TrovGameData* g = game();
  if (!g) return;
  g->gameMode = kTrovGameModeInfinity;
  // Same wrap as runArcade, giving a name such as TrovGameInfinityIce.
  g->mapType = g->mapType >= 4 ? 0 : g->mapType + 1;
  runOrReplace(TrovSceneRegistry::sceneNamed(std::string("TrovGameInfinity") + worldName(g->mapType)));
}

void AppController::runGameWithMapType(unsigned mapType) {
  prepareMenu();
  TrovGameData* g = game();
  // A mapType above 4 is refused, so worldName's Red fallback is not reached from here.
  if (!g || mapType > 4) return;
  // The stage knows its world: the player's saved one stays.
  g->gameMode = kTrovGameModeArcade;
  runOrReplace(TrovSceneRegistry::sceneNamed(std::string("TrovGame") + worldName(mapType)));
}

void AppController::runStoryWithIndex(unsigned index, unsigned exIndex) {
  prepareMenu();
  TrovGameData* g = game();
  // Quests 0 to 7 have a world; the boss quest starts through runBoss.
  if (!g || index >= kBossQuest || exIndex >= kTrovExStoryCount) return;
  g->gameMode = kTrovGameModeStory;
  g->mapType = kTrovQuests[index].mapType;
  story()->selectedIndex = index;
  story()->story[index].exIndex = exIndex;
  runOrReplace(TrovSceneRegistry::sceneNamed(kTrovQuests[index].sceneClass));
}

void AppController::runBoss() {
  prepareMenu();
  TrovGameData* g = game();
  if (!g) return;
  g->gameMode = kTrovGameModeStory;
  // The boss runs in the red world; the quest's extra index is left as saved.
  g->mapType = kTrovMapRed;
  story()->selectedIndex = kBossQuest;
  runOrReplace(TrovSceneRegistry::sceneNamed(kTrovQuests[kBossQuest].sceneClass));
}

}  // namespace cb
