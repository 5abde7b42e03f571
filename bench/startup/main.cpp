// Start-up benchmark: from the start of a process to the first drawn frame of
// the intro, headless, with a fresh save (the worst case: the save data and
// the install id are created). The parent starts the child N times and
// prints one line with the fastest, the median and the slowest run.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analytics/agent/Tally.h"
#include "audio/SimpleAudioEngine.h"
#include "engine/gl/CCGLView.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/AppController.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/start/TrovGameStart.h"
#include "platform/app/Screen.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NumberText.h"
#include "platform/gl/GL.h"
#include "platform/gl/RasteriserMemory.h"
#include "platform/gl/Surface.h"
#include "platform/services/DataFolderLock.h"
#include "platform/services/Folders.h"

namespace {

double monotonicNow() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

void usage() {
  std::printf(
      "usage: cinderbramble-bench-startup [--runs N]\n"
      "  Starts the game headless N times (default 10) with a fresh save and prints\n"
      "  the time from process start to the first drawn frame of the intro:\n"
      "  startup runs N min MS median MS max MS\n"
      "  Resources: CINDERBRAMBLE_RESOURCES, else the build's app/resources.\n");
}

// The child: the executable's start-up path up to the intro's first frame,
// then the time on stdout.
int child(const std::string& dataDir) {
  using namespace cb;
  platform::keepRasteriserMemory();
  MainThread::markCurrentAsMain();
  AutoreleasePool pool;
  Folders::setDataDirectory(dataDir);
  if (!claimDataFolder("bench")) return 1;
  platform::SurfaceOptions o;
  // As the executable starts: the services while the GL driver loads.
  app::Screen::main().setSize(o.width, o.height);
  AppController::prepareBeforeView();
  std::string error;
  auto surface = platform::createHeadlessSurface(o, &error);
  if (!surface) {
    std::fprintf(stderr, "bench: %s\n", error.c_str());
    return 1;
  }
  ManualWallClock wall(1.0);
  WallClock::setCurrent(&wall);
  ManualFrameClock frames(&wall);
  app::Screen::main().setBrightnessProvider(std::make_unique<app::ValueBrightness>(1.0));
  Ref<CCGLView> view(CCGLView::viewWithSurface(std::move(surface), kEAGLColorFormatRGBA8, 0x81A6, false, false, 0));
  CCDirector::sharedDirector()->setFrameClock(&frames);
  // The game starts as the executable starts it.
  Ref<AppController> game = view ? TrovGameStart::start(view.get()) : nullptr;
  if (!game) return 1;
  // The intro's first frame is drawn when the first scene starts.
  glFinish();
  double drawn = monotonicNow();
  if (view->surface()->presentedFrames() < 1) {
    std::fprintf(stderr, "bench: no frame was drawn\n");
    return 1;
  }
  std::printf("%.9f\n", drawn);
  std::fflush(stdout);
  _exit(0);  // the exit path is not part of the figure
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 10;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--child" && i + 1 < argc) return child(argv[i + 1]);
    if (a == "--runs" && i + 1 < argc) {
      long long n = 0;
      if (!cb::parseWholeNumber(argv[++i], 1, 1000, &n)) {
        std::fprintf(stderr, "bench: --runs takes 1 to 1000\n");
        return 2;
      }
      runs = static_cast<int>(n);
    } else {
      usage();
      return a == "--help" ? 0 : 2;
    }
  }
  if (!std::getenv("CINDERBRAMBLE_RESOURCES")) setenv("CINDERBRAMBLE_RESOURCES", CB_DEFAULT_RESOURCES, 1);
  if (!std::getenv("ALSOFT_DRIVERS")) setenv("ALSOFT_DRIVERS", "null", 1);
  char pattern[] = "/tmp/cb-bench-startup-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  std::vector<double> ms;
  for (int r = 0; r < runs; ++r) {
    std::string dataDir = std::string(pattern) + "/run" + std::to_string(r);
    int fds[2];
    if (pipe(fds) != 0) return 1;
    double start = monotonicNow();
    pid_t pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      execl("/proc/self/exe", argv[0], "--child", dataDir.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[64] = {0};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "bench: run %d failed\n", r);
      return 1;
    }
    ms.push_back((std::strtod(buf, nullptr) - start) * 1000.0);
  }
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
  std::sort(ms.begin(), ms.end());
  std::printf("startup runs %d min %.1f ms median %.1f ms max %.1f ms\n", runs, ms.front(), ms[ms.size() / 2],
              ms.back());
  return 0;
}
