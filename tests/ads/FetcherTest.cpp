/*
 * Drives the ad fetcher against a local server and records each delegate call as text. The tests
 * check how response headers turn into calls on the ad object, how HTTP and network failures
 * become request errors with codes, how mediation JSON is kept in memory per ad unit, and how a
 * cache entry survives a keyed archive. The fixture makes one fetcher per test and resets it in
 * TearDown. fetch() starts a request and pumps until a new outcome, an ad or a failure, arrives.
 * The last group replaces the shared connection factory with one that counts.
 */
#include "ads/core/ADKAdFetcher.h"

#include <gtest/gtest.h>

#include <functional>

#include "ads/foundation/ADKNetworkUtilities.h"
#include "ads/foundation/ADKUserDefaults.h"
#include "platform/foundation/KeyedArchiver.h"
#include "tests/ads/AdServer.h"
#include "tests/ads/AdsCoreFixture.h"

namespace cb {
namespace {

// Records each call as a string. handleAdResponse and didFailToReceiveAdWithError both count as
// outcomes, which is what fetch() waits for.
class RecordingFetcherDelegate : public ADKAdFetcherDelegate {
 public:
  void addTrackingURLs(Array* urls) override { log("tracking", urls); }
  void addManualTrackingURLs(Array* urls) override { log("manual", urls); }
  void addClickTrackingURLs(Array* urls) override { log("click", urls); }
  void setRequestedOrientation(int o) override { calls.push_back("orientation " + std::to_string(o)); }
  void setRefreshRate(double s) override {
    calls.push_back("refresh " + ADKNumberUtilities::stringWithFloat(float(s)));
  }
  void setIsMediating(bool m) override {
    mediating = m;
    calls.push_back(m ? "mediating" : "not mediating");
  }
  // Returns the value last set, so the fetcher reads back its own setting.
  bool isMediating() const override { return mediating; }
  void setAdDebugDialog(const std::optional<std::string>& t) override {
    // No dialog text records nothing.
    if (t) calls.push_back("debug " + *t);
  }
  void setNewAdSize(CGSize s) override { calls.push_back("size " + stringFromCGSize(s)); }
  void handleAdResponse(const std::string& body, ADKURL* base) override {
    calls.push_back("ad " + body);
    bases.push_back(base ? base->absoluteString() : "");
    ++outcomes;
  }
  void handleActivationOverlayResponse(const std::string& body, ADKURL*) override {
    calls.push_back("overlay " + body);
  }
  void didFailToReceiveAdWithError(ADKRequestError* e) override {
    calls.push_back("fail " + std::to_string(e->code()));
    // The Ref keeps the error alive after the callback returns, for later checks of its code and
    // description.
    errors.push_back(Ref<ADKRequestError>(e));
    ++outcomes;
  }
  void didDisableScrollingAndActivationOverlay(bool d) override {
    if (d) calls.push_back("disable scrolling");
  }
  bool has(const std::string& c) const { return std::find(calls.begin(), calls.end(), c) != calls.end(); }
  // Returns calls.size() when the call is absent; the ordering test guards against that with
  // ASSERT_LT.
  size_t indexOf(const std::string& c) const { return std::find(calls.begin(), calls.end(), c) - calls.begin(); }

  std::vector<std::string> calls, bases;
  std::vector<Ref<ADKRequestError>> errors;
  int outcomes = 0;
  bool mediating = false;

 private:
  void log(const char* what, Array* urls) {
    // A null array is recorded as "nil", which is how a missing tracking header shows up.
    calls.push_back(std::string(what) + " " + (urls ? std::to_string(urls->count()) : "nil"));
  }
};

class Fetcher : public test::AdsCoreTest {
 protected:
  void SetUp() override {
    AdsCoreTest::SetUp();
    fetcher = adopt(new ADKAdFetcher());
    // initWithDelegate takes one connection from the shared factory, as the factory test counts.
    fetcher->initWithDelegate(&d);
  }
  void TearDown() override {
    // The fetcher is reset before the server is released.
    fetcher->reset();
    server.release();
    AdsCoreTest::TearDown();
  }
  // An empty overlay path means no overlay request is made.
  void fetch(const std::string& path, const std::string& overlay = "") {
    const int before = d.outcomes;
    fetcher->fetchFrom(ADKURL::URLWithString(server.url(path)),
                       overlay.empty() ? nullptr : ADKURL::URLWithString(server.url(overlay)), ADKRequest::request());
    // Waiting for outcomes to rise means the fetch has ended in an ad or a failure before the test
    // checks anything.
    ASSERT_TRUE(test::pumpUntil([&] { return d.outcomes > before; })) << path;
  }
  using H = std::vector<std::pair<std::string, std::string>>;

