// Ad benchmark: a banner served by the local ad service on loopback, and an
// arcade stage drawn with that banner on screen.
//
//   scene=banner loads=50 median_ms=... p90_ms=... worst_ms=...
//   scene=stage world=Red frames=600 engine_ms=... cpu_ms=... p90_ms=... worst_ms=... draws=...
//
// "banner" times loadRequest to adViewDidReceiveAd on the real clock with the
// core script cached (the first load, which fetches it, is not counted): the
// script's call in its hidden page, the ad's fetch over loopback, the page's
// load. "stage" is the stage benchmark's drawn scene on the shared stage host
// (engine_ms: from the start of a frame to the hand-over of the finished
// frame, the views with the banner included; cpu_ms: the main thread's CPU
// time of that frame) with the banner over the stage.
// --screenshots DIR writes banner.png (the stage with the served banner),
// browser.png (the in-app browser with the landing page over the stage) and
// guide.png (the guide screen over the stopped stage, its banner served).
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AdService.h"
#include "ads/banner/ADKBannerView.h"
#include "ads/foundation/ADKSettings.h"
#include "ads/foundation/ADKStatistics.h"
#include "ads/web/ADKJavaScriptController.h"
#include "ads/web/ADKOpener.h"
#include "ads/web/ADKViewController.h"
#include "app/host/StageHost.h"
#include "engine/gl/CCGLView.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/AppController.h"
#include "game/frontend/TrovGuideViewController.h"
#include "game/world/TrovGame.h"
#include "platform/app/Screen.h"
#include "platform/app/ViewController.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gl/GL.h"
#include "platform/gl/RasteriserMemory.h"
#include "platform/services/Settings.h"
#include "platform/ui/LinkOpener.h"
#include "platform/ui/ViewAnimator.h"

namespace {

using Clock = std::chrono::steady_clock;
double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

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

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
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
  platform::keepRasteriserMemory();
  host::HostOptions ho;
  ho.surface.width = 480;
  ho.surface.height = 320;
  ho.surface.vsync = false;
  ho.program = "cinderbramble-bench-ads";
  std::string error;
  std::unique_ptr<host::StageHost> stages =
      host::StageHost::open(ho, resources.empty() ? CB_RESOURCE_DIR : resources, &error);
  if (!stages) {
    std::fprintf(stderr, "cinderbramble-bench-ads: %s\n", error.c_str());
    return 1;
  }
  host::Host& h = stages->host();
  CCDirector* director = h.director();
  ui::LinkOpener::shared().setMode(ui::LinkOpener::Mode::Record);

  adservice::AdService service;
  if (!service.start()) {
    std::fprintf(stderr, "cinderbramble-bench-ads: the local ad service cannot start\n");
    return 1;
  }
  Settings::setCurrent(Settings::fromString("[ads]\nstatic_host = \"" + service.baseUrl() + "\"\nad_host = \"" +
                                            service.baseUrl() + "\"\n[guide]\nad_unit_id = \"guide-banner\"\n"));
  ADKInstallWebLayer();

