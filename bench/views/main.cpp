// View-layer benchmark: an arcade stage flown by the test pilot, drawn
// headless at 480x320, first with no views over it, then with 50 views
// (coloured views, labels, buttons, images, spinners and a toolbar's items)
// drawn over it every frame.
//
//   scene=stage views=0 frames=600 engine_ms=... p90_ms=... views_ms=0.000 views_p90_ms=0.000 view_draws=0 cpu_ms=... views_cpu_ms=0.000
//   scene=stage views=50 frames=600 engine_ms=... p90_ms=... views_ms=... views_p90_ms=... view_draws=... cpu_ms=... views_cpu_ms=...
//
// engine_ms: the CPU time of a frame from its start until it is handed to
// the surface (without the software rasteriser's wait, as bench/stage
// measures it); views_ms: the part of it spent drawing the views (building
// the batches and submitting them). The difference of the two engine_ms
// lines is what the views add to a frame. cpu_ms and views_cpu_ms are the
// same spans (medians) in the main thread's own CPU time, which a busy
// machine does not inflate by taking the core away.
//
// With --screenshot, a web view showing a banner page (a coloured
// background, a picture and a line set by its script) joins the views after
// the measured frames, and the last frame is written as PNG.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/host/StageHost.h"
#include "engine/base/CCGlobals.h"
#include "engine/gl/CCGLView.h"
#include "engine/scene/CCDirector.h"
#include "game/world/TrovGame.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gl/GL.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewCompositor.h"
#include "platform/ui/web/WebLoader.h"
#include "platform/ui/web/WebView.h"
#include "../BannerPicture.h"

namespace {

using Clock = std::chrono::steady_clock;
double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The calling thread's CPU time in milliseconds.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

struct Options {
  int frames = 600;
  int warmup = 30;
  unsigned world = 0;
  std::string screenshot;
  std::string resources;
};

void usage(FILE* out) {
  std::fprintf(out,
               "usage: cinderbramble-bench-views [options]\n"
               "  --frames N          measured frames per scene (default 600)\n"
               "  --warmup N          frames before measuring (default 30)\n"
               "  --world N           the stage's world (0 Red .. 4 Machine; default 0)\n"
               "  --screenshot FILE   write the last frame with the views as PNG\n"
               "  --resources DIR     the generated resources (default: the build's)\n"
               "  --help\n"
               "Build it optimised for meaningful figures:\n"
               "  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release\n"
               "  ninja -C build/release cinderbramble-bench-views\n");
}

int parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    long long n = 0;
    if (a == "--help") {
      usage(stdout);
      return 0;
    } else if ((a == "--frames" || a == "--warmup") && v && cb::parseWholeNumber(v, 0, 1000000, &n)) {
      (a == "--frames" ? o.frames : o.warmup) = static_cast<int>(n);
    } else if (a == "--world" && v && cb::parseWholeNumber(v, 0, 4, &n)) {
      o.world = static_cast<unsigned>(n);
    } else if (a == "--screenshot" && v && *v) {
      o.screenshot = v;
    } else if (a == "--resources" && v && *v) {
      o.resources = v;
    } else {
      std::fprintf(stderr, "cinderbramble-bench-views: bad option '%s' (try --help)\n", a.c_str());
      return 2;
    }
    ++i;
  }
  return -1;
}