  test::AdServer server;
  RecordingFetcherDelegate d;
  Ref<ADKAdFetcher> fetcher;
};

TEST_F(Fetcher, ResponseHeadersReachTheAdObject) {
  struct Row {
    const char* what;
    H headers;
    const char* expected;  // a call that must be there
    const char* absent;    // one that must not
  };
  const Row rows[] = {
      {"refresh 0 is applied", {{"X-Adk-Refresh-Rate", "0"}}, "refresh 0", nullptr},
      {"negative refresh is ignored", {{"X-Adk-Refresh-Rate", "-5"}}, nullptr, "refresh -5"},
      // Read as the platform reads a number: garbage and hexadecimal are 0, i.e. no refresh.
      {"refresh that is no number", {{"X-Adk-Refresh-Rate", "soon"}}, "refresh 0", nullptr},
      {"refresh of letters", {{"X-Adk-Refresh-Rate", "abc"}}, "refresh 0", nullptr},
      {"hexadecimal refresh", {{"X-Adk-Refresh-Rate", "0x10"}}, "refresh 0", "refresh 16"},
      {"refresh with a unit", {{"X-Adk-Refresh-Rate", " 45s"}}, "refresh 45", nullptr},
      {"endless refresh", {{"X-Adk-Refresh-Rate", "1e400"}}, "refresh 86400", nullptr},
      {"size beyond any screen", {{"X-Adk-Ad-Size", "1e10x50"}}, "size {0, 0}", nullptr},
      {"size", {{"X-Adk-Ad-Size", "300x250"}}, "size {300, 250}", nullptr},
      {"orientation", {{"X-Adk-Orientation", "landscape"}}, "orientation 3", nullptr},
      {"unknown orientation", {{"X-Adk-Orientation", "sideways"}}, nullptr, "orientation 0"},
      {"two tracking URLs", {{"X-Adk-Tracking-Urls", "https://t.test/a https://t.test/b"}}, "tracking 2", nullptr},
      {"no tracking header", {}, "tracking nil", nullptr},
      {"click tracking", {{"X-Adk-Click-Tracking-Urls", "https://c.test/1"}}, "click 1", nullptr},
      {"debug dialog", {{"X-Adk-Debug-Dialog", "creative 7"}}, "debug creative 7", nullptr},
      {"no mediation", {}, "not mediating", nullptr},
      {"scrolling off", {{"X-Adk-Disable-Activation-And-Scroll", "1"}}, "disable scrolling", nullptr},
  };
  // Each row clears the log and routes /ad with only its own headers. Every row must still deliver
  // the ad body, because none of these headers stops the ad.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    d.calls.clear();
    server.route("/ad", {{200, r.headers, "<html>ad</html>"}});
    fetch("/ad");
    if (r.expected) {
      EXPECT_TRUE(d.has(r.expected));
    }
    if (r.absent) {
      EXPECT_FALSE(d.has(r.absent));
    }
    EXPECT_TRUE(d.has("ad <html>ad</html>"));
  }
}

// A finite value up to 60 is stored, and larger ones are held to 60. inf, nan, text, negatives and
// hexadecimal leave nothing stored.
TEST_F(Fetcher, TheInterstitialTimeoutIsHeldToItsRange) {
  struct Row {
    const char* header;
    double stored;  // < 0: nothing stored, the interstitial's default applies
  };
  const Row rows[] = {{"12.5", 12.5}, {"1e10", 60}, {"inf", -1}, {"nan", -1}, {"abc", -1}, {"-3", -1}, {"0x20", -1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.header);
    // 7 is stored first, so a missing value afterwards shows that the fetch removed it.
    ADKUserDefaults::standardUserDefaults()->setObject(Number::numberWithFloat(7), "applicationTimeout");
    server.route("/ad", {{200, {{"X-Adk-Interstitial-Timeout", r.header}}, "<html>ad</html>"}});
    fetch("/ad");
    auto* n = dynamic_cast<Number*>(ADKUserDefaults::standardUserDefaults()->objectForKey("applicationTimeout"));
    if (r.stored < 0) {
      EXPECT_EQ(n, nullptr);
    } else {
      ASSERT_NE(n, nullptr);
      EXPECT_DOUBLE_EQ(n->doubleValue(), r.stored);
    }
  }
  // User defaults outlive the test, so the key is removed here.
  ADKUserDefaults::standardUserDefaults()->removeObjectForKey("applicationTimeout");
}

// The 302's own tracking header is applied at that hop ("tracking 1"), and the final page's
// missing header adds "tracking nil". The base URL is the final address.
TEST_F(Fetcher, RedirectHeadersArriveHopByHop) {
  server.route("/start", {{302, {{"Location", "/final"}, {"X-Adk-Tracking-Urls", "https://t.test/r"}}, ""}});
  server.route("/final", {{200, {}, "<html>ad</html>"}});
  fetch("/start");
  std::vector<std::string> tracking;
  for (const auto& c : d.calls)
    if (c.rfind("tracking", 0) == 0) tracking.push_back(c);
  EXPECT_EQ(tracking, (std::vector<std::string>{"tracking 1", "tracking nil"}));
  ASSERT_EQ(d.bases.size(), 1u);
  EXPECT_EQ(d.bases[0], server.url("/final"));
}

TEST_F(Fetcher, ErrorPagesAreFailuresNotAds) {
  struct Row {
    int status;
    long code;
  };
  // 404 and 500 give code 3, 400 gives code 0, and 204 gives an empty ad instead of an error.
  const Row rows[] = {{404, 3}, {500, 3}, {400, 0}, {204, -1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.status);
    d.calls.clear();
    d.errors.clear();
    server.route("/ad", {{r.status, {}, "<html>error page</html>"}});
    fetch("/ad");
    if (r.code < 0) {
      // A 204 delivers an empty ad body, not an error.
      EXPECT_TRUE(d.has("ad "));  // no content: an empty creative (no fill later)
      continue;
    }
    EXPECT_FALSE(d.has("ad <html>error page</html>"));
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_EQ(d.errors[0]->code(), r.code);
  }
  EXPECT_EQ(log.lines.back(), "Server rejected ad parameters.  Typically this is because the ad unit ID is incorrect.");
}

TEST_F(Fetcher, UnreachableOrPlainHttpAddressesAreNetworkErrors) {
  struct Row {
    std::string url;
    bool refused;  // refused by the HTTP layer, and said so in the log
  };
  // A refusal is said once per host for the process: each run takes a host
  // no earlier run has used.
  static int runs = 0;
  // The counter grows with each run in the process: the first run uses ads1.example.test, the next
  // ads2.example.test, and so on.
  const std::string host = "ads" + std::to_string(++runs) + ".example.test";
  const Row rows[] = {
      {"http://127.0.0.1:9/ad", false},   // a port nobody listens on
      {"http://" + host + "/ad", true},   // plain http off this machine: never sent
      {"http://" + host + "/ad2", true},  // the same host again: said once
      {"file:///etc/hostname", false},    // not a web address at all
  };
  // Counts only the refusal lines that name this run's host.
  auto refusals = [&] {
    return std::count_if(log.lines.begin(), log.lines.end(), [&](const std::string& l) {
      return l.find("refused by the HTTP layer (plain http is only allowed to this machine") != std::string::npos &&
             l.find(host) != std::string::npos;
    });
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.url);
    d.errors.clear();
    const int before = d.outcomes;
    fetcher->fetchFrom(ADKURL::URLWithString(r.url), nullptr, ADKRequest::request());
    ASSERT_TRUE(test::pumpUntil([&] { return d.outcomes > before; }));
    ASSERT_EQ(d.errors.size(), 1u);
    // Every row, whether refused, unreachable or not a web address, fails with code 2 and delivers
    // no ad.
    EXPECT_EQ(d.errors[0]->code(), 2);
    EXPECT_FALSE(d.has("ad "));
    if (r.refused) {
      // The second request to the same host adds no log line, so the count stays 1 after both
      // rows.
      EXPECT_EQ(refusals(), 1);
    }
  }
  EXPECT_EQ(refusals(), 1);
}

