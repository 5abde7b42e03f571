/*
 * Drives ADKObjectPrivate through its load states and checks each transition: loadRequest asks the
 * fixture's script controller for a call (RequestStarted), answering that call with a URL starts a
 * fetch (Fetching), handleAdResponse starts rendering, and draining the main loop completes it
 * (Loaded). The fixture records controller calls, abandoned loads and delegate events such as
 * "receive" and "fail N", and it also supplies the host view and a fake clock. Tests reset the ad
 * fetcher after the fetch starts and feed responses in themselves, and runAfter moves the clock so
 * that refresh timers and time-outs fire. Failures, cancellation, app and full-screen
 * notifications, size changes and the query parameters sent to the script are all checked against
 * that flow.
 */
#include "ads/core/ADKObjectPrivate.h"

#include <gtest/gtest.h>

#include "tests/ads/AdServer.h"
#include "tests/ads/AdsCoreFixture.h"

namespace cb {
namespace {

class AdObject : public test::AdsCoreTest {
 protected:
  void SetUp() override {
    AdsCoreTest::SetUp();
    // Fetches that never answer: the tests play the fetcher's part themselves.
    server.route("/held", {{200, {}, "<html>late</html>", "text/html", 30}});
  }
  void TearDown() override {
    server.release();
    AdsCoreTest::TearDown();
  }

  // Load, script answer, fetch started and then taken over by the test.
  void bringToFetching(ADKObjectPrivate* o) {
    // The fetch that the answer starts is reset at once, so the held route's body never arrives
    // and the test alone decides what response comes in.
    o->loadRequest(ADKRequest::request());
    ASSERT_EQ(o->state(), kADKStateRequestStarted);
    controller.answer(server.url("/held"));
    ASSERT_EQ(o->state(), kADKStateFetching);
    o->adFetcher()->reset();
  }
  // ... and the creative delivered and shown.
  void bringToLoaded(ADKObjectPrivate* o, double refresh) {
    bringToFetching(o);
    // The refresh rate is set before the response so that the timer armed on reaching Loaded uses
    // it.
    o->setRefreshRate(refresh);
    o->handleAdResponse("<html>ad</html>", ADKURL::URLWithString(server.baseUrl()));
    ASSERT_EQ(o->state(), kADKStateRendering);
    // Rendering ends only after the main loop drains, because the page reports its load
    // asynchronously.
    test::drainMainLoop();
    ASSERT_EQ(o->state(), kADKStateLoaded);
  }
  void post(const char* name) { NotificationCenter::defaultCenter().postNotificationName(name, nullptr); }
  void runAfter(double seconds) {
    // The fake clock is advanced first, and then a single pass of the main loop runs whatever
    // timers have come due.
    clock.clock.advance(seconds);
    RunLoop::main().runOnce(0);
  }

