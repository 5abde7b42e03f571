/*
 * Opens the game's drawing surface: a window, or headless, with a fallback from one to the other.
 * It wraps the surface so every handed-over frame is timed, then picks a manual or a real frame
 * clock and builds the GL view the director draws into. `run` then repeats polling, dispatching
 * and stepping until the window quits, the director loses its view or the frame budget is spent.
 * `timedFrame` and `stepLogic` step the manual clock for measurements and for logic without
 * drawing. `shutdown` ends the director exactly once.
 */
#include "app/host/Host.h"

#include <algorithm>
#include <cstdio>

#include "engine/base/CCGlobals.h"
#include "engine/gl/CCES2Renderer.h"
#include "engine/gl/CCGLView.h"
#include "engine/scene/CCDirector.h"
#include "engine/scene/CCScheduler.h"
#include "platform/app/Application.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gl/ForwardingSurface.h"
#include "platform/gl/GL.h"
#include "platform/gl/Screenshot.h"

namespace cb::host {
namespace {

// One logic step on the manual clock: 1/60 s of game time per frame.
constexpr double kFrame = 1.0 / 60;
// A window's loop waits at most this long for the pacer.
constexpr double kWindowWait = 1.0 / 240;

// Notes when the director hands a finished frame over, in real and in the
// drawing thread's CPU time.
class MarkingSurface : public platform::ForwardingSurface {
 public:
  // The two pointers aim at the owning Host's fields; `timedFrame` reads them after each step.
  MarkingSurface(std::unique_ptr<platform::Surface> inner, SteadyClock::time_point* presentedAt, double* presentedCpuMs)
      : ForwardingSurface(std::move(inner)), presentedAt_(presentedAt), presentedCpuMs_(presentedCpuMs) {}
  // The mark is taken before the inner surface presents, so the engine time excludes the present
  // itself.
  bool present(GLuint framebuffer, GLuint renderbuffer) override {
    *presentedAt_ = SteadyClock::now();
    *presentedCpuMs_ = threadCPUSeconds() * 1e3;
    return ForwardingSurface::present(framebuffer, renderbuffer);
  }