  // The banner in the key window, whose views are drawn over the stage.
  app::Screen::main().setSize(480, 320);
  Ref<app::Window> window(app::Window::windowWithFrame(CGRectMake(0, 0, 480, 320)));
  window->makeKeyAndVisible();
  director->setOverlayDrawer([&](const CGSize& size, float scale) { window->drawViews(size, scale); });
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
              host::percentile(times, 0.5), host::percentile(times, 0.9), host::percentile(times, 1.0),
              service.requestsTo(adservice::AdService::kCoreScriptPath).size());
  std::fflush(stdout);

  // The stage with the banner over it, on the host's manual clocks.
  TrovGame* game = stages->startStage(world, 1, 1);
  if (!game) {
    std::fprintf(stderr, "cinderbramble-bench-ads: the stage could not be built\n");
    return 1;
  }
  const char* name = AppController::worldName(world);
  host::PilotFlight pilot(director->winSize(), [&](const platform::InputEvent& e) { h.view()->handleInputEvents({e}); });
  std::vector<double> engine, cpu;
  unsigned draws = 0;
  auto saveShot = [&](const std::string& file) {
    if (shots.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(shots, ec);
    const std::string path = shots + "/" + file;
    if (h.saveScreenshot(path, &error)) std::printf("wrote %s\n", path.c_str());
    else std::fprintf(stderr, "cinderbramble-bench-ads: %s\n", error.c_str());
  };
  for (int f = 0; f < warmup + frames; ++f) {
    pilot.beforeFrame(game);
    RunLoop::main().runOnce(0);  // the banner's page and pings, between frames
    const double cpuStart = threadCpuMs();
    const host::FrameTiming t = h.timedFrame();
    const double cpuMs = threadCpuMs() - cpuStart;
    if (f >= warmup) {
      engine.push_back(t.engineMs);
      cpu.push_back(cpuMs);
      draws = t.draws;
    }
    if (f == warmup + frames / 2) saveShot("banner.png");
    AutoreleasePool::drainCurrent();
  }
  pilot.lift();
  std::printf("scene=stage world=%s frames=%d engine_ms=%.3f cpu_ms=%.3f p90_ms=%.3f worst_ms=%.3f draws=%u\n", name,
              frames, host::percentile(engine, 0.5), host::percentile(cpu, 0.5), host::percentile(engine, 0.9),
              host::percentile(engine, 1.0), draws);
  std::fflush(stdout);

  // The in-app browser with the landing page, over the stage.
  if (!shots.empty()) {
    ADKOpener* opener = createAutoreleased<ADKOpener>();
    opener->viewController = root;
    opener->referringURL = ADKURL::URLWithString(service.baseUrl() + "/adkit/ad");
    opener->openBrowserToURL(ADKURL::URLWithString(service.baseUrl() + "/landing?slot=bench-banner"), 1);
    auto* browser = dynamic_cast<ADKBrowserController*>(root->presentedViewController());
    if (browser && pumpUntil([&] { return browser->webView() && !browser->webView()->isLoading(); })) {
      h.stepFrame();
      saveShot("browser.png");
      browser->relinquishScreen();
    } else {
      std::fprintf(stderr, "cinderbramble-bench-ads: the browser did not load\n");
      status = 1;
    }
  }
  // The guide screen over the stage: the director stops, the views draw alone.
  if (!shots.empty()) {
    TrovGuideSetup setup;
    setup.storyIndex = 2;
    setup.storyName = "The Ice Cave";
    setup.localeIdentifier = "en_US";
    Ref<TrovGuideViewController> guide(TrovGuideViewController::controllerWithSetup(setup));
    guide->setDirector(director);
    root->presentViewController(guide, false);
    ADKBannerView* guideBanner = guide->mBannerView();
    bool served = guideBanner && pumpUntil([&] { return guideBanner->adObject()->state() == kADKStateLoaded; });
    for (int f = 0; served && f < 60; ++f) {  // the banner slides in
      h.stepFrame();
      if (h.wall() && !director->isAnimating()) h.wall()->advance(1.0 / 60);  // the stopped director moves no clock
      ui::ViewAnimator::shared().update();
      h.view()->context()->makeCurrent();
      glClear(GL_COLOR_BUFFER_BIT);
      window->drawViews(director->winSize(), director->contentScaleFactor());
      h.view()->swapBuffers();
    }
    if (served) saveShot("guide.png");
    else {
      std::fprintf(stderr, "cinderbramble-bench-ads: the guide's banner did not arrive\n");
      status = 1;
    }
    guide->dismissViewController(false);
  }
  banner->removeFromSuperview();
  banner = nullptr;
  director->setOverlayDrawer(nullptr);
  ADKUninstallWebLayer();
  ADKSharedStatistics::releaseSharedStatistics();
  service.stop();
  stages = nullptr;
  return status;
}
