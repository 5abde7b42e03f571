// Web view benchmark: a banner page with one picture and a script, loaded
// (markup parsed, script run, picture fetched through a protocol handler and
// decoded) and drawn into a picture, from the call to the finished drawing.
// One line of figures.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NumberText.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/web/WebContent.h"
#include "platform/ui/web/WebLoader.h"
#include "../BannerPicture.h"

namespace {

using Clock = std::chrono::steady_clock;

// The banner's picture: a gradient, so that it does not compress to nothing.
std::string bannerPNG(int width, int height) {
  // The buffer holds four bytes (red, green, blue, alpha) per pixel, and the product is taken in
  // size_t, not int.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
      // Red rises with x and green with y, each from 0 to just under 255; with a width of 640, x =
      // 320 gives 320 * 255 / 640 = 127.
      p[0] = static_cast<uint8_t>(x * 255 / width);
      p[1] = static_cast<uint8_t>(y * 255 / height);
      p[2] = 128;
      p[3] = 255;
    }
  return cb::bench::encodePNG(pixels, width, height);
}

// Records which of the two delegate callbacks arrived; the wait in main ends as soon as either
// flag is set.
class Done : public cb::Object, public cb::ui::WebViewDelegate {
  CB_OBJECT(Done)

 public:
  bool finished = false, failed = false;
  void webViewDidFinishLoad(cb::ui::WebView*) override { finished = true; }
  void didFailLoadWithError(cb::ui::WebView*, const cb::ui::WebError&) override { failed = true; }
};

constexpr const char* kBanner =
    "<html><head><style>body { margin: 0; background-color: #1a2b3c; } .cta { color: #ffffff; font-size: 12px; }"
    "</style></head><body>"
    "<a href='http://ads.example/click'><img src='banner.png' width='320' height='50'></a>"
    "<p class='cta' id='cta'>Tap to play</p>"
    "<script>var cta = document.getElementById('cta'); cta.textContent = 'Play now - ' + navigator.userAgent.length;"
    "window.addEventListener('load', function () { cta.style.color = '#ffcc00'; });</script>"
    "</body></html>";

// Sorts its own copy and picks index p * size, clamped to the last element, so p = 1.0 gives the
// maximum; 200 samples at p = 0.9 give index 180. An empty vector gives 0.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

void usage() {
  std::printf(
      "cinderbramble-bench-webview [--repeats N] [--scale 1|2]\n"
      "  banner: a 320x50 page with one PNG picture and a script, loaded and drawn at\n"
      "          the scale; median, 90th percentile and worst time from the load call to\n"
      "          the drawn picture (N loads, default 200)\n");
}

}  // namespace

int main(int argc, char** argv) {
  long long repeats = 200, scale = 2;
  for (int i = 1; i < argc; ++i) {
    // Moves i onto the option's value and parses it within [lo, hi]; a missing or out-of-range
    // value ends the process with status 2.
    auto next = [&](long long& out, long long lo, long long hi) {
      if (i + 1 >= argc || !cb::parseWholeNumber(argv[++i], lo, hi, &out)) {
        std::fprintf(stderr, "cinderbramble-bench-webview: %s takes a whole number from %lld to %lld\n", argv[i - 1],
                     lo, hi);
        std::exit(2);
      }
    };
    if (!std::strcmp(argv[i], "--repeats")) {
      next(repeats, 1, 100000);
    } else if (!std::strcmp(argv[i], "--scale")) {
      next(scale, 1, 2);
    } else if (!std::strcmp(argv[i], "--help")) {
      usage();
      return 0;
    } else {
      usage();
      return 2;
    }
  }
  cb::AutoreleasePool pool;
  cb::RunLoop loop;
  cb::ui::WebLoader loader(&loop);
  // One picture of 640x100, twice the 320x50 the page's img asks for, is registered once and
  // served to every load.
  loader.registerProtocol(std::make_shared<cb::bench::BannerPicture>("banner.png", bannerPNG(640, 100)));

  std::vector<double> times;
  size_t drawn = 0;
  for (long long r = 0; r < repeats; ++r) {
    // Objects autoreleased during one load are released at the end of that repeat, not at the end
    // of the run.
    cb::AutoreleasePool inner;
    cb::Ref<Done> done = cb::adopt(new Done());
    // Each repeat uses new content, so every timing includes parsing, the script and the picture
    // fetch; only the loader and the loop are shared.
    cb::Ref<cb::ui::WebContent> content = cb::adopt(new cb::ui::WebContent(nullptr, &loop));
    content->setLoader(&loader);
    content->setDelegate(done.get());
    content->setViewportSize(cb::CGSizeMake(320, 50));
    const auto start = Clock::now();
    content->loadHTMLString(kBanner, "http://ads.example/banner/");
    while (!done->finished && !done->failed) loop.runOnce(0.1);
    cb::ui::WebBitmap picture = content->snapshot(static_cast<float>(scale));
    // The time is recorded before the failure check, so a failed load still adds a sample before
    // the exit.
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (done->failed) {
      std::fprintf(stderr, "cinderbramble-bench-webview: the banner failed to load\n");
      return 1;
    }
    // Adds up the snapshot bytes; the process exits with 1 if all of them were empty.
    drawn += picture.pixels.size();
  }
  std::printf(
      "banner load+draw (320x50 @%lldx, 1 picture, 1 script): median %.2f ms  p90 %.2f ms  worst %.2f ms  (%lld "
      "loads)\n",
      scale, percentile(times, 0.5), percentile(times, 0.9), percentile(times, 1.0), repeats);
  return drawn > 0 ? 0 : 1;
}
