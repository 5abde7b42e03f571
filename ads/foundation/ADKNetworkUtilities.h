// URL and header helpers of the SDK's network code: query building and
// parsing, percent-encoding, HTTP dates, cache expiry, tracking-URL header
// lists, impression tickets and the user-agent text.
#pragma once

#include <optional>
#include <string>

#include "ads/foundation/ADKURL.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/Values.h"

namespace cb {

class ADKNetworkUtilities {
 public:
  static bool isMediationURL(const ADKURL* url);
  // The core script's address: the static host with the script's path.
  static std::string coreScriptURLString();
  // The address is exactly the core script's.
  static bool isSDKJavaScriptURL(const ADKURL* url);
  // The address is on the ad service's publisher-ads host (ads.ad_host).
  static bool isXFPURL(const ADKURL* url);
  // The header fields of an HTTP response (an ADKURLResponse); nullptr for
  // anything else. Defined with the response, in the core library.
  static const ADKHeaderFields* headersFromResponse(const Object* response);

  static std::string userAgentString();
  static void setUserAgentString(const std::string& text);

  static ADKURL* appendQueryKey(const std::string& key, const std::string& value, const ADKURL* url);
  // Keys are appended as given; values are percent-encoded descriptions.
  // An "&adurl=" part of the URL stays last.
  static ADKURL* appendQueryParameters(const Dictionary* params, const ADKURL* url);
  static Dictionary* dictionaryFromQueryString(const std::string* query, bool lowercaseKeys);
  static std::string encodeURL(const std::string& text);
  // The raw (not decoded) value of the first "key=" item of the URL's query.
  static std::optional<std::string> parameterValueForKey(const std::string& key, const ADKURL* url);
  static std::string urlStringWithoutHashFragment(const std::string& text);

  // The three HTTP date forms; nullptr when none parses.
  static Date* dateFromHttpDateString(const std::string& text);
  // When a response may be reused, from Pragma, Date, Cache-Control and
  // Expires; nullptr when it must not be kept.
  static Date* expirationDateFromHeaders(const ADKHeaderFields& headers);
  // URLs separated by single blanks; nullptr when none.
  static Array* createArrayOfURLsfromHeader(const std::string* value);
  // "AB/CD" of a path "/aclk/AB/CD/more"; nullopt for fewer than four pieces.
  static std::optional<std::string> getImpressionTicketFromUrlPath(const std::string& path);
};

// The date text of cached files: "Sun, 06 Nov 1994 08:49:37" (UTC).
std::string ADKFormatFileHTTPDate(double secondsSince1970);
// Reads that form (a trailing " GMT" or blanks are allowed); nullopt when it does not parse.
std::optional<double> ADKParseFileHTTPDate(const std::string& text);

}  // namespace cb
