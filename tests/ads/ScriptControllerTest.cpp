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

class ScriptController : public test::AdsWebTest {
 protected:
  void SetUp() override {
    AdsWebTest::SetUp();
    server.route("/core.js",
                 {{200, {{"Last-Modified", kModified}}, kRecordingScript, "application/javascript"}, {304, {}, ""}});
  }
  std::string scriptURL() { return server.url("/core.js"); }
  ADKJavaScriptController* controller() { return ADKJavaScriptController::sharedInstance(); }
  std::string calls() {
    ADKWebView* page = controller()->buildAdWebView();
    return page ? page->stringByEvaluatingJavaScript("calls.join(',')") : "(no page)";
  }
  Date* storedExpiry() {
    Ref<ADKStatisticsCore> stats = adopt(new ADKStatisticsCore());
    stats->init();
    stats->setIdentifier("ADKObjectPrivate");
    return stats->dateForKey("expireDate");
  }
  // Runs requests for the slots and waits until each has its answer.
  std::vector<Ref<test::RecordingObject>> request(std::initializer_list<const char*> slots) {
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
  static constexpr const char* kModified = "Sun, 06 Nov 1994 08:49:37 GMT";
};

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

TEST_F(ScriptController, TwoRequestsBeforeThePageLoadedRunInOrder) {
  auto objects = request({"a", "b"});
  EXPECT_EQ(objects[0]->requestId(), "1");
  EXPECT_EQ(objects[1]->requestId(), "2");
  EXPECT_EQ(calls(), "build:1:a,build:2:b,constants");
  EXPECT_EQ(objects[0]->events, std::vector<std::string>{"load http://ads.test/a"});
  EXPECT_EQ(objects[1]->events, std::vector<std::string>{"load http://ads.test/b"});
}

TEST_F(ScriptController, WithinTheHourNoNetworkAfterItARevalidation) {
  request({"a"});
  clock.clock.advance(3599);
  auto second = request({"b"});
  EXPECT_EQ(server.requestCount("/core.js"), 1u);  // no network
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
  test::pumpUntil([] { return false; }, 0.2);
  EXPECT_EQ(a->events, std::vector<std::string>{"failed"});
  EXPECT_EQ(b->events, std::vector<std::string>{"failed"});
  EXPECT_EQ(later[0]->events, std::vector<std::string>{"load http://ads.test/c"});
}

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

}  // namespace
}  // namespace cb
