// The game's executable: a desktop window when there is a display, headless
// (offscreen GL) otherwise or when asked, stepping the director at 1/60 s a
// frame either way.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "analytics/agent/Tally.h"
#include "analytics/crash/agent/TallyCrashReporterBridge.h"
#include "app/DemoScene.h"
#include "app/host/BossPilot.h"
#include "app/host/GameKeys.h"
#include "app/host/Host.h"
#include "app/host/StageHost.h"
#include "audio/SimpleAudioEngine.h"
#include "game/foundation/TrovServices.h"
#include "game/foundation/AppController.h"
#include "game/frontend/TrovSocial.h"
#include "game/foundation/TrovGameServiceScreen.h"
#include "game/foundation/TrovDataManager.h"
#include "game/frontend/TrovMain.h"
#include "game/frontend/TrovTrailer.h"
#include "ads/mediation/ADKMAdManager.h"
#include "ads/web/ADKJavaScriptController.h"
#include "game/frontend/TrovStore.h"
#include "game/frontend/TrovStory.h"
#include "game/modes/TrovAutopilotGame.h"
#include "game/modes/TrovGameArcade.h"
#include "game/modes/story/TrovGameStory.h"
#include "game/modes/story/TrovGameEnding.h"
#include "game/modes/story/TrovGameStoryBoss.h"
#include "game/modes/endless/TrovGameInfinity.h"
#include "game/modes/tutorial/TrovTutorial.h"
#include "platform/app/AlertView.h"
#include "platform/app/Application.h"
#include "platform/app/Screen.h"
#include "platform/app/ViewController.h"
#include "engine/scene/CCDirector.h"
#include "engine/gl/CCGLView.h"
#include "engine/render/CCDirectorStatsLabels.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gl/RasteriserMemory.h"
#include "platform/gl/Screenshot.h"
#include "platform/gl/Surface.h"
#include "platform/services/Folders.h"
#include "platform/services/SettingKeys.h"
#include "platform/services/Settings.h"
#include "platform/ui/LinkOpener.h"

