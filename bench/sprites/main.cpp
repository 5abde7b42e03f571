// Sprite benchmark: N sprites from one sheet move and spin every frame, in a
// sprite batch node (one draw call) or, with --unbatched, each drawing itself.
// Frames are stepped at a fixed 1/60 s as fast as they can be drawn; after a
// warm-up the program prints one line per scene:
//
//   scene=batched sprites=10000 frames=300 fps=... frame_ms=... engine_ms=... move_ms=...
//     cpu_ms=... all_cpu_ms=... draws=1
//
// With --compare every count runs four times, with the opaque-white program
// choice and the chunked batch draws each off and on (white=0/1 chunks=0/1 on
// the line); every scene after the first replaces the one before, as the game
// changes scenes, and with --screenshot each leaves its last frame.
// --default-allocator leaves glibc's heap thresholds as they are (the game
// sets them at start-up, see RasteriserMemory.h).
//
// cpu_ms is the main thread's CPU time of a frame until it is handed to GL
// (the figure to trust on a busy machine), all_cpu_ms the whole process's CPU time per
// frame, the rasteriser's threads included. frame_ms is the wall time of a
// frame up to glFinish; move_ms the benchmark's
// own code that moves the sprites; engine_ms the rest of the frame until the
// last GL call returns (director, node visit, sprite transforms and quads, and
// handing the work to GL). With --gl-time every GL call is timed as well
// (which costs time of its own): gl_ms is the time spent inside GL calls and
// presenting the frame, and engine_ms leaves it out. Times are per-frame medians.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "app/host/Host.h"
#include "engine/scene/CCDirector.h"
#include "engine/gl/CCGLView.h"
#include "engine/scene/CCScene.h"
#include "engine/base/CCGlobals.h"
#include "engine/gl/CCConfiguration.h"
#include "engine/render/CCSprite.h"
#include "engine/render/CCSpriteBatchNode.h"
#include "engine/render/CCSpriteFrame.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureAtlas.h"
#include "engine/render/Image.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/Object.h"
#include "platform/gl/GL.h"
#include "platform/gl/RasteriserMemory.h"
#include "platform/gl/Screenshot.h"
#include "platform/gl/ForwardingSurface.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// ---- time spent inside GL -----------------------------------------------------

// Every routed GL entry point is wrapped to add its duration to one counter.
double gGLMilliseconds = 0;
cb::gl::Api gRealGL;

template <class Sig>
struct TimedCall;
template <class R, class... A>
struct TimedCall<R(GL_APIENTRY*)(A...)> {
  template <R(GL_APIENTRY* cb::gl::Api::*Member)(A...)>
  static R GL_APIENTRY call(A... args) {
    const Clock::time_point start = Clock::now();
    if constexpr (std::is_void_v<R>) {
      (gRealGL.*Member)(args...);
      gGLMilliseconds += msSince(start);
    } else {
      R result = (gRealGL.*Member)(args...);
      gGLMilliseconds += msSince(start);
      return result;
    }
  }
};

void timeGLCalls() {
  gRealGL = cb::gl::api;
#define CB_TIME(ret, name, params, args) \
  if (gRealGL.name) cb::gl::api.name = &TimedCall<decltype(cb::gl::Api::name)>::call<&cb::gl::Api::name>;
  CB_GL_TABLE(CB_TIME)
#undef CB_TIME
}

// The surface of the view, with the time its presenting takes counted as GL
// time (a window's buffer swap is GL work done outside the routed calls).
class TimedSurface : public cb::platform::ForwardingSurface {
 public:
  using ForwardingSurface::ForwardingSurface;
  bool present(GLuint framebuffer, GLuint renderbuffer) override {
    const Clock::time_point start = Clock::now();
    const bool shown = ForwardingSurface::present(framebuffer, renderbuffer);
    gGLMilliseconds += msSince(start);
    return shown;
  }
};

// ---- the scene ------------------------------------------------------------------

constexpr unsigned kSheetSize = 256;
constexpr unsigned kFrameSize = 32;
constexpr unsigned kFramesPerRow = kSheetSize / kFrameSize;