TEST_F(Fetcher, MediationResponsesAreServedFromMemoryWhileFresh) {
  // The server's clock is the test's.
  std::string date = ADKFormatFileHTTPDate(Date::date()->timeIntervalSince1970()) + " GMT";
  H json = {{"X-Adk-Mediation", "true"}, {"Cache-Control", "max-age=60"}, {"X-Adk-Refresh-Rate", "45"}, {"Date", date}};
  server.route("/mediate", {{200, json, "{\"n\":1}", "application/json"}});
  fetch("/mediate?slotname=unit-1&seq=1");
  EXPECT_TRUE(d.has("ad {\"n\":1}"));
  EXPECT_EQ(server.requestCount("/mediate"), 1u);
  d.calls.clear();
  // Same ad unit and address, other parameters: from memory, headers applied again.
  fetch("/mediate?slotname=unit-1&seq=2");
  // The second fetch is answered from memory, since the server still counts one request, yet its
  // headers are applied again ("refresh 45").
  EXPECT_EQ(server.requestCount("/mediate"), 1u);
  EXPECT_TRUE(d.has("ad {\"n\":1}"));
  EXPECT_TRUE(d.has("refresh 45"));
  // After the minute it is asked again.
  clock.clock.advance(61);
  fetch("/mediate?slotname=unit-1&seq=3");
  EXPECT_EQ(server.requestCount("/mediate"), 2u);
}

