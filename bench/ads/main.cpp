// Ad benchmark: a banner served by the local ad service on loopback, and an
// arcade stage drawn with that banner on screen.
//
//   scene=banner loads=50 median_ms=... p90_ms=... worst_ms=...
//   scene=stage world=Red frames=600 engine_ms=... p90_ms=... worst_ms=... draws=...
//
// "banner" times loadRequest to adViewDidReceiveAd on the real clock with the
// core script cached (the first load, which fetches it, is not counted): the
// script's call in its hidden page, the ad's fetch over loopback, the page's
// load. "stage" is the stage benchmark's drawn scene (engine_ms: the CPU time
// of a frame from its start to the hand-over of the finished frame, the
// views with the banner included) with the banner over the stage.
// --screenshots DIR writes banner.png (the stage with the served banner) and
// browser.png (the in-app browser with the landing page over the stage).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AdService.h"
#include "ads/banner/ADKBannerView.h"
#include "ads/foundation/ADKSettings.h"
#include "ads/foundation/ADKStatistics.h"
#include "ads/foundation/ADKUserDefaults.h"
#include "ads/web/ADKJavaScriptController.h"
#include "ads/web/ADKOpener.h"
#include "ads/web/ADKViewController.h"
#include "engine/base/CCGlobals.h"
#include "engine/gl/CCGLView.h"
#include "engine/scene/CCDirector.h"
#include "engine/scene/CCScene.h"
#include "engine/scene/CCScheduler.h"
#include "game/foundation/AppController.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovSceneRegistry.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/modes/TrovAutopilotGame.h"
#include "game/modes/TrovGameArcade.h"
#include "game/world/TrovGame.h"
#include "platform/app/Application.h"
#include "platform/app/Screen.h"
#include "platform/app/ViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gl/ForwardingSurface.h"
#include "platform/gl/GL.h"
#include "platform/gl/Screenshot.h"
#include "platform/services/Folders.h"
#include "platform/services/Settings.h"
#include "platform/text/Font.h"
#include "platform/ui/LinkOpener.h"

namespace {

using Clock = std::chrono::steady_clock;
double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

class MarkingSurface : public cb::platform::ForwardingSurface {
 public:
  using ForwardingSurface::ForwardingSurface;
  bool present(GLuint framebuffer, GLuint renderbuffer) override {
    presentedAt = Clock::now();
    return ForwardingSurface::present(framebuffer, renderbuffer);
  }
  Clock::time_point presentedAt;
};

class Receiver : public cb::ADKBannerViewDelegate {
 public:
  void adViewDidReceiveAd(cb::ADKBannerView*) override {
    ++received;
    at = Clock::now();
  }
  void adViewDidFailToReceiveAdWithError(cb::ADKBannerView*, cb::ADKRequestError* e) override {
    ++failed;
    std::fprintf(stderr, "cinderbramble-bench-ads: the banner failed (%ld)\n", e ? e->code() : -1L);
  }
  int received = 0, failed = 0;
  Clock::time_point at;
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Runs the main loop (no clock moves) until `done` or 10 s of real time.
template <class F>
bool pumpUntil(F done) {
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (Clock::now() > end) return false;
    if (cb::RunLoop::main().runOnce(0) == 0) std::this_thread::yield();
  }
  return true;
}

void usage(FILE* out) {
  std::fprintf(out,
               "usage: cinderbramble-bench-ads [options]\n"
               "  --loads N           timed banner loads (default 50)\n"
               "  --frames N          measured drawn frames of the stage (default 600)\n"
               "  --world N           the stage's world (0 Red .. 4 Machine; default 0)\n"
               "  --screenshots DIR   write banner.png and browser.png there\n"
               "  --resources DIR     the generated resources (default: the build's)\n"
               "  --help\n"
               "Build it optimised for meaningful figures (-DCMAKE_BUILD_TYPE=Release).\n");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace cb;
  MainThread::markCurrentAsMain();
  AutoreleasePool pool;
  int loads = 50, frames = 600, warmup = 30;
  unsigned world = 0;
  std::string shots, resources;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    long long n = 0;
    if (a == "--help") {
      usage(stdout);
      return 0;
    } else if ((a == "--loads" || a == "--frames") && v && parseWholeNumber(v, 1, 100000, &n)) {
      (a == "--loads" ? loads : frames) = static_cast<int>(n);
    } else if (a == "--world" && v && parseWholeNumber(v, 0, 4, &n)) {
      world = static_cast<unsigned>(n);
    } else if (a == "--screenshots" && v && *v) {
      shots = v;
    } else if (a == "--resources" && v && *v) {
      resources = v;
    } else {
      std::fprintf(stderr, "cinderbramble-bench-ads: bad option '%s' (try --help)\n", a.c_str());
      return 2;
    }
    ++i;
  }
  setenv("ALSOFT_DRIVERS", "null", 0);
  ResourceBundle::mainBundle()->setResourcePath(resources.empty() ? CB_RESOURCE_DIR : resources);
  std::error_code ec;
  const std::filesystem::path data =
      std::filesystem::temp_directory_path(ec) / ("cinderbramble-bench-ads-" + std::to_string(::getpid()));
  std::filesystem::create_directories(data, ec);
  Folders::setDataDirectory(data.string());
  ADKUserDefaults::setStorePath((data / "defaults.plist").string());
  ui::LinkOpener::shared().setMode(ui::LinkOpener::Mode::Record);

