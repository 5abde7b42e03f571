// Main-menu benchmark: the hub over its sky with each of its panels, drawn
// headless at 480x320, and the start of a process up to the first drawn menu
// frame.
//
//   scene=frame panel=TrovMainButtons frames=600 engine_ms=... cpu_ms=... p90_ms=... worst_ms=... draws=...
//   scene=start-intro runs=10 min_ms=... median_ms=... max_ms=... cpu_median_ms=... main_cpu_median_ms=...
//   scene=start runs=10 min_ms=... median_ms=... max_ms=... cpu_median_ms=... main_cpu_median_ms=...
//
// engine_ms is the time of a frame from the start of the director's frame
// to the moment it hands the finished frame to the surface, without the wait
// for the software rasteriser (the previous frame is finished first); cpu_ms
// the main thread's CPU time over the same span. "start-intro" is measured
// from fork to the first drawn and finished frame of the game as launched
// (its intro), "start" to the first menu frame with the menu shown at once
// (the intro's two timed seconds of pictures left out), both with a fresh
// save. cpu_median_ms is the CPU time the process spent until then (every
// thread, the GL driver's included), main_cpu_median_ms the main thread's
// part: on a busy machine the wall time mostly waits for a core.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/CCGlobals.h"
#include "engine/gl/CCGLView.h"
#include "engine/scene/CCDirector.h"
#include "engine/scene/CCScene.h"
#include "game/foundation/AppController.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/frontend/TrovMain.h"
#include "game/frontend/TrovStore.h"
#include "game/start/TrovGameStart.h"
#include "platform/app/Screen.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/gl/ForwardingSurface.h"
#include "platform/gl/GL.h"
#include "platform/gl/RasteriserMemory.h"
#include "platform/gl/Screenshot.h"
#include "platform/services/DataFolderLock.h"
#include "platform/services/Folders.h"
#include "platform/text/Font.h"