  test::AdServer server;
};

// The state numbers in the comments below follow the path: 2 is request started, 4 fetching, 5
// rendering and 6 loaded. A load in states 2, 4 or 5 adds no controller call and no event, and
// only a load after Loaded starts a new one.
TEST_F(AdObject, ASecondLoadWhileBusyIsDroppedAndAcceptedOnceLoaded) {
  Ref<ADKObjectPrivate> o = makeBanner();
  o->loadRequest(ADKRequest::request());
  o->loadRequest(ADKRequest::request());  // state 2
  EXPECT_EQ(controller.calls.size(), 1u);
  controller.answer(server.url("/held"));
  o->loadRequest(ADKRequest::request());  // state 4
  o->adFetcher()->reset();
  o->handleAdResponse("<html>ad</html>", nullptr);
  EXPECT_EQ(o->state(), kADKStateRendering);
  o->loadRequest(ADKRequest::request());  // state 5
  // answer consumed the first call, so zero here shows that the loads made while fetching and
  // while rendering added none.
  EXPECT_EQ(controller.calls.size(), 0u);
  EXPECT_TRUE(delegate->events.empty());
  test::drainMainLoop();
  EXPECT_EQ(delegate->events, std::vector<std::string>{"receive"});
  o->loadRequest(ADKRequest::request());  // state 6: accepted
  EXPECT_EQ(controller.calls.size(), 1u);
  EXPECT_EQ(o->state(), kADKStateRequestStarted);
}

TEST_F(AdObject, NothingHappensAfterTeardown) {
  Ref<ADKObjectPrivate> o = makeBanner();
  bringToLoaded(o, 30);
  ASSERT_TRUE(o->reloadTimer() && o->reloadTimer()->isValid());
  // Cancelling drops the reload timer. Afterwards, a load, an app-active notification and 100 s of
  // time all leave the object Cancelled, with no new call and no new event.
  o->cancelPendingAndFutureActions();
  EXPECT_EQ(o->state(), kADKStateCancelled);
  EXPECT_EQ(o->reloadTimer(), nullptr);
  o->loadRequest(ADKRequest::request());
  post(kADKAppDidBecomeActiveNotification);  // would re-arm a live slot
  runAfter(100);
  EXPECT_TRUE(controller.calls.empty());
  EXPECT_EQ(o->state(), kADKStateCancelled);
  EXPECT_EQ(delegate->events, std::vector<std::string>{"receive"});
}

// An ad object freed while its script's answer is awaited: the time-out that
// was pending still runs out, but holds the object weakly and does not reach
// it (the sanitizers watch), and nothing is reported.
TEST_F(AdObject, AnObjectFreedWhileItsAnswerIsAwaitedIsNotTouched) {
  // Only a weak reference survives the scope. Clearing the controller's calls and the host's
  // object lets go of the last strong ones.
  WeakRef<ADKObjectPrivate> weak;
  {
    Ref<ADKObjectPrivate> o = makeBanner();
    weak = o.get();
    o->setRefreshRate(60);
    o->loadRequest(ADKRequest::request());
    ASSERT_EQ(o->state(), kADKStateRequestStarted);
    controller.calls.clear();  // the script lets go of it
    host->object = nullptr;
  }
  AutoreleasePool::drainCurrent();
  ASSERT_TRUE(weak.expired());
  // 31 s passes the script-answer time-out, which fires at 30 s in the never-answers test.
  runAfter(31);
  runAfter(100);
  EXPECT_TRUE(delegate->events.empty());
}

// A page whose delegate is gone before its load reports: the report goes to
// nobody, for a load that finishes and for one that fails.
TEST_F(AdObject, APageWhoseDelegateIsFreedReportsToNobody) {
  for (bool fails : {false, true}) {
    ADKAdWebView::setFactory(fails ? nullptr : ADKAdWebView::Factory(ADKAdWebView::standInWithFrame));
    Ref<ADKAdWebView> page(ADKAdWebView::webViewWithFrame(CGRectMake(0, 0, 320, 50)));
    {
      Ref<ADKBannerWebViewDelegate> gone = adopt(new ADKBannerWebViewDelegate());
      gone->initWithObjectPrivate(nullptr);
      page->setDelegate(gone.get());
    }
    // The page reads back a null delegate once the delegate's scope ends, so the page holds it
    // weakly.
    EXPECT_EQ(page->delegate(), nullptr) << fails;
    page->loadHTMLString("<html>ad</html>", nullptr);
    test::drainMainLoop();
  }
}

TEST_F(AdObject, RefreshesAfterTheServersInterval) {
  Ref<ADKObjectPrivate> o = makeBanner();
  bringToLoaded(o, 30);
  // With a 30 s rate, nothing happens at 29.5 s and the reload happens at 30 s, setting
  // hasAutoRefreshed and returning the object to RequestStarted.
  runAfter(29.5);
  EXPECT_TRUE(controller.calls.empty());
  runAfter(0.5);
  ASSERT_EQ(controller.calls.size(), 1u);
  EXPECT_TRUE(o->hasAutoRefreshed());
  EXPECT_EQ(o->state(), kADKStateRequestStarted);
}

TEST_F(AdObject, InactiveAndFullScreenPauseTheTimerAndRestartItInFull) {
  struct Row {
    const char* pause;
    const char* resume;
  };
  const Row rows[] = {
      {kADKAppWillResignActiveNotification, kADKAppDidBecomeActiveNotification},
      {kADKAppDidEnterBackgroundNotification, kADKAppWillEnterForegroundNotification},
      {kADKWillPresentFullScreenNotification, kADKDidDismissFullScreenNotification},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.pause);
    controller.calls.clear();
    Ref<ADKObjectPrivate> o = makeBanner();
    bringToLoaded(o, 30);
    runAfter(20);
    // The pause comes 20 s into a 30 s interval, and 100 s of pause brings no reload.
    post(r.pause);
    runAfter(100);
    EXPECT_TRUE(controller.calls.empty());
    post(r.resume);
    runAfter(29);
    EXPECT_TRUE(controller.calls.empty());  // the whole interval again, not the 10 s left
    runAfter(1.5);
    EXPECT_EQ(controller.calls.size(), 1u);
    o->cancelPendingAndFutureActions();
  }
}

// A timer that fires while the banner is hidden or detached skips the reload and is not re-armed.
// Only an app-active notification arms it again.
TEST_F(AdObject, AHiddenOrDetachedBannerDoesNotRefresh) {
  for (bool hide : {true, false}) {
    controller.calls.clear();
    Ref<ADKObjectPrivate> o = makeBanner();
    bringToLoaded(o, 10);
    host->hidden = hide;
    // This sets superview equal to hide, so each pass tests one condition alone: hidden while
    // still attached, or visible while detached.
    host->superview = !hide ? false : true;
    runAfter(10);
    EXPECT_TRUE(controller.calls.empty());
    host->hidden = false;
    host->superview = true;
    runAfter(60);
    EXPECT_TRUE(controller.calls.empty());  // nothing re-armed the timer
    post(kADKAppDidBecomeActiveNotification);
    runAfter(10);
    EXPECT_EQ(controller.calls.size(), 1u);
    o->cancelPendingAndFutureActions();
  }
}

TEST_F(AdObject, EmptyCreativeIsNoFillAndStillArmsTheTimer) {
  Ref<ADKObjectPrivate> o = makeBanner();
  bringToFetching(o);
  o->setRefreshRate(30);
  // A body of whitespace alone counts as no fill: state Failed, event "fail 1", and the refresh
  // timer is still armed.
  o->handleAdResponse(" \n\t ", nullptr);
  EXPECT_EQ(o->state(), kADKStateFailed);
  EXPECT_EQ(delegate->events, std::vector<std::string>{"fail 1"});
  ASSERT_NE(o->reloadTimer(), nullptr);
  EXPECT_TRUE(o->reloadTimer()->isValid());
  runAfter(30);
  EXPECT_EQ(controller.calls.size(), 1u);
}

TEST_F(AdObject, ASizeChangeMidLoadCancelsAndReloadsTheSameRequest) {
  Ref<ADKObjectPrivate> o = makeBanner();
  ADKRequestPrivate* r = ADKRequest::request();
  r->testing = true;
  o->loadRequest(r);
  ADKRequestPrivate* first = o->request();
  // A size change passed true while a request is out re-issues the same request object. The result
  // is two controller calls and no delegate event.
  o->setAdType(ADKAdType::bannerAdTypeForSize(kADKAdSizeMediumRectangle), true);
  EXPECT_EQ(o->state(), kADKStateRequestStarted);
  ASSERT_EQ(controller.calls.size(), 2u);
  EXPECT_EQ(o->request(), first);
  EXPECT_TRUE(delegate->events.empty());
  Dictionary* params = controller.calls[1].parameters;
  EXPECT_EQ(params->get<Dictionary>("ad_frame")->get<Number>("w")->intValue(), 320);
  // The re-issued call keeps the request's testing flag.
  EXPECT_EQ(params->get<String>("testing")->str(), "1");
  // The first call's late answer is ignored: the slot has moved on to the second.
  controller.answer(server.url("/old"));
  EXPECT_EQ(o->state(), kADKStateRequestStarted);
  EXPECT_TRUE(delegate->events.empty());
  controller.answer(server.url("/held"));
  EXPECT_EQ(o->state(), kADKStateFetching);
  // The slot now fetches only from the second answer's URL, and the server never sees "/old".
  ASSERT_TRUE(test::pumpUntil([&] { return server.requestCount("/held") == 1; }));
  EXPECT_EQ(server.requestCount("/old"), 0u);
  o->adFetcher()->reset();
}

TEST_F(AdObject, ALoadTheScriptNeverAnswersEndsAsANetworkErrorWithTheRefreshArmed) {
  Ref<ADKObjectPrivate> o = makeBanner();
  o->setRefreshRate(60);
  o->loadRequest(ADKRequest::request());
  // The script call times out at 30 s: nothing at 29 s, then at 30.5 s a "fail 2". The load is
  // recorded as abandoned with true, which means the page is to be made again.
  runAfter(29);
  EXPECT_TRUE(delegate->events.empty());
  runAfter(1.5);
  EXPECT_EQ(o->state(), kADKStateFailed);
  EXPECT_EQ(delegate->events, std::vector<std::string>{"fail 2"});
  ASSERT_EQ(controller.abandoned.size(), 1u);
  EXPECT_EQ(controller.abandoned[0].first, o.get());
  EXPECT_TRUE(controller.abandoned[0].second);  // the page is to be made again
  ASSERT_TRUE(o->reloadTimer() && o->reloadTimer()->isValid());
  // The refresh starts a new load; the first request's late answer is not taken for it.
  runAfter(60);
  ASSERT_EQ(controller.calls.size(), 2u);
  EXPECT_EQ(o->state(), kADKStateRequestStarted);
  controller.answer(server.url("/held"));
  EXPECT_EQ(o->state(), kADKStateRequestStarted);
  EXPECT_EQ(delegate->events, std::vector<std::string>{"fail 2"});
  controller.answer(server.url("/held"));
  EXPECT_EQ(o->state(), kADKStateFetching);
  o->adFetcher()->reset();
  // An answer in time leaves no time-out behind.
  runAfter(100);
  EXPECT_EQ(delegate->events, std::vector<std::string>{"fail 2"});
  o->cancelPendingAndFutureActions();
}

TEST_F(AdObject, ABodyThatIsNotTextIsNoFill) {
  // The route serves a body that does not decode as text, and it ends as "fail 1".
  server.route("/latin1", {{200, {}, "<html>caf\xe9</html>", "text/html"}});
  Ref<ADKObjectPrivate> o = makeBanner();
  o->loadRequest(ADKRequest::request());
  controller.answer(server.url("/latin1"));
  ASSERT_TRUE(test::pumpUntil([&] { return !delegate->events.empty(); }));
  EXPECT_EQ(delegate->events, std::vector<std::string>{"fail 1"});
  EXPECT_EQ(o->state(), kADKStateFailed);
  o->cancelPendingAndFutureActions();
}

TEST_F(AdObject, ACancelledLoadIsGivenUpWithTheController) {
  Ref<ADKObjectPrivate> o = makeBanner();
  o->loadRequest(ADKRequest::request());
  // Cancelling while the script call is pending records it as abandoned with false. No time-out
  // fires later, so no event follows.
  o->cancelPendingAndFutureActions();
  ASSERT_EQ(controller.abandoned.size(), 1u);
  EXPECT_EQ(controller.abandoned[0].first, o.get());
  EXPECT_FALSE(controller.abandoned[0].second);
  runAfter(100);
  EXPECT_TRUE(delegate->events.empty());
}

TEST_F(AdObject, FailuresEndInOneCallbackWithTheirStateAndCode) {
  struct Row {
    const char* what;
    std::function<void(ADKObjectPrivate*)> act;
    int state;
    std::string event;
    bool timerArmed;
  };
  // Every row must end in exactly one event. Script unavailability, script rejection, errors in
  // the answer and mediation with no adapter leave the refresh timer unarmed. A fetch failure and
  // an answer with no address arm it.
  const Row rows[] = {
      {"core script unavailable", [](ADKObjectPrivate* o) { o->failedJavaScriptFile(); }, 1, "fail 2", false},
      {"core script rejects", [](ADKObjectPrivate* o) { o->invalidJavaScriptRequest(); }, 7, "fail 0", false},
      {"errors in the answer",
       [this](ADKObjectPrivate*) {
         controller.answer(server.url("/held"), {{"errors", "bad slot"}});
       },
       7, "fail 0", false},
      {"fetch failed",
       [this](ADKObjectPrivate* o) {
         controller.answer(server.url("/held"));
         o->adFetcher()->reset();
         o->didFailToReceiveAdWithError(ADKRequestError::errorWithCode(kADKErrorServerError));
       },
       7, "fail 3", true},
      {"an answer without an address",
       [this](ADKObjectPrivate*) { controller.answer(""); },
       7, "fail 2", true},
      {"mediation without an adapter",
       [this](ADKObjectPrivate* o) {
         controller.answer(server.url("/held"));
         o->adFetcher()->reset();
         // The slot is marked as mediating, and the response's "ad_networks" list is empty, so no
         // adapter can be found, which gives "fail 8".
         o->setIsMediating(true);
         o->handleAdResponse("{\"ad_networks\":[]}", nullptr);
       },
       7, "fail 8", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    delegate->events.clear();
    controller.calls.clear();
    Ref<ADKObjectPrivate> o = makeBanner();
    o->setRefreshRate(30);
    o->loadRequest(ADKRequest::request());
    r.act(o);
    EXPECT_EQ(o->state(), r.state);
    EXPECT_EQ(delegate->events, std::vector<std::string>{r.event});
    EXPECT_EQ(o->reloadTimer() && o->reloadTimer()->isValid(), r.timerArmed);
    o->cancelPendingAndFutureActions();
  }
}

TEST_F(AdObject, WithoutAnAdServerNoRequestIsMade) {
  // With empty settings the load fails before any controller call or HTTP request, and the error
  // text names the missing ad server.
  Settings::setCurrent(Settings::fromString(""));
  Ref<ADKObjectPrivate> o = makeBanner();
  o->loadRequest(nullptr);
  EXPECT_EQ(o->state(), kADKStateFailedBeforeFetch);
  EXPECT_TRUE(controller.calls.empty());
  ASSERT_EQ(delegate->errors.size(), 1u);
  EXPECT_EQ(delegate->errors[0]->localizedDescription(), "no ad server configured");
  EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(AdObject, LoadsRefusedForTheApplicationOrTheSystem) {
  Ref<ADKObjectPrivate> o = makeBanner();
  // Launched into the background: active until launching has finished.
  app::Application::shared().handleEvent(app::AppEvent::Hidden);
  o->loadRequest(nullptr);
  EXPECT_EQ(controller.calls.size(), 1u);
  // cancelPendingActions drops that load but, unlike the AndFuture variant, still lets the object
  // take later loads.
  o->cancelPendingActions();
  app::Application::shared().finishLaunching();
  o->loadRequest(nullptr);
  // After launching finishes with the app still hidden, the load adds no call and reports nothing.
  EXPECT_EQ(controller.calls.size(), 1u);  // dropped silently
  EXPECT_TRUE(delegate->events.empty());
  app::Application::shared().reset();
  // With the app reset and this device version set, the load fails with "fail 4".
  device.version = "4.2";
  o->loadRequest(nullptr);
  EXPECT_EQ(o->state(), kADKStateFailed);
  ASSERT_EQ(delegate->events, std::vector<std::string>{"fail 4"});
}

TEST_F(AdObject, SlotQueryKeys) {
  Ref<ADKObjectPrivate> o = makeBanner(kADKAdSizeSmartBannerPortrait);
  // The "sz" list is built only from the boxed ad sizes, so the plain 1x1 CGSize is left out:
  // "320x50|300x250".
  host->validSizes =
      Array::arrayWithObjects({ADKBoxedValue::valueWithAdSize(kADKAdSizeBanner), ADKBoxedValue::valueWithCGSize({1, 1}),
                               ADKBoxedValue::valueWithAdSize(kADKAdSizeMediumRectangle)});
  o->calledLoadAndDisplayRequest = true;
  o->loadRequest(nullptr);
  Dictionary* p = controller.calls.at(0).parameters;
  EXPECT_EQ(p->get<String>("slotname")->str(), "unit-1");
  EXPECT_EQ(p->get<String>("sz")->str(), "320x50|300x250");
  EXPECT_EQ(p->get<String>("smart_w")->str(), "full");
  EXPECT_EQ(p->get<String>("smart_h")->str(), "auto");
  EXPECT_EQ(p->get<String>("request_id")->str(), "1");
  EXPECT_EQ(p->get<String>("cladr")->str(), "1");
  EXPECT_EQ(p->get<Dictionary>("ad_frame")->get<Number>("y")->intValue(), 400);
  EXPECT_EQ(p->get<Dictionary>("ad_bounds")->get<Number>("y")->intValue(), 0);
  EXPECT_TRUE(p->get<Dictionary>("ad_pos")->get<Number>("visible")->boolValue());
  EXPECT_EQ(p->objectForKey("format"), nullptr);
  // Sending the request sets "cladr" to "1" and clears calledLoadAndDisplayRequest.
  EXPECT_FALSE(o->calledLoadAndDisplayRequest);
  EXPECT_EQ(ADKObjectPrivate::multipleAdSizeParameterFromSizes(nullptr), "");
}

TEST_F(AdObject, ServerSizesApplyOnlyWhenTheBannerListsThem) {
  // A server size of 300x250 is applied only when the banner's valid sizes list the medium
  // rectangle. In both cases newAdSize goes back to zero.
  for (bool listed : {false, true}) {
    host->sizeChanges.clear();
    host->frame.size = {320, 50};
    host->validSizes = listed ? Array::arrayWithObjects({ADKBoxedValue::valueWithAdSize(kADKAdSizeMediumRectangle)})
                              : Array::arrayWithObjects({ADKBoxedValue::valueWithAdSize(kADKAdSizeLeaderboard)});
    Ref<ADKObjectPrivate> o = makeBanner();
    bringToFetching(o);
    o->setNewAdSize({300, 250});
    o->handleAdResponse("<html>big</html>", nullptr);
    EXPECT_EQ(o->newAdSize(), CGSizeZero);
    if (listed) {
      ASSERT_EQ(host->sizeChanges.size(), 1u);
      EXPECT_TRUE(ADKAdSizeEqualToSize(host->sizeChanges[0], kADKAdSizeMediumRectangle));
      // When the size is applied, the host is told without a reload and the web view takes the new
      // size.
      EXPECT_FALSE(host->sizeReloads[0]);
      EXPECT_EQ(o->webView()->frame().size, CGSizeMake(300, 250));
    } else {
      EXPECT_TRUE(host->sizeChanges.empty());
    }
    o->cancelPendingAndFutureActions();
  }
}

}  // namespace
}  // namespace cb
