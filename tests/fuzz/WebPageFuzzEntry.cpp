/*
 * Loads the input as an HTML page in a web view on a private run loop and a manual clock. Every
 * request the page makes is answered with the same bytes by EchoHandler. The page is run for
 * simulated time, evaluated, tapped, laid out and snapshotted, and each stage's output is checked.
 * The view is destroyed before the loop drains what remains queued.
 */
#include "tests/fuzz/WebPageFuzzEntry.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/web/WebContent.h"
#include "platform/ui/web/WebLoader.h"

namespace cb::fuzz {

namespace {

// Every sub-resource is answered with the page itself: scripts and pictures
// named by the input get its bytes, and nothing leaves the process.
struct EchoHandler : ui::WebProtocolHandler {
  // The input's bytes, returned as the body of every request.
  std::string body;
  bool canHandle(const ui::WebRequest&) override { return true; }
  void startLoading(const ui::WebRequest& request, Respond respond) override {
    ui::WebResponse response;
    response.url = request.url;
    response.body = body;
    respond(std::move(response));
  }
};

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

int webPageFuzzOne(const uint8_t* data, size_t size) {
  AutoreleasePool pool;
  // The clock moves only when advance is called, so timers fire the same way on each replay of an
  // input.
  ManualWallClock clock(1000.0);
  RunLoop loop(&clock);
  ui::WebLoader loader(&loop);
  auto echo = std::make_shared<EchoHandler>();
  echo->body.assign(reinterpret_cast<const char*>(data), size);
  loader.registerProtocol(echo);
  {
    Ref<ui::WebContent> content = adopt(new ui::WebContent(nullptr, &loop));
    content->setLoader(&loader);
    // The limits are 0.02 s per script call and per document script, and a 4 MiB heap (4u << 20 =
    // 4,194,304 bytes).
    content->setScriptLimits({.secondsPerCall = 0.02, .secondsPerDocumentScript = 0.02, .heapBytes = 4u << 20});
    content->setViewportSize(CGSizeMake(64, 32));
    // Relative URLs in the page resolve against this base, and each request reaches EchoHandler,
    // since it accepts every request.
    content->loadHTMLString(echo->body, "http://fuzz.example/dir/page.html");
    // 20 passes advancing 0.5 s each give the page 10 s of clock time, so its timers get to fire.
    for (int pass = 0; pass < 20; ++pass) {
      loop.runOnce();
      clock.advance(0.5);
    }
    (void)content->stringByEvaluatingJavaScript("document.body.innerHTML");
    // Taps across the 64-point viewport, at its left edge, middle and right edge.
    for (float x : {2.f, 30.f, 60.f}) content->tapAt(CGPointMake(x, 10));
    for (int pass = 0; pass < 5; ++pass) loop.runOnce();
    const ui::WebPageLayout& layout = content->layout();
    for (const auto& item : layout.items)
      check(std::isfinite(item.rect.origin.x) && std::isfinite(item.rect.origin.y) && item.rect.size.width >= 0 &&
            item.rect.size.height >= 0);
    // At scale 1 the bitmap is 64 × 32 pixels of 4 bytes, so 8,192 bytes in all.
    ui::WebBitmap shot = content->snapshot(1);
    check(shot.width == 64 && shot.height == 32 && shot.pixels.size() == 64u * 32u * 4u);
    // The document's node count must stay within WebDocument::kMaxNodes.
    if (content->page() && content->page()->document().nodeCount() > ui::WebDocument::kMaxNodes) std::abort();
  }
  // What the page left queued goes with the loop.
  while (loop.runOnce() > 0) {
  }
  return 0;
}

}  // namespace cb::fuzz
