/*
 * Checks the static URL, query, HTTP date, cache expiry and tracking header helpers of
 * ADKNetworkUtilities by feeding each one fixed inputs and comparing exact results. Most checks
 * are tables of rows run in a loop, so one failing row is named by its input. Only the last test
 * has shared state: the user agent string it sets stays on ADKNetworkUtilities.
 */
#include "ads/foundation/ADKNetworkUtilities.h"

#include <gtest/gtest.h>

#include "tests/ads/AdsFixture.h"

namespace cb {
namespace {

using NetUtil = test::AdsTest;

// The rows cover these cases. A bare trailing "?" is not read as an empty query, so a second "?"
// is added. An empty value appends the key alone. A key that already holds "=" is placed before
// "adurl", so the landing URL and its own query stay last.
TEST_F(NetUtil, AppendingQueryItems) {
  struct Row {
    const char* url;
    const char* key;
    const char* value;
    const char* expected;
  };
  const Row rows[] = {
      {"https://a.test/p", "k", "v", "https://a.test/p?k=v"},
      {"https://a.test/p?", "k", "v", "https://a.test/p??k=v"},
      {"https://a.test/p?x=1", "k", "a b/c", "https://a.test/p?x=1&k=a%20b%2Fc"},
      {"https://a.test/p?x=1", "k", "", "https://a.test/p?x=1&k"},
      {"https://a.test/c?ai=1&adurl=https://s.test/?q=1&r=2", "ms=XYZ", "",
       "https://a.test/c?ai=1&ms=XYZ&adurl=https://s.test/?q=1&r=2"},
  };
  for (const Row& r : rows) {
    ADKURL* out = ADKNetworkUtilities::appendQueryKey(r.key, r.value, ADKURL::URLWithString(r.url));
    ASSERT_NE(out, nullptr) << r.url;
    EXPECT_EQ(out->absoluteString(), r.expected);
  }
  EXPECT_EQ(ADKNetworkUtilities::appendQueryKey("k", "v", nullptr), nullptr);
  // Reserved characters and the space are percent-encoded, while letters, digits and "-_.~" pass
  // through. A multibyte UTF-8 character is encoded one byte at a time.
  EXPECT_EQ(ADKNetworkUtilities::encodeURL("!*'();:@&=+$,/?%#[] -_.~aZ9\xC3\xA9"),
            "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20-_.~aZ9%C3%A9");
}

TEST_F(NetUtil, QueryParsingAndLookup) {
  std::string q = "A=1&&b=%41+;c=1=2;d;E=%ZZ&b=3&e=%C3%A9";
  // With the flag true, keys come back lower-cased ("A" is read as "a"). Empty pairs from "&&" are
  // skipped, and ";" separates pairs the way "&" does.
  Dictionary* d = ADKNetworkUtilities::dictionaryFromQueryString(&q, true);
  EXPECT_EQ(d->get<String>("a")->str(), "1");
  EXPECT_EQ(d->get<String>("b")->str(), "3");         // a later pair wins
  EXPECT_EQ(d->objectForKey("c"), nullptr);           // three parts
  EXPECT_EQ(d->objectForKey("d"), nullptr);           // no value
  EXPECT_EQ(d->get<String>("e")->str(), "\xC3\xA9");  // "E=%ZZ" did not decode; "e" did
  EXPECT_EQ(ADKNetworkUtilities::dictionaryFromQueryString(nullptr, false)->count(), 0u);
  // With the flag false, "%41" is unescaped but "+" stays a literal plus rather than becoming a
  // space.
  std::string q2 = "b=%41+";
  EXPECT_EQ(ADKNetworkUtilities::dictionaryFromQueryString(&q2, false)->get<String>("b")->str(), "A+");

  // Only the text up to the next "=" is returned, so "slotname=x=y" gives "x". A key with "=" and
  // nothing after it gives an empty string, not nullopt. "slot" does not match as a prefix of
  // "slotname".
  ADKURL* url = ADKURL::URLWithString("https://a.test/p?slotname=x=y&ai=&k=v");
  EXPECT_EQ(ADKNetworkUtilities::parameterValueForKey("slotname", url), std::optional<std::string>("x"));
  EXPECT_EQ(ADKNetworkUtilities::parameterValueForKey("ai", url), std::optional<std::string>(""));
  EXPECT_EQ(ADKNetworkUtilities::parameterValueForKey("slot", url), std::nullopt);
  // Only the last "#" and what follows it are cut, so "a#b#c" keeps "a#b".
  EXPECT_EQ(ADKNetworkUtilities::urlStringWithoutHashFragment("a#b#c"), "a#b");
  EXPECT_EQ(ADKNetworkUtilities::urlStringWithoutHashFragment("abc"), "abc");
}

// The three forms are the RFC 1123 form, the asctime form (day padded with a space, no zone) and
// the RFC 850 form with a two-digit year. All three must land on the same second.
TEST_F(NetUtil, HttpDatesInThreeForms) {
  // Sun, 06 Nov 1994 08:49:37 GMT is 784111777 s after 1970.
  const char* forms[] = {"Sun, 06 Nov 1994 08:49:37 GMT", "Sun Nov  6 08:49:37 1994", "Sunday, 06-Nov-94 08:49:37 GMT"};
  for (const char* f : forms) {
    Date* d = ADKNetworkUtilities::dateFromHttpDateString(f);
    ASSERT_NE(d, nullptr) << f;
    EXPECT_EQ(d->timeIntervalSince1970(), 784111777.0) << f;
  }
  EXPECT_EQ(ADKNetworkUtilities::dateFromHttpDateString("yesterday"), nullptr);
  // The file date format stops after the seconds, with no "GMT". Parsing accepts a trailing space
  // or "GMT" but rejects a date with no time.
  EXPECT_EQ(ADKFormatFileHTTPDate(784111777), "Sun, 06 Nov 1994 08:49:37");
  EXPECT_EQ(ADKParseFileHTTPDate("Sun, 06 Nov 1994 08:49:37 "), std::optional<double>(784111777));
  EXPECT_EQ(ADKParseFileHTTPDate("Sun, 06 Nov 1994 08:49:37 GMT"), std::optional<double>(784111777));
  EXPECT_EQ(ADKParseFileHTTPDate("06 Nov 1994"), std::nullopt);
}

TEST_F(NetUtil, CacheExpiryRules) {
  // EXPECT_NEAR allows only 1 ms, so rows anchored to the clock rely on this single reading taken
  // before any helper call.
  const double now = Date::date()->timeIntervalSince1970();
  const std::string serverDate = "Sun, 06 Nov 1994 08:49:37 GMT";  // 784111777
  struct Row {
    const char* what;
    ADKHeaderFields headers;
    std::optional<double> expires;  // seconds since 1970
  };
  const std::vector<Row> rows = {
      {"no-cache pragma", {{"Pragma", "no-cache"}, {"Cache-Control", "max-age=60"}}, std::nullopt},
      {"max-age 0", {{"Cache-Control", "max-age=0"}}, std::nullopt},
      {"max-age 300 from Date", {{"Cache-Control", "max-age=300"}, {"Date", serverDate}}, 784111777.0 + 300},
      {"max-age from now", {{"cache-control", "public, max-age=60"}}, now + 60},
      {"no-store", {{"Cache-Control", "no-store, max-age=60"}}, std::nullopt},
      {"Expires before Date", {{"Date", serverDate}, {"Expires", "Sun, 06 Nov 1994 08:00:00 GMT"}}, std::nullopt},
      {"Expires after Date, moved to our clock",
       {{"Date", serverDate}, {"Expires", "Sun, 06 Nov 1994 09:49:37 GMT"}},
       now + 3600},
      {"max-age without a number falls to Expires",
       {{"Cache-Control", "max-age=x"}, {"Date", serverDate}, {"Expires", "Sun, 06 Nov 1994 08:50:37 GMT"}},
       now + 60},
      {"nothing", {}, std::nullopt},
      {"unparseable Expires", {{"Expires", "0"}}, std::nullopt},
  };
  for (const Row& r : rows) {
    Date* d = ADKNetworkUtilities::expirationDateFromHeaders(r.headers);
    if (!r.expires) {
      EXPECT_EQ(d, nullptr) << r.what;
    } else {
      ASSERT_NE(d, nullptr) << r.what;
      EXPECT_NEAR(d->timeIntervalSince1970(), *r.expires, 1e-3) << r.what;
    }
  }
}

TEST_F(NetUtil, TrackingHeaderListsAndTickets) {
  std::string two = "https://t.test/1 https://t.test/2";
  // The header is split on spaces. Tokens that do not form a URL are dropped, and runs of spaces
  // give no extra entries.
  Array* a = ADKNetworkUtilities::createArrayOfURLsfromHeader(&two);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->count(), 2u);
  EXPECT_EQ(a->objectAtIndex(1)->description(), "https://t.test/2");
  std::string bad = "https://t.test/1 not\x01url  ";
  a = ADKNetworkUtilities::createArrayOfURLsfromHeader(&bad);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->count(), 1u);
  std::string none = " ";
  // Whitespace only, or a null string, yields null rather than an empty array.
  EXPECT_EQ(ADKNetworkUtilities::createArrayOfURLsfromHeader(&none), nullptr);
  EXPECT_EQ(ADKNetworkUtilities::createArrayOfURLsfromHeader(nullptr), nullptr);
  // The ticket is the two path segments after "/aclk/", and later segments are ignored. With only
  // one segment there is no ticket.
  EXPECT_EQ(ADKNetworkUtilities::getImpressionTicketFromUrlPath("/aclk/AB/CD/more"),
            std::optional<std::string>("AB/CD"));
  EXPECT_EQ(ADKNetworkUtilities::getImpressionTicketFromUrlPath("/aclk/AB"), std::nullopt);
}

TEST_F(NetUtil, UserAgentIsKeptOnlyWhenNewAndNotEmpty) {
  ADKNetworkUtilities::setUserAgentString("Agent/1");
  // The empty string does not replace the agent that is already kept.
  ADKNetworkUtilities::setUserAgentString("");
  EXPECT_EQ(ADKNetworkUtilities::userAgentString(), "Agent/1");
  // The "/mediate" path counts as mediation only when a query follows it, even a one-character
  // one.
  EXPECT_TRUE(ADKNetworkUtilities::isMediationURL(ADKURL::URLWithString("https://a.test/mediate?x")));
  EXPECT_FALSE(ADKNetworkUtilities::isMediationURL(ADKURL::URLWithString("https://a.test/mediate")));
}

}  // namespace
}  // namespace cb