namespace {

using Clock = std::chrono::steady_clock;

double monotonicNow() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

class MarkingSurface : public cb::platform::ForwardingSurface {
 public:
  using ForwardingSurface::ForwardingSurface;
  bool present(GLuint framebuffer, GLuint renderbuffer) override {
    presentedAt = Clock::now();
    presentedCpu = threadCpuMs();
    return ForwardingSurface::present(framebuffer, renderbuffer);
  }
  Clock::time_point presentedAt;
  double presentedCpu = 0;
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void usage(FILE* out) {
  std::fprintf(out,
               "usage: cinderbramble-bench-menu [--frames N] [--runs N] [--resources DIR] [--screenshots DIR]\n"
               "  --frames N   measured frames per panel (default 600)\n"
               "  --runs N     processes started for each start-up figure (default 10; 0: none)\n"
               "  --screenshots DIR  also write each panel's last frame as DIR/menu-<panel>.png\n"
               "  Build it optimised: cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release\n"
               "                      ninja -C build/release cinderbramble-bench-menu\n");
}

struct Game {
  std::unique_ptr<cb::ManualWallClock> wall;
  std::unique_ptr<cb::ManualFrameClock> frames;
  cb::Ref<cb::CCGLView> view;
  cb::Ref<cb::AppController> app;
  MarkingSurface* marks = nullptr;
};

// The executable's launch on a headless view (its first frame is the
// intro's), then with `menu` the menu at once.
bool launch(Game& g, const std::string& dataDir, bool menu = true) {
  using namespace cb;
  Folders::setDataDirectory(dataDir);
  if (!claimDataFolder("bench")) return false;
  platform::SurfaceOptions o;
  o.width = 480;
  o.height = 320;
  o.vsync = false;
  // As the executable starts: the services while the GL driver loads.
  app::Screen::main().setSize(o.width, o.height);
  AppController::prepareBeforeView();
  std::string error;
  auto headless = platform::createHeadlessSurface(o, &error);
  if (!headless) {
    std::fprintf(stderr, "bench: %s\n", error.c_str());
    return false;
  }
  auto marking = std::make_unique<MarkingSurface>(std::move(headless));
  g.marks = marking.get();
  g.wall = std::make_unique<ManualWallClock>(1.0);
  WallClock::setCurrent(g.wall.get());
  g.frames = std::make_unique<ManualFrameClock>(g.wall.get());
  app::Screen::main().setBrightnessProvider(std::make_unique<app::ValueBrightness>(1.0));
  g.view = Ref<CCGLView>(CCGLView::viewWithSurface(std::move(marking), kEAGLColorFormatRGBA8, 0x81A6, false, false, 0));
  CCDirector::sharedDirector()->setFrameClock(g.frames.get());
  // The game starts as the executable starts it.
  g.app = g.view ? TrovGameStart::start(g.view.get()) : nullptr;
  if (!g.app) return false;
  if (!menu) return g.view->surface()->presentedFrames() > 0;
  CCDirector::sharedDirector()->startAnimation();
  CCDirector::sharedDirector()->replaceScene(TrovMain::scene());
  g.frames->step();
  return true;
}

int child(const std::string& dataDir, bool menu) {
  cb::platform::keepRasteriserMemory();  // as the executable does
  cb::MainThread::markCurrentAsMain();
  cb::AutoreleasePool pool;
  Game g;
  if (!launch(g, dataDir, menu)) return 1;
  glFinish();
  const double now = monotonicNow();
  timespec process{}, thread{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &process);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &thread);
  std::printf("%.9f %.6f %.6f\n", now, process.tv_sec + process.tv_nsec * 1e-9, thread.tv_sec + thread.tv_nsec * 1e-9);
  std::fflush(stdout);
  _exit(0);  // the exit path is not part of the figure
}

int startFigure(const char* self, int runs, bool menu) {
  char pattern[] = "/tmp/cb-bench-menu-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  std::vector<double> ms, cpu, mainCpu;
  for (int r = 0; r < runs; ++r) {
    const std::string dataDir = std::string(pattern) + "/run" + std::to_string(r);
    int fds[2];
    if (pipe(fds) != 0) return 1;
    const double start = monotonicNow();
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      execl("/proc/self/exe", self, menu ? "--child" : "--child-intro", dataDir.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[128] = {0};
    const ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "bench: start %d failed\n", r);
      return 1;
    }
    char* rest = nullptr;
    ms.push_back((std::strtod(buf, &rest) - start) * 1000.0);
    cpu.push_back(std::strtod(rest, &rest) * 1000.0);
    mainCpu.push_back(std::strtod(rest, nullptr) * 1000.0);
  }
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
  std::sort(ms.begin(), ms.end());
  std::printf("scene=%s runs=%d min_ms=%.1f median_ms=%.1f max_ms=%.1f cpu_median_ms=%.1f main_cpu_median_ms=%.1f\n",
              menu ? "start" : "start-intro", runs, ms.front(), ms[ms.size() / 2], ms.back(), percentile(cpu, 0.5),
              percentile(mainCpu, 0.5));
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace cb;
  int frames = 600, runs = 10;
  std::string shots;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    long long n = 0;
    if ((a == "--child" || a == "--child-intro") && i + 1 < argc) {
      setenv("ALSOFT_DRIVERS", "null", 0);
      return child(argv[i + 1], a == "--child");
    }
    if (a == "--help") {
      usage(stdout);
      return 0;
    }
    if ((a == "--frames" || a == "--runs") && i + 1 < argc && parseWholeNumber(argv[i + 1], 0, 1000000, &n)) {
      (a == "--frames" ? frames : runs) = static_cast<int>(n);
      ++i;
    } else if (a == "--screenshots" && i + 1 < argc) {
      shots = argv[++i];
    } else if (a == "--resources" && i + 1 < argc) {
      setenv("CINDERBRAMBLE_RESOURCES", argv[++i], 1);
    } else {
      usage(stderr);
      return 2;
    }
  }
  if (!std::getenv("CINDERBRAMBLE_RESOURCES")) setenv("CINDERBRAMBLE_RESOURCES", CB_RESOURCE_DIR, 1);
  setenv("ALSOFT_DRIVERS", "null", 0);
  platform::keepRasteriserMemory();
  MainThread::markCurrentAsMain();
  AutoreleasePool pool;
  std::error_code ec;
  const std::filesystem::path data =
      std::filesystem::temp_directory_path(ec) / ("cinderbramble-bench-menu-" + std::to_string(::getpid()));
  Game g;
  if (!launch(g, data.string())) return 1;
  CCDirector* director = CCDirector::sharedDirector();
  // Each panel over the sky, the way the hub opens it.
  struct Panel {
    const char* name;
    void (*open)(TrovMain*);
  };
  const Panel panels[] = {
      {"TrovMainButtons", [](TrovMain* h) { h->createMainButtons(); }},
      {"TrovLounge", [](TrovMain* h) { h->createLounge(); }},
      {"TrovStore", [](TrovMain* h) { h->createStoreWithCallingIndex(TrovStore::kCallingMainButtons); }},
      {"TrovInfo", [](TrovMain* h) { h->createInfo(); }},
  };
  for (const Panel& p : panels) {
    CCScene* s = director->runningScene();
    auto* hub = s && s->children() && s->children()->count() ? dynamic_cast<TrovMain*>(s->children()->objectAtIndex(0))
                                                             : nullptr;
    if (!hub) {
      std::fprintf(stderr, "bench: the menu is not running\n");
      return 1;
    }
    if (CCNode* old = hub->panel()) hub->removeChild(old, true);
    p.open(hub);
    std::vector<double> engine, cpu;
    unsigned draws = 0;
    for (int f = 0; f < 30 + frames; ++f) {
      ::glFinish();
      const unsigned before = globalDrawCount;
      const Clock::time_point start = Clock::now();
      const double startCpu = threadCpuMs();
      g.frames->step();
      const double ms = std::chrono::duration<double, std::milli>(g.marks->presentedAt - start).count();
      if (f >= 30) {
        engine.push_back(ms);
        cpu.push_back(g.marks->presentedCpu - startCpu);
        draws = globalDrawCount - before;
      }
      AutoreleasePool::drainCurrent();
    }
    if (!shots.empty()) {
      std::string error;
      const CGSize px = g.view->surfaceSize();
      if (!platform::saveFramebufferPNG(shots + "/menu-" + p.name + ".png", static_cast<int>(px.width),
                                        static_cast<int>(px.height), &error))
        std::fprintf(stderr, "bench: %s\n", error.c_str());
    }
    std::printf("scene=frame panel=%s frames=%d engine_ms=%.3f cpu_ms=%.3f p90_ms=%.3f worst_ms=%.3f draws=%u\n",
                p.name, frames, percentile(engine, 0.5), percentile(cpu, 0.5), percentile(engine, 0.9),
                percentile(engine, 1.0), draws);
    std::fflush(stdout);
  }
  director->end();
  g.frames->step();
  director->setFrameClock(nullptr);
  g.app = nullptr;
  TrovSoundManager::purge();
  WallClock::setCurrent(nullptr);
  std::filesystem::remove_all(data, ec);
  int status = 0;
  if (runs > 0) status = startFigure(argv[0], runs, false);
  if (runs > 0 && status == 0) status = startFigure(argv[0], runs, true);
  return status;
}