  adservice::AdService service;
  if (!service.start()) {
    std::fprintf(stderr, "cinderbramble-bench-ads: the local ad service cannot start\n");
    return 1;
  }
  Settings::setCurrent(Settings::fromString("[ads]\nstatic_host = \"" + service.baseUrl() + "\"\nad_host = \"" +
                                            service.baseUrl() + "\"\n"));
  ADKInstallWebLayer();

  // The screen, the GL view and the director, as the stage benchmark has them.
  platform::SurfaceOptions so;
  so.width = 480;
  so.height = 320;
  so.vsync = false;
  std::string error;
  std::unique_ptr<platform::Surface> headless = platform::createHeadlessSurface(so, &error);
  if (!headless) {
    std::fprintf(stderr, "cinderbramble-bench-ads: %s\n", error.c_str());
    return 1;
  }
  auto marking = std::make_unique<MarkingSurface>(std::move(headless));
  MarkingSurface* marks = marking.get();
  Ref<CCGLView> view(CCGLView::viewWithSurface(std::move(marking), kEAGLColorFormatRGBA8, 0, false, false, 0));
  if (!view) return 1;
  app::Screen::main().setSize(480, 320);
  Ref<app::Window> window(app::Window::windowWithFrame(CGRectMake(0, 0, 480, 320)));
  window->makeKeyAndVisible();
  Ref<app::ViewController> root(app::ViewController::controller());
  Receiver receiver;
  Ref<ADKBannerView> banner(ADKBannerView::bannerWithAdSize(kADKAdSizeBanner, CGPointMake(80, 270)));
  banner->setAdUnitID("bench-banner");
  banner->setDelegate(&receiver);
  banner->setRootViewController(root);
  window->view()->addSubview(banner);

  // The banner: the first load fetches the script; the rest are timed.
  int status = 0;
  std::vector<double> times;
  for (int i = 0; i <= loads; ++i) {
    const int before = receiver.received;
    const Clock::time_point start = Clock::now();
    banner->loadRequest(ADKRequest::request());
    if (!pumpUntil([&] { return receiver.received > before || receiver.failed; }) || receiver.failed) {
      std::fprintf(stderr, "cinderbramble-bench-ads: no banner arrived\n");
      return 1;
    }
    if (i > 0) times.push_back(msBetween(start, receiver.at));
    AutoreleasePool::drainCurrent();
  }
  std::printf("scene=banner loads=%d median_ms=%.3f p90_ms=%.3f worst_ms=%.3f script_fetches=%zu\n", loads,
              percentile(times, 0.5), percentile(times, 0.9), percentile(times, 1.0),
              service.requestsTo(adservice::AdService::kCoreScriptPath).size());
  std::fflush(stdout);