// Twenty-five slots each store a body of about 1 MiB.
TEST_F(Fetcher, TheMemoryCacheIsBoundedByBytes) {
  std::string date = ADKFormatFileHTTPDate(Date::date()->timeIntervalSince1970()) + " GMT";
  H json = {{"X-Adk-Mediation", "true"}, {"Cache-Control", "max-age=600"}, {"Date", date}};
  // 1u << 20 is 1048576 'x' characters, plus the four bracket and quote characters.
  const std::string big = "[\"" + std::string(1u << 20, 'x') + "\"]";  // 1 MiB
  server.route("/mediate", {{200, json, big, "application/json"}});
  for (int slot = 0; slot < 25; ++slot) fetch("/mediate?slotname=s" + std::to_string(slot));
  EXPECT_EQ(server.requestCount("/mediate"), 25u);
  // 4u << 20 is 4 MiB, far below the 25 MiB that keeping every entry would take.
  EXPECT_LE(ADKURLConnection::memoryCacheBytes(), 4u << 20);  // not 25 MiB
  EXPECT_GE(ADKURLConnection::memoryCacheCount(), 1u);
  // s24 was stored last and survives; older entries were dropped to stay under the byte limit.
  fetch("/mediate?slotname=s24");  // the newest is still served from memory
  EXPECT_EQ(server.requestCount("/mediate"), 25u);
}

// no-store overrides max-age: both fetches reach the server, and nothing is kept.
TEST_F(Fetcher, NoStoreIsNeverKept) {
  H json = {{"X-Adk-Mediation", "true"}, {"Cache-Control", "no-store, max-age=60"}};
  server.route("/mediate", {{200, json, "{}", "application/json"}});
  fetch("/mediate?slotname=u");
  fetch("/mediate?slotname=u");
  EXPECT_EQ(server.requestCount("/mediate"), 2u);
  EXPECT_EQ(ADKURLConnection::memoryCacheCount(), 0u);
}

// A mediation header with an HTML body fails with code 3, and only one outcome is reported.
TEST_F(Fetcher, MediationHeaderWithoutJsonIsAServerError) {
  server.route("/mediate", {{200, {{"X-Adk-Mediation", "true"}}, "<html/>", "text/html"}});
  fetch("/mediate");
  ASSERT_EQ(d.errors.size(), 1u);
  EXPECT_EQ(d.errors[0]->code(), 3);
  EXPECT_EQ(d.outcomes, 1);
}

TEST_F(Fetcher, OverlayFailureFailsTheAd) {
  server.route("/ad", {{200, {}, "<html>ad</html>"}});
  server.route("/overlay", {{404, {}, "gone"}});
  fetch("/ad", "/overlay");
  ASSERT_EQ(d.errors.size(), 1u);
  EXPECT_EQ(d.errors[0]->code(), 3);
  // The description includes the overlay's status code.
  EXPECT_EQ(d.errors[0]->localizedDescription(), "Unable to retrieve Activation Overlay from server. Status code: 404");
  EXPECT_FALSE(d.has("ad <html>ad</html>"));
  // A failed overlay produces one failure and no ad, not two outcomes.
  EXPECT_EQ(d.outcomes, 1);
}

