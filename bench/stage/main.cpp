// Stage benchmark: whole arcade stages of the five worlds with their generated
// art, flown by the test pilot on a fixed seed, at 1/60 s a frame.
//
//   scene=drawn world=Red frames=600 engine_ms=... p90_ms=... worst_ms=... frame_ms=... draws=...
//   scene=flown world=Red frames=... wall_ms=... outcome=landed
//
// "drawn" steps and draws every frame headless: engine_ms is the CPU time of a
// frame from the start of the director's frame to the moment it hands the
// finished frame to the surface (simulation, node visit, every draw call
// submitted), without the wait for the software rasteriser: the previous
// frame is finished before the clock starts, and presenting is not counted.
// frame_ms is the whole frame with the rasteriser's work (up to glFinish).
// "flown" steps the same stage without drawing, from the first touch until
// the run's overlay opens; wall_ms is the whole run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/gl/CCGLView.h"
#include "engine/render/CCTextureCache.h"
#include "engine/render/CCSpriteFrameCache.h"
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
#include "engine/base/CCGlobals.h"
#include "platform/gl/RasteriserMemory.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/gl/GL.h"
#include "platform/gl/ForwardingSurface.h"
#include "platform/services/Folders.h"
#include "platform/text/Font.h"

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The surface of the view, noting when the director hands a frame over.
class MarkingSurface : public cb::platform::ForwardingSurface {
 public:
  using ForwardingSurface::ForwardingSurface;
  bool present(GLuint framebuffer, GLuint renderbuffer) override {
    presentedAt = Clock::now();
    return ForwardingSurface::present(framebuffer, renderbuffer);
  }

  Clock::time_point presentedAt;
};

struct Options {
  std::vector<unsigned> worlds{0, 1, 2, 3, 4};
  int frames = 600;
  int warmup = 30;
  unsigned seed = 1;
  unsigned level = 1;
  bool drawn = true, flown = true;
  std::string resources;
};

void usage(FILE* out) {
  std::fprintf(out,
               "usage: cinderbramble-bench-stage [options]\n"
               "  --world N           only world N (0 Red, 1 Ice, 2 Forest, 3 Fire, 4 Machine; default all)\n"
               "  --frames N          measured drawn frames per world (default 600)\n"
               "  --warmup N          drawn frames before measuring (default 30)\n"
               "  --seed N            the random stream's seed (default 1)\n"
               "  --level N           the saved level the stage is made for (default 1)\n"
               "  --only drawn|flown  run one of the two scenes\n"
               "  --resources DIR     the generated resources (default: the build's)\n"
               "  --help\n"
               "Build it optimised for meaningful figures:\n"
               "  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release\n"
               "  ninja -C build/release cinderbramble-bench-stage\n");
}

// Returns -1 to go on, else the exit status.
int parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    long long n = 0;
    if (a == "--help") {
      usage(stdout);
      return 0;
    } else if (a == "--world" && v && cb::parseWholeNumber(v, 0, 4, &n)) {
      o.worlds = {static_cast<unsigned>(n)};
    } else if ((a == "--frames" || a == "--warmup") && v && cb::parseWholeNumber(v, 0, 1000000, &n)) {
      (a == "--frames" ? o.frames : o.warmup) = static_cast<int>(n);
    } else if (a == "--seed" && v && cb::parseWholeNumber(v, 0, 4294967295LL, &n)) {
      o.seed = static_cast<unsigned>(n);
    } else if (a == "--level" && v && cb::parseWholeNumber(v, 1, 100000, &n)) {
      o.level = static_cast<unsigned>(n);
    } else if (a == "--only" && v && (std::string(v) == "drawn" || std::string(v) == "flown")) {
      o.drawn = std::string(v) == "drawn";
      o.flown = !o.drawn;
    } else if (a == "--resources" && v && *v) {
      o.resources = v;
    } else {
      std::fprintf(stderr, "cinderbramble-bench-stage: bad option '%s' (try --help)\n", a.c_str());
      return 2;
    }
    ++i;
  }
  return -1;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