// A sheet of 64 discs in different colours, each with a notch that shows its rotation.
cb::CCTexture2D* makeSheet() {
  std::vector<uint8_t> px(size_t{kSheetSize} * kSheetSize * 4);
  for (unsigned y = 0; y < kSheetSize; ++y) {
    for (unsigned x = 0; x < kSheetSize; ++x) {
      const unsigned frame = (y / kFrameSize) * kFramesPerRow + x / kFrameSize;
      const float fx = static_cast<float>(x % kFrameSize) - kFrameSize / 2.0f + 0.5f;
      const float fy = static_cast<float>(y % kFrameSize) - kFrameSize / 2.0f + 0.5f;
      const float r = std::sqrt(fx * fx + fy * fy);
      const bool notch = fx > 4 && std::fabs(fy) < 3;
      uint8_t* p = &px[(size_t{y} * kSheetSize + x) * 4];
      const bool inside = r < kFrameSize / 2.0f - 1 && !notch;
      p[0] = static_cast<uint8_t>(80 + (frame * 37) % 176);
      p[1] = static_cast<uint8_t>(80 + (frame * 91) % 176);
      p[2] = static_cast<uint8_t>(80 + (frame * 53) % 176);
      p[3] = inside ? 255 : 0;
    }
  }
  cb::Image* image = cb::Image::imageWithRGBA(kSheetSize, kSheetSize, std::move(px), cb::ImageAlphaInfo::Last);
  return cb::createAutoreleased<cb::CCTexture2D>(
      [&](cb::CCTexture2D* t) { return t->initWithCGImage(image, cb::kCCResolutioniPhone); });
}

// A small deterministic generator, so every run moves the same sprites.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed) {}
  float next() {  // [0, 1)
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<float>(state_ >> 8) / 16777216.0f;
  }

 private:
  uint32_t state_;
};

// Moves every sprite each frame: a straight flight bouncing off the edges and a steady spin.
class Mover : public cb::CCNode {
  CB_OBJECT(Mover)
 public:
  struct Body {
    cb::CCSprite* sprite;  // held by its parent in the scene
    float x, y, vx, vy, spin, angle;
  };

  void add(cb::CCSprite* sprite, Lcg& rng, cb::CGSize area) {
    Body b{sprite, rng.next() * area.width, rng.next() * area.height, (rng.next() - 0.5f) * 200,
           (rng.next() - 0.5f) * 200, (rng.next() - 0.5f) * 360, rng.next() * 360};
    bodies_.push_back(b);
    place(b);
  }
  void setArea(cb::CGSize area) { area_ = area; }

  void update(float dt) override {
    const Clock::time_point start = Clock::now();
    for (Body& b : bodies_) {
      b.x += b.vx * dt;
      b.y += b.vy * dt;
      if (b.x < 0 || b.x > area_.width) b.vx = -b.vx;
      if (b.y < 0 || b.y > area_.height) b.vy = -b.vy;
      b.angle = std::fmod(b.angle + b.spin * dt, 360.0f);
      place(b);
    }
    lastMs_ = msSince(start);
  }
  double lastMs() const { return lastMs_; }

 private:
  static void place(const Body& b) {
    b.sprite->setPosition({b.x, b.y});
    b.sprite->setRotation(b.angle);
  }

  std::vector<Body> bodies_;
  cb::CGSize area_;
  double lastMs_ = 0;
};

struct SceneSetup {
  cb::CCScene* scene;
  Mover* mover;
};