TEST_F(Fetcher, TheAdFollowsTheOverlayWhicheverEndsFirst) {
  for (bool adFirst : {true, false}) {
    SCOPED_TRACE(adFirst ? "ad first" : "overlay first");
    d.calls.clear();
    // The fifth field delays the answer. Swapping 0.0 and 0.3 s changes which response arrives
    // first, but the overlay call must precede the ad either way.
    server.route("/ad", {{200, {}, "<html>ad</html>", "text/html", adFirst ? 0.0 : 0.3}});
    server.route("/overlay", {{200, {}, "<div>swipe</div>", "text/html", adFirst ? 0.3 : 0.0}});
    fetch("/ad", "/overlay");
    size_t overlay = d.indexOf("overlay <div>swipe</div>"), ad = d.indexOf("ad <html>ad</html>");
    ASSERT_LT(overlay, d.calls.size());
    ASSERT_LT(ad, d.calls.size());
    EXPECT_LT(overlay, ad);
  }
}

TEST_F(Fetcher, SizeHeaderText) {
  EXPECT_EQ(ADKAdFetcher::parseSizeFromResponseHeader("320x50"), CGSizeMake(320, 50));
  EXPECT_EQ(ADKAdFetcher::parseSizeFromResponseHeader("300x250"), CGSizeMake(300, 250));
  // Text without the "WxH" form gives a zero size.
  EXPECT_EQ(ADKAdFetcher::parseSizeFromResponseHeader("junk"), CGSizeZero);
}

TEST_F(Fetcher, CacheKeysJoinOneAdUnitsRequests) {
  // When slotname is present, it alone decides the key, whatever the other parameters or their
  // order. Without it, the query's other parameters tell keys apart. A key is 32 characters long.
  auto key = [](const char* u) { return ADKURLConnection::cacheKeyForURL(ADKURL::URLWithString(u)); };
  EXPECT_EQ(key("https://a.test/m?slotname=u1&x=1"), key("https://a.test/m?x=2&slotname=u1"));
  EXPECT_NE(key("https://a.test/m?slotname=u1"), key("https://a.test/m?slotname=u2"));
  EXPECT_NE(key("https://a.test/m?x=1"), key("https://a.test/m?x=2"));
  EXPECT_EQ(key("https://a.test/m?x=1").size(), 32u);
}

