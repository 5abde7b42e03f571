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
#include "app/host/GameLoop.h"
#include "app/host/Host.h"
#include "audio/SimpleAudioEngine.h"
#include "engine/gl/CCGLView.h"
#include "engine/render/CCDirectorStatsLabels.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/AppController.h"
#include "game/foundation/TrovServices.h"
#include "game/start/TrovGameStart.h"
#include "platform/app/AlertView.h"
#include "platform/app/Application.h"
#include "platform/app/Screen.h"
#include "platform/app/ViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/Object.h"
#include "platform/gl/RasteriserMemory.h"
#include "platform/gl/Surface.h"
#include "platform/services/DataFolderLock.h"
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
  bool guide = false;        // the story guide screen opens over the start
  std::string config, dataDir;
};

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
               "  --guide             open the story guide screen (with its banner ad) at once,\n"
               "                      as the fail screen's guide button does (demos)\n"
               "                      (one at most of --demo, --fly, --endless, --story, --boss, --guide)\n"
               "  --help, --version\n",
               kDefaultHeadlessFrames, kDefaultScreenshot);
}

// "A[,B]": A in [loA, hiA], then optionally B in [loB, hiB] (left as it is
// when absent).
bool parsePair(const char* v, long long loA, long long hiA, long long loB, long long hiB, long long* a,
               long long* b) {
  std::string first = v ? v : "", second;
  const size_t comma = first.find(',');
  if (comma != std::string::npos) {
    second = first.substr(comma + 1);
    first.resize(comma);
  }
  return v && cb::parseWholeNumber(first.c_str(), loA, hiA, a) &&
         (comma == std::string::npos || cb::parseWholeNumber(second.c_str(), loB, hiB, b));
}

