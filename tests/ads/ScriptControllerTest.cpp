// The core-script controller against loopback servers: the script is
// fetched, kept for an hour, revalidated, run in its hidden page, and each
// request gets exactly one answer.
#include <gtest/gtest.h>

#include "AdService.h"
#include "tests/ads/WebFixture.h"

namespace cb {
namespace {

// A script that notes every call and answers each request with a URL of its slot.
const char* kRecordingScript =
    "var calls = [];"
    "function ADK_buildAdURL(p) { calls.push('build:' + p.request_id + ':' + p.slotname);"
    "  location.href = 'admsg://x/loadAdURL?request_id=' + p.request_id + '&url=' +"
    "    encodeURIComponent('http://ads.test/' + p.slotname); }"
    "function ADK_getSdkConstants() { calls.push('constants'); }";

// The fixture for the shared core-script controller: a loopback server serves core.js, and helpers
// read the script's call log, the stored expiry and each request's answer.
class ScriptController : public test::AdsWebTest {
 protected:
  void SetUp() override {
    AdsWebTest::SetUp();
    // The responses are listed in order. The first fetch gets the script with a Last-Modified
    // header, and a revalidation gets 304 with no body. The hour test depends on that 304 to show
    // the stored copy being reused.
    server.route("/core.js",
                 {{200, {{"Last-Modified", kModified}}, kRecordingScript, "application/javascript"}, {304, {}, ""}});
  }
  std::string scriptURL() { return server.url("/core.js"); }
  ADKJavaScriptController* controller() { return ADKJavaScriptController::sharedInstance(); }
  // Evaluates the recording script's call log in the controller's hidden page. "(no page)" marks
  // that no page is available.
  std::string calls() {
    ADKWebView* page = controller()->buildAdWebView();
    return page ? page->stringByEvaluatingJavaScript("calls.join(',')") : "(no page)";
  }
  // Reads the expiry the controller stored. It opens a fresh statistics object under the
  // identifier "ADKObjectPrivate" and reads its expireDate key.
  Date* storedExpiry() {
    Ref<ADKStatisticsCore> stats = adopt(new ADKStatisticsCore());
    stats->init();
    stats->setIdentifier("ADKObjectPrivate");
    return stats->dateForKey("expireDate");
  }
  // Runs requests for the slots and waits until each has its answer.
  std::vector<Ref<test::RecordingObject>> request(std::initializer_list<const char*> slots) {
    // Every request is started before any pumping, so several can wait on one fetch. A timeout
    // only fails the expectation, and the objects are still returned so the test can inspect them.
    std::vector<Ref<test::RecordingObject>> objects;
    for (const char* s : slots) {
      objects.push_back(test::recordingObject(s));
      controller()->executeJavaScriptFileFromURL(scriptURL(), objects.back());
    }
    EXPECT_TRUE(test::pumpUntil([&] {
      for (auto& o : objects)
        if (o->events.empty()) return false;
      return true;
    }));
    return objects;
  }
  // Sent as Last-Modified with the script and expected back as If-Modified-Since on revalidation.
  static constexpr const char* kModified = "Sun, 06 Nov 1994 08:49:37 GMT";
};

// The first request fetches core.js once, and the script builds the URL for request id 1 before
// ADK_getSdkConstants runs. The expiry is stored as the time of the fetch plus 3600 seconds.
TEST_F(ScriptController, TheFirstRequestFetchesTheScriptThenBuildsTheURL) {
  const double now = Date::date()->timeIntervalSinceReferenceDate();
  auto objects = request({"first"});
  EXPECT_EQ(objects[0]->events, std::vector<std::string>{"load http://ads.test/first"});
  EXPECT_EQ(objects[0]->requestId(), "1");
  EXPECT_EQ(server.requestCount("/core.js"), 1u);
  EXPECT_EQ(calls(), "build:1:first,constants");
  ASSERT_NE(storedExpiry(), nullptr);
  EXPECT_DOUBLE_EQ(storedExpiry()->timeIntervalSinceReferenceDate(), now + 3600);
  EXPECT_EQ(controller()->delegateCount(), 0u);  // answered and forgotten
}

// Two requests started before the page exists get ids 1 and 2 and are built in that order. The
// constants call comes after both.
TEST_F(ScriptController, TwoRequestsBeforeThePageLoadedRunInOrder) {
  auto objects = request({"a", "b"});
  EXPECT_EQ(objects[0]->requestId(), "1");
  EXPECT_EQ(objects[1]->requestId(), "2");
  EXPECT_EQ(calls(), "build:1:a,build:2:b,constants");
  EXPECT_EQ(objects[0]->events, std::vector<std::string>{"load http://ads.test/a"});
  EXPECT_EQ(objects[1]->events, std::vector<std::string>{"load http://ads.test/b"});
}

// Worked timing: 3599 seconds after the fetch, the stored script is still fresh and nothing
// reaches the server. Two more seconds pass the 3600-second limit, so the next request revalidates
// with If-Modified-Since and gets 304. It then builds from the stored copy and stores a new expiry
// of now plus 3600.
TEST_F(ScriptController, WithinTheHourNoNetworkAfterItARevalidation) {
  request({"a"});
  clock.clock.advance(3599);
  auto second = request({"b"});
  EXPECT_EQ(server.requestCount("/core.js"), 1u);  // no network
  // The first request's calls are still in the log, so the second request ran in the same page,
  // with a constants call after each build.
  EXPECT_EQ(calls(), "build:1:a,constants,build:2:b,constants");

  clock.clock.advance(2);  // past the hour
  const double now = Date::date()->timeIntervalSinceReferenceDate();
  auto third = request({"c"});
  ASSERT_EQ(server.requestCount("/core.js"), 2u);
  auto sent = server.requests();
  EXPECT_EQ(sent.back().headers["If-Modified-Since"], kModified);
  EXPECT_EQ(third[0]->events, std::vector<std::string>{"load http://ads.test/c"});  // served from disk
  EXPECT_DOUBLE_EQ(storedExpiry()->timeIntervalSinceReferenceDate(), now + 3600);
}

// Both requests wait on the same fetch from a separate server that answers 503. Each receives one
// "failed", and neither stays pending.
TEST_F(ScriptController, NoNetworkAndNoScriptFailsEachRequestOnce) {
  test::AdServer gone;
  const std::string deadURL = gone.url("/core.js");
  gone.route("/core.js", {{503, {}, "down"}});
  Ref<test::RecordingObject> a = test::recordingObject("a"), b = test::recordingObject("b");
  controller()->executeJavaScriptFileFromURL(deadURL, a);
  controller()->executeJavaScriptFileFromURL(deadURL, b);
  ASSERT_TRUE(test::pumpUntil([&] { return !a->events.empty() && !b->events.empty(); }));
  EXPECT_EQ(a->events, std::vector<std::string>{"failed"});
  EXPECT_EQ(b->events, std::vector<std::string>{"failed"});
  EXPECT_EQ(controller()->pendingDelegateCount(), 0u);
  // A later request that gets the script does not answer the failed ones again.
  clock.clock.advance(3601);
  auto later = request({"c"});
  // Pumps for 0.2 seconds with a condition that never holds, only to give any second answer to a
  // or b time to arrive before they are checked.
  test::pumpUntil([] { return false; }, 0.2);
  EXPECT_EQ(a->events, std::vector<std::string>{"failed"});
  EXPECT_EQ(b->events, std::vector<std::string>{"failed"});
  EXPECT_EQ(later[0]->events, std::vector<std::string>{"load http://ads.test/c"});
}

// shouldCheckOid follows the last loadAdURL message, even one whose request_id 99 matches no
// request. "0" turns it off, an absent key turns it on, "1" turns it on, and other text such as
// "yes" turns it off. The two "0" rows around the absent row show that absence resets the flag
// instead of keeping the earlier value.
TEST_F(ScriptController, CheckOidFollowsEveryAnswer) {
  request({"a"});
  ADKWebView* page = controller()->buildAdWebView();
  ASSERT_NE(page, nullptr);
  struct Row {
    const char* checkOid;  // nullptr: absent
    bool expected;
  };
  const Row rows[] = {{"0", false}, {nullptr, true}, {"0", false}, {"1", true}, {"yes", false}};
  for (const Row& r : rows) {
    Dictionary* info = Dictionary::dictionary();
    info->setObject(String::string("99"), "request_id");
    if (r.checkOid) info->setObject(String::string(r.checkOid), "check_oid");
    controller()->loadAdURL(Notification::notificationWithName("loadAdURL", page, info));
    EXPECT_EQ(controller()->shouldCheckOid(), r.expected) << (r.checkOid ? r.checkOid : "absent");
  }
}

// With a script that never answers, the test waits until the request is registered, no commands
// are queued and the fetch is over. The posts below therefore reach a settled controller, and only
// a loadAdURL whose sender is the controller's own page is delivered.
TEST_F(ScriptController, OnlyTheScriptsOwnPageAnswersForARequest) {
  server.route(
      "/silent.js",
      {{200, {}, "function ADK_buildAdURL(p) {} function ADK_getSdkConstants() {}", "application/javascript"}});
  Ref<test::RecordingObject> o = test::recordingObject("a");
  controller()->executeJavaScriptFileFromURL(server.url("/silent.js"), o);
  ASSERT_TRUE(test::pumpUntil([&] {
    return controller()->delegateCount() == 1 && controller()->pendingCommandCount() == 0 &&
           controller()->buildAdJS() && !controller()->buildAdJS()->isFetching();
  }));
  // An ad's page posting the script's answer is not heard.
  ADKWebView* creative = ADKWebView::webViewWithFrame(CGRectMake(0, 0, 320, 50));
  Dictionary* info = Dictionary::dictionary();
  info->setObject(String::string("1"), "request_id");
  info->setObject(String::string("http://elsewhere.test/"), "url");
  ADKNotificationCenter::defaultCenter().postNotificationName("loadAdURL", creative, info);
  EXPECT_TRUE(o->events.empty());
  ADKNotificationCenter::defaultCenter().postNotificationName("loadAdURL", controller()->buildAdWebView(), info);
  EXPECT_EQ(o->events, std::vector<std::string>{"load http://elsewhere.test/"});
}

// Runs the local ad service's own core script. The built URL carries the slot name as slotname on
// the service's ad path.
TEST_F(ScriptController, TheServicesCoreScriptBuildsTheAdURL) {
  adservice::AdService service;
  ASSERT_TRUE(service.start());
  useServer(service.baseUrl());
  Ref<test::RecordingObject> o = test::recordingObject("guide");
  controller()->executeJavaScriptFileFromURL(service.baseUrl() + adservice::AdService::kCoreScriptPath, o);
  ASSERT_TRUE(test::pumpUntil([&] { return !o->events.empty(); }));
  ASSERT_EQ(o->events.size(), 1u);
  EXPECT_EQ(o->events[0], "load " + service.baseUrl() + "/adkit/ad?slotname=guide");
  // The constants name the report address of the same service.
  ASSERT_TRUE(
      test::pumpUntil([&] { return ADKUserDefaults::standardUserDefaults()->stringForKey("bad_ad_report_path"); }));
  EXPECT_EQ(ADKUserDefaults::standardUserDefaults()->stringForKey("bad_ad_report_path")->str(),
            service.baseUrl() + "/s/reportAd");
  // A request without a slot name is refused by the script.
  Ref<test::RecordingObject> bad = test::recordingObject("");
  controller()->executeJavaScriptFileFromURL(service.baseUrl() + adservice::AdService::kCoreScriptPath, bad);
  ASSERT_TRUE(test::pumpUntil([&] { return !bad->events.empty(); }));
  EXPECT_EQ(bad->events, std::vector<std::string>{"invalid"});
  service.stop();
}

TEST_F(ScriptController, APageThatOverrunsItsLimitsFailsItsRequestAndIsMadeAgain) {
  // The script misbehaves only for the slot "bad"; other slots get their URL.
  struct Row {
    const char* what;
    const char* misdeed;
  };
  const Row rows[] = {
      {"loops", "while (true) {}"},
      {"fills its heap", "var a = [], s = 'x'; while (true) { s = s + s; a.push(s); }"},
  };
  // The controller is cleared for each misdeed so the row starts with no page. The script
  // misbehaves only for the slot "bad", whose request fails and leaves no delegate behind. The
  // next request gets a new page, which answers with the good slot's URL.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ADKJavaScriptController::clear();
    // The path is picked from the label's first letter: "loops" gives the loop script and anything
    // else the heap one, so each row fetches its own script.
    const std::string path = std::string("/misbehaving-") + (r.what[0] == 'l' ? "loop" : "heap") + ".js";
    server.route(path, {{200, {},
                         std::string("function ADK_buildAdURL(p) { if (p.slotname == 'bad') { ") + r.misdeed +
                             " }  location.href = 'admsg://x/loadAdURL?request_id=' + p.request_id + '&url=' +"
                             "    encodeURIComponent('http://ads.test/' + p.slotname); }"
                             "function ADK_getSdkConstants() {}",
                         "application/javascript"}});
    Ref<test::RecordingObject> bad = test::recordingObject("bad");
    controller()->executeJavaScriptFileFromURL(server.url(path), bad);
    ASSERT_TRUE(test::pumpUntil([&] { return !bad->events.empty(); }));
    EXPECT_EQ(bad->events, std::vector<std::string>{"failed"});
    EXPECT_EQ(controller()->delegateCount(), 0u);
    // The next request is served by a new page.
    Ref<test::RecordingObject> good = test::recordingObject("good");
    controller()->executeJavaScriptFileFromURL(server.url(path), good);
    ASSERT_TRUE(test::pumpUntil([&] { return !good->events.empty(); }));
    EXPECT_EQ(good->events, std::vector<std::string>{"load http://ads.test/good"});
    // A 0.1-second pump lets any delayed answer to the bad request appear before the test checks
    // that it stayed at one failure.
    test::pumpUntil([] { return false; }, 0.1);
    EXPECT_EQ(bad->events, std::vector<std::string>{"failed"});
  }
}

// A script with an empty body counts as a failure for the request waiting on it, and no delegate
// or pending delegate is left.
TEST_F(ScriptController, AnEmptyScriptFailsTheRequestThatWaitsForIt) {
  server.route("/empty.js", {{200, {}, "", "application/javascript"}});
  Ref<test::RecordingObject> a = test::recordingObject("a");
  controller()->executeJavaScriptFileFromURL(server.url("/empty.js"), a);
  ASSERT_TRUE(test::pumpUntil([&] { return !a->events.empty(); }));
  EXPECT_EQ(a->events, std::vector<std::string>{"failed"});
  EXPECT_EQ(controller()->delegateCount(), 0u);
  EXPECT_EQ(controller()->pendingDelegateCount(), 0u);
}

// A banner against scripts that keep silent or answer late: every load ends
// in one callback, and a page that never answered is made again.
class SilentScript : public ScriptController {
 protected:
  void SetUp() override {
    ScriptController::SetUp();
    // The script keeps the request id and answers only when told to.
    server.route("/ad", {{200, {}, "<html><body>ad</body></html>", "text/html"}});
    // Points both the static host and the ad host at the loopback server, so a banner fetches its
    // core script and its ad page there.
    Settings::setCurrent(Settings::fromString("[ads]\nstatic_host = \"" + server.baseUrl() + "\"\nad_host = \"" +
                                              server.baseUrl() + "\"\n"));
    // The script keeps the last request id and answers only when answerNow is evaluated in the
    // page. This lets a test decide when the answer comes, or whether it comes at all.
    server.route("/adkit/static/core/core-v40.js", {{200, {},
                                                    "var last = '';"
                                                    "function ADK_buildAdURL(p) { last = p.request_id; }"
                                                    "function answerNow(url) { location.href = "
                                                    "'admsg://x/loadAdURL?request_id=' + last +"
                                                    "  '&url=' + encodeURIComponent(url); }"
                                                    "function ADK_getSdkConstants() {}",
                                                    "application/javascript"}});
  }
  // Loads and waits until the page holds the request.
  Ref<ADKObjectPrivate> loadAndWait() {
    Ref<ADKObjectPrivate> o = makeBanner();
    // The 60-second refresh rate is the interval the timeout test advances by to see the reload
    // fire.
    o->setRefreshRate(60);
    o->loadRequest(ADKRequest::request());
    // Waits until the request is registered, no commands are queued, and the page and script exist
    // with the fetch over. The clock moves only after this point.
    EXPECT_TRUE(test::pumpUntil([&] {
      return controller()->delegateCount() == 1 && controller()->pendingCommandCount() == 0 &&
             controller()->buildAdWebView() && controller()->buildAdJS() && !controller()->buildAdJS()->isFetching();
    }));
    return o;
  }
  // Advances the test clock, then runs one turn of the main loop so that timers due by then fire.
  void runAfter(double seconds) {
    clock.clock.advance(seconds);
    RunLoop::main().runOnce(0);
  }
};

// Worked timing: after 29 seconds nothing has happened. By 30.5 seconds the load has failed with
// code 2, the network-error code, so the timeout falls between the two. The failure arms the
// reload timer, and the controller drops both the delegate and the page that held it.
TEST_F(SilentScript, ALoadWithoutAnAnswerEndsAsANetworkErrorAndArmsTheRefresh) {
  Ref<ADKObjectPrivate> o = loadAndWait();
  // Keeps the old page alive so its late answer can still be sent after the controller has let it
  // go.
  Ref<ADKWebView> oldPage(controller()->buildAdWebView());
  runAfter(29);
  EXPECT_TRUE(delegate->events.empty());
  EXPECT_EQ(o->state(), kADKStateRequestStarted);
  runAfter(1.5);
  EXPECT_EQ(delegate->events, std::vector<std::string>{"fail 2"});
  EXPECT_EQ(o->state(), kADKStateFailed);
  ASSERT_NE(o->reloadTimer(), nullptr);
  EXPECT_TRUE(o->reloadTimer()->isValid());
  EXPECT_EQ(controller()->delegateCount(), 0u);       // the controller let go of it
  EXPECT_NE(controller()->buildAdWebView(), oldPage.get());  // and of its page
  // The old page's late answer is not heard.
  oldPage->stringByEvaluatingJavaScript("answerNow('" + server.url("/ad") + "')");
  test::pumpUntil([] { return false; }, 0.1);
  EXPECT_EQ(delegate->events, std::vector<std::string>{"fail 2"});
  EXPECT_EQ(o->state(), kADKStateFailed);
  // The refresh asks a new page.
  runAfter(60);
  EXPECT_EQ(o->state(), kADKStateRequestStarted);
  ASSERT_TRUE(test::pumpUntil([&] { return controller()->delegateCount() == 1; }));
  o->cancelPendingAndFutureActions();
  EXPECT_EQ(controller()->delegateCount(), 0u);  // a banner that goes is not kept
}

// An answer at 29 seconds loads the ad. The extra 5 seconds carry the clock past the point where
// the other test's timeout fired, and no failure follows.
TEST_F(SilentScript, AnAnswerWithinTheTimeGoesOn) {
  Ref<ADKObjectPrivate> o = loadAndWait();
  runAfter(29);
  controller()->buildAdWebView()->stringByEvaluatingJavaScript("answerNow('" + server.url("/ad") + "')");
  ASSERT_TRUE(test::pumpUntil([&] { return !delegate->events.empty(); }));
  runAfter(5);
  EXPECT_EQ(delegate->events, std::vector<std::string>{"receive"});
  EXPECT_EQ(o->state(), kADKStateLoaded);
  o->cancelPendingAndFutureActions();
}

}  // namespace
}  // namespace cb
