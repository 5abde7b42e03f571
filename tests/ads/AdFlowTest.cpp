// A banner's whole road against a loopback ad server: request, core-script
// answer (faked), fetch, page, delegate callback, refresh.
#include <gtest/gtest.h>

#include <thread>

#include "ads/core/ADKObjectPrivate.h"
#include "tests/ads/AdServer.h"
#include "tests/ads/AdsCoreFixture.h"

namespace cb {
namespace {

class AdFlow : public test::AdsCoreTest {
 protected:
  // Cancelling the banner first keeps its timers and callbacks from running after the test.
  // Releasing the server then frees any answer still held by a delay before the base fixture tears
  // down.
  void TearDown() override {
    if (banner) banner->cancelPendingAndFutureActions();
    banner = nullptr;
    server.release();
    AdsCoreTest::TearDown();
  }
  // One load through to its callback; false when none came.
  bool loadAndWait() {
    // Events are counted before the load so only a callback from this load ends the wait. It gives
    // false after pumpUntil's default 10 seconds of real time.
    size_t before = delegate->events.size();
    ADKRequestPrivate* r = ADKRequest::request();
    r->testDevices = Array::arrayWithObjects({String::string("Simulator")});
    banner->loadRequest(r);
    return test::pumpUntil([&] { return delegate->events.size() > before; });
  }
  test::AdServer server;
  Ref<ADKObjectPrivate> banner;
};

// Each row pairs one server answer with the single delegate event and final state it must produce.
// For example, a blank body gives "fail 1", a 500 or 404 page gives "fail 3", and an empty 400
// gives "fail 0".
TEST_F(AdFlow, EachLoadEndsInExactlyOneCallbackOnTheMainThread) {
  struct Row {
    const char* what;
    test::AdServer::Answer answer;
    std::string event;
    int state;
  };
  const Row rows[] = {
      {"an ad", {200, {}, "<html><body>ad</body></html>"}, "receive", kADKStateLoaded},
      {"no fill", {200, {}, "   "}, "fail 1", kADKStateFailed},
      {"server error page", {500, {}, "<html>oops</html>"}, "fail 3", kADKStateFailed},
      {"missing page", {404, {}, "<html>not found</html>"}, "fail 3", kADKStateFailed},
      {"rejected parameters", {400, {}, ""}, "fail 0", kADKStateFailed},
  };
  // With autoAnswerURL set, the fake controller answers every script call with this address on the
  // main thread, so the banner goes on to fetch its ad from the loopback server.
  controller.autoAnswerURL = server.url("/ad");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    delegate->events.clear();
    delegate->onMain.clear();
    // route() resets the served counter, so each row starts from its own answer.
    server.route("/ad", {r.answer});
    banner = makeBanner();
    ASSERT_TRUE(loadAndWait());
    // Let anything late arrive: there must be nothing more.
    test::pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(delegate->events, std::vector<std::string>{r.event});
    EXPECT_EQ(delegate->onMain, std::vector<bool>{true});
    EXPECT_EQ(banner->state(), r.state);
    // Cancelling here keeps this row's banner from firing anything while later rows run.
    banner->cancelPendingAndFutureActions();
  }
}

TEST_F(AdFlow, ARefreshReportsAgainTheSameWay) {
  controller.autoAnswerURL = server.url("/ad");
  // Both answers ask for a 30 s refresh, so the first load arms the refresh timer.
  server.route("/ad", {{200, {{"X-Adk-Refresh-Rate", "30"}}, "<html>first</html>"},
                       {200, {{"X-Adk-Refresh-Rate", "30"}}, "<html>second</html>"}});
  banner = makeBanner();
  ASSERT_TRUE(loadAndWait());
  EXPECT_EQ(static_cast<ADKPlainAdWebView*>(banner->webView())->html(), "<html>first</html>");
  // pumpUntil never moves the test clock, so the clock is advanced here by the refresh rate to
  // make the timer due. The next runOnce fires it.
  clock.clock.advance(30);
  RunLoop::main().runOnce(0);  // the timer fires: a new request
  ASSERT_TRUE(test::pumpUntil([&] { return delegate->events.size() == 2; }));
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"receive", "receive"}));
  EXPECT_TRUE(banner->hasAutoRefreshed());
  EXPECT_EQ(static_cast<ADKPlainAdWebView*>(banner->webView())->html(), "<html>second</html>");
  EXPECT_EQ(server.requestCount("/ad"), 2u);
  // The second request counts the first.
  ASSERT_EQ(controller.calls.size(), 2u);
  // The second request carries seq_num "2", which counts the first request.
  EXPECT_EQ(controller.calls[1].parameters->get<String>("seq_num")->str(), "2");
}