bool parse(int argc, char** argv, Options& o, int& exitCode) {
  // Options of which one at most can hold: what the start leads to, and
  // where the frames are drawn. The first one given of each group.
  std::string start, surface;
  auto alone = [&](std::string& group, const std::string& name) {
    if (group.empty()) {
      group = name;
      return true;
    }
    if (group == name) std::fprintf(stderr, "cinderbramble: %s is given twice\n", name.c_str());
    else std::fprintf(stderr, "cinderbramble: %s cannot be used with %s\n", name.c_str(), group.c_str());
    exitCode = 2;
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--demo" || a == "--fly" || a == "--endless" || a == "--story" || a == "--boss" || a == "--guide") &&
        !alone(start, a))
      return false;
    if ((a == "--headless" || a == "--window") && !alone(surface, a)) return false;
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
      long long n = 0;
      if (!parsePair(value("--fly"), 0, 4, 1, 1000, &n, &o.flyLevel)) {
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
      long long n = 0;
      if (!parsePair(value("--story"), 0, 7, 0, 10, &n, &o.storyStage)) {
        std::fprintf(stderr,
                     "cinderbramble: --story takes a quest from 0 to 7, then optionally a stage from 0 to 10\n");
        exitCode = 2;
        return false;
      }
      o.story = static_cast<int>(n);
    } else if (a == "--boss") {
      o.boss = true;
    } else if (a == "--guide") {
      o.guide = true;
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

// The settings the options name and the data folder; false when the
// settings file cannot be read.
bool applySettings(Options& o) {
  using namespace cb;
  if (!o.config.empty() && !Settings::loadCurrentFromFile(o.config)) {
    std::fprintf(stderr, "cinderbramble: cannot read the settings file %s\n", o.config.c_str());
    return false;
  }
  if (!o.dataDir.empty()) Folders::setDataDirectory(o.dataDir);
  if (o.scale == 0) {
    double scale = Settings::current()->get(settings::kScreenScale);
    if (scale != 1.0 && scale != 2.0) {
      std::fprintf(stderr, "cinderbramble: screen.scale must be 1 or 2; using 1\n");
      scale = 1.0;
    }
    o.scale = static_cast<float>(scale);
  }
  return true;
}

cb::host::HostOptions hostOptions(const Options& o) {
  using Kind = cb::host::HostOptions::Kind;
  cb::host::HostOptions ho;
  ho.kind = o.headless || (!o.window && !cb::platform::displayAvailable()) ? Kind::Headless
            : o.window                                                     ? Kind::Window
                                                                           : Kind::WindowElseHeadless;
  ho.surface.width = o.width;
  ho.surface.height = o.height;
  ho.surface.scale = o.scale;
  ho.surface.fullscreen = cb::Settings::current()->get(cb::settings::kScreenFullscreen);
  ho.depthBuffer = true;
  return ho;
}

// The data folder for this game alone, before anything reads or writes
// there; false when another game is using it (said on stderr, and in a
// message box when this one would have opened a window).
bool claimDataFolder(const cb::host::HostOptions& ho) {
  std::string inUse;
  if (cb::claimDataFolder("cinderbramble", &inUse)) return true;
  if (ho.kind != cb::host::HostOptions::Kind::Headless) cb::platform::showMessageBox("Cinderbramble", inUse);
  return false;
}

// What the platform does for a program on this host: the brightness the game
// sees, the screen saver, alerts echoed headless, links opened or recorded.
void prepareApplication(cb::host::Host& h) {
  using namespace cb;
  app::Screen& screen = app::Screen::main();
  const bool headless = h.headless();
  const double brightness = Settings::current()->get(settings::kScreenBrightness);
  // Headless runs never read the machine's backlight: they must repeat.
  if (headless) screen.setBrightnessProvider(std::make_unique<app::ValueBrightness>(brightness));
  else screen.useSystemBrightness(brightness);
  platform::Surface* drawn = h.view()->surface();
  app::Application::shared().setScreenSaverControl([drawn](bool enabled) { drawn->setScreenSaverEnabled(enabled); });
  app::AlertCenter::shared().setEchoToStderr(headless);
  // Links leave the game only from a window, and only when the settings allow.
  ui::LinkOpener::shared().setMode(!headless && Settings::current()->get(settings::kOpenLinks)
                                       ? ui::LinkOpener::Mode::Open
                                       : ui::LinkOpener::Mode::Record);
}

// The statistics readouts and the views over the scene, then the frames.
void startFrames(cb::CCDirector* director, bool stats) {
  using namespace cb;
  if (stats && !CCDirectorStatsLabels::shared()->FPSLabel())
    std::fprintf(stderr, "cinderbramble: cannot show statistics: %s not found among the resources\n",
                 CCDirectorStatsLabels::kCharMapFile);
  director->setDisplayStats(stats);
  // The key window's views are drawn over the scene.
  director->setOverlayDrawer([](const CGSize& size, float scale) {
    if (app::Window* w = app::Application::shared().keyWindow()) w->drawViews(size, scale);
  });
  director->startAnimation();
}

// The last frame as PNG; false when it could not be written.
bool writeScreenshot(const cb::host::Host& h, const std::string& file) {
  std::string error;
  if (!h.saveScreenshot(file, &error)) {
    std::fprintf(stderr, "cinderbramble: %s\n", error.c_str());
    return false;
  }
  const cb::CGSize px = h.view()->surfaceSize();
  std::printf("cinderbramble: wrote %s (%dx%d) after %u frames\n", file.c_str(), static_cast<int>(px.width),
              static_cast<int>(px.height), h.director()->totalFrames());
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
  if (!applySettings(o)) return 2;
  const host::HostOptions ho = hostOptions(o);
  if (!claimDataFolder(ho)) return 1;
  // With crash_reporting on, a crash from here on leaves a report that the
  // analytics agent sends with its next start.
  startCrashReporting("cinderbramble", CB_VERSION);

  app::Screen::main().setSize(o.width, o.height);
  app::Screen::main().setScale(o.scale);
  // The GL driver takes the longest to load: headless, it loads on a thread
  // of its own while the game's services start here. A window opens first,
  // alone: opening it may fork a helper, and a fork while other threads
  // allocate can leave the helper locked before it runs.
  if (!o.demo && ho.kind == host::HostOptions::Kind::Headless) AppController::prepareBeforeView();
  std::string error;
  std::unique_ptr<host::Host> h = host::Host::open(ho, &error);
  if (!h) {
    std::fprintf(stderr, "cinderbramble: %s\n", error.c_str());
    return 1;
  }
  if (h->headless() && o.frames < 0) o.frames = kDefaultHeadlessFrames;
  if (h->headless() && o.screenshot.empty()) o.screenshot = kDefaultScreenshot;
  CCGLView* view = h->view();
  CCDirector* director = h->director();
  // Built with the view, and again when the scale changes.
  if (o.stats) CCDirectorStatsLabels::install();
  prepareApplication(*h);

  Ref<AppController> game;
  if (o.demo) {
    h->attachDirector();
    if (o.scale == 2) director->enableRetinaDisplay(true);
    director->runWithScene(makeDemoScene());
  } else {
    game = TrovGameStart::start(view, {.flyWorld = o.fly,
                                       .flyLevel = static_cast<uint32_t>(o.flyLevel),
                                       .flyEndless = o.flyEndless,
                                       .story = o.story,
                                       .storyStage = static_cast<unsigned>(o.storyStage),
                                       .boss = o.boss,
                                       .guide = o.guide});
    if (!game) {
      std::fprintf(stderr, "cinderbramble: the game could not start\n");
      return 1;
    }
    if (o.scale == 2) director->enableRetinaDisplay(true);
  }
  view->layoutSubviews();
  startFrames(director, o.stats);

  host::GameLoop loop(view, game.get());
  if (o.fly >= 0 || o.story >= 0) loop.flyPilot(o.flyEndless);
  if (o.boss) loop.flyBoss();
  const bool open = h->run(loop.loop(o.frames, o.stats));
  const int status = o.screenshot.empty() || writeScreenshot(*h, o.screenshot) ? 0 : 1;

  // Leaving ends the game the way closing the window does: it saves.
  if (open) app::Application::shared().handleEvent(app::AppEvent::Quit);
  h->shutdown();
  app::Application::shared().reset();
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