// A cache entry as a keyed archive: the body first, then "response",
// "destinationURL" and "expireDate"; read back field for field, and a
// damaged or foreign archive gives no entry at all.
TEST(CachedResponseArchive, RoundTripsAndRefusesDamage) {
  AutoreleasePool pool;
  ADKCachedURLResponse::registerArchivableClasses();
  ADKHeaderFields headers{{"Content-Type", "application/json"}, {"Cache-Control", "max-age=60"}};
  Ref<ADKCachedURLResponse> entry = adopt(new ADKCachedURLResponse());
  entry->response =
      ADKURLResponse::responseWithURL(ADKURL::URLWithString("https://ads.test/m?slotname=u1"), 200, headers);
  const std::string body = "{\"ad_networks\":[]}";
  entry->data.assign(body.begin(), body.end());
  entry->expireDate = Date::dateWithTimeIntervalSince1970(1700000060);
  entry->destinationURL = ADKURL::URLWithString("https://cdn.ads.test/m/final");

  std::string error;
  Data* archive = KeyedArchiver::archivedDataWithRootObject(entry.get(), &error);
  ASSERT_NE(archive, nullptr) << error;
  auto* back = dynamic_cast<ADKCachedURLResponse*>(KeyedUnarchiver::unarchiveObjectWithData(archive, &error));
  ASSERT_NE(back, nullptr) << error;
  EXPECT_EQ(std::string(back->data.begin(), back->data.end()), body);
  ASSERT_NE(back->response, nullptr);
  EXPECT_EQ(back->response->URL()->absoluteString(), "https://ads.test/m?slotname=u1");
  EXPECT_EQ(back->response->statusCode(), 200);
  EXPECT_EQ(back->response->allHeaderFields(), headers);
  ASSERT_NE(back->destinationURL, nullptr);
  EXPECT_EQ(back->destinationURL->absoluteString(), "https://cdn.ads.test/m/final");
  ASSERT_NE(back->expireDate, nullptr);
  EXPECT_DOUBLE_EQ(back->expireDate->timeIntervalSince1970(), 1700000060);

  // An entry that was never given an expiry comes back without one.
  entry->expireDate = nullptr;
  // An entry without an expiry comes back with a null expireDate.
  back = dynamic_cast<ADKCachedURLResponse*>(
      KeyedUnarchiver::unarchiveObjectWithData(KeyedArchiver::archivedDataWithRootObject(entry.get())));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->expireDate, nullptr);

  // Damage: every cut of the archive and every field missing or of another kind.
  for (size_t cut = 0; cut < archive->length(); cut += 7)
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithBytes(archive->bytes(), cut), nullptr) << cut;
  struct Damage {
    const char* name;
    std::function<void(ADKCachedURLResponse&)> apply;
  };
  const Damage damages[] = {
      {"no response", [](ADKCachedURLResponse& e) { e.response = nullptr; }},
      {"status out of range",
       [](ADKCachedURLResponse& e) {
         // Status 42 lies outside the range of HTTP status codes.
         e.response = ADKURLResponse::responseWithURL(e.response->URL(), 42, e.response->allHeaderFields());
       }},
      {"body too large",
       [](ADKCachedURLResponse& e) { e.data.assign(ADKCachedURLResponse::kMaxArchivedBody + 1, 'x'); }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    Ref<ADKCachedURLResponse> bad = adopt(new ADKCachedURLResponse());
    bad->response = entry->response;
    bad->data = entry->data;
    bad->destinationURL = entry->destinationURL;
    d.apply(*bad);
    Data* written = KeyedArchiver::archivedDataWithRootObject(bad.get());
    // The archiver may refuse to write a damaged entry. Only when it does write something must
    // unarchiving refuse that result.
    if (written) {
      EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(written), nullptr);
    }
  }
}

}  // namespace
}  // namespace cb

namespace cb {
namespace {

// Counts the connections it makes and hands out plain ones.
class CountingConnectionFactory : public ADKMNSURLConnectionFactory {
  CB_OBJECT(CountingConnectionFactory)
 public:
  // Counts each connection, then builds it exactly as the base factory does.
  ADKURLConnection* newConnectionWithRequest(ADKURL* url, ADKURLConnectionDelegate* delegate,
                                             bool startImmediately) override {
    ++made;
    return ADKMNSURLConnectionFactory::newConnectionWithRequest(url, delegate, startImmediately);
  }
  int made = 0;
};

// A fetcher created after setSharedFactory takes its connection from that factory, so made becomes
// 1. connectionWithRequest also goes through newConnectionWithRequest and returns a connection
// already in progress.
TEST_F(Fetcher, ConnectionsComeFromTheReplaceableFactory) {
  Ref<CountingConnectionFactory> factory = adopt(new CountingConnectionFactory());
  ADKMNSURLConnectionFactory::setSharedFactory(factory);
  EXPECT_EQ(ADKMNSURLConnectionFactory::sharedFactory(), factory.get());
  Ref<ADKAdFetcher> other = adopt(new ADKAdFetcher());
  other->initWithDelegate(&d);
  EXPECT_EQ(factory->made, 1);
  server.route("/ad", {{200, {}, "<html>ad</html>", "text/html"}});
  Ref<ADKURLConnection> started(factory->connectionWithRequest(ADKURL::URLWithString(server.url("/ad")), nullptr));
  EXPECT_EQ(factory->made, 2);
  EXPECT_TRUE(started->isInProgress());
  ASSERT_TRUE(test::pumpUntil([&] { return server.requestCount("/ad") == 1; }));
  // Clearing the shared factory leaves some factory other than the counting one in place.
  ADKMNSURLConnectionFactory::setSharedFactory(nullptr);
  EXPECT_NE(ADKMNSURLConnectionFactory::sharedFactory(), factory.get());
  other->reset();
}

}  // namespace
}  // namespace cb
