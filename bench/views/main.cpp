// View-layer benchmark: an arcade stage flown by the test pilot, drawn
// headless at 480x320, first with no views over it, then with 50 views
// (coloured views, labels, buttons, images, spinners and a toolbar's items)
// drawn over it every frame.
//
//   scene=stage views=0 frames=600 engine_ms=... p90_ms=... views_ms=0.000 views_p90_ms=0.000 view_draws=0
//   scene=stage views=50 frames=600 engine_ms=... p90_ms=... views_ms=... views_p90_ms=... view_draws=...
//
// engine_ms: the CPU time of a frame from its start until it is handed to
// the surface (without the software rasteriser's wait, as bench/stage
// measures it); views_ms: the part of it spent drawing the views (building
// the batches and submitting them). The difference of the two engine_ms
// lines is what the views add to a frame.
//
// With --screenshot, a web view showing a banner page (a coloured
// background, a picture and a line set by its script) joins the views after
// the measured frames, and the last frame is written as PNG.
#include <png.h>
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
#include "game/foundation/TrovSceneRegistry.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/modes/TrovAutopilotGame.h"
#include "game/modes/TrovGameArcade.h"
#include "game/world/TrovGame.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/gl/ForwardingSurface.h"
#include "platform/gl/GL.h"
#include "platform/gl/Screenshot.h"
#include "platform/services/Folders.h"
#include "platform/text/Font.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewCompositor.h"
#include "platform/ui/web/WebLoader.h"
#include "platform/ui/web/WebView.h"

namespace {

using Clock = std::chrono::steady_clock;
double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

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

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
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

// The banner page's picture, served by the page's loader: stripes of four
// colours, 128 x 32 pixels, written as PNG.
struct BannerPicture : cb::ui::WebProtocolHandler {
  bool canHandle(const cb::ui::WebRequest& request) override {
    return request.url.find("/stripes.png") != std::string::npos;
  }
  void startLoading(const cb::ui::WebRequest& request, Respond respond) override {
    cb::ui::WebResponse response;
    response.url = request.url;
    response.mimeType = "image/png";
    response.body = png;
    respond(std::move(response));
  }
  std::string png;
};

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
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

struct PageDone : cb::ui::WebViewDelegate {
  bool done = false;
  void webViewDidFinishLoad(cb::ui::WebView*) override { done = true; }
  void didFailLoadWithError(cb::ui::WebView*, const cb::ui::WebError&) override { done = true; }
};

constexpr const char* kBannerPage =
    "<html><body style='margin:0; background-color:#203a6e'>"
    "<img src='stripes.png' width='128' height='32'>"
    "<p id='line' style='color:#ffffff'>banner</p>"
    "<script>document.getElementById('line').textContent = 'A web view over the stage';</script>"
    "</body></html>";

}  // namespace