// Fifty views of the kinds the game's screens use, spread over the screen.
int buildViews(cb::ui::View* root) {
  using namespace cb;
  using namespace cb::ui;
  int count = 0;
  auto add = [&](View* parent, View* v) {
    parent->addSubview(v);
    ++count;
    return v;
  };
  // A banner strip with its picture and close button.
  View* banner = add(root, View::viewWithFrame(CGRectMake(0, 0, 480, 44)));
  banner->setBackgroundColor(Color::rgba(0.1f, 0.1f, 0.2f, 0.85f));
  std::vector<uint8_t> pixels(64 * 32 * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = static_cast<uint8_t>(i % 256);
    pixels[i + 1] = 180;
    pixels[i + 2] = 60;
    pixels[i + 3] = 255;
  }
  for (int i = 0; i < 5; ++i) {
    ImageView* image = ImageView::imageViewWithImage(ui::Image::imageWithPixels(pixels, 64, 32, 2));
    image->setCenter(CGPointMake(30 + 40 * i, 22));
    add(banner, image);
  }
  Label* title = Label::labelWithFrame(CGRectMake(220, 6, 160, 32));
  title->setText("Cinderbramble");
  title->setTextColor(Color::white());
  title->setShadowColor(Color::black());
  add(banner, title);
  // Buttons with titles.
  for (int i = 0; i < 10; ++i) {
    Button* b = Button::buttonWithFrame(CGRectMake(10 + 46 * i, 60, 42, 30), ButtonType::RoundedRect);
    b->setTitle(std::to_string(i + 1), kControlStateNormal);
    add(root, b);
  }
  // Labels in a column.
  for (int i = 0; i < 8; ++i) {
    Label* l = Label::labelWithFrame(CGRectMake(10, 100 + 20 * i, 200, 18));
    l->setText("Line " + std::to_string(i + 1) + " of the guide");
    l->setFont(Label::kDefaultFontName, 14);
    l->setTextColor(Color::rgba(1, 1, 0.6f));
    add(root, l);
  }
  // Coloured boxes, some turned and faded.
  for (int i = 0; i < 18; ++i) {
    View* box = View::viewWithFrame(CGRectMake(230 + 40 * (i % 6), 100 + 40 * static_cast<float>(i / 6), 30, 30));
    box->setBackgroundColor(Color::rgba(0.2f + 0.04f * i, 0.5f, 1 - 0.04f * i, 0.8f));
    if (i % 3 == 0) box->setTransform(CGAffineTransformMakeRotation(0.3f * i));
    if (i % 4 == 0) box->setAlpha(0.5f);
    add(root, box);
  }
  // Spinners.
  for (int i = 0; i < 3; ++i) {
    ActivityIndicatorView* s = ActivityIndicatorView::indicatorWithStyle(ActivityIndicatorStyle::WhiteLarge);
    s->setCenter(CGPointMake(260 + 60 * i, 240));
    s->startAnimating();
    add(root, s);
  }
  // A toolbar with three items (its buttons count as views).
  Toolbar* bar = Toolbar::toolbarWithFrame(CGRectMake(0, 276, 480, Toolbar::kHeight));
  add(root, bar);
  bar->setItems({BarButtonItem::itemWithTitle("Done", nullptr, nullptr), BarButtonItem::flexibleSpace(),
                 BarButtonItem::itemWithTitle("Back", nullptr, nullptr),
                 BarButtonItem::itemWithTitle("Next", nullptr, nullptr)});
  count += 3;
  return count;
}

// The banner page's picture: stripes of four colours, 128 x 32 pixels.
std::string stripesPNG() {
  const int w = 128, h = 32;
  const uint8_t colours[4][3] = {{230, 60, 40}, {250, 200, 30}, {40, 170, 80}, {40, 110, 230}};
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      const uint8_t* c = colours[x * 4 / w];
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
      p[3] = 255;
    }
  return cb::bench::encodePNG(rgba, w, h);
}

class PageDone : public cb::Object, public cb::ui::WebViewDelegate {
  CB_OBJECT(PageDone)

 public:
  bool done = false;
  void webViewDidFinishLoad(cb::ui::WebView*) override { done = true; }
  void didFailLoadWithError(cb::ui::WebView*, const cb::ui::WebError&) override { done = true; }
};

constexpr const char* kBannerPage =
    "<html><body style='margin:0; background-color:#203a6e'>"
    "<img src='stripes.png' width='128' height='32'>"
    "<p id='line' style='color:#ffffff; margin:6px'>banner</p>"
    "<script>document.getElementById('line').textContent = 'A web view over the stage';</script>"
    "</body></html>";

}  // namespace