namespace {

constexpr int kDefaultHeadlessFrames = 120;
constexpr const char* kDefaultScreenshot = "cinderbramble.png";

struct Options {
  bool headless = false;
  bool window = false;
  int frames = -1;  // -1: until closed (window) or the headless default
  std::string screenshot;
  float width = 480, height = 320, scale = 0;  // scale 0: the setting
  bool stats = false;
  bool demo = false;
  int fly = -1;            // a world whose arcade stage the test pilot flies, or -1
  long long flyLevel = 0;  // its level; 0 keeps the saved one
  bool flyEndless = false;  // the pilot flies an endless run of that world instead
  int story = -1;           // a story quest whose stage the test pilot flies, or -1
  long long storyStage = 0;  // its extended stage
  bool boss = false;         // the boss pilot fights the dragon
  std::string config, dataDir;
};

// Desktop keys for the screen brightness (the "Glaring Cave" puzzle asks the
// player to lower it): '[' darker, ']' brighter.
constexpr int kKeyDarker = '[';
constexpr int kKeyBrighter = ']';
constexpr double kBrightnessStep = 0.05;

void usage(FILE* out) {
  std::fprintf(out,
               "usage: cinderbramble [options]\n"
               "  --headless          draw offscreen (the default when there is no display)\n"
               "  --window            open a window even if no display seems configured\n"
               "  --frames N          stop after N frames (headless default %d)\n"
               "  --screenshot FILE   write the last frame as PNG (headless default %s)\n"
               "  --size WxH          view size in points (default 480x320)\n"
               "  --scale 1|2         pixels per point (default 1)\n"
               "  --stats             show frame rate, frame time and draw calls in the corner\n"
               "                      and print them once a second\n"
               "  --config FILE       read the settings from FILE instead of\n"
               "                      $XDG_CONFIG_HOME/cinderbramble/settings.toml\n"
               "  --data-dir DIR      keep saved data and caches under DIR instead of the XDG folders\n"
               "  --demo              show the engine's demonstration scene instead of the game\n"
               "  --fly WORLD[,LEVEL] start in the arcade stage of WORLD (0 Red, 1 Ice, 2 Forest,\n"
               "                      3 Fire, 4 Machine) and let the test pilot fly it (demos);\n"
               "                      LEVEL (1-1000) is saved as the player's level first\n"
               "  --endless WORLD     the same in an endless run of WORLD (demos)\n"
               "  --story QUEST[,STAGE] the same in story QUEST (0-7), extended STAGE (0-10)\n"
               "  --boss              the boss pilot fights the dragon (the fight earned in the save);\n"
               "                      the ending then waits, paused\n"
               "  --help, --version\n",
               kDefaultHeadlessFrames, kDefaultScreenshot);
}

bool parse(int argc, char** argv, Options& o, int& exitCode) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "cinderbramble: %s needs a value\n", name);
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "--help") {
      usage(stdout);
      exitCode = 0;
      return false;
    } else if (a == "--version") {
      std::printf("cinderbramble %s\n", CB_VERSION);
      exitCode = 0;
      return false;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--window") {
      o.window = true;
    } else if (a == "--stats") {
      o.stats = true;
    } else if (a == "--demo") {
      o.demo = true;
    } else if (a == "--fly") {
      const char* v = value("--fly");
      std::string world = v ? v : "", level;
      const size_t comma = world.find(',');
      if (comma != std::string::npos) {
        level = world.substr(comma + 1);
        world.resize(comma);
      }
      long long n = 0;
      if (!v || !cb::parseWholeNumber(world.c_str(), 0, 4, &n) ||
          (comma != std::string::npos && !cb::parseWholeNumber(level.c_str(), 1, 1000, &o.flyLevel))) {
        std::fprintf(stderr,
                     "cinderbramble: --fly takes a world from 0 to 4, then optionally a level from 1 to 1000\n");
        exitCode = 2;
        return false;
      }
      o.fly = static_cast<int>(n);
    } else if (a == "--endless") {
      const char* v = value("--endless");
      long long n = 0;
      if (!v || !cb::parseWholeNumber(v, 0, 4, &n)) {
        std::fprintf(stderr, "cinderbramble: --endless takes a world from 0 to 4\n");
        exitCode = 2;
        return false;
      }
      o.fly = static_cast<int>(n);
      o.flyEndless = true;
    } else if (a == "--story") {
      const char* v = value("--story");
      std::string quest = v ? v : "", stage;
      const size_t comma = quest.find(',');
      if (comma != std::string::npos) {
        stage = quest.substr(comma + 1);
        quest.resize(comma);
      }
      long long n = 0;
      if (!v || !cb::parseWholeNumber(quest.c_str(), 0, 7, &n) ||
          (comma != std::string::npos && !cb::parseWholeNumber(stage.c_str(), 0, 10, &o.storyStage))) {
        std::fprintf(stderr,
                     "cinderbramble: --story takes a quest from 0 to 7, then optionally a stage from 0 to 10\n");
        exitCode = 2;
        return false;
      }
      o.story = static_cast<int>(n);
    } else if (a == "--boss") {
      o.boss = true;
    } else if (a == "--frames") {
      const char* v = value("--frames");
      long long n = 0;
      if (!v || !cb::parseWholeNumber(v, 1, 100000000, &n)) {
        std::fprintf(stderr, "cinderbramble: --frames takes a positive whole number\n");
        exitCode = 2;
        return false;
      }
      o.frames = static_cast<int>(n);
    } else if (a == "--screenshot") {
      const char* v = value("--screenshot");
      if (!v || !*v) {
        if (v) std::fprintf(stderr, "cinderbramble: --screenshot takes a file name\n");
        exitCode = 2;
        return false;
      }
      o.screenshot = v;
    } else if (a == "--size") {
      const char* v = value("--size");
      int w = 0, h = 0;
      char extra = 0;
      if (!v || std::sscanf(v, "%dx%d%c", &w, &h, &extra) != 2 || w < 16 || h < 16 || w > 8192 || h > 8192) {
        std::fprintf(stderr, "cinderbramble: --size takes WxH, each 16 to 8192\n");
        exitCode = 2;
        return false;
      }
      o.width = static_cast<float>(w);
      o.height = static_cast<float>(h);
    } else if (a == "--scale") {
      const char* v = value("--scale");
      if (!v || (std::strcmp(v, "1") != 0 && std::strcmp(v, "2") != 0)) {
        std::fprintf(stderr, "cinderbramble: --scale takes 1 or 2\n");
        exitCode = 2;
        return false;
      }
      o.scale = static_cast<float>(std::atoi(v));
    } else if (a == "--config" || a == "--data-dir") {
      const char* v = value(a.c_str());
      if (!v || !*v) {
        std::fprintf(stderr, "cinderbramble: %s takes a path\n", a.c_str());
        exitCode = 2;
        return false;
      }
      (a == "--config" ? o.config : o.dataDir) = v;
    } else {
      std::fprintf(stderr, "cinderbramble: unknown option '%s' (try --help)\n", a.c_str());
      exitCode = 2;
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace cb;
  platform::keepRasteriserMemory();
  MainThread::markCurrentAsMain();
  AutoreleasePool pool;

  Options o;
  int exitCode = 0;
  if (!parse(argc, argv, o, exitCode)) return exitCode;
  // The game's managers for the life of the program.
  TrovServices services;
  TrovServices::makeCurrent(&services);

  if (!o.config.empty() && !Settings::loadCurrentFromFile(o.config)) {
    std::fprintf(stderr, "cinderbramble: cannot read the settings file %s\n", o.config.c_str());
    return 2;
  }
  if (!o.dataDir.empty()) Folders::setDataDirectory(o.dataDir);
  // With crash_reporting on, a crash from here on leaves a report that the
  // analytics agent sends with its next start.
  startCrashReporting("cinderbramble", CB_VERSION);
  if (o.scale == 0) {
    double scale = Settings::current()->get(settings::kScreenScale);
    if (scale != 1.0 && scale != 2.0) {
      std::fprintf(stderr, "cinderbramble: screen.scale must be 1 or 2; using 1\n");
      scale = 1.0;
    }
    o.scale = static_cast<float>(scale);
  }

  using Kind = host::HostOptions::Kind;
  host::HostOptions ho;
  ho.kind = o.headless || (!o.window && !platform::displayAvailable()) ? Kind::Headless
            : o.window                                                 ? Kind::Window
                                                                       : Kind::WindowElseHeadless;
  ho.surface.width = o.width;
  ho.surface.height = o.height;
  ho.surface.scale = o.scale;
  ho.surface.fullscreen = Settings::current()->get(settings::kScreenFullscreen);
  ho.depthBuffer = true;
  app::Screen& screen = app::Screen::main();
  screen.setSize(o.width, o.height);
  screen.setScale(o.scale);
  // The GL driver takes the longest to load: headless, it loads on a thread
  // of its own while the game's services start here. A window opens first,
  // alone: opening it may fork a helper, and a fork while other threads
  // allocate can leave the helper locked before it runs.
  if (!o.demo && ho.kind == Kind::Headless) AppController::prepareBeforeView();
  std::string error;
  std::unique_ptr<host::Host> h = host::Host::open(ho, &error);
  if (!h) {
    std::fprintf(stderr, "cinderbramble: %s\n", error.c_str());
    return 1;
  }
  const bool headless = h->headless();
  if (headless && o.frames < 0) o.frames = kDefaultHeadlessFrames;
  if (headless && o.screenshot.empty()) o.screenshot = kDefaultScreenshot;
  CCGLView* view = h->view();
  CCDirector* director = h->director();
  // Built with the view, and again when the scale changes.
  if (o.stats) CCDirectorStatsLabels::install();

  double brightness = Settings::current()->get(settings::kScreenBrightness);
  // Headless runs never read the machine's backlight: they must repeat.
  if (headless) screen.setBrightnessProvider(std::make_unique<app::ValueBrightness>(brightness));
  else screen.useSystemBrightness(brightness);
  app::Application& application = app::Application::shared();
  platform::Surface* drawn = view->surface();
  application.setScreenSaverControl([drawn](bool enabled) { drawn->setScreenSaverEnabled(enabled); });
  app::AlertCenter::shared().setEchoToStderr(headless);
  // Links leave the game only from a window, and only when the settings allow.
  ui::LinkOpener::shared().setMode(!headless && Settings::current()->get(settings::kOpenLinks)
                                       ? ui::LinkOpener::Mode::Open
                                       : ui::LinkOpener::Mode::Record);

  Ref<AppController> game;
  if (o.demo) {
    h->attachDirector();
    if (o.scale == 2) director->enableRetinaDisplay(true);
    director->runWithScene(makeDemoScene());
  } else {
    ADKInstallWebLayer();  // banners show real pages built by the ad service's script
    ADKInstallMediation();  // mediation responses run their waterfall over the registered adapters
    TrovGameArcade::registerScenes();
    TrovGameStory::registerScenes();
    TrovGameInfinity::registerScenes();
    TrovTutorial::registerScene();
    TrovMain::registerScene();
    TrovTrailer::registerScene();
    TrovStory::registerPanels();
    TrovSocial::install();
    game = adopt(new AppController());
    if (!game->didFinishLaunching(view)) {
      std::fprintf(stderr, "cinderbramble: the game could not start\n");
      return 1;
    }
    // Purchases left unfinished by an earlier launch are granted now.
    TrovStore::openPaymentQueue();
    TrovStore::installPaymentDecider();
    TrovStore::observeAtLaunch();
    // Straight into the stage, in place of the intro.
    if (o.fly >= 0 && o.flyEndless) {
      // The endless mode moves one world on from the saved one.
      if (TrovDataManager::dm()) TrovDataManager::dm()->gameData()->mapType = static_cast<uint32_t>(o.fly + 4) % 5;
      game->runInfinity();
    } else if (o.fly >= 0) {
      if (o.flyLevel > 0 && TrovDataManager::dm())
        TrovDataManager::dm()->gameData()->level = static_cast<uint32_t>(o.flyLevel);
      game->runGameWithMapType(static_cast<unsigned>(o.fly));
    } else if (o.story >= 0) {
      game->runStoryWithIndex(static_cast<unsigned>(o.story), static_cast<unsigned>(o.storyStage));
    } else if (o.boss) {
      game->runBoss();
    }
    if (o.scale == 2) director->enableRetinaDisplay(true);
  }
  view->layoutSubviews();
  if (o.stats && !CCDirectorStatsLabels::shared()->FPSLabel())
    std::fprintf(stderr, "cinderbramble: cannot show statistics: %s not found among the resources\n",
                 CCDirectorStatsLabels::kCharMapFile);
  director->setDisplayStats(o.stats);
  // The key window's views are drawn over the scene.
  director->setOverlayDrawer([](const CGSize& size, float scale) {
    if (app::Window* w = app::Application::shared().keyWindow()) w->drawViews(size, scale);
  });
  director->startAnimation();

  // The keyboard's fingers reach the scene only when nothing is over it.
  host::GameKeys keys([&](const platform::InputEvent& e) { view->handleInputEvents({e}); },
                      [&] {
                        if (!game) return false;
                        app::Window* w = application.keyWindow();
                        return game->isDirectorVisible() && !app::AlertCenter::shared().topAlert() &&
                               (!w || w->view()->modalCount() == 0);
                      });

  // Touches go to the top alert, else to what the player sees: a presented
  // screen or the director's view.
  auto route = [&](const platform::InputEvent& e) {
    using Type = platform::InputEvent::Type;
    if (e.type == Type::KeyDown && (e.key == kKeyDarker || e.key == kKeyBrighter)) {
      double now = screen.stepBrightness(e.key == kKeyDarker ? -kBrightnessStep : kBrightnessStep);
      std::printf("cinderbramble: brightness %.2f (%s)\n", now, screen.brightnessProvider()->describe().c_str());
      std::fflush(stdout);
      return;
    }
    if (keys.handleKey(e)) return;
    bool touch = e.type == Type::TouchBegan || e.type == Type::TouchMoved || e.type == Type::TouchEnded ||
                 e.type == Type::TouchCancelled;
    if (touch && game) {
      if (TrovOverlay::handleAlertInput(e)) return;
      // Then the views over the scene: what they take never reaches the game.
      if (app::Window* w = application.keyWindow(); w && w->handleViewInput(e)) return;
      if (!game->isDirectorVisible()) {
        game->navController()->handleInputEvent(e);
        return;
      }
    }
    view->handleInputEvents({e});
  };

  // The test pilot's finger, put down and lifted like the player's.
  host::PilotFlight pilot(director->winSize(), route);
  host::BossPilot bossPilot(director->winSize(), route);
  bool bossOver = false;
  auto flyFrame = [&] {
    if ((o.fly < 0 && o.story < 0 && !o.boss) || !game || !game->isDirectorVisible()) return;
    TrovGame* stage = trovGameInScene(director->runningScene());
    if (o.boss) {
      // The ending waits, paused, for whatever looks at what the victory
      // booked: nothing of its own is booked meanwhile.
      if (bossOver && dynamic_cast<TrovGameEnding*>(stage) && !director->isPausedBy("boss pilot")) {
        director->pause("boss pilot");
        std::printf("cinderbramble: the ending waits after %u frames\n", director->totalFrames());
        std::fflush(stdout);
      }
      auto* boss = dynamic_cast<TrovGameStoryBoss*>(stage);
      if (bossOver || !boss) return;
      const TrovRunOutcome outcome = bossPilot.beforeFrame(boss);
      if (!boss->mDidBossCleared() && outcome == TrovRunOutcome::Running) return;
      bossOver = true;
      bossPilot.lift();
      std::printf("cinderbramble: the test pilot %s after %u frames\n",
                  boss->mDidBossCleared() ? "beat the dragon" : "crashed", director->totalFrames());
      std::fflush(stdout);
      return;
    }
    const TrovRunOutcome outcome = pilot.beforeFrame(stage);
    if (pilot.justEnded(stage)) {
      std::printf("cinderbramble: the test pilot %s after %u frames\n",
                  outcome == TrovRunOutcome::Landed ? "landed on the skewer" : "crashed", director->totalFrames());
      if (o.flyEndless && stage && stage->mUI())
        std::printf("cinderbramble: the endless run flew %.0f m\n",
                    static_cast<double>(stage->mUI()->mRemainDistance()));
      std::fflush(stdout);
    }
  };

  // A full-screen controller may stop the director's frames (the scene
  // stands still under it); the views presented over it still draw, alone,
  // at the frame rate.
  double nextViewsFrame = 0;
  auto drawViewsAlone = [&] {
    app::Window* w = application.keyWindow();
    if (!w || director->isAnimating() || application.state() == app::ApplicationState::Background) return;
    if (w->view()->modalCount() == 0 || !view->context()) return;
    const double now = WallClock::current().now();
    if (now < nextViewsFrame) return;
    nextViewsFrame = now + director->animationInterval();
    view->context()->makeCurrent();
    glClear(GL_COLOR_BUFFER_BIT);
    w->drawViews(director->winSize(), director->contentScaleFactor());
    view->swapBuffers();
  };

  host::Host::Loop loop;
  loop.frames = o.frames;
  loop.stats = o.stats;
  loop.input = route;
  loop.beforeFrame = [&] {
    flyFrame();
    drawViewsAlone();
  };
  const bool open = h->run(loop);

  int status = 0;
  if (!o.screenshot.empty()) {
    if (h->saveScreenshot(o.screenshot, &error)) {
      const CGSize px = view->surfaceSize();
      std::printf("cinderbramble: wrote %s (%dx%d) after %u frames\n", o.screenshot.c_str(),
                  static_cast<int>(px.width), static_cast<int>(px.height), director->totalFrames());
    } else {
      std::fprintf(stderr, "cinderbramble: %s\n", error.c_str());
      status = 1;
    }
  }
  // Leaving ends the game the way closing the window does: it saves.
  if (open) application.handleEvent(app::AppEvent::Quit);
  h->shutdown();
  application.reset();
  game = nullptr;
  // The agent's queue and the audio engine's observers go before the
  // process's statics do.
  services.clear();
  SimpleAudioEngine::end();
  Tally::shutdown();
  h = nullptr;
  WallClock::setCurrent(nullptr);
  return status;
}