SceneSetup buildScene(cb::CCTexture2D* sheet, unsigned count, bool batched, bool mixed, cb::CGSize area) {
  cb::CCScene* scene = cb::CCScene::node();
  Mover* mover = cb::createAutoreleased<Mover>();
  mover->setArea(area);
  scene->addChild(mover);
  cb::CCNode* parent = batched ? static_cast<cb::CCNode*>(cb::CCSpriteBatchNode::batchNodeWithTexture(sheet, count))
                               : cb::CCNode::node();
  scene->addChild(parent);
  std::vector<cb::Ref<cb::CCSpriteFrame>> frames;
  for (unsigned i = 0; i < kFramesPerRow * kFramesPerRow; ++i) {
    const float fx = static_cast<float>((i % kFramesPerRow) * kFrameSize);
    const float fy = static_cast<float>((i / kFramesPerRow) * kFrameSize);
    frames.emplace_back(cb::CCSpriteFrame::frameWithTexture(sheet, cb::CGRectMake(fx, fy, kFrameSize, kFrameSize)));
  }
  Lcg rng(12345);
  for (unsigned i = 0; i < count; ++i) {
    cb::CCSprite* s = cb::CCSprite::spriteWithSpriteFrame(frames[i % frames.size()]);
    s->setScale(0.5f + rng.next() * 0.5f);
    if (mixed && i % 3 == 1) s->setColor(cb::ccc3(255, 150, 80));
    if (mixed && i % 3 == 2) s->setOpacity(150);
    if (mixed && i % 10 == 0) scene->addChild(s);
    else parent->addChild(s);
    mover->add(s, rng, area);
  }
  mover->scheduleUpdate();
  return {scene, mover};
}

// ---- options --------------------------------------------------------------------

struct Options {
  std::vector<unsigned> counts{1000, 10000};
  bool unbatched = false;
  bool window = false;
  bool glTime = false;
  bool compare = false;
  bool defaultAllocator = false;
  bool mixed = false;
  int white = -1, chunks = -1;  // -1: the renderer's default
  int frames = 300;
  int warmup = 30;
  float width = 480, height = 320;
  float scale = 1;
  std::string screenshot;
};

void usage(FILE* out) {
  std::fprintf(out,
               "usage: cinderbramble-bench-sprites [options]\n"
               "  --sprites N[,N...]  sprite counts, one scene each (default 1000,10000; batched at most %u)\n"
               "  --unbatched         every sprite draws itself instead of through a batch node\n"
               "  --frames N          measured frames per scene (default 300)\n"
               "  --warmup N          frames before measuring (default 30)\n"
               "  --size WxH          view size in points (default 480x320)\n"
               "  --scale 1|2         pixels per point (default 1)\n"
               "  --window            draw into a window instead of offscreen\n"
               "  --gl-time           also time every GL call (gl_ms; slows the frames a little)\n"
               "  --compare           each count with the white-quad program and chunked draws off and on\n"
               "  --default-allocator keep glibc's own heap thresholds\n"
               "  --white 0|1         the opaque-white program choice off or on (default on)\n"
               "  --chunks 0|1        chunked batch draws off or on (default: on with a software\n"
               "                      renderer such as Mesa's llvmpipe, off with a GPU driver)\n"
               "  --mixed             every third sprite tinted or faded and every tenth drawn on its own\n"
               "  --screenshot FILE   write the last frame of the last scene as PNG (with --compare,\n"
               "                      of every scene, as FILE-N-W-C.png for N sprites, white W, chunks C)\n"
               "  --help\n"
               "Build it optimised for meaningful figures:\n"
               "  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release\n"
               "  ninja -C build/release cinderbramble-bench-sprites\n",
               cb::kCCTextureAtlasMaxQuads);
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
    } else if (a == "--unbatched") {
      o.unbatched = true;
    } else if (a == "--window") {
      o.window = true;
    } else if (a == "--gl-time") {
      o.glTime = true;
    } else if (a == "--compare") {
      o.compare = true;
    } else if (a == "--default-allocator") {
      o.defaultAllocator = true;
    } else if (a == "--scale" && v) {
      if (!cb::parseWholeNumber(v, 1, 2, &n)) {
        std::fprintf(stderr, "cinderbramble-bench-sprites: --scale takes 1 or 2\n");
        return 2;
      }
      o.scale = static_cast<float>(n);
      ++i;
    } else if (a == "--mixed") {
      o.mixed = true;
    } else if ((a == "--white" || a == "--chunks") && v) {
      if (!cb::parseWholeNumber(v, 0, 1, &n)) {
        std::fprintf(stderr, "cinderbramble-bench-sprites: %s takes 0 or 1\n", a.c_str());
        return 2;
      }
      (a == "--white" ? o.white : o.chunks) = static_cast<int>(n);
      ++i;
    } else if (a == "--sprites" && v) {
      o.counts.clear();
      std::string list = v;
      size_t pos = 0;
      while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        std::string item = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (!cb::parseWholeNumber(item.c_str(), 1, 1000000, &n)) {
          std::fprintf(stderr, "cinderbramble-bench-sprites: --sprites takes counts from 1 to 1000000\n");
          return 2;
        }
        o.counts.push_back(static_cast<unsigned>(n));
        if (comma == std::string::npos) break;
        pos = comma + 1;
      }
      ++i;
    } else if ((a == "--frames" || a == "--warmup") && v) {
      if (!cb::parseWholeNumber(v, a == "--frames" ? 1 : 0, 1000000, &n)) {
        std::fprintf(stderr, "cinderbramble-bench-sprites: %s takes a whole number\n", a.c_str());
        return 2;
      }
      (a == "--frames" ? o.frames : o.warmup) = static_cast<int>(n);
      ++i;
    } else if (a == "--size" && v) {
      int w = 0, h = 0;
      char extra = 0;
      if (std::sscanf(v, "%dx%d%c", &w, &h, &extra) != 2 || w < 16 || h < 16 || w > 8192 || h > 8192) {
        std::fprintf(stderr, "cinderbramble-bench-sprites: --size takes WxH, each 16 to 8192\n");
        return 2;
      }
      o.width = static_cast<float>(w);
      o.height = static_cast<float>(h);
      ++i;
    } else if (a == "--screenshot" && v && *v) {
      o.screenshot = v;
      ++i;
    } else {
      std::fprintf(stderr, "cinderbramble-bench-sprites: bad option '%s' (try --help)\n", a.c_str());
      return 2;
    }
  }
  if (!o.unbatched) {
    for (unsigned c : o.counts) {
      if (c > cb::kCCTextureAtlasMaxQuads) {
        std::fprintf(stderr, "cinderbramble-bench-sprites: a batch node holds at most %u sprites\n",
                     cb::kCCTextureAtlasMaxQuads);
        return 2;
      }
    }
  }
  return -1;
}

