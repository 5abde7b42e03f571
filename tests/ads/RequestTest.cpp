/*
 * Checks how an ad request turns its fields into the query dictionary returned by parameters(),
 * and how request errors are worded. Each test gets a fresh request from ADKRequest::request(),
 * sets fields on it, and reads the dictionary back, mostly through the text helper, which maps a
 * missing key to "<absent>". The process-wide state a request reads is reset or replaced inside
 * the loops, so each row's result depends only on that row. This state includes the shared
 * statistics, the registered analytics class and the URL-opener check.
 */
#include "ads/core/ADKRequest.h"

#include <gtest/gtest.h>

#include "ads/core/ADKRequestError.h"
#include "tests/ads/AdsCoreFixture.h"

namespace cb {
namespace {

using Request = test::AdsCoreTest;

// Reads a key as text: the object's description when the key is present, otherwise the sentinel
// "<absent>". The row tables use that sentinel to say a key must not be sent.
std::string text(Dictionary* d, const char* key) {
  Object* o = d->objectForKey(key);
  return o ? o->description() : "<absent>";
}

// A request from ADKRequest::request() is the private type. copy() returns a distinct object that
// reports the same network-extras map as the original. Registering nullptr is refused with a
// logged message instead of being stored.
TEST_F(Request, RequestsArePrivateAndCopiesShareTheirExtras) {
  ADKRequestPrivate* r = ADKRequest::request();
  ASSERT_NE(r, nullptr);
  r->registerAdNetworkExtras(createAutoreleased<PUBExtras>());
  Ref<ADKRequestPrivate> copy = adopt(static_cast<ADKRequestPrivate*>(r->copy()));
  EXPECT_NE(copy.get(), r);
  EXPECT_EQ(copy->networkExtrasMap(), r->networkExtrasMap());
  r->registerAdNetworkExtras(nullptr);
  EXPECT_EQ(log.lines.back(), "Must specify extras for registerAdNetworkExtras:.");
  EXPECT_EQ(ADKRequest::sdkVersion(), "adk-sdk-i-v6.5.0");
}

TEST_F(Request, QueryMapFromTheRequestsFields) {
  struct Row {
    const char* what;
    std::function<void(ADKRequestPrivate*)> set;
    const char* key;
    const char* expected;  // "<absent>" when the key must not be sent
  };
  // The keyword row's lambda captures this string by reference because addKeyword takes a pointer,
  // so it must outlive the table.
  const std::string empty;
  // Each row sets one field on a fresh request and names one query key with its expected text. A
  // birthday of month 12, day 31, year 1980 goes out as "19801231". Genders 1 and 2 are sent and 3
  // is not. Latitude and longitude 0,0 clear the location, so no uule is sent, and a location
  // given only as a description sends none either.
  const Row rows[] = {
      {"empty keyword ignored", [&](ADKRequestPrivate* r) { r->addKeyword(&empty); }, "kw", "<absent>"},
      {"birthday", [](ADKRequestPrivate* r) { r->setBirthdayWithMonth(12, 31, 1980); }, "cust_age", "19801231"},
      {"no birthday", [](ADKRequestPrivate*) {}, "cust_age", "<absent>"},
      {"gender 1", [](ADKRequestPrivate* r) { r->gender = 1; }, "cust_gender", "1"},
      {"gender 2", [](ADKRequestPrivate* r) { r->gender = 2; }, "cust_gender", "2"},
      {"gender 3", [](ADKRequestPrivate* r) { r->gender = 3; }, "cust_gender", "<absent>"},
      {"testing", [](ADKRequestPrivate* r) { r->testing = true; }, "testing", "1"},
      {"child directed", [](ADKRequestPrivate* r) { r->tagForChildDirectedTreatment(false); },
       "tag_for_child_directed_treatment", "0"},
      {"location 0,0 cleared", [](ADKRequestPrivate* r) { r->setLocationWithLatitude(0, 0, 10); }, "uule", "<absent>"},
      {"described location sends nothing", [](ADKRequestPrivate* r) { r->setLocationWithDescription("Seoul"); }, "uule",
       "<absent>"},
      {"extras hidden when empty", [](ADKRequestPrivate*) {}, "extras", "<absent>"},
      {"the simulator list is no test device",
       [](ADKRequestPrivate* r) { r->testDevices = Array::arrayWithObjects({String::string("Simulator")}); }, "adtest",
       "<absent>"},
      {"sdk version", [](ADKRequestPrivate*) {}, "js", "adk-sdk-i-v6.5.0"},
      {"request count", [](ADKRequestPrivate*) {}, "seq_num", "1"},
      {"audio route", [](ADKRequestPrivate*) {}, "u_audio", "1"},
      {"orientation", [](ADKRequestPrivate*) {}, "u_so", "p"},
      {"density", [](ADKRequestPrivate*) {}, "u_sd", "2"},
      {"width", [](ADKRequestPrivate*) {}, "u_w", "320"},
      {"height", [](ADKRequestPrivate*) {}, "u_h", "568"},
      {"model", [](ADKRequestPrivate*) {}, "platform", "iPhone"},
      {"no reading applications", [](ADKRequestPrivate*) {}, "cap_bs", "<absent>"},
  };
  for (const Row& r : rows) {
    // Releasing the shared statistics before each row restarts the request counter. That is why
    // the seq_num row expects 1 wherever it sits in the table.
    ADKSharedStatistics::releaseSharedStatistics();
    ADKRequestPrivate* req = ADKRequest::request();
    r.set(req);
    // The row's label is streamed into the failure message so a failing row can be told apart.
    EXPECT_EQ(text(req->parameters(), r.key), r.expected) << r.what;
  }
}

// An empty keyword leaves the keyword list unset. A real keyword is sent under kw as an array, not
// as a joined string.
TEST_F(Request, KeywordsGoAsAnArray) {
  ADKRequestPrivate* r = ADKRequest::request();
  const std::string cave = "cave", empty;
  r->addKeyword(&empty);
  EXPECT_EQ(r->keywords.get(), nullptr);
  r->addKeyword(&cave);
  Array* kw = r->parameters()->get<Array>("kw");
  ASSERT_NE(kw, nullptr);
  ASSERT_EQ(kw->count(), 1u);
  EXPECT_EQ(kw->objectAtIndex(0)->description(), "cave");
}

TEST_F(Request, LocationTurnsIntoUuleValues) {
  ADKRequestPrivate* r = ADKRequest::request();
  // Worked numbers: latitude 37.5 and longitude -122.25 go out as integers scaled by 10^7
  // (375000000 and -1222500000). The radius of 5 goes out as 5000, and the time in microseconds
  // since 1970, checked here to within one second (1e6).
  r->setLocationWithLatitude(37.5f, -122.25f, 5);
  Dictionary* uule = r->parameters()->get<Dictionary>("uule");
  ASSERT_NE(uule, nullptr);
  EXPECT_EQ(uule->get<Number>("lat")->longLongValue(), 375000000);
  EXPECT_EQ(uule->get<Number>("long")->longLongValue(), -1222500000);
  EXPECT_EQ(uule->get<Number>("radius")->doubleValue(), 5000.0);
  EXPECT_NEAR(uule->get<Number>("time")->doubleValue(), Date::date()->timeIntervalSince1970() * 1e6, 1e6);
  // The stored location reads back as both coordinates with six decimals, and an empty description
  // then clears it.
  EXPECT_EQ(r->location->description(), "37.500000,-122.250000");
  r->setLocationWithDescription("");
  EXPECT_EQ(r->location.get(), nullptr);
}

// The 32-character identifier is the MD5 digest of the advertising identifier. A test-device list
// containing it turns adtest "on", even next to the "Simulator" entry.
TEST_F(Request, TestDeviceMatchesTheDigestOfTheAdvertisingIdentifier) {
  std::string id = ADKIdentifierUtilities::sharedInstance().deviceIdentifier();
  ASSERT_EQ(id.size(), 32u);
  EXPECT_EQ(id, ADKNumberUtilities::md5OfString(ADKAdvertisingIdentifier()));
  ADKRequestPrivate* r = ADKRequest::request();
  r->testDevices = Array::arrayWithObjects({String::string("Simulator"), String::string(id)});
  EXPECT_EQ(text(r->parameters(), "adtest"), "on");
  // Before 6.0 the identifier is empty: no list entry matches it.
  device.version = "5.1";
  // Resetting the shared instance makes it compute the identifier again under the new device
  // version.
  ADKIdentifierUtilities::resetSharedInstance();
  EXPECT_FALSE(r->isATestDevice());
}

// setAdditionalParameters sends that very dictionary under extras. Once PUB extras are registered,
// the key is dropped from the query.
TEST_F(Request, ExtrasAndPublisherIds) {
  ADKRequestPrivate* r = ADKRequest::request();
  Dictionary* extra = Dictionary::dictionary();
  extra->setObject(String::string("v"), "k");
  r->setAdditionalParameters(extra);
  EXPECT_EQ(r->parameters()->get<Dictionary>("extras"), extra);
  // A registered PUB extras object wins, even with no parameters of its own.
  PUBExtras* pub = createAutoreleased<PUBExtras>();
  // The publisher-provided id is trimmed of surrounding spaces and newlines before it is sent as
  // ppid. An id that is only whitespace sends no ppid.
  pub->publisherProvidedID = "  player-7 \n";
  r->registerAdNetworkExtras(pub);
  Dictionary* p = r->parameters();
  EXPECT_EQ(p->objectForKey("extras"), nullptr);
  EXPECT_EQ(text(p, "ppid"), "player-7");
  pub->publisherProvidedID = "   ";
  EXPECT_EQ(r->parameters()->objectForKey("ppid"), nullptr);
}

TEST_F(Request, AnalyticsIdsOnlyFromALinkedClassAnsweringADictionary) {
  Dictionary* ids = Dictionary::dictionary();
  ids->setObject(String::string("u-42"), "uid");
  Dictionary* none = Dictionary::dictionary();
  struct Row {
    const char* what;
    ADKAnalyticsInfo::AdKitInfo adKitInfo;
    Dictionary* expected;  // nullptr: no "analytics_join_id"
  };
  // Only a Dictionary answer is taken, including an empty one. A null, string or array answer, or
  // no registered class, leaves analyticsIds() null and analytics_join_id absent. Expected values
  // are compared by pointer, so the request passes on the very object the class returned.
  const Row rows[] = {
      {"no class linked", nullptr, nullptr},
      {"the class answers nil", [] { return static_cast<Object*>(nullptr); }, nullptr},
      {"the class answers a text", [] { return static_cast<Object*>(String::string("u-42")); }, nullptr},
      {"the class answers a list", [] { return static_cast<Object*>(Array::array()); }, nullptr},
      {"the class answers an empty dictionary", [none] { return static_cast<Object*>(none); }, none},
      {"the class answers its identifiers", [ids] { return static_cast<Object*>(ids); }, ids},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ADKAnalyticsInfo::registerClass(row.adKitInfo);
    ADKRequestPrivate* r = ADKRequest::request();
    EXPECT_EQ(r->analyticsIds(), row.expected);
    EXPECT_EQ(r->parameters()->objectForKey("analytics_join_id"), row.expected);
  }
  // Unregisters the class so that later tests build requests without analytics ids.
  ADKAnalyticsInfo::registerClass(nullptr);
}

TEST_F(Request, ReadingApplicationsSetCapabilityBits) {
  struct Row {
    bool books, kindle;
    const char* expected;
  };
  // The capability value is a bit set: books gives 1, kindle gives 2 and both give 3. With
  // neither, no cap_bs is sent.
  const Row rows[] = {{true, true, "3"}, {true, false, "1"}, {false, true, "2"}, {false, false, "<absent>"}};
  for (const Row& r : rows) {
    // Each row installs its own opener check, which reads that row by reference, before building
    // its request.
    ADKIdentifierUtilities::setURLOpenerCheck(
        [&](const std::string& u) { return (u == "itms-books://" && r.books) || (u == "kindle://home" && r.kindle); });
    EXPECT_EQ(text(ADKRequest::request()->parameters(), "cap_bs"), r.expected);
  }
}

TEST_F(Request, SignalEntryIsOneMsPair) {
  // spamSignals() holds a single entry, keyed "ms".
  Dictionary* s = ADKRequest::request()->spamSignals();
  ASSERT_EQ(s->count(), 1u);
  EXPECT_NE(s->objectForKey("ms"), nullptr);
}

TEST_F(Request, ErrorTexts) {
  struct Row {
    long code;
    const char* text;
  };
  // Every code keeps its number and the com.adkit.ads domain, and the same text appears as
  // localizedDescription and as NSLocalizedFailureReason. Codes 11 and -1 have no text of their
  // own and fall back to code 0's invalid-request text. Code 4 is left out here because its text
  // depends on the device version.
  const Row rows[] = {
      {0, "Request Error: Invalid ad request parameter(s).  Check the Xcode console for details."},
      {1, "Request Error: No ad to show."},
      {2, "Request Error: A network error occurred."},
      {3, "Request Error: Server error processing the request."},
      {5, "Request Error: The AdKit Ad request was unable to be fulfilled before a timeout occurred."},
      {6, "Request Error: Will not send request because interstitial object has been used."},
      {7, "Request Error: The AdKit Mediation reponse was invalid."},
      {8, "Request Error: Cannot find an ad network adapter for mediation."},
      {9, "Request Error: No ad to show from all configured ad networks."},
      {10, "Request Error: Incompatible ad type requested."},
      {11, "Request Error: Invalid ad request parameter(s).  Check the Xcode console for details."},
      {-1, "Request Error: Invalid ad request parameter(s).  Check the Xcode console for details."},
  };
  for (const Row& r : rows) {
    ADKRequestError* e = ADKRequestError::errorWithCode(r.code);
    EXPECT_EQ(e->code(), r.code);
    EXPECT_EQ(e->domain(), "com.adkit.ads");
    EXPECT_EQ(e->localizedDescription(), r.text);
    EXPECT_EQ(e->userInfo()->get<String>("NSLocalizedFailureReason")->str(), r.text);
  }
  // Code 4 names the current device version in its text, so the version is set before the error is
  // made.
  device.version = "4.2.1";
  EXPECT_EQ(ADKRequestError::errorWithCode(4)->localizedDescription(),
            "Request Error: This device's OS is 4.2.1.  It is below the minimum of 4.3.");
  std::string custom = "No Activation Overlay URL";
  // A caller-supplied description replaces the code's own text.
  EXPECT_EQ(ADKRequestError::errorWithCode(3, &custom)->localizedDescription(), "No Activation Overlay URL");
  // An HTTP status adds a HttpStatus entry to userInfo with the status number and its reason
  // phrase.
  ADKRequestError* http = ADKRequestError::errorWithCode(3, nullptr, 404);
  EXPECT_EQ(http->userInfo()->get<String>("HttpStatus")->str(), "HTTP status 404:  not found");
  // An invalid-request error carries the request's query.
  ADKRequestPrivate* r = ADKRequest::request();
  r->testing = true;
  // For code 0, the request's query fields are copied into userInfo, so testing shows up there as
  // "1".
  EXPECT_EQ(text(ADKRequestError::errorWithCode(0, r)->userInfo(), "testing"), "1");
}

}  // namespace
}  // namespace cb
