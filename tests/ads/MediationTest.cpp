/*
 * Drives the mediation layer directly: ADKMConfig parsing of server responses, the ADKMAdManager
 * waterfall over scripted adapters, ping URLs sent to a loopback AdServer, the ad object's
 * handling of mediated responses, custom events and the built-in adapter. SetUp installs
 * mediation, routes /imp, /clk and /nofill to empty 200 answers and points the mediation host
 * setting at the loopback server. TearDown releases the server, then unregisters scripted adapters
 * and uninstalls mediation. The manager reports to RecordingMDelegate; across these tests its exit
 * codes read 0 for a fill, 1 for no fill, 2 for an error, 3 for a timeout and 4 for a missing
 * adapter.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ads/core/ADKClickTracker.h"
#include "ads/mediation/ADKMAdapters.h"
#include "platform/app/ViewController.h"
#include "tests/ads/AdServer.h"
#include "tests/ads/AdsCoreFixture.h"
#include "tests/ads/MediationFixture.h"

namespace cb {
namespace {

using test::Script;
using test::ScriptedAdapter;

// Yields nullptr when the text is not a JSON object, which configWithAppKey treats as malformed
// data with code 7.
Dictionary* json(const std::string& text) { return ADKMacros::readJsonIntoDictionary(String::string(text)); }

// What the manager tells the ad object, in order.
class RecordingMDelegate : public Object, public ADKMDelegate {
  CB_OBJECT(RecordingMDelegate)

 public:
  app::ViewController* viewControllerForPresentingModalView() override { return nullptr; }
  void adkmDidReceiveAd(Object*) override { calls.push_back("receive"); }
  void adkmDidReceiveInterstitial(Object*) override { calls.push_back("receive interstitial"); }
  void adkmDidFailToReceiveAdWithError(ADKError* e) override { calls.push_back("fail " + std::to_string(e->code())); }
  void adkmWillPresentFullScreenModal() override { calls.push_back("will present"); }
  void adkmWillDismissFullScreenModal() override { calls.push_back("will dismiss"); }
  void adkmDidDismissFullScreenModal() override { calls.push_back("did dismiss"); }
  void adkmWillPresentInterstitial() override { calls.push_back("will present interstitial"); }
  void adkmWillDismissInterstitial() override { calls.push_back("will dismiss interstitial"); }
  void adkmDidDismissInterstitial() override { calls.push_back("did dismiss interstitial"); }
  void adkmWillLeaveApplication() override { calls.push_back("will leave"); }
  bool adkmTestMode() override { return false; }
  Object* networkExtrasFor(const std::string&) override { return nullptr; }
  int userGender() override { return 0; }
  Date* userBirthday() override { return nullptr; }
  ADKLocation* userLocation() override { return nullptr; }
  Array* userKeywords() override { return nullptr; }
  void startTimingAdapter() override {}
  // Resetting clears exits but not allExits. exits holds only the current round, which feeds the
  // exit-code parameter, while allExits keeps every code recorded during the test.
  void resetTimingAdapters() override { exits.clear(); }
  void endTimingAdapterWithExitCode(unsigned code) override {
    exits.push_back(std::to_string(code));
    allExits.push_back(code);
  }
  // A fixed duration string; no test in this file inspects durations.
  std::optional<std::string> adapterDurationsParameter() override { return "5"; }
  // Joins the current round's codes with commas, e.g. 3 then 0 gives "3,0", the aec value the
  // timeout test expects in its impression ping. An empty round yields nullopt.
  std::optional<std::string> adapterExitCodesParameter() override {
    std::string s;
    for (const auto& e : exits) s += (s.empty() ? "" : ",") + e;
    return s.empty() ? std::nullopt : std::optional<std::string>(s);
  }
  std::vector<std::string> calls, exits;
  std::vector<unsigned> allExits;
};

class Mediation : public test::AdsCoreTest {
 protected:
  void SetUp() override {
    AdsCoreTest::SetUp();
    ADKInstallMediation();
    for (const char* p : {"/imp", "/clk", "/nofill"}) server.route(p, {{200, {}, "", "text/plain"}});
    server.route("/held", {{200, {}, "<html>late</html>", "text/html", 30}});
    Settings::setCurrent(
        Settings::fromString("[ads]\nstatic_host = \"https://static.adserver.test\"\n"
                             "mediation_host = \"" +
                             server.baseUrl() + "\"\n"));
  }
  void TearDown() override {
    server.release();
    ScriptedAdapter::reset();
    ADKUninstallMediation();
    AdsCoreTest::TearDown();
  }

  // Templates on the loopback server that carry every placeholder.
  std::string settingsWithTemplates() const {
    // Each template carries every placeholder its ping kind uses, so comparing the received query
    // shows exactly which ones were filled. The result is a fragment spliced into a settings
    // object.
    auto quoted = [this](const char* path, const char* query) {
      return "[\"" + server.url(std::string(path) + "?" + query) + "\"]";
    };
    return "\"imp_urls\":" +
           quoted("/imp", "loc=@gw_adlocid@&q=@gw_qdata@&net=@gw_adnetid@&nr=@gw_adnetrefresh@&aec=@gw_aec@") +
           ",\"click_urls\":" + quoted("/clk", "net=@gw_adnetid@&nr=@gw_adnetrefresh@&alloc=@gw_allocid@") +
           ",\"nofill_urls\":" + quoted("/nofill", "loc=@gw_adlocid@&net=@gw_adnetid@&aec=@gw_aec@");
  }

  // Network ids count up from 7 and allocation ids are "al" plus the id. For example
  // {"Slow","Quick"} gives ids 7 and 8, which is why the timeout test expects net=8.
  std::string networks(std::initializer_list<const char*> adapters) const {
    std::string out = "[";
    int id = 7;
    for (const char* a : adapters) {
      if (out.size() > 1) out += ",";
      out += "{\"id\":" + std::to_string(id) + ",\"adapters\":[\"" + a + "\"],\"allocation_id\":\"al" +
             std::to_string(id) + "\"}";
      ++id;
    }
    return out + "]";
  }

  // Runs a manager over a response, as the glue does.
  Ref<ADKMAdManager> mediate(const std::string& response, ADKAdType* type = nullptr) {
    // The app key "unit-1" reappears as the loc value of pings.
    Ref<ADKRequestError> error;
    Ref<ADKMConfig> config(ADKMConfig::configWithAppKey("unit-1", json(response), &error));
    EXPECT_TRUE(config) << (error ? error->localizedDescription() : "");
    Ref<ADKMAdManager> m = adopt(new ADKMAdManager());
    m->setDelegate(&md);
    // The waterfall starts at once: networks scripted to Fill, NoFill or Fail have answered before
    // this returns, while Hold leaves it waiting.
    m->mediateForAdType(type ? type : ADKAdType::bannerAdTypeForSize(kADKAdSizeBanner), config);
    return m;
  }

  // A banner ad object in the middle of a mediated load of `response`.
  Ref<ADKObjectPrivate> mediatedBanner(const std::string& response) {
    // Puts a banner ad object into a mediated load. Its request is answered with the /held URL,
    // its fetcher is reset and it is marked as mediating before response is handed over as the ad
    // response.
    Ref<ADKObjectPrivate> o = makeBanner();
    o->loadRequest(ADKRequest::request());
    controller.answer(server.url("/held"));
    o->adFetcher()->reset();
    o->setIsMediating(true);
    o->handleAdResponse(response, nullptr);
    return o;
  }

  std::vector<test::AdServer::Request> pings(const std::string& path, size_t atLeast) {
    // Waits up to 5 seconds for at least atLeast requests to path, then returns every request to
    // it. Running out of time does not fail the test, so callers assert the count themselves.
    test::pumpUntil([&] { return server.requestCount(path) >= atLeast; }, 5);
    std::vector<test::AdServer::Request> out;
    for (const auto& r : server.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }

  test::AdServer server;
  // The Ref keeps the delegate alive while managers point at it; md lets tests read calls and
  // exits without going through the Ref.
  Ref<RecordingMDelegate> mdObject = adopt(new RecordingMDelegate());
  RecordingMDelegate& md = *mdObject;
};

// Configuration

TEST_F(Mediation, SettingsAreReadWithTheirLimits) {
  struct Row {
    const char* settings;
    double refresh, timeout;
    int animation;
  };
  // Refresh is kept below 30000 or when given as a numeric string, and is otherwise 0. The timeout
  // is given in milliseconds and read as seconds, e.g. 2500 becomes 2.5, with 10 as default.
  // Animation 3 is kept while 9 and -1 fall back to 8. Settings that are not an object give all
  // defaults without an error.
  const Row rows[] = {
      {"{}", 0, 10, 8},
      {"{\"refresh\":29999}", 29999, 10, 8},
      {"{\"refresh\":30000}", 0, 10, 8},
      {"{\"refresh\":\"45\"}", 45, 10, 8},
      {"{\"refresh\":[45]}", 0, 10, 8},
      {"{\"ad_network_timeout_millis\":2500}", 0, 2.5, 8},
      {"{\"ad_network_timeout_millis\":\"1500\"}", 0, 1.5, 8},
      {"{\"ad_transition_anim\":3}", 0, 10, 3},
      {"{\"ad_transition_anim\":9}", 0, 10, 8},
      {"{\"ad_transition_anim\":-1}", 0, 10, 8},
      {"[1]", 0, 10, 8},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.settings);
    Ref<ADKRequestError> error;
    ADKMConfig* c = ADKMConfig::configWithAppKey(
        "unit", json(std::string("{\"ad_networks\":[],\"settings\":") + r.settings + "}"), &error);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->refreshInterval(), r.refresh);
    EXPECT_EQ(c->adNetworkTimeout(), r.timeout);
    EXPECT_EQ(c->bannerAnimationType(), r.animation);
    EXPECT_EQ(c->adNetworkConfigs()->count(), 0u);
    EXPECT_FALSE(error);
  }
}

TEST_F(Mediation, MalformedResponsesFailWithCodeSeven) {
  // A missing or non-array ad_networks, an entry without an id, or an id that is a boolean, array
  // or object fails the whole config. This holds even when an earlier entry is valid.
  const char* rows[] = {
      "{}",
      "{\"ad_networks\":{}}",
      "{\"ad_networks\":[{\"adapters\":[]}]}",
      "{\"ad_networks\":[{\"id\":true}]}",
      "{\"ad_networks\":[{\"id\":[1]}]}",
      "{\"ad_networks\":[{\"id\":\"1\",\"adapters\":[\"ADKMAdapterAdKitAds\"]},{\"id\":{}}]}",
  };
  for (const char* text : rows) {
    SCOPED_TRACE(text);
    Ref<ADKRequestError> error;
    EXPECT_FALSE(ADKMConfig::configWithAppKey("unit", json(text), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), kADKErrorMediationDataError);
  }
  Ref<ADKRequestError> error;
  EXPECT_FALSE(ADKMConfig::configWithAppKey("unit", nullptr, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), kADKErrorMediationDataError);

  // The same through the ad object: a body that is no JSON object.
  Ref<ADKObjectPrivate> o = mediatedBanner("[1,2]");
  EXPECT_EQ(o->state(), kADKStateFailed);
  EXPECT_EQ(delegate->events, std::vector<std::string>{"fail 7"});
  o->cancelPendingAndFutureActions();
}

// Entries that are not objects (1, "x") are skipped and a numeric id becomes a string. String data
// becomes the pub id and a single credential, dictionary data supplies pubid and credentials, and
// any other data leaves both unset. The adapter chosen is the first listed name found in the
// registry.
TEST_F(Mediation, NetworkEntriesAreReadAsTheServerSentThem) {
  Ref<ADKRequestError> error;
  ADKMConfig* c = ADKMConfig::configWithAppKey(
      "unit",
      json("{\"ad_type\":\"mrec\",\"qdata\":\"tok\",\"ad_networks\":[1,\"x\","
           "{\"id\":123,\"data\":\"abc\",\"adapters\":[\"NoSuchAdapter\",\"ADKMAdapterAdKitAds\"],"
           "\"allocation_id\":\"a1\",\"imp_urls\":[\"http://127.0.0.1/i\"]},"
           "{\"id\":\"n2\",\"data\":{\"pubid\":\"p2\",\"k\":\"v\"},\"adapters\":[\"NoSuchAdapter\"]},"
           "{\"id\":\"n3\",\"data\":5,\"adapters\":[\"ADKMAdapterCustomEvents\"]}]}"),
      &error);
  ASSERT_TRUE(c);
  EXPECT_FALSE(error);
  ASSERT_EQ(c->adNetworkConfigs()->count(), 3u);
  auto* first = c->adNetworkConfigs()->at<ADKMAdNetworkConfig>(0);
  EXPECT_EQ(first->nid(), "123");
  EXPECT_EQ(first->pubId(), "abc");
  EXPECT_EQ(first->credentials()->count(), 1u);
  ASSERT_TRUE(first->adapterClass());
  EXPECT_EQ(first->adapterClass()->name, "ADKMAdapterAdKitAds");
  EXPECT_EQ(first->allocationId()->description(), "a1");
  EXPECT_EQ(first->impressionURLs()->count(), 1u);
  auto* second = c->adNetworkConfigs()->at<ADKMAdNetworkConfig>(1);
  EXPECT_EQ(second->pubId(), "p2");
  EXPECT_FALSE(second->adapterClass());
  auto* third = c->adNetworkConfigs()->at<ADKMAdNetworkConfig>(2);
  EXPECT_FALSE(third->pubId());
  EXPECT_FALSE(third->credentials());
  EXPECT_EQ(c->qdata()->description(), "tok");
  EXPECT_EQ(c->adType()->adSize().size, CGSizeMake(300, 250));
  // The entry without an adapter is only logged.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].rfind("Cannot find an ad network adapter with the name(s): ", 0), 0u);
  EXPECT_NE(log.lines[0].find("NoSuchAdapter"), std::string::npos);
}

// Only these exact lower-case names are recognised. An unknown or missing ad_type gives a banner
// type of size -1 x -1, which IsADKAdSizeValid rejects.
TEST_F(Mediation, AdTypesFromTheirNames) {
  struct Row {
    const char* json;
    bool interstitial;
    CGSize size;
  };
  const Row rows[] = {
      {"{\"ad_type\":\"banner\"}", false, CGSizeMake(320, 50)},
      {"{\"ad_type\":\"fullbanner\"}", false, CGSizeMake(468, 60)},
      {"{\"ad_type\":\"leaderboard\"}", false, CGSizeMake(728, 90)},
      {"{\"ad_type\":\"skyscraper\"}", false, CGSizeMake(120, 600)},
      {"{\"ad_type\":\"interstitial\"}", true, CGSizeMake(0, 0)},
      {"{\"ad_type\":\"Banner\"}", false, CGSizeMake(-1, -1)},
      {"{}", false, CGSizeMake(-1, -1)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.json);
    ADKAdType* t = ADKMConfig::peekAdTypeFromConfig(json(r.json));
    EXPECT_EQ(t->isInterstitial(), r.interstitial);
    if (!r.interstitial) {
      EXPECT_EQ(t->adSize().size, r.size);
      EXPECT_EQ(IsADKAdSizeValid(t->adSize()), r.size.width > 0);
    }
  }
}

// A name registered as a custom event is found but refused as an adapter, with one log line. The
// search then stops: the valid name 'Unused' listed after it is not taken.
TEST_F(Mediation, ARegisteredClassThatIsNoAdapterIsRefused) {
  ScriptedAdapter::registerAs("Unused", Script::Hold);
  ADKRegisterCustomEvent<test::ScriptedAdapter>("NotAnAdapter");  // a class, but of another kind
  Ref<ADKRequestError> error;
  ADKMConfig* c = ADKMConfig::configWithAppKey(
      "unit", json("{\"ad_networks\":[{\"id\":\"1\",\"adapters\":[\"NotAnAdapter\",\"Unused\"]}]}"), &error);
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->adNetworkConfigs()->at<ADKMAdNetworkConfig>(0)->adapterClass());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("implements an old API"), std::string::npos);
  ADKMClassRegistry::unregister("NotAnAdapter");
}

// Waterfall

TEST_F(Mediation, NoNetworksPingsNoFillAndFailsWithCodeNine) {
  // With no networks the manager fails at once with code 9 and stops requesting. In the no-fill
  // ping only loc is filled; @gw_aec@ also stays as written, since no exit code was recorded.
  Ref<ADKMAdManager> m = mediate("{\"ad_networks\":[],\"settings\":{" + settingsWithTemplates() + "}}");
  EXPECT_EQ(md.calls, std::vector<std::string>{"fail 9"});
  EXPECT_FALSE(m->requesting());
  auto sent = pings("/nofill", 1);
  ASSERT_EQ(sent.size(), 1u);
  // No network on a no-fill: its placeholder stays as written.
  EXPECT_EQ(sent[0].query, "loc=unit-1&net=@gw_adnetid@&aec=@gw_aec@");
}

TEST_F(Mediation, TheAdObjectReportsCodeNineWithItsText) {
  // 'Missing' is not registered, so the only network has no adapter and the ad object reports a
  // no-fill with the fixed message.
  Ref<ADKObjectPrivate> o = mediatedBanner("{\"ad_networks\":[{\"id\":1,\"adapters\":[\"Missing\"]}]}");
  EXPECT_EQ(o->state(), kADKStateFailed);
  ASSERT_EQ(delegate->errors.size(), 1u);
  EXPECT_EQ(delegate->errors[0]->code(), kADKErrorMediationNoFill);
  EXPECT_EQ(delegate->errors[0]->localizedDescription(),
            "Request Error: No ad to show from all configured ad networks.");
  EXPECT_EQ(o->slotStats()->adapterExitCodesParameter(), std::nullopt);  // sent with the no-fill ping, then reset
  o->cancelPendingAndFutureActions();
}

TEST_F(Mediation, ATimedOutNetworkIsSkippedAndItsLateAnswerIgnored) {
  ScriptedAdapter::registerAs("Slow", Script::Hold);
  ScriptedAdapter::registerAs("Quick", Script::Fill);
  Ref<ADKMAdManager> m = mediate("{\"ad_networks\":" + networks({"Slow", "Quick"}) +
                                 ",\"settings\":{\"ad_network_timeout_millis\":2000," + settingsWithTemplates() + "}}");
  EXPECT_EQ(ScriptedAdapter::log(), std::vector<std::string>{"Slow banner"});
  ScriptedAdapter* slow = ScriptedAdapter::latest("Slow");
  ASSERT_TRUE(slow);
  // The timeout is 2000 ms. After 1.9 s nothing has happened; the further 0.1 s reaches 2.0 s,
  // stops Slow with exit 3 and asks Quick, which fills with exit 0. The impression therefore
  // carries net=8, the second id, aec=3,0, and an empty q because the response has no qdata.
  clock.clock.advance(1.9);
  RunLoop::main().runOnce(0);
  EXPECT_TRUE(md.calls.empty());
  clock.clock.advance(0.1);
  RunLoop::main().runOnce(0);
  EXPECT_EQ(ScriptedAdapter::log(), (std::vector<std::string>{"Slow banner", "Slow stop", "Quick banner"}));
  EXPECT_EQ(md.allExits, (std::vector<unsigned>{3, 0}));
  EXPECT_EQ(md.calls, std::vector<std::string>{"receive"});
  // The slow network answers after all: nobody listens.
  if ((slow = ScriptedAdapter::latest("Slow"))) slow->deliver();
  // The manager no longer listens to Slow, so the late delivery adds no call.
  EXPECT_EQ(md.calls, std::vector<std::string>{"receive"});
  auto imps = pings("/imp", 1);
  ASSERT_EQ(imps.size(), 1u);
  EXPECT_EQ(imps[0].query, "loc=unit-1&q=&net=8&nr=0&aec=3,0");
}

// A network that delivers again after filling counts as a refresh: the second receive sends
// another impression with nr raised to 1. Its later failure is ignored, and no other network is
// asked.
TEST_F(Mediation, RefreshesReportImpressionsAndAFailedRefreshKeepsTheAd) {
  ScriptedAdapter::registerAs("Net", Script::Fill);
  ScriptedAdapter::registerAs("Next", Script::Fill);
  Ref<ADKMAdManager> m = mediate("{\"qdata\":\"tok\",\"ad_networks\":" + networks({"Net", "Next"}) + ",\"settings\":{" +
                                 settingsWithTemplates() + "}}");
  ScriptedAdapter* net = ScriptedAdapter::latest("Net");
  ASSERT_TRUE(net);
  net->deliver();  // the network refreshes its ad
  net->fail();     // and a later refresh fails
  EXPECT_EQ(md.calls, (std::vector<std::string>{"receive", "receive"}));
  EXPECT_EQ(ScriptedAdapter::asked(), std::vector<std::string>{"Net banner"});
  auto imps = pings("/imp", 2);
  ASSERT_EQ(imps.size(), 2u);
  // Each ping has its own connection: they may reach the server in either order.
  std::sort(imps.begin(), imps.end(), [](const auto& a, const auto& b) { return a.query < b.query; });
  EXPECT_EQ(imps[0].query, "loc=unit-1&q=tok&net=7&nr=0&aec=0");
  EXPECT_EQ(imps[1].query, "loc=unit-1&q=tok&net=7&nr=1&aec=0");
}

// Lets the ad object go when its ad leaves the application, as an
// application that closes the screen showing the banner does.
class DroppingBannerDelegate : public Object, public ADKBannerViewDelegate {
  CB_OBJECT(DroppingBannerDelegate)

 public:
  // Clearing held may drop the last strong reference to the ad object while it is still inside its
  // own callback.
  void adViewWillLeaveApplication(ADKBannerView*) override { held = nullptr; }
  Ref<ADKObjectPrivate> held;
};

// The network's ad leaves the application and the application lets the
// banner go while it hears of it: the waterfall goes with the banner, and
// nothing of it is reached after.
TEST_F(Mediation, ABannerLetGoAsItsAdLeavesTheApplicationIsNotReachedAfter) {
  // After the pool drains, both the ad object and every Net adapter instance must be gone, showing
  // the waterfall and its adapter were destroyed along with the banner.
  ScriptedAdapter::registerAs("Net", Script::Fill);
  Ref<DroppingBannerDelegate> dropping = adopt(new DroppingBannerDelegate());
  {
    Ref<ADKObjectPrivate> o = mediatedBanner("{\"ad_networks\":" + networks({"Net"}) + "}");
    ASSERT_EQ(o->state(), kADKStateLoaded);
    // The delegate is attached only after loading, so it sees the leave-application notice and not
    // the load.
    o->delegateManager()->bannerDelegate = dropping.get();
    dropping->held = o;
  }
  WeakRef<ADKObjectPrivate> weak = dropping->held;
  ScriptedAdapter* net = ScriptedAdapter::latest("Net");
  ASSERT_TRUE(net);
  net->connector->adapterWillLeaveApplication(net);
  AutoreleasePool::drainCurrent();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(ScriptedAdapter::latest("Net"), nullptr);
}

// A click, a modal presentation and leaving the application arrive together for one tap, and only
// one click ping may result. The second pings call after the pause lets a wrongly sent second ping
// arrive before the count is checked.
TEST_F(Mediation, ThreeClicksSendOneClickPing) {
  ScriptedAdapter::registerAs("Net", Script::Fill);
  Ref<ADKMAdManager> m =
      mediate("{\"ad_networks\":" + networks({"Net"}) + ",\"settings\":{" + settingsWithTemplates() + "}}");
  ScriptedAdapter* net = ScriptedAdapter::latest("Net");
  ASSERT_TRUE(net);
  net->connector->adapterClickDidOccurInBanner(net, net->view);
  net->connector->adapterWillPresentFullScreenModal(net);
  net->connector->adapterWillLeaveApplication(net);
  EXPECT_EQ(md.calls, (std::vector<std::string>{"receive", "will present", "will leave"}));
  auto clicks = pings("/clk", 1);
  test::pumpUntil([] { return false; }, 0.3);  // room for a wrong second ping
  clicks = pings("/clk", 1);
  ASSERT_EQ(clicks.size(), 1u);
  // The click template has no loc placeholder; net and alloc come from the first network, id 7
  // with allocation al7.
  EXPECT_EQ(clicks[0].query, "net=7&nr=0&alloc=al7");
}

// Each failing network is left with its own exit code: Empty 1, Missing 4 without being asked, and
// Broken 2. With none left, the delegate gets code 9.
TEST_F(Mediation, FailuresMoveOnWithTheirExitCodes) {
  ScriptedAdapter::registerAs("Empty", Script::NoFill);
  ScriptedAdapter::registerAs("Broken", Script::Fail);
  Ref<ADKMAdManager> m = mediate("{\"ad_networks\":" + networks({"Empty", "Missing", "Broken"}) + "}");
  EXPECT_EQ(ScriptedAdapter::asked(), (std::vector<std::string>{"Empty banner", "Broken banner"}));
  EXPECT_EQ(md.allExits, (std::vector<unsigned>{1, 4, 2}));
  EXPECT_EQ(md.calls, std::vector<std::string>{"fail 9"});
}

// Fails inside its own request, noting where the stack stood then.
class FailsAtOnce : public ScriptedAdapter {
  CB_OBJECT(FailsAtOnce)
 public:
  static std::vector<uintptr_t>& frames() {
    static std::vector<uintptr_t> f;
    return f;
  }
  void getBannerWithSize(const ADKAdSize&) override {
    // Records this call's frame address. If the next network were asked from inside the previous
    // failure callback, each address would sit deeper than the last.
    frames().push_back(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
    fail(kADKErrorNoFill);
  }
};

// Builds n networks with ids 0 to n-1, all naming the same adapter.
std::string manyNetworks(const char* adapter, int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i)
    out += std::string(i ? "," : "") + "{\"id\":" + std::to_string(i) + ",\"adapters\":[\"" + adapter + "\"]}";
  return out + "]";
}

TEST_F(Mediation, ALongListFailingAtOnceIsWalkedFlatAndCutShort) {
  FailsAtOnce::frames().clear();
  ADKMClassRegistry::registerAdapter({"AtOnce", [] { return static_cast<ADKMAdNetworkAdapter*>(new FailsAtOnce()); },
                                      "1.0", ""});
  Ref<ADKMAdManager> m = mediate("{\"ad_networks\":" + manyNetworks("AtOnce", 300) + "}");
  // Unregistering right after mediate is possible because, as the assertions below confirm, the
  // manager has already stopped requesting by then.
  ADKMClassRegistry::unregister("AtOnce");
  const auto& frames = FailsAtOnce::frames();
  ASSERT_FALSE(frames.empty());
  // Each network is asked from the same depth: failures do not nest.
  EXPECT_EQ(std::count(frames.begin(), frames.end(), frames[0]), static_cast<long>(frames.size()));
  // Between 50 and 299 of the 300 networks are asked, so the walk ends before the list does, and
  // each asked network recorded exit 1.
  EXPECT_GE(frames.size(), 50u);
  EXPECT_LT(frames.size(), 300u);
  EXPECT_EQ(md.allExits, std::vector<unsigned>(frames.size(), 1));
  EXPECT_EQ(md.calls, std::vector<std::string>{"fail 9"});
  EXPECT_FALSE(m->requesting());
}

// Sixty networks without an adapter each record exit 4, yet produce a single log line carrying the
// count 60 rather than one line per network.
TEST_F(Mediation, NetworksWithoutAnAdapterAreToldInOneLine) {
  Ref<ADKMAdManager> m = mediate("{\"ad_networks\":" + manyNetworks("Missing", 60) + "}");
  EXPECT_EQ(md.allExits, std::vector<unsigned>(60, 4));
  EXPECT_EQ(md.calls, std::vector<std::string>{"fail 9"});
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("Cannot find an ad network adapter"), std::string::npos);
  EXPECT_NE(log.lines[0].find("60"), std::string::npos);
}

// A dismiss from the network with no will-dismiss before it still gives the delegate both notices,
// will-dismiss first. Presenting through the manager is passed on to the network's adapter.
TEST_F(Mediation, InterstitialDismissWithoutWillDismissGivesBoth) {
  ScriptedAdapter::registerAs("Full", Script::Fill);
  Ref<ADKMAdManager> m = mediate("{\"ad_type\":\"interstitial\",\"ad_networks\":" + networks({"Full"}) + "}",
                                 ADKAdType::interstitialAdType());
  ScriptedAdapter* full = ScriptedAdapter::latest("Full");
  ASSERT_TRUE(full);
  full->connector->adapterDidDismissInterstitial(full);
  EXPECT_EQ(md.calls, (std::vector<std::string>{"receive interstitial", "will dismiss interstitial",
                                                "did dismiss interstitial"}));
  m->presentInterstitialFromRootViewController(nullptr);
  EXPECT_EQ(ScriptedAdapter::log().back(), "Full present");
}

// The ad object asks for a banner while the server configured an interstitial. It fails with code
// 10 and a message naming both types, and no network is asked.
TEST_F(Mediation, ATypeMismatchFailsWithCodeTenAndAsksNoNetwork) {
  ScriptedAdapter::registerAs("Net", Script::Fill);
  Ref<ADKObjectPrivate> o = mediatedBanner("{\"ad_type\":\"interstitial\",\"ad_networks\":" + networks({"Net"}) + "}");
  EXPECT_EQ(o->state(), kADKStateFailed);
  ASSERT_EQ(delegate->errors.size(), 1u);
  EXPECT_EQ(delegate->errors[0]->code(), kADKErrorMediationInvalidAdSize);
  const std::string text = delegate->errors[0]->localizedDescription();
  EXPECT_EQ(text.rfind("Unable to request ", 0), 0u);
  EXPECT_NE(text.find(" when server configuration was for an interstitial."), std::string::npos);
  EXPECT_TRUE(ScriptedAdapter::log().empty());
  o->cancelPendingAndFutureActions();

  struct Row {
    ADKAdType* requested;
    ADKAdType* server;
    bool accepted;
  };
  // An interstitial request needs an interstitial configuration, and a banner of invalid size is
  // refused. With no configured type, a valid banner passes but an interstitial does not.
  const Row rows[] = {
      {ADKAdType::interstitialAdType(), ADKAdType::bannerAdTypeForSize(kADKAdSizeBanner), false},
      {ADKAdType::interstitialAdType(), ADKAdType::interstitialAdType(), true},
      {ADKAdType::bannerAdTypeForSize(kADKAdSizeInvalid), ADKAdType::bannerAdTypeForSize(kADKAdSizeBanner), false},
      // No configured type: a valid banner goes ahead without a warning.
      {ADKAdType::bannerAdTypeForSize(kADKAdSizeBanner), ADKMConfig::adTypeFromString(nullptr), true},
      {ADKAdType::interstitialAdType(), ADKMConfig::adTypeFromString(nullptr), false},
  };
  // Clearing the log lets the check after the loop prove that none of these rows logs anything.
  log.lines.clear();
  for (const Row& r : rows) {
    ADKRequestError* e = ADKMToADKGlue::checkConfiguredAdType(r.requested, r.server);
    EXPECT_EQ(e == nullptr, r.accepted);
    if (e) {
      EXPECT_EQ(e->code(), kADKErrorMediationInvalidAdSize);
    }
  }
  EXPECT_TRUE(log.lines.empty());
  // Two different valid banner sizes produce one logged warning.
  ADKMToADKGlue::checkConfiguredAdType(ADKAdType::bannerAdTypeForSize(kADKAdSizeBanner),
                                       ADKAdType::bannerAdTypeForSize(kADKAdSizeMediumRectangle));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].rfind("Warning (banner size mismatch): Attempting to request ", 0), 0u);
}

// Resizing mid-load stops the held adapter and makes one new controller request. Answering that
// request and replaying the response asks Net again, and its delivery must reach the delegate as
// the only event.
TEST_F(Mediation, ASizeChangeDuringAMediatedLoadDoesNotSilenceTheNextLoad) {
  ScriptedAdapter::registerAs("Net", Script::Hold);
  const std::string response = "{\"ad_networks\":" + networks({"Net"}) + "}";
  Ref<ADKObjectPrivate> o = mediatedBanner(response);
  EXPECT_EQ(o->state(), kADKStateFetching);
  EXPECT_EQ(ScriptedAdapter::log(), std::vector<std::string>{"Net banner"});
  // The banner is resized mid-load: the load is cancelled and made again.
  host->hostSetAdSize(kADKAdSizeMediumRectangle, true);
  EXPECT_EQ(ScriptedAdapter::log(), (std::vector<std::string>{"Net banner", "Net stop"}));
  ASSERT_EQ(controller.calls.size(), 1u);
  controller.answer(server.url("/held"));
  o->adFetcher()->reset();
  o->handleAdResponse(response, nullptr);
  ASSERT_EQ(ScriptedAdapter::log().back(), "Net banner");
  ScriptedAdapter::latest("Net")->deliver();
  EXPECT_EQ(o->state(), kADKStateLoaded);
  EXPECT_EQ(delegate->events, std::vector<std::string>{"receive"});
  o->cancelPendingAndFutureActions();
}

// Records interstitial notices as short tags, and failures together with their code.
class RecordingInterstitialDelegate : public Object, public ADKInterstitialDelegate {
  CB_OBJECT(RecordingInterstitialDelegate)

 public:
  void interstitialDidReceiveAd(ADKInterstitial*) override { events.push_back("receive"); }
  void interstitialDidFailToReceiveAdWithError(ADKInterstitial*, ADKRequestError* e) override {
    events.push_back("fail " + std::to_string(e->code()));
  }
  void interstitialWillPresentScreen(ADKInterstitial*) override { events.push_back("will present"); }
  void interstitialWillDismissScreen(ADKInterstitial*) override { events.push_back("will dismiss"); }
  void interstitialDidDismissScreen(ADKInterstitial*) override { events.push_back("did dismiss"); }
  std::vector<std::string> events;
};

// After the network fills, the interstitial is ready. Presenting it asks the network to present,
// and the network's will-present and dismiss notices reach the application delegate. A second
// present fails with code 6.
TEST_F(Mediation, AMediatedInterstitialIsPresentedByItsNetwork) {
  ScriptedAdapter::registerAs("Full", Script::Fill);
  Ref<RecordingInterstitialDelegate> events = adopt(new RecordingInterstitialDelegate());
  Ref<ADKInterstitial> interstitial(createAutoreleased<ADKInterstitial>());
  interstitial->setAdUnitID("unit-i");
  interstitial->setDelegate(events.get());
  interstitial->loadRequest(ADKRequest::request());
  ADKObjectPrivate* o = interstitial->privateObject();
  controller.answer(server.url("/held"));
  o->adFetcher()->reset();
  o->setIsMediating(true);
  o->handleAdResponse("{\"ad_type\":\"interstitial\",\"ad_networks\":" + networks({"Full"}) + "}", nullptr);
  EXPECT_EQ(events->events, std::vector<std::string>{"receive"});
  EXPECT_TRUE(interstitial->isReady());
  EXPECT_EQ(ScriptedAdapter::asked(), std::vector<std::string>{"Full interstitial"});
  ASSERT_NE(o->mediatedInterstitial(), nullptr);

  Ref<app::ViewController> root(app::ViewController::controller());
  interstitial->presentFromRootViewController(root);
  EXPECT_EQ(ScriptedAdapter::log().back(), "Full present");
  // The network shows it: its notices reach the application, with the impression.
  ScriptedAdapter* full = ScriptedAdapter::latest("Full");
  full->connector->adapterWillPresentInterstitial(full);
  full->connector->adapterDidDismissInterstitial(full);
  EXPECT_EQ(events->events, (std::vector<std::string>{"receive", "will present", "will dismiss", "did dismiss"}));
  // Once only.
  interstitial->presentFromRootViewController(root);
  EXPECT_EQ(events->events.back(), "fail 6");
  interstitial->cancel();
}

// Custom events and the built-in adapter

class CountingBannerEvent : public Object, public ADKCustomEventBanner {
  // made counts constructions, so the test can see which classes were instantiated at all.
  CB_OBJECT(CountingBannerEvent)
 public:
  static inline int made = 0;
  static inline std::vector<std::string> requests;
  CountingBannerEvent() { ++made; }
  // Records width, parameter, label, extras and testing flag as one string, then reports a fill
  // straight away.
  void requestBannerAd(const ADKAdSize& size, Object* parameter, const std::optional<std::string>& label,
                       ADKCustomEventRequest* request) override {
    Dictionary* extras = request->additionalParameters.get();
    requests.push_back(std::to_string(static_cast<int>(size.size.width)) + " " +
                       (parameter ? parameter->description() : "-") + " " + label.value_or("-") + " " +
                       (extras ? extras->description() : "-") + (request->isTesting ? " testing" : ""));
    delegate()->customEventBannerDidReceiveAd(this, this);
  }
};

class InterstitialOnlyEvent : public Object, public ADKCustomEventInterstitial {
  CB_OBJECT(InterstitialOnlyEvent)
 public:
  static inline int made = 0;
  InterstitialOnlyEvent() { ++made; }
  void requestInterstitialAd(Object*, const std::optional<std::string>&, ADKCustomEventRequest*) override {}
  void presentFromRootViewController(app::ViewController*) override {}
};

// Rows go from no class_name, through an unregistered name and a class of the wrong kind, to a
// valid banner event. Failures come back through adapterDidFailAd in the ad_mediation domain with
// code 1. Every failure except the missing class name is also logged with the same text.
TEST_F(Mediation, CustomEventsAreMadeOnlyFromRegisteredNamesOfTheRightKind) {
  ADKRegisterCustomEvent<CountingBannerEvent>("BannerEvent");
  ADKRegisterCustomEvent<InterstitialOnlyEvent>("InterstitialEvent");
  CountingBannerEvent::made = 0;
  InterstitialOnlyEvent::made = 0;
  CountingBannerEvent::requests.clear();
  struct Row {
    const char* className;  // nullptr: no "class_name"
    const char* failure;    // nullptr: the event answers
    bool logged;
  };
  const Row rows[] = {
      {nullptr, "No class name for the Custom Event.", false},
      {"Unregistered", "Cannot find Custom Event class named Unregistered.", true},
      {"InterstitialEvent",
       "Custom Event class InterstitialEvent does not conform to the ADKCustomEventBanner protocol.", true},
      {"BannerEvent", nullptr, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.className ? r.className : "none");
    log.lines.clear();
    Ref<test::RecordingConnector> connector = adopt(new test::RecordingConnector());
    test::RecordingConnector& c = *connector;
    if (r.className) c.creds->setObject(String::string(r.className), "class_name");
    c.creds->setObject(String::string("opaque"), "parameter");
    c.creds->setObject(String::string("lbl"), "label");
    auto* extras = createAutoreleased<ADKCustomEventExtras>();
    Dictionary* forLabel = Dictionary::dictionary();
    forLabel->setObject(String::string("v"), "k");
    std::string label = "lbl";
    // The extras are registered under label "lbl", the same as the label credential, so the event
    // receives them as additionalParameters.
    extras->setExtras(forLabel, &label);
    c.extras = extras;
    c.testing = true;
    Ref<ADKMAdapterCustomEvents> adapter = adopt(new ADKMAdapterCustomEvents());
    adapter->initWithADKMAdNetworkConnector(&c);
    adapter->getBannerWithSize(kADKAdSizeBanner);
    if (r.failure) {
      ASSERT_EQ(c.events, std::vector<std::string>{"fail"});
      EXPECT_EQ(c.errors[0]->localizedDescription(), r.failure);
      EXPECT_EQ(c.errors[0]->domain(), "ad_mediation");
      EXPECT_EQ(c.errors[0]->code(), 1);
    } else {
      EXPECT_EQ(c.events, std::vector<std::string>{"receive"});
    }
    EXPECT_EQ(log.lines.size(), r.logged ? 1u : 0u);
    if (r.logged) {
      EXPECT_EQ(log.lines[0], r.failure);
    }
  }
  // Only the valid row makes an event, once. Its recorded request shows width 320, the parameter
  // and label credentials, the extras dictionary and the testing flag.
  EXPECT_EQ(InterstitialOnlyEvent::made, 0);  // never made for a banner
  EXPECT_EQ(CountingBannerEvent::made, 1);
  ASSERT_EQ(CountingBannerEvent::requests.size(), 1u);
  EXPECT_EQ(CountingBannerEvent::requests[0], "320 opaque lbl " + json("{\"k\":\"v\"}")->description() + " testing");
  ADKMClassRegistry::unregister("BannerEvent");
  ADKMClassRegistry::unregister("InterstitialEvent");
}

// In every row the built-in adapter sets gw to "1", overwriting a publisher value. An adk_hac
// credential replaces the publisher's adk_hac, which is kept when there is no credential, and
// other publisher keys pass through.
TEST_F(Mediation, TheBuiltInAdapterMarksItsRequestAsMediated) {
  struct Row {
    const char* what;
    const char* publisherExtras;  // nullptr: none registered
    const char* hacCredential;    // nullptr: none
    const char* expected;
  };
  const Row rows[] = {
      {"no extras", nullptr, nullptr, "{\"gw\":\"1\"}"},
      {"credential", nullptr, "s", "{\"adk_hac\":\"s\",\"gw\":\"1\"}"},
      {"publisher keys overwritten", "{\"gw\":\"0\",\"adk_hac\":\"p\",\"x\":\"1\"}", "s",
       "{\"gw\":\"1\",\"adk_hac\":\"s\",\"x\":\"1\"}"},
      {"publisher hac kept without a credential", "{\"adk_hac\":\"p\"}", nullptr, "{\"adk_hac\":\"p\",\"gw\":\"1\"}"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Ref<test::RecordingConnector> connector = adopt(new test::RecordingConnector());
    test::RecordingConnector& c = *connector;
    if (r.hacCredential) c.creds->setObject(String::string(r.hacCredential), "adk_hac");
    if (r.publisherExtras) {
      auto* extras = createAutoreleased<ADKAdKitExtras>();
      extras->additionalParameters = json(r.publisherExtras);
      c.extras = extras;
    }
    Ref<ADKMAdapterAdKitAds> adapter = adopt(new ADKMAdapterAdKitAds());
    adapter->initWithADKMAdNetworkConnector(&c);
    ADKRequestPrivate* request = adapter->setupRequest();
    auto* sent = dynamic_cast<ADKAdKitExtras*>(request->adNetworkExtrasFor(ADKAdKitExtras::kClassName));
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->additionalParameters->isEqual(json(r.expected))) << sent->additionalParameters->description();
    EXPECT_FALSE(request->testDevices);
  }
  // In test mode the request lists exactly two test devices, the simulator entry and this device's
  // identifier; outside test mode the rows above show it lists none.
  Ref<test::RecordingConnector> connector = adopt(new test::RecordingConnector());
  test::RecordingConnector& c = *connector;
  c.testing = true;
  Ref<ADKMAdapterAdKitAds> adapter = adopt(new ADKMAdapterAdKitAds());
  adapter->initWithADKMAdNetworkConnector(&c);
  ADKRequestPrivate* request = adapter->setupRequest();
  ASSERT_TRUE(request->testDevices);
  ASSERT_EQ(request->testDevices->count(), 2u);
  EXPECT_EQ(request->testDevices->objectAtIndex(0)->description(), "Simulator");
  EXPECT_EQ(request->testDevices->objectAtIndex(1)->description(),
            ADKIdentifierUtilities::sharedInstance().deviceIdentifier());
}

TEST_F(Mediation, CredentialsLoseTheShareLocationEntry) {
  struct Row {
    const char* credentials;
    bool share;
  };
  const Row rows[] = {
      {"{\"gwhirl_share_location\":\"1\",\"k\":\"v\"}", true},
      {"{\"gwhirl_share_location\":1,\"k\":\"v\"}", false},
      {"{\"gwhirl_share_location\":\"0\",\"k\":\"v\"}", false},
      {"{\"k\":\"v\"}", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.credentials);
    // share starts opposite to the expected value, so each row proves stripCredentials writes the
    // flag, including when the entry is absent. The entry is removed in every row, and only the
    // string "1" gives true.
    bool share = !r.share;
    Dictionary* stripped = ADKMAdNetworkConnectorImpl::stripCredentials(json(r.credentials), &share);
    EXPECT_EQ(share, r.share);
    EXPECT_TRUE(stripped->isEqual(json("{\"k\":\"v\"}")));
  }
}

TEST_F(Mediation, PlaceholdersAreFilledLiterally) {
  ADKSharedStatistics* stats = ADKSharedStatistics::sharedInstance();
  std::string session = stats->sessionIdAsString();
  // Each placeholder is replaced by its argument as is, with no URL encoding, so spaces and '&'
  // stay in place. Every occurrence is filled, as the repeated adlocid shows, and refresh true
  // gives 1.
  std::string text = ADKMUtilities::mediationUrlFrom(
      "a=@gw_adlocid@&q=@gw_qdata@&v=@gw_sdkver@&s=@gw_sessid@&n=@gw_seqnum@&d=@gw_devid@&r=@gw_adnetrefresh@&i=@gw_"
      "adnetid@&al=@gw_allocid@&e=@gw_aec@&t=@gw_adt@&again=@gw_adlocid@",
      "unit 1", true, "al 9", "n&7", std::string(""), "1,0", "20,30");
  // The sequence number is cut out from between "&n=" and "&d=", because its value depends on
  // earlier calls; it is only checked to be non-empty.
  std::string seq = text.substr(text.find("&n=") + 3, text.find("&d=") - text.find("&n=") - 3);
  EXPECT_EQ(text, "a=unit 1&q=&v=" + ADKRequest::sdkVersion() + "&s=" + session + "&n=" + seq +
                      "&d=&r=1&i=n&7&al=al 9&e=1,0&t=20,30&again=unit 1");
  EXPECT_FALSE(seq.empty());
  // A URL without placeholders comes back unchanged when every optional argument is absent.
  EXPECT_EQ(ADKMUtilities::mediationUrlFrom("http://h/plain", "u", false, std::nullopt, std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt),
            "http://h/plain");
}

}  // namespace
}  // namespace cb