// CPU time of `clock` (this thread's, or the whole process's with the
// rasteriser's threads) in milliseconds.
double cpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  using namespace cb;
  MainThread::markCurrentAsMain();
  AutoreleasePool pool;

  Options o;
  if (int status = parse(argc, argv, o); status >= 0) return status;
  if (!o.defaultAllocator) platform::keepRasteriserMemory();

  // Fixed 1/60 s steps, drawn as fast as possible, in a window too.
  host::HostOptions ho;
  ho.kind = o.window ? host::HostOptions::Kind::Window : host::HostOptions::Kind::Headless;
  ho.surface.width = o.width;
  ho.surface.height = o.height;
  ho.surface.scale = o.scale;
  ho.surface.vsync = false;
  ho.surface.title = "Cinderbramble sprite benchmark";
  ho.manualFrames = true;
  ho.program = "cinderbramble-bench-sprites";
  if (o.glTime)
    ho.wrapSurface = [](std::unique_ptr<platform::Surface> s) -> std::unique_ptr<platform::Surface> {
      return std::make_unique<TimedSurface>(std::move(s));
    };
  std::string error;
  std::unique_ptr<host::Host> h = host::Host::open(ho, &error);
  if (!h) {
    std::fprintf(stderr, "cinderbramble-bench-sprites: %s\n", error.c_str());
    return 1;
  }
  h->attachDirector();
  CCDirector* director = h->director();
  CCGLView* view = h->view();
  ManualFrameClock& frameClock = *h->manualFrames();
  if (o.scale == 2) {
    director->enableRetinaDisplay(true);
    director->setProjection(kCCDirectorProjection2D);
    view->layoutSubviews();
  }
  if (o.glTime) timeGLCalls();

  Ref<CCTexture2D> sheet(makeSheet());
  if (!sheet) {
    std::fprintf(stderr, "cinderbramble-bench-sprites: cannot make the sprite sheet\n");
    return 1;
  }
  struct Run {
    unsigned count;
    bool white, chunks;
  };
  CCConfiguration* config = CCConfiguration::sharedConfiguration();
  std::vector<Run> runs;
  for (unsigned count : o.counts) {
    if (!o.compare) {
      runs.push_back({count, o.white < 0 ? config->whiteQuadProgram() : o.white == 1,
                      o.chunks < 0 ? config->chunkedBatchDraws() : o.chunks == 1});
      continue;
    }
    for (bool chunks : {false, true})
      for (bool white : {false, true}) runs.push_back({count, white, chunks});
  }
  bool first = true;
  int status = 0;
  std::vector<platform::InputEvent> events;
  for (const Run& run : runs) {
    const unsigned count = run.count;
    config->setWhiteQuadProgram(run.white);
    config->setChunkedBatchDraws(run.chunks);
    SceneSetup setup = buildScene(sheet, count, !o.unbatched, o.mixed, director->winSize());
    Ref<Mover> mover(setup.mover);
    if (first) director->runWithScene(setup.scene);
    else director->replaceScene(setup.scene);
    if (first) director->startAnimation();
    first = false;

    std::vector<double> frameMs, engineMs, moveMs, glMs, cpuPerFrame;
    unsigned draws = 0;
    const Clock::time_point sceneStart = Clock::now();
    Clock::time_point measureStart = sceneStart;
    double processStart = 0;
    for (int f = 0; f < o.warmup + o.frames; ++f) {
      if (f == o.warmup) {
        measureStart = Clock::now();
        processStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
      }
      events.clear();
      view->surface()->pollEvents(events);
      if (!view->handleInputEvents(events)) break;

      gGLMilliseconds = 0;
      const unsigned drawsBefore = globalDrawCount;
      const Clock::time_point start = Clock::now();
      const double cpuStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
      frameClock.step();
      const double drawn = msSince(start);
      const double cpu = cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
      const double gl = gGLMilliseconds;
      ::glFinish();
      const double whole = msSince(start);
      AutoreleasePool::drainCurrent();
      if (f < o.warmup) continue;
      draws = globalDrawCount - drawsBefore;
      frameMs.push_back(whole);
      glMs.push_back(gl);
      moveMs.push_back(mover->lastMs());
      cpuPerFrame.push_back(cpu);
      engineMs.push_back(drawn - gl - mover->lastMs());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - measureStart).count();
    const double processMs = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processStart;
    char glPart[32] = "";
    if (o.glTime) std::snprintf(glPart, sizeof glPart, " gl_ms=%.3f", median(glMs));
    std::printf(
        "scene=%s sprites=%u white=%d chunks=%d frames=%zu fps=%.1f frame_ms=%.3f engine_ms=%.3f move_ms=%.3f%s "
        "cpu_ms=%.3f all_cpu_ms=%.3f draws=%u\n",
        o.unbatched ? "unbatched" : "batched", count, run.white ? 1 : 0, run.chunks ? 1 : 0, frameMs.size(),
        seconds > 0 ? static_cast<double>(frameMs.size()) / seconds : 0.0, median(frameMs), median(engineMs),
        median(moveMs), glPart, median(cpuPerFrame),
        frameMs.empty() ? 0.0 : processMs / static_cast<double>(frameMs.size()), draws);
    std::fflush(stdout);
    // Compared scenes each leave their picture, to be compared byte for byte.
    if (o.compare && !o.screenshot.empty()) {
      std::string name = o.screenshot;
      const size_t dot = name.rfind('.');
      const size_t slash = name.rfind('/');
      const size_t at = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : name.size();
      // Appended rather than "-" + ...: GCC 12 warns falsely (-Wrestrict) on that at -O2.
      std::string suffix = "-";
      suffix += std::to_string(count);
      suffix += run.white ? "-1" : "-0";
      suffix += run.chunks ? "-1" : "-0";
      name.insert(at, suffix);
      if (!h->saveScreenshot(name, &error)) {
        std::fprintf(stderr, "cinderbramble-bench-sprites: %s\n", error.c_str());
        status = 1;
        break;
      }
    }
  }

  if (!o.compare && !o.screenshot.empty() && !h->saveScreenshot(o.screenshot, &error)) {
    std::fprintf(stderr, "cinderbramble-bench-sprites: %s\n", error.c_str());
    status = 1;
  }
  gl::resetApi();
  return status;
}
