// One host for the director: a window or an offscreen surface, the frame
// clocks (a 60 Hz pacer in a window, a manual 1/60 s clock headless), the GL
// view and the loop that feeds events and frames. The executable, the
// benchmarks and the demo flights run on it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Object.h"
#include "platform/gl/Surface.h"

namespace cb {

class CCDirector;
class CCGLView;

namespace host {

struct HostOptions {
  enum class Kind { Headless, Window, WindowElseHeadless };
  Kind kind = Kind::Headless;
  platform::SurfaceOptions surface;
  bool depthBuffer = false;  // a 24-bit depth buffer beside the colour
  // A window's frames too on the manual 1/60 s clock, drawn as fast as they
  // can be (benchmarks); headless frames always are.
  bool manualFrames = false;
  // Put between the surface and the view (benchmarks time its calls).
  std::function<std::unique_ptr<platform::Surface>(std::unique_ptr<platform::Surface>)> wrapSurface;
  // The name that starts every message the host prints.
  std::string program = "cinderbramble";
};

using SteadyClock = std::chrono::steady_clock;

// What one drawn frame cost: engine_ms runs from the start of the director's
// frame to the moment it hands the finished frame to the surface (the
// previous frame's rasterising is over before it starts); whole_ms also waits
// for the rasteriser (glFinish).
struct FrameTiming {
  double engineMs = 0;
  double engineCpuMs = 0;  // the main thread's CPU time over the same span
  double wholeMs = 0;
  unsigned draws = 0;
};

class Host {
 public:
  // nullptr with `error` set when no surface or view could be made.
  static std::unique_ptr<Host> open(const HostOptions& options, std::string* error);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  bool headless() const { return headless_; }
  CCGLView* view() const { return view_.get(); }
  CCDirector* director() const;
  // The manual clocks (nullptr when a window paces the frames).
  ManualWallClock* wall() const { return manualWall_.get(); }
  ManualFrameClock* manualFrames() const { return manualFrames_; }

  // Gives the director this view with the 2D projection (what the game's
  // application object does itself on launch).
  void attachDirector();

  // One frame: on the manual clock exactly 1/60 s and the run loop's due
  // tasks; with the pacer the run loop waits for it.
  void stepFrame();
  // One drawn frame on the manual clock, timed (see FrameTiming).
  FrameTiming timedFrame();
  // One frame of logic without drawing: the scheduler at 1/60 s.
  void stepLogic();

  // The events the window gathered since the last call (none headless).
  void pollEvents(std::vector<platform::InputEvent>& out);

  struct Loop {
    int frames = -1;  // stop after this many frames; -1: until the window closes
    bool stats = false;
    // Events the application's life cycle did not take.
    std::function<void(const platform::InputEvent&)> input;
    // Before each frame (the pilot's finger, views drawn alone).
    std::function<void()> beforeFrame;
  };
  // Runs until the frames are done, the window closes or the director lets
  // its view go. Returns false when the window was closed.
  bool run(const Loop& loop);

  // The last frame as PNG.
  bool saveScreenshot(const std::string& file, std::string* error) const;

  // Ends the director and stops its frames (also done on destruction, which
  // then lets the manual wall clock go).
  void shutdown();

 private:
  Host() = default;

  std::string program_;
  std::unique_ptr<ManualWallClock> manualWall_;
  std::unique_ptr<FrameClock> frameClock_;
  ManualFrameClock* manualFrames_ = nullptr;
  bool headless_ = false;
  // Held here too: the director drops its view when the game ends it, and
  // the loop still reads the surface.
  Ref<CCGLView> view_;
  SteadyClock::time_point presentedAt_{};
  double presentedCpu_ = 0;
  bool ended_ = false;
};

// The p-quantile (0..1) of `v`, 0 for none.
double percentile(std::vector<double> v, double p);

}  // namespace host
}  // namespace cb
