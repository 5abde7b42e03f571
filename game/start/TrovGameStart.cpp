#include "game/start/TrovGameStart.h"

#include "ads/banner/ADKBannerView.h"
#include "ads/mediation/ADKMAdManager.h"
#include "ads/web/ADKJavaScriptController.h"
#include "game/foundation/TrovDataManager.h"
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

namespace cb {

void TrovGameStart::registerGame() {
  ADKInstallWebLayer();   // banners show real pages built by the ad service's script
  ADKInstallMediation();  // mediation responses run their waterfall over the registered adapters
  TrovGameArcade::registerScenes();
  TrovGameStory::registerScenes();
  TrovGameInfinity::registerScenes();
  TrovTutorial::registerScene();
  TrovMain::registerScene();
  TrovTrailer::registerScene();
  TrovStory::registerPanels();
  TrovSocial::install();
}

void TrovGameStart::unregisterGame() {
  TrovStore::stopObservingAtLaunch();
  TrovLinks::setNatterSender(nullptr);
  AppController::setFreeGuideFactory(nullptr);
  TrovStory::unregisterPanels();
  TrovSceneRegistry::clear();
  ADKUseKeyWindowView(nullptr);
  ADKUninstallMediation();
  ADKUninstallWebLayer();
}

Ref<AppController> TrovGameStart::start(CCGLView* view, const TrovStartOptions& options) {
  registerGame();
  Ref<AppController> game = adopt(new AppController());
  if (!game->didFinishLaunching(view)) return nullptr;
  app::Application::shared().finishLaunching();
  // The ad requests' signals measure the banner among the key window's views.
  if (app::Window* window = app::Application::shared().keyWindow()) ADKUseKeyWindowView(window->view());
  // Purchases left unfinished by an earlier launch are granted now.
  TrovStore::openPaymentQueue();
  TrovStore::installPaymentDecider();
  TrovStore::observeAtLaunch();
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
    NotificationCenter::defaultCenter().postNotificationName("Noti_ShowFreeGuide", nullptr);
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
