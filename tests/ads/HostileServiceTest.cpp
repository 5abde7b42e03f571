// A banner against a hostile ad service: a core script that loops or keeps
// silent, nonsense headers, a 30 MB creative. Every load ends in exactly one
// delegate callback, and no single turn of the main loop costs the main
// thread more than a frame's worth of work.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/Clock.h"
#include "platform/ui/web/WebPage.h"
#include "tests/ads/ServiceFixture.h"

namespace cb {
namespace {

using Hostile = adservice::AdService::Options::Hostile;

#if defined(__SANITIZE_ADDRESS__)
constexpr double kHostCodeSlowdown = 3;
#else
constexpr double kHostCodeSlowdown = 1;
#endif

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
  // A turn keeps to a frame: the script time every page shares in a pass,
  // plus the rest of the pass the web view leaves for the host's own work.
  const double kFrameSeconds = ui::WebPage::kScriptSecondsPerPass + ui::WebPage::kHostSecondsPerPass;
  // A row over it is run once more and its better run counts: a busy machine
  // slows a turn for a while, a turn that does too much does it every time.
  // (The process's first request also sets up what later ones reuse: some
  // 5 ms in the shipped build.)
  constexpr int kRuns = 2;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    double best = 1e9;
    for (int run = 0; run < kRuns && best >= kFrameSeconds; ++run) {
      ADKJavaScriptController::clear();
      delegate->events.clear();
      adservice::AdService::Options options;
      options.hostile = r.hostile;
      adservice::AdService service(options);
      ASSERT_TRUE(service.start());
      useServer(service.baseUrl());
      showBanner();

      // A turn's cost: the main thread's own CPU time, so a loaded machine
      // does not count. Its scripts run on the engine built without
      // sanitizers and are timed on this clock, so they count as they are;
      // the rest is this build's code, which under sanitizers runs some three
      // times slower than in the shipped build (2 to 4.5 times, measured on
      // these turns), so there it counts a third.
      double worstTurn = 0;
      auto turn = [&] {
        const double before = threadCPUSeconds();
        if (RunLoop::main().runOnce(0) == 0) std::this_thread::yield();
        const double script = ui::WebPage::scriptSecondsThisPass();
        const double host = threadCPUSeconds() - before - script;
        worstTurn = std::max(worstTurn, script + host / kHostCodeSlowdown);
      };
      // Real time for the transfers; the manual clock walks past the load's
      // 30 s time-out only for a page that never answers, a second every 200
      // turns. The limit only stops a load that hangs: on a machine busy at
      // four times its cores those 6,000 turns alone took over a minute.
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(150);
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
      best = std::min(best, worstTurn);

      banner->setDelegate(nullptr);
      banner->removeFromSuperview();
      banner = nullptr;
      drainLoop();
      service.stop();
    }
    EXPECT_LT(best, kFrameSeconds);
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