const char* outcomeName(cb::TrovRunOutcome o) {
  switch (o) {
    case cb::TrovRunOutcome::Landed: return "landed";
    case cb::TrovRunOutcome::Crashed: return "crashed";
    default: return "unfinished";
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace cb;
  MainThread::markCurrentAsMain();
  AutoreleasePool pool;
  Options o;
  if (int status = parse(argc, argv, o); status >= 0) return status;
  platform::keepRasteriserMemory();
  // No sound card is needed: the sounds go to OpenAL's null output.
  setenv("ALSOFT_DRIVERS", "null", 0);
  ResourceBundle::mainBundle()->setResourcePath(o.resources.empty() ? CB_RESOURCE_DIR : o.resources);

  // Saved data of its own, thrown away afterwards.
  std::error_code ec;
  const std::filesystem::path data =
      std::filesystem::temp_directory_path(ec) / ("cinderbramble-bench-stage-" + std::to_string(::getpid()));
  std::filesystem::create_directories(data, ec);
  Folders::setDataDirectory(data.string());

  platform::SurfaceOptions so;
  so.width = 480;
  so.height = 320;
  so.vsync = false;
  std::string error;
  std::unique_ptr<platform::Surface> headless = platform::createHeadlessSurface(so, &error);
  if (!headless) {
    std::fprintf(stderr, "cinderbramble-bench-stage: %s\n", error.c_str());
    return 1;
  }
  auto marking = std::make_unique<MarkingSurface>(std::move(headless));
  MarkingSurface* marks = marking.get();
  ManualWallClock wall(1.0);
  WallClock::setCurrent(&wall);
  ManualFrameClock frameClock(&wall);
  Ref<CCGLView> view(CCGLView::viewWithSurface(std::move(marking), kEAGLColorFormatRGBA8, 0, false, false, 0));
  if (!view) {
    std::fprintf(stderr, "cinderbramble-bench-stage: cannot set up the GL view\n");
    return 1;
  }
  CCDirector* director = CCDirector::sharedDirector();
  director->setFrameClock(&frameClock);
  director->setView(view.get());
  director->setProjection(kCCDirectorProjection2D);
  view->layoutSubviews();
  TrovDataManager::prepare();
  // The front end's sheets stay loaded under a stage (the tree is there).
  TrovImageManager::prepare()->prepareMainImage();
  TrovSoundManager::prepare();
  Font::registerFontsInDirectory(ResourceBundle::mainBundle()->resourcePath());
  TrovGameArcade::registerScenes();
  director->runWithScene(CCScene::node());
  director->startAnimation();
  frameClock.step();

  const CGSize size = director->winSize();
  int status = 0;
  // A fresh stage of `world`, shown after one frame.
  auto startStage = [&](unsigned world) -> TrovGame* {
    TrovGameData* g = TrovDataManager::dm()->gameData();
    g->gameMode = kTrovGameModeArcade;
    g->mapType = world;
    g->level = o.level;
    seedRandom(o.seed);
    director->replaceScene(TrovSceneRegistry::sceneNamed(std::string("TrovGame") + AppController::worldName(world)));
    frameClock.step();
    AutoreleasePool::drainCurrent();
    return trovGameInScene(director->runningScene());
  };

  for (unsigned world : o.worlds) {
    const char* name = AppController::worldName(world);
    if (o.drawn) {
      TrovGame* game = startStage(world);
      if (!game) {
        std::fprintf(stderr, "cinderbramble-bench-stage: the %s stage could not be built\n", name);
        return 1;
      }
      TrovAutopilotFinger finger;
      std::vector<double> engine, whole;
      unsigned draws = 0;
      for (int f = 0; f < o.warmup + o.frames; ++f) {
        view->handleInputEvents(finger.eventsForFrame(game, size));
        ::glFinish();
        const unsigned before = globalDrawCount;
        const Clock::time_point start = Clock::now();
        frameClock.step();
        const double ms = std::chrono::duration<double, std::milli>(marks->presentedAt - start).count();
        ::glFinish();
        if (f >= o.warmup) {
          engine.push_back(ms);
          whole.push_back(msSince(start));
          draws = globalDrawCount - before;
        }
        AutoreleasePool::drainCurrent();
      }
      view->handleInputEvents(finger.liftEvents(size));
      std::printf(
          "scene=drawn world=%s frames=%d engine_ms=%.3f p90_ms=%.3f worst_ms=%.3f frame_ms=%.3f draws=%u outcome=%s\n",
          name, o.frames, percentile(engine, 0.5), percentile(engine, 0.9), percentile(engine, 1.0),
          percentile(whole, 0.5), draws, outcomeName(trovRunOutcome(game)));
      std::fflush(stdout);
    }
    if (o.flown) {
      TrovGame* game = startStage(world);
      if (!game) return 1;
      TrovAutopilotFinger finger;
      int frames = 0;
      const Clock::time_point start = Clock::now();
      // Without drawing: the touches and the scheduler alone, as many frames
      // as the stage takes (five minutes at most).
      while (trovRunOutcome(game) == TrovRunOutcome::Running && frames < 60 * 300) {
        view->handleInputEvents(finger.eventsForFrame(game, size));
        wall.advance(1.0 / 60);
        director->scheduler()->update(1.0f / 60);
        AutoreleasePool::drainCurrent();
        ++frames;
      }
      const double ms = msSince(start);
      view->handleInputEvents(finger.liftEvents(size));
      const TrovRunOutcome outcome = trovRunOutcome(game);
      std::printf("scene=flown world=%s frames=%d wall_ms=%.1f outcome=%s\n", name, frames, ms, outcomeName(outcome));
      std::fflush(stdout);
      if (outcome != TrovRunOutcome::Landed) status = 1;
    }
  }
  director->end();
  frameClock.step();
  director->setFrameClock(nullptr);
  TrovSoundManager::purge();
  WallClock::setCurrent(nullptr);
  std::filesystem::remove_all(data, ec);
  return status;
}