  // The stage with the banner over it. From here the clocks are the manual ones.
  ManualWallClock wall(WallClock::current().now());
  WallClock::setCurrent(&wall);
  ManualFrameClock frameClock(&wall);
  CCDirector* director = CCDirector::sharedDirector();
  director->setFrameClock(&frameClock);
  director->setView(view.get());
  director->setProjection(kCCDirectorProjection2D);
  director->setOverlayDrawer([&](const CGSize& size, float scale) { window->drawViews(size, scale); });
  view->layoutSubviews();
  TrovDataManager::prepare();
  TrovImageManager::prepare()->prepareMainImage();
  TrovSoundManager::prepare();
  Font::registerFontsInDirectory(ResourceBundle::mainBundle()->resourcePath());
  TrovGameArcade::registerScenes();
  director->runWithScene(CCScene::node());
  director->startAnimation();
  frameClock.step();
  const CGSize size = director->winSize();
  TrovGameData* g = TrovDataManager::dm()->gameData();
  g->gameMode = kTrovGameModeArcade;
  g->mapType = world;
  g->level = 1;
  seedRandom(1);
  const char* name = AppController::worldName(world);
  director->replaceScene(TrovSceneRegistry::sceneNamed(std::string("TrovGame") + name));
  frameClock.step();
  AutoreleasePool::drainCurrent();
  TrovGame* game = trovGameInScene(director->runningScene());
  if (!game) {
    std::fprintf(stderr, "cinderbramble-bench-ads: the stage could not be built\n");
    return 1;
  }
  TrovAutopilotFinger finger;
  std::vector<double> engine;
  unsigned draws = 0;
  auto saveShot = [&](const std::string& file) {
    if (shots.empty()) return;
    std::filesystem::create_directories(shots, ec);
    const std::string path = (std::filesystem::path(shots) / file).string();
    CGSize px = view->surfaceSize();
    if (platform::saveFramebufferPNG(path, static_cast<int>(px.width), static_cast<int>(px.height), &error))
      std::printf("wrote %s\n", path.c_str());
    else std::fprintf(stderr, "cinderbramble-bench-ads: %s\n", error.c_str());
  };
  for (int f = 0; f < warmup + frames; ++f) {
    view->handleInputEvents(finger.eventsForFrame(game, size));
    RunLoop::main().runOnce(0);  // the banner's page and pings, between frames
    ::glFinish();
    const unsigned before = globalDrawCount;
    const Clock::time_point start = Clock::now();
    frameClock.step();
    const double ms = msBetween(start, marks->presentedAt);
    ::glFinish();
    if (f >= warmup) {
      engine.push_back(ms);
      draws = globalDrawCount - before;
    }
    if (f == warmup + frames / 2) saveShot("banner.png");
    AutoreleasePool::drainCurrent();
  }
  view->handleInputEvents(finger.liftEvents(size));
  std::printf("scene=stage world=%s frames=%d engine_ms=%.3f p90_ms=%.3f worst_ms=%.3f draws=%u\n", name, frames,
              percentile(engine, 0.5), percentile(engine, 0.9), percentile(engine, 1.0), draws);
  std::fflush(stdout);

  // The in-app browser with the landing page, over the stage.
  if (!shots.empty()) {
    ADKOpener* opener = createAutoreleased<ADKOpener>();
    opener->viewController = root;
    opener->referringURL = ADKURL::URLWithString(service.baseUrl() + "/adkit/ad");
    opener->openBrowserToURL(ADKURL::URLWithString(service.baseUrl() + "/landing?slot=bench-banner"), 1);
    auto* browser = dynamic_cast<ADKBrowserController*>(root->presentedViewController());
    if (browser && pumpUntil([&] { return browser->webView() && !browser->webView()->isLoading(); })) {
      RunLoop::main().runOnce(0);
      frameClock.step();
      saveShot("browser.png");
      browser->relinquishScreen();
    } else {
      std::fprintf(stderr, "cinderbramble-bench-ads: the browser did not load\n");
      status = 1;
    }
  }
  banner->removeFromSuperview();
  banner = nullptr;
  director->setOverlayDrawer(nullptr);
  director->end();
  frameClock.step();
  director->setFrameClock(nullptr);
  TrovSoundManager::purge();
  WallClock::setCurrent(nullptr);
  ADKUninstallWebLayer();
  ADKSharedStatistics::releaseSharedStatistics();
  service.stop();
  std::filesystem::remove_all(data, ec);
  return status;
}
