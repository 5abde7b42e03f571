// A banner against a hostile ad service: a core script that loops or keeps
// silent, nonsense headers, a 30 MB creative. Every load ends in exactly one
// delegate callback, and no single turn of the main loop costs the main
// thread more than a frame's worth of work many times over.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/Clock.h"
#include "tests/ads/ServiceFixture.h"

namespace cb {
namespace {

using Hostile = adservice::AdService::Options::Hostile;

class HostileService : public test::AdsWebTest {
 protected:
  void TearDown() override {
    if (banner) banner->removeFromSuperview();
    banner = nullptr;
    drainLoop();
    AdsWebTest::TearDown();
  }
  static void drainLoop() {
    test::drainMainLoop();
    AutoreleasePool::drainCurrent();
  }
  // A banner in a window, as the guide screen makes it, asked for an ad.
  void showBanner() {
    window = app::Window::windowWithFrame(CGRectMake(0, 0, 480, 320));
    window->makeKeyAndVisible();
    banner = Ref<ADKBannerView>(ADKBannerView::bannerWithAdSize(kADKAdSizeBanner, CGPointMake(80, 270)));
    banner->setAdUnitID("hostile");
    banner->setDelegate(delegate.get());
    banner->setRootViewController(app::ViewController::controller());
    window->view()->addSubview(banner);
    banner->loadRequest(ADKRequest::request());
  }
  Ref<app::Window> window;
  Ref<ADKBannerView> banner;
};

TEST_F(HostileService, EveryLoadEndsInOneCallbackWithinTheFrameBudget) {
  struct Row {
    const char* what;
    Hostile hostile;
    std::string outcome;  // the one callback
  };
  const Row rows[] = {
      {"looping core script", Hostile::LoopingScript, "fail 2"},
      {"silent core script", Hostile::SilentScript, "fail 2"},
      // Nonsense headers are each ignored; the creative itself is sound.
      {"garbage headers", Hostile::GarbageHeaders, "receive"},
      // A 30 MB creative is not shown: the load fails as a network error.
      {"30 MB body", Hostile::HugeBody, "fail 2"},
  };
  // A frame is 1/60 s; a turn may do a few frames' work, not seconds of it
  // (the main thread's own CPU time, so a loaded machine does not count).
  const double kMaxTurnCpuSeconds = 0.25;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ADKJavaScriptController::clear();
    delegate->events.clear();
    adservice::AdService::Options options;
    options.hostile = r.hostile;
    adservice::AdService service(options);
    ASSERT_TRUE(service.start());
    useServer(service.baseUrl());
    showBanner();

    double worstTurn = 0;
    auto turn = [&] {
      const double before = threadCPUSeconds();
      if (RunLoop::main().runOnce(0) == 0) std::this_thread::yield();
      worstTurn = std::max(worstTurn, threadCPUSeconds() - before);
    };
    // Real time for the transfers; the manual clock walks past the load's
    // 30 s time-out only for a page that never answers.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int turns = 0;
    while (delegate->events.empty() && std::chrono::steady_clock::now() < end) {
      turn();
      if (++turns % 200 == 0 && service.requestsTo(adservice::AdService::kCoreScriptPath).size() == 1 &&
          service.requestsTo("/adkit/ad").empty())
        clock.clock.advance(1);
    }
    ASSERT_EQ(delegate->events.size(), 1u);
    EXPECT_EQ(delegate->events[0], r.outcome);
    // Nothing else comes for that load.
    for (auto stop = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
         std::chrono::steady_clock::now() < stop;)
      turn();
    EXPECT_EQ(delegate->events.size(), 1u);
    EXPECT_LT(worstTurn, kMaxTurnCpuSeconds);

    banner->setDelegate(nullptr);
    banner->removeFromSuperview();
    banner = nullptr;
    drainLoop();
    service.stop();
  }
}

}  // namespace
}  // namespace cb

namespace cb {
namespace {

// A creative that keeps sending its page to a new address of itself never
// finishes: after a bounded number of such moves its load ends as a network
// error with the refresh armed, its page asks for nothing more, and the next
// load is accepted and shows an ad.
TEST_F(HostileService, ASelfNavigatingCreativeEndsItsLoadAndTheNextLoadShowsAnAd) {
  adservice::AdService::Options options;
  options.hostile = Hostile::SelfNavigating;  // the first banner navigates itself, the second is plain
  adservice::AdService service(options);
  ASSERT_TRUE(service.start());
  useServer(service.baseUrl());
  showBanner();
  ASSERT_TRUE(test::pumpUntil([&] { return !delegate->events.empty(); }, 20))
      << service.requestsTo(adservice::AdService::kSelfNavigatingPath).size() << " page loads, state "
      << banner->adObject()->state();
  EXPECT_EQ(delegate->events, std::vector<std::string>{"fail 2"});
  EXPECT_NE(banner->adObject()->reloadTimer(), nullptr);
  const size_t moves = service.requestsTo(adservice::AdService::kSelfNavigatingPath).size();
  EXPECT_LE(moves, ADKObjectPrivate::kMaxCreativeNavigations);

  banner->loadRequest(ADKRequest::request());
  ASSERT_TRUE(test::pumpUntil([&] { return delegate->events.size() == 2; }));
  EXPECT_EQ(delegate->events[1], "receive");
  EXPECT_EQ(service.requestsTo(adservice::AdService::kSelfNavigatingPath).size(), moves);
  service.stop();
}

// A page that never finishes (a picture that never comes) ends its load as a
// network error once the load has waited 30 s, not before.
TEST_F(HostileService, APageThatNeverFinishesEndsItsLoadAfterThirtySeconds) {
  server.route("/ad", {{200,
                        {{"X-Adk-Refresh-Rate", "60"}},
                        "<html><body><img src=\"/held.png\" width=\"320\" height=\"50\"></body></html>"}});
  server.route("/held.png", {{200, {}, "", "image/png", 600}});  // held until the test ends
  controller.autoAnswerURL = server.url("/ad");
  ADKJavaScriptControlling::setShared(&controller);
  showBanner();
  ASSERT_TRUE(test::pumpUntil([&] { return server.requestCount("/held.png") == 1; }));
  ASSERT_EQ(banner->adObject()->state(), kADKStateRendering);
  clock.clock.advance(29.5);
  test::drainMainLoop();
  EXPECT_TRUE(delegate->events.empty());
  clock.clock.advance(0.5);
  ASSERT_TRUE(test::pumpUntil([&] { return !delegate->events.empty(); }));
  EXPECT_EQ(delegate->events, std::vector<std::string>{"fail 2"});
  EXPECT_EQ(banner->adObject()->state(), kADKStateFailed);
  EXPECT_NE(banner->adObject()->reloadTimer(), nullptr);
}

}  // namespace
}  // namespace cb