int main(int argc, char** argv) {
  using namespace cb;
  MainThread::markCurrentAsMain();
  AutoreleasePool pool;
  Options o;
  if (int status = parse(argc, argv, o); status >= 0) return status;
  setenv("ALSOFT_DRIVERS", "null", 0);
  ResourceBundle::mainBundle()->setResourcePath(o.resources.empty() ? CB_RESOURCE_DIR : o.resources);
  std::error_code ec;
  const std::filesystem::path data =
      std::filesystem::temp_directory_path(ec) / ("cinderbramble-bench-views-" + std::to_string(::getpid()));
  std::filesystem::create_directories(data, ec);
  Folders::setDataDirectory(data.string());

  platform::SurfaceOptions so;
  so.width = 480;
  so.height = 320;
  so.vsync = false;
  std::string error;
  std::unique_ptr<platform::Surface> headless = platform::createHeadlessSurface(so, &error);
  if (!headless) {
    std::fprintf(stderr, "cinderbramble-bench-views: %s\n", error.c_str());
    return 1;
  }
  auto marking = std::make_unique<MarkingSurface>(std::move(headless));
  MarkingSurface* marks = marking.get();
  ManualWallClock wall(1.0);
  WallClock::setCurrent(&wall);
  ManualFrameClock frameClock(&wall);
  Ref<CCGLView> view(CCGLView::viewWithSurface(std::move(marking), kEAGLColorFormatRGBA8, 0, false, false, 0));
  if (!view) return 1;
  CCDirector* director = CCDirector::sharedDirector();
  director->setFrameClock(&frameClock);
  director->setView(view.get());
  director->setProjection(kCCDirectorProjection2D);
  view->layoutSubviews();
  TrovDataManager::prepare();
  TrovImageManager::prepare()->prepareMainImage();
  TrovSoundManager::prepare();
  Font::registerFontsInDirectory(ResourceBundle::mainBundle()->resourcePath());
  TrovGameArcade::registerScenes();
  director->runWithScene(CCScene::node());
  director->startAnimation();
  frameClock.step();

  Ref<ui::WindowView> root(ui::WindowView::windowViewWithFrame(CGRectMake(0, 0, 480, 320)));
  ui::ViewCompositor compositor;
  std::vector<double> viewTimes;
  unsigned viewDraws = 0;
  director->setOverlayDrawer([&](const CGSize& size, float scale) {
    const Clock::time_point start = Clock::now();
    compositor.draw(root.get(), size, scale);
    viewTimes.push_back(msBetween(start, Clock::now()));
    viewDraws = compositor.drawer().drawCalls();
  });

  const CGSize size = director->winSize();
  int status = 0;
  for (int withViews = 0; withViews < 2; ++withViews) {
    int views = withViews ? buildViews(root.get()) : 0;
    TrovGameData* g = TrovDataManager::dm()->gameData();
    g->gameMode = kTrovGameModeArcade;
    g->mapType = o.world;
    seedRandom(1);
    director->replaceScene(TrovSceneRegistry::sceneNamed(std::string("TrovGame") + AppController::worldName(o.world)));
    frameClock.step();
    AutoreleasePool::drainCurrent();
    TrovGame* game = trovGameInScene(director->runningScene());
    if (!game) {
      std::fprintf(stderr, "cinderbramble-bench-views: the stage could not be built\n");
      return 1;
    }
    TrovAutopilotFinger finger;
    std::vector<double> engine, drawn;
    for (int f = 0; f < o.warmup + o.frames; ++f) {
      view->handleInputEvents(finger.eventsForFrame(game, size));
      ::glFinish();
      viewTimes.clear();
      const Clock::time_point start = Clock::now();
      frameClock.step();
      const double ms = msBetween(start, marks->presentedAt);
      ::glFinish();
      if (f >= o.warmup) {
        engine.push_back(ms);
        drawn.push_back(viewTimes.empty() ? 0 : viewTimes.back());
      }
      AutoreleasePool::drainCurrent();
    }
    view->handleInputEvents(finger.liftEvents(size));
    std::printf(
        "scene=stage views=%d frames=%d engine_ms=%.3f p90_ms=%.3f views_ms=%.3f views_p90_ms=%.3f "
        "view_draws=%u\n",
        views, o.frames, percentile(engine, 0.5), percentile(engine, 0.9), percentile(drawn, 0.5),
        percentile(drawn, 0.9), withViews ? viewDraws : 0);
    std::fflush(stdout);
  }
  if (!o.screenshot.empty()) {
    // The banner web view joins the views for the picture.
    ui::WebLoader loader;
    auto picture = std::make_shared<BannerPicture>();
    picture->png = stripesPNG();
    loader.registerProtocol(picture);
    PageDone page;
    ui::WebView* web = ui::WebView::webViewWithFrame(CGRectMake(230, 226, 240, 48));
    web->content().setLoader(&loader);
    web->setDelegate(&page);
    root->addSubview(web);
    web->loadHTMLString(kBannerPage, "http://banner.example/");
    for (int i = 0; i < 200 && !page.done; ++i) RunLoop::main().runOnce(0.01);
    for (int f = 0; f < 2; ++f) frameClock.step();
    ::glFinish();
    web->setDelegate(nullptr);
    CGSize px = view->surfaceSize();
    if (!platform::saveFramebufferPNG(o.screenshot, static_cast<int>(px.width), static_cast<int>(px.height), &error)) {
      std::fprintf(stderr, "cinderbramble-bench-views: %s\n", error.c_str());
      status = 1;
    }
    web->removeFromSuperview();
  }
  root = nullptr;
  director->end();
  frameClock.step();
  director->setFrameClock(nullptr);
  TrovSoundManager::purge();
  WallClock::setCurrent(nullptr);
  std::filesystem::remove_all(data, ec);
  return status;
}
