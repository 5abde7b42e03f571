#include "game/start/TrovGameStart.h"

#include "ads/banner/ADKBannerView.h"
#include "ads/foundation/ADKUserDefaults.h"
#include "ads/mediation/ADKMAdManager.h"
#include "ads/web/ADKJavaScriptController.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovGameCenter.h"
#include "game/foundation/TrovSceneRegistry.h"
#include "game/frontend/TrovLinks.h"
#include "game/frontend/TrovMain.h"
#include "game/frontend/TrovSocial.h"
#include "game/frontend/TrovStore.h"
#include "game/frontend/TrovStory.h"
#include "game/frontend/TrovTrailer.h"
#include "game/modes/TrovGameArcade.h"
#include "game/modes/endless/TrovGameInfinity.h"
#include "game/modes/story/TrovGameStory.h"
#include "game/modes/tutorial/TrovTutorial.h"
#include "platform/app/Application.h"
#include "platform/app/ViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/PaymentQueue.h"

namespace cb {

namespace {

// One thing the start puts in place and what takes it away again; they are
// taken away in the reverse order.
struct StartHook {
  void (*install)();
  void (*uninstall)();
};

void registerScenes() {
  TrovGameArcade::registerScenes();
  TrovGameStory::registerScenes();
  TrovGameInfinity::registerScenes();
  TrovTutorial::registerScene();
  TrovMain::registerScene();
  TrovTrailer::registerScene();
}

void uninstallSocial() {
  TrovLinks::setNatterSender(nullptr);
  AppController::setFreeGuideFactory(nullptr);
}

// What the game registers with the layers below it.
constexpr StartHook kGameHooks[] = {
    // Banners show real pages built by the ad service's script.
    {ADKInstallWebLayer, ADKUninstallWebLayer},
    // Mediation responses run their waterfall over the registered adapters.
    {ADKInstallMediation, ADKUninstallMediation},
    {registerScenes, TrovSceneRegistry::clear},
    {TrovStory::registerPanels, TrovStory::unregisterPanels},
    {TrovSocial::install, uninstallSocial},
};

// The ad requests' signals measure the banner among the key window's views.
void useKeyWindowView() {
  if (app::Window* window = app::Application::shared().keyWindow()) ADKUseKeyWindowView(window->view());
}
void forgetKeyWindowView() { ADKUseKeyWindowView(nullptr); }

// Purchases made with no decider wait.
void removePaymentDecider() { PaymentQueue::defaultQueue().setDecider(nullptr); }

// What the launch adds, once the window is there and the payment queue open.
constexpr StartHook kLaunchHooks[] = {
    {useKeyWindowView, forgetKeyWindowView},
    {TrovStore::installPaymentDecider, removePaymentDecider},
    // Purchases left unfinished by an earlier launch are granted now.
    {TrovStore::observeAtLaunch, TrovStore::stopObservingAtLaunch},
};

template <size_t N>
void install(const StartHook (&hooks)[N]) {
  for (const StartHook& hook : hooks) hook.install();
}
template <size_t N>
void uninstall(const StartHook (&hooks)[N]) {
  for (size_t i = N; i-- > 0;) hooks[i].uninstall();
}

}  // namespace

void TrovGameStart::registerGame() { install(kGameHooks); }

void TrovGameStart::unregisterGame() {
  uninstall(kLaunchHooks);
  uninstall(kGameHooks);
}

Ref<AppController> TrovGameStart::start(CCGLView* view, const TrovStartOptions& options) {
  // Some kept files are written only once their owner starts (the ad SDK's
  // defaults once an ad is asked for, the game service's once the menu
  // opens): what killed writes of them left goes at every start all the same.
  ADKUserDefaults::removeKilledWrites();
  TrovGameCenter::removeKilledWrites();
  registerGame();
  Ref<AppController> game = adopt(new AppController());
  if (!game->didFinishLaunching(view)) return nullptr;
  app::Application::shared().finishLaunching();
  TrovStore::openPaymentQueue();
  install(kLaunchHooks);
  if (options.story >= 0) {
    game->runStoryWithIndex(static_cast<unsigned>(options.story), options.storyStage);
    return game;
  }
  if (options.boss) {
    game->runBoss();
    return game;
  }
  if (options.guide) {
    // What the fail screen's guide button asks for.
    NotificationCenter::defaultCenter().postNotificationName(AppController::kShowFreeGuideNotification, nullptr);
    return game;
  }
  if (options.flyWorld < 0) return game;
  TrovDataManager* dm = TrovDataManager::dm();
  if (options.flyEndless) {
    // The endless mode moves one world on from the saved one.
    if (dm) dm->gameData()->mapType = static_cast<uint32_t>(options.flyWorld + 4) % 5;
    game->runInfinity();
  } else {
    if (options.flyLevel > 0 && dm) dm->gameData()->level = options.flyLevel;
    game->runGameWithMapType(static_cast<unsigned>(options.flyWorld));
  }
  return game;
}

}  // namespace cb