 private:
  SteadyClock::time_point* presentedAt_;
  double* presentedCpuMs_;
};

// Milliseconds from `a` to `b`, negative if `b` is earlier.
double msBetween(SteadyClock::time_point a, SteadyClock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace

std::unique_ptr<Host> Host::open(const HostOptions& options, std::string* error) {
  using Kind = HostOptions::Kind;
  std::string why;
  bool headless = options.kind == Kind::Headless;
  std::unique_ptr<platform::Surface> surface = headless ? platform::createHeadlessSurface(options.surface, &why)
                                                        : platform::createWindowSurface(options.surface, &why);
  // Only `WindowElseHeadless` falls back; `why` is then overwritten by the headless attempt's
  // reason.
  if (!surface && options.kind == Kind::WindowElseHeadless) {
    std::fprintf(stderr, "%s: %s; drawing headless instead\n", options.program.c_str(), why.c_str());
    headless = true;
    surface = platform::createHeadlessSurface(options.surface, &why);
  }
  if (!surface) {
    if (error) *error = why;
    return nullptr;
  }
  std::unique_ptr<Host> host(new Host());
  host->program_ = options.program;
  host->headless_ = headless;
  // The caller's wrapper sits inside the marking surface, so the mark comes before the wrapper's
  // own present.
  if (options.wrapSurface) surface = options.wrapSurface(std::move(surface));
  surface = std::make_unique<MarkingSurface>(std::move(surface), &host->presentedAt_, &host->presentedCpuMs_);

  // Headless frames run on a manual clock: exactly 1/60 s each, as fast as
  // drawn. Dates stay real: the saved data and the servers see the true time.
  if (headless || options.manualFrames) {
    host->manualWall_ = std::make_unique<ManualWallClock>(1.0);
    host->manualWall_->useRealDates(true);
    // The manual wall clock becomes the process-wide one; the destructor resets it only if it is
    // still the current one.
    WallClock::setCurrent(host->manualWall_.get());
    auto frames = std::make_unique<ManualFrameClock>(host->manualWall_.get());
    // `frameClock_` owns the clock; `manualFrames_` only points to it and marks manual stepping
    // for the rest of the Host.
    host->manualFrames_ = frames.get();
    host->frameClock_ = std::move(frames);
  } else {
    host->frameClock_ = std::make_unique<RealFrameClock>(RunLoop::main());
  }
  host->view_ = Ref<CCGLView>(CCGLView::viewWithSurface(
      std::move(surface), kEAGLColorFormatRGBA8, options.depthBuffer ? kGL_DEPTH_COMPONENT24_OES : 0, false, false, 0));
  // The half-built Host is destroyed here; its destructor still ends the director and restores the
  // wall clock.
  if (!host->view_) {
    if (error) *error = "cannot set up the GL view";
    return nullptr;
  }
  CCDirector::sharedDirector()->setFrameClock(host->frameClock_.get());
  return host;
}

Host::~Host() {
  shutdown();
  if (manualWall_ && &WallClock::current() == manualWall_.get()) WallClock::setCurrent(nullptr);
}

CCDirector* Host::director() const { return CCDirector::sharedDirector(); }

void Host::attachDirector() {
  director()->setView(view_.get());
  director()->setProjection(kCCDirectorProjection2D);
  view_->layoutSubviews();
}

size_t Host::stepFrame() {
  size_t ran = 0;
  if (manualFrames_) {
    // A manual frame steps the clock first, then runs whatever is due without waiting.
    manualFrames_->step();
    ran = RunLoop::main().runOnce(0);
  } else {
    // A real frame waits at most a quarter of a 60 Hz frame for the pacer.
    ran = RunLoop::main().runOnce(kWindowWait);
  }
  AutoreleasePool::drainCurrent();
  return ran;
}

FrameTiming Host::timedFrame() {
  FrameTiming t;
  ::glFinish();
  const unsigned drawsBefore = globalDrawCount;
  const SteadyClock::time_point start = SteadyClock::now();
  const double cpuStart = threadCPUSeconds() * 1e3;
  if (manualFrames_) manualFrames_->step();
  t.engineMs = msBetween(start, presentedAt_);
  t.engineCpuMs = presentedCpuMs_ - cpuStart;
  ::glFinish();
  t.wholeMs = msBetween(start, SteadyClock::now());
  // An unsigned difference, so it stays correct even if the counter wraps.
  t.draws = globalDrawCount - drawsBefore;
  AutoreleasePool::drainCurrent();
  return t;
}

void Host::stepLogic() {
  // Game time and wall time advance together by 1/60 s, and nothing is drawn.
  if (manualWall_) manualWall_->advance(kFrame);
  director()->scheduler()->update(static_cast<float>(kFrame));
  AutoreleasePool::drainCurrent();
}

void Host::pollEvents(std::vector<platform::InputEvent>& out) { view_->surface()->pollEvents(out); }

bool Host::run(const Loop& loop) {
  app::Application& application = app::Application::shared();
  CCDirector* d = director();
  double nextStats = WallClock::current().now() + 1.0;
  bool open = true;
  app::WallClockJumpDetector clockJumps;
  std::vector<platform::InputEvent> events;
  // A director without its view has been ended: nothing more to draw.
  while (open && d->view() == view_.get() &&
         (loop.frames < 0 || d->totalFrames() < static_cast<unsigned>(loop.frames))) {
    events.clear();
    pollEvents(events);
    for (const platform::InputEvent& e : events) {
      // Quit still goes on to the handlers below; the loop ends only after this batch.
      if (e.type == platform::InputEvent::Type::Quit) open = false;
      if (e.type == platform::InputEvent::Type::KeyDown && e.key == platform::kKeyF11) {
        // F11 belongs to the host and reaches neither the application nor the game.
        toggleFullscreen();
        continue;
      }
      if (!application.handleInputEvent(e) && loop.input) loop.input(e);
    }
    // Clock jumps are checked only on real clocks, since the manual clock moves on purpose.
    if (!manualFrames_ && clockJumps.checkSystemClocks()) application.handleEvent(app::AppEvent::TimeChanged);
    if (loop.beforeFrame) loop.beforeFrame();
    stepFrame();
    if (loop.stats && WallClock::current().now() >= nextStats) {
      std::printf("fps %.1f  frame %.3f ms  draws %u\n", d->frameRate(), d->secondsPerFrame() * 1000.0,
                  d->lastDrawCount());
      std::fflush(stdout);
      // Advancing by whole seconds keeps the stats on their schedule, even when a check comes
      // late.
      nextStats += 1.0;
    }
  }
  // False only when the window asked to quit; the frame limit or an ended director return true.
  return open;
}

bool Host::toggleFullscreen() {
  platform::Surface* surface = view_->surface();
  return surface->setFullscreen(!surface->isFullscreen());
}

bool Host::saveScreenshot(const std::string& file, std::string* error) const {
  const CGSize px = view_->surfaceSize();
  // Pixel sizes are truncated to whole numbers.
  const int w = static_cast<int>(px.width), h = static_cast<int>(px.height);
  return platform::saveFramebufferPNG(file, w, h, error);
}

void Host::shutdown() {
  // `ended_` lets both an explicit call and the destructor run this, with the director ended only
  // once.
  if (ended_) return;
  ended_ = true;
  director()->end();
  director()->setFrameClock(nullptr);
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // The index is floor(p·n), clamped to the last element: with 10 values, p = 0.95 gives index 9,
  // p = 0.5 gives index 5, and p = 1 is clamped to 9. An empty list gives 0.
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace cb::host