TEST_F(AdFlow, TrackingURLsArePingedWhenTheBannerShows) {
  controller.autoAnswerURL = server.url("/ad");
  server.route("/imp", {{200, {}, ""}});
  server.route(
      "/ad",
      {{200, {{"X-Adk-Tracking-Urls", server.url("/imp?n=1") + " " + server.url("/imp?n=2")}}, "<html>ad</html>"}});
  banner = makeBanner();
  ASSERT_TRUE(loadAndWait());
  // Both addresses in the space-separated header are requested once the ad shows.
  ASSERT_TRUE(test::pumpUntil([&] { return server.requestCount("/imp") == 2; }));
}

TEST_F(AdFlow, WithoutAPageLayerTheLoadFailsInWords) {
  // With no page factory, no page can be made. The test expects failure code 2, no tracking ping
  // and an explaining log line.
  ADKAdWebView::setFactory(nullptr);  // nothing installed that can draw a page
  controller.autoAnswerURL = server.url("/ad");
  server.route("/imp", {{200, {}, ""}});
  server.route("/ad", {{200, {{"X-Adk-Tracking-Urls", server.url("/imp")}}, "<html>ad</html>"}});
  banner = makeBanner();
  ASSERT_TRUE(loadAndWait());
  test::pumpUntil([] { return false; }, 0.2);
  EXPECT_EQ(delegate->events, std::vector<std::string>{"fail 2"});  // a network error, as a page that fails
  EXPECT_EQ(banner->state(), kADKStateFailed);
  EXPECT_EQ(server.requestCount("/imp"), 0u);  // nothing shown, nothing counted
  bool told = false;
  for (const auto& line : log.lines) told = told || line.find("No web layer is installed") != std::string::npos;
  EXPECT_TRUE(told);
}

TEST_F(AdFlow, AnOverlongTrackingListIsCutAndTheAdStillShows) {
  controller.autoAnswerURL = server.url("/ad");
  server.route("/imp", {{200, {}, ""}});
  std::string list;
  // 400 addresses joined by spaces make a header far longer than the kept list.
  for (int i = 0; i < 400; ++i) list += (i ? " " : "") + server.url("/imp?n=" + std::to_string(i));
  server.route("/ad", {{200, {{"X-Adk-Tracking-Urls", list}}, "<html>ad</html>"}});
  banner = makeBanner();
  ASSERT_TRUE(loadAndWait());
  EXPECT_EQ(delegate->events, std::vector<std::string>{"receive"});
  // The list the ad pings is cut, and is the start of the header's list.
  Array* kept = banner->pendingTrackingURLs();
  ASSERT_TRUE(kept);
  size_t pinged = kept->count();
  // The bounds check that the list was cut without pinning the exact limit.
  EXPECT_LT(pinged, 400u);
  EXPECT_GE(pinged, 20u);
  ASSERT_TRUE(test::pumpUntil([&] { return server.requestCount("/imp") == pinged; }));
  // The pause gives a wrong extra ping time to arrive after the expected count is reached.
  test::pumpUntil([] { return false; }, 0.3);  // room for a wrong extra ping
  EXPECT_EQ(server.requestCount("/imp"), pinged);
  // The first addresses of the list are the ones pinged.
  for (const auto& r : server.requests()) {
    if (r.path == "/imp") {
      // A query has the form "n=<i>", so substr(2) gives i. Every pinged index being below the
      // kept count shows the kept list is the start of the header's list.
      EXPECT_LT(std::stoul(r.query.substr(2)), pinged) << r.query;
    }
  }
}

TEST_F(AdFlow, CallbacksRaisedElsewhereArriveOnTheMainThread) {
  banner = makeBanner();
  std::atomic<bool> returned{false};
  // The main loop is pumped until the other thread's call returns, so any work that call hands to
  // the main thread runs while the test waits.
  std::thread other([&] {
    AutoreleasePool pool;
    banner->delegateManager()->didFailToReceiveAdWithError(ADKRequestError::errorWithCode(kADKErrorTimeout));
    returned = true;
  });
  ASSERT_TRUE(test::pumpUntil([&] { return returned.load(); }));
  other.join();
  EXPECT_EQ(delegate->events, std::vector<std::string>{"fail 5"});
  EXPECT_EQ(delegate->onMain, std::vector<bool>{true});
}

}  // namespace
}  // namespace cb