int main(int argc, char** argv) {
  using namespace cb;
  using host::percentile;
  MainThread::markCurrentAsMain();
  AutoreleasePool pool;
  Options o;
  if (int status = parse(argc, argv, o); status >= 0) return status;
  host::HostOptions ho;
  ho.surface.vsync = false;
  ho.program = "cinderbramble-bench-views";
  std::string error;
  std::unique_ptr<host::StageHost> stages =
      host::StageHost::open(ho, o.resources.empty() ? CB_RESOURCE_DIR : o.resources, &error);
  if (!stages) {
    std::fprintf(stderr, "cinderbramble-bench-views: %s\n", error.c_str());
    return 1;
  }
  host::Host& h = stages->host();
  CCDirector* director = h.director();

  Ref<ui::WindowView> root(ui::WindowView::windowViewWithFrame(CGRectMake(0, 0, 480, 320)));
  ui::ViewCompositor compositor;
  std::vector<double> viewTimes, viewCpu;
  unsigned viewDraws = 0;
  director->setOverlayDrawer([&](const CGSize& size, float scale) {
    const Clock::time_point start = Clock::now();
    const double cpuStart = threadCpuMs();
    compositor.draw(root.get(), size, scale);
    viewCpu.push_back(threadCpuMs() - cpuStart);
    viewTimes.push_back(msBetween(start, Clock::now()));
    viewDraws = compositor.drawer().drawCalls();
  });

  const CGSize size = director->winSize();
  auto touch = [&](const platform::InputEvent& e) { h.view()->handleInputEvents({e}); };
  int status = 0;
  for (int withViews = 0; withViews < 2; ++withViews) {
    int views = withViews ? buildViews(root.get()) : 0;
    TrovGame* game = stages->startStage(o.world, 1, 0);
    if (!game) {
      std::fprintf(stderr, "cinderbramble-bench-views: the stage could not be built\n");
      return 1;
    }
    host::PilotFlight pilot(size, touch);
    std::vector<double> engine, drawn, cpu, drawnCpu;
    for (int f = 0; f < o.warmup + o.frames; ++f) {
      pilot.beforeFrame(game);
      viewTimes.clear();
      viewCpu.clear();
      const host::FrameTiming t = h.timedFrame();
      if (f >= o.warmup) {
        engine.push_back(t.engineMs);
        drawn.push_back(viewTimes.empty() ? 0 : viewTimes.back());
        cpu.push_back(t.engineCpuMs);
        drawnCpu.push_back(viewCpu.empty() ? 0 : viewCpu.back());
      }
    }
    pilot.lift();
    std::printf(
        "scene=stage views=%d frames=%d engine_ms=%.3f p90_ms=%.3f views_ms=%.3f views_p90_ms=%.3f "
        "view_draws=%u cpu_ms=%.3f views_cpu_ms=%.3f\n",
        views, o.frames, percentile(engine, 0.5), percentile(engine, 0.9), percentile(drawn, 0.5),
        percentile(drawn, 0.9), withViews ? viewDraws : 0, percentile(cpu, 0.5), percentile(drawnCpu, 0.5));
    std::fflush(stdout);
  }
  if (!o.screenshot.empty()) {
    // The banner web view joins the views for the picture.
    ui::WebLoader loader;
    loader.registerProtocol(std::make_shared<bench::BannerPicture>("stripes.png", stripesPNG()));
    Ref<PageDone> page = adopt(new PageDone());
    ui::WebView* web = ui::WebView::webViewWithFrame(CGRectMake(230, 136, 240, 80));
    web->content().setLoader(&loader);
    web->setDelegate(page.get());
    root->addSubview(web);
    web->loadHTMLString(kBannerPage, "http://banner.example/");
    for (int i = 0; i < 200 && !page->done; ++i) RunLoop::main().runOnce(0.01);
    for (int f = 0; f < 2; ++f) h.timedFrame();
    web->setDelegate(nullptr);
    if (!h.saveScreenshot(o.screenshot, &error)) {
      std::fprintf(stderr, "cinderbramble-bench-views: %s\n", error.c_str());
      status = 1;
    }
    web->removeFromSuperview();
  }
  director->setOverlayDrawer(nullptr);
  root = nullptr;
  stages = nullptr;
  return status;
}
