/*
 * Tests several network-side ad helpers. A network checker maps interface flags to a type code and
 * text, and counts each change. It must survive being freed while its watcher is reporting. A
 * shared bad-ad reporter posts JSON to a host from settings, or to a user-default override. A view
 * placement becomes a position dictionary, or null. URLs are classified by comparing them with the
 * configured hosts, and response headers are read back under lower-case keys.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "ads/core/ADKClickTracker.h"
#include "ads/core/ADKNetworkChecker.h"
#include "ads/foundation/ADKNetworkUtilities.h"
#include "tests/ads/AdServer.h"
#include "tests/ads/AdsCoreFixture.h"

namespace cb {
namespace {

using NetworkParts = test::AdsCoreTest;

TEST_F(NetworkParts, NetworkCheckerTypes) {
  Ref<ADKNetworkChecker> checker = adopt(new ADKNetworkChecker());
  // A new checker reports type 0 and no text until flags are first applied.
  EXPECT_EQ(checker->networkType(), 0);
  EXPECT_EQ(checker->networkTypeString(), std::nullopt);
  struct Row {
    uint32_t flags;
    int type;
    std::optional<std::string> text;
  };
  // Bit 18 alone maps like no flags at all, to type 1 with no text. Bit 1 gives 2 and "wi", and
  // both bits give 3 and "ed".
  const Row rows[] = {
      {0, 1, std::nullopt},
      {1u << 18, 1, std::nullopt},
      {1u << 1, 2, "wi"},
      {(1u << 1) | (1u << 18), 3, "ed"},
  };
  unsigned count = 0;
  for (const Row& r : rows) {
    checker->setNetworkTypeFromFlags(r.flags);
    EXPECT_EQ(checker->networkType(), r.type);
    EXPECT_EQ(checker->networkTypeString(), r.text);
    // The count rises on every call, even when the type stays the same, as in the first two rows,
    // which both give 1.
    EXPECT_EQ(checker->changeCount(), ++count);
  }
  checker->setEnabled(true);
  EXPECT_TRUE(checker->isEnabled());
  EXPECT_EQ(checker->networkType(), 0);  // undetermined until the first reading
  checker->setEnabled(false);
  EXPECT_FALSE(checker->isEnabled());
}

// A checker whose last reference goes while its watcher is reporting a
// change: the report reaches nothing (the sanitizers watch the memory).
TEST_F(NetworkParts, ACheckerFreedWhileItsWatcherReportsIsNotTouched) {
  // Every checker's watcher reads this source (the shared checker's too,
  // which outlives this one and may still be reading when the case ends):
  // what the source uses is its own, and the dying checker is only looked
  // at weakly.
  struct Reading {
    WeakRef<ADKNetworkChecker> dying;  // set before armed
    // Armed switches the source into its blocking branch, and reporting tells the test thread that
    // the watcher is inside it.
    std::atomic<bool> armed{false}, reporting{false};
  };
  auto reading = std::make_shared<Reading>();
  Reachability::setSource([reading]() -> std::vector<NetworkInterfaceInfo> {
    // While unarmed, the source yields one interface, which the checker reads as "wi".
    if (!reading->armed) return {{"eth0", true, false, true}};
    reading->reporting = true;
    // The reading changes just as the checker goes.
    while (!reading->dying.expired()) std::this_thread::yield();
    // The empty list is a changed reading, so the watcher goes on to report it after the checker
    // is gone.
    return {};
  });
  // The destructor clears the global source even when an ASSERT leaves the case early.
  struct RestoreSource {
    ~RestoreSource() { Reachability::setSource(nullptr); }
  } restore;
  Ref<ADKNetworkChecker> checker = adopt(new ADKNetworkChecker());
  checker->setEnabled(true);
  test::drainMainLoop();
  EXPECT_EQ(checker->networkTypeString(), "wi");
  // The weak reference is stored before armed is set, so the armed branch never polls a reference
  // that is not yet set.
  reading->dying = checker.get();
  reading->armed = true;
  // The watcher reads again at its next check.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!reading->reporting && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  ASSERT_TRUE(reading->reporting);
  // Dropping the last reference expires the weak one, which releases the blocked source. Draining
  // then runs whatever the report queued.
  checker = nullptr;
  test::drainMainLoop();
}

TEST_F(NetworkParts, BadAdReports) {
  test::AdServer server;
  server.route("/s/reportAd", {{200, {}, "thanks"}});
  server.route("/custom", {{200, {}, "thanks"}});
  ADKBadAdUtil* util = ADKBadAdUtil::sharedInstance();

  // No address at all: nothing is sent.
  Settings::setCurrent(Settings::fromString(""));
  // With no report host configured, there is no address to send to.
  EXPECT_EQ(ADKBadAdUtil::badAdURL(), nullptr);
  std::string header = "creative 12 \"quoted\"";
  util->reportBadAd(&header);
  // The shared util may have no connection yet, which counts as nothing in progress.
  EXPECT_EQ(util->connection() ? util->connection()->isInProgress() : false, false);

  // With report_host set, the report goes to that host under /s/reportAd.
  Settings::setCurrent(Settings::fromString("[ads]\nreport_host = \"" + server.baseUrl() + "\"\n"));
  util->reportBadAd(&header);
  ASSERT_TRUE(test::pumpUntil([&] { return server.requestCount("/s/reportAd") == 1; }));
  auto r = server.requests().back();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.headers["Content-Type"], "application/json");
  // Quotes inside the debug header are escaped in the JSON body.
  EXPECT_EQ(r.body, "{\"debugHeader\":\"creative 12 \\\"quoted\\\"\"}");

  // A full URL stored under bad_ad_report_path takes precedence over the host setting, and a null
  // header is sent as JSON null.
  ADKUserDefaults::standardUserDefaults()->setObject(String::string(server.url("/custom")), "bad_ad_report_path");
  util->reportBadAd(nullptr);
  ASSERT_TRUE(test::pumpUntil([&] { return server.requestCount("/custom") == 1; }));
  EXPECT_EQ(server.requests().back().body, "{\"debugHeader\":null}");
  ADKUserDefaults::standardUserDefaults()->removeObjectForKey("bad_ad_report_path");
  // The util is shared, so its request must finish before the next case reuses it.
  test::pumpUntil([&] { return !util->connection()->isInProgress(); });
}

TEST_F(NetworkParts, ViewPositionAndVisibility) {
  CGRect app = CGRectMake(0, 0, 320, 480);
  struct Row {
    const char* what;
    bool superview, window, hidden;
    CGRect inScreen;
    std::optional<bool> visible;  // nullopt: no position at all
  };
  // A frame partly off the left edge still counts as visible. One at x -320 with width 320, or at
  // y 481 on a 480-high screen, does not. A missing superview or window gives no dictionary at
  // all.
  const Row rows[] = {
      {"on screen", true, true, false, {{0, 430}, {320, 50}}, true},
      {"partly off the left edge", true, true, false, {{-100, 10}, {320, 50}}, true},
      {"wholly off the left edge", true, true, false, {{-320, 10}, {320, 50}}, false},
      {"below the screen", true, true, false, {{0, 481}, {320, 50}}, false},
      {"hidden", true, true, true, {{0, 0}, {320, 50}}, false},
      {"no superview", false, true, false, {{0, 0}, {320, 50}}, std::nullopt},
      {"no window", true, false, false, {{0, 0}, {320, 50}}, std::nullopt},
  };
  for (const Row& r : rows) {
    ADKViewPlacement p;
    p.hasSuperview = r.superview;
    p.hasWindow = r.window;
    p.hidden = r.hidden;
    p.frame = CGRectMake(0, 0, r.inScreen.size.width, r.inScreen.size.height);
    p.frameInScreen = r.inScreen;
    Dictionary* d = ADKViewUtilities::positionOf(p, &app);
    if (!r.visible) {
      EXPECT_EQ(d, nullptr) << r.what;
      continue;
    }
    ASSERT_NE(d, nullptr) << r.what;
    EXPECT_EQ(d->get<Number>("visible")->boolValue(), *r.visible) << r.what;
    // The x and height come from the on-screen frame.
    EXPECT_EQ(d->get<Number>("x")->floatValue(), r.inScreen.origin.x) << r.what;
    EXPECT_EQ(d->get<Number>("height")->floatValue(), r.inScreen.size.height) << r.what;
  }
}

TEST_F(NetworkParts, AddressKindsAndResponseHeaders) {
  Settings::setCurrent(Settings::fromString(
      "[ads]\nstatic_host = \"http://static.adserver.test\"\nad_host = \"https://pub.adserver.test:8443\"\n"));
  struct Row {
    const char* url;
    bool script;
    bool xfp;
  };
  // Only the exact http static URL without a query counts as script. Hosts match the ad host
  // regardless of letter case, scheme or port.
  const Row rows[] = {
      {"http://static.adserver.test/adkit/static/core/core-v40.js", true, false},
      {"http://static.adserver.test/adkit/static/core/core-v40.js?x=1", false, false},
      {"https://static.adserver.test/adkit/static/core/core-v40.js", false, false},
      {"https://pub.adserver.test/gampad/ads?x=1", false, true},
      {"http://PUB.adserver.test:80/", false, true},
      {"https://other.test/", false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.url);
    ADKURL* url = ADKURL::URLWithString(r.url);
    EXPECT_EQ(ADKNetworkUtilities::isSDKJavaScriptURL(url), r.script);
    EXPECT_EQ(ADKNetworkUtilities::isXFPURL(url), r.xfp);
  }
  EXPECT_FALSE(ADKNetworkUtilities::isSDKJavaScriptURL(nullptr));
  EXPECT_FALSE(ADKNetworkUtilities::isXFPURL(nullptr));
  ADKURLResponse* response =
      ADKURLResponse::responseWithURL(ADKURL::URLWithString("https://a.test/"), 200, {{"X-Adk-Orientation", "any"}});
  const ADKHeaderFields* headers = ADKNetworkUtilities::headersFromResponse(response);
  ASSERT_NE(headers, nullptr);
  // Keys are found in lower case even though the response used mixed case.
  EXPECT_EQ(headers->at("x-adk-orientation"), "any");
  // An object that is not a response yields null, as null does.
  EXPECT_EQ(ADKNetworkUtilities::headersFromResponse(String::string("not a response")), nullptr);
  EXPECT_EQ(ADKNetworkUtilities::headersFromResponse(nullptr), nullptr);
}

}  // namespace
}  // namespace cb
