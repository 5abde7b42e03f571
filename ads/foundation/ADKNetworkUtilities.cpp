/*
 * Implements the SDK's URL and HTTP helpers. A small Scanner that does not depend on the locale
 * drives three HTTP date parsers, and all three share utcSeconds. dateFromHttpDateString tries the
 * parsers in turn, and expirationDateFromHeaders uses it to turn response headers into a reuse
 * deadline. The query helpers split, percent-decode and percent-encode text, and the host checks
 * read the ads.* settings on every call.
 */
#include "ads/foundation/ADKNetworkUtilities.h"

#include "ads/foundation/ADKSettings.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "ads/foundation/ADKSettings.h"

namespace cb {

namespace {

// Guards gUserAgent, which any thread may read or set.
std::mutex gUserAgentMutex;
std::string gUserAgent;
// Makes dateFromHttpDateString calls run one at a time.
std::mutex gDateMutex;

// The index order matches struct tm (tm_wday 0 is Sunday, tm_mon 0 is January), so a scanned index
// can be stored directly as the field.
const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A small scanner over date text, independent of the process locale.
struct Scanner {
  const std::string& s;
  size_t i = 0;
  // Consumes t only on an exact match at the cursor. On a mismatch i stays where it was, so the
  // caller can try the next alternative.
  bool literal(const char* t) {
    size_t n = std::strlen(t);
    if (s.compare(i, n, t) != 0) return false;
    i += n;
    return true;
  }
  // Needs at least one space and consumes every space that follows.
  bool blanks() {
    size_t start = i;
    while (i < s.size() && s[i] == ' ') ++i;
    return i > start;
  }
  // Reads up to maxDigits digits and fails if it finds fewer than minDigits; "2023x" with (4,4)
  // yields 2023 and stops at the x. *out is written even when the read fails.
  bool number(int minDigits, int maxDigits, int* out) {
    int n = 0, v = 0;
    while (i < s.size() && n < maxDigits && std::isdigit(static_cast<unsigned char>(s[i]))) {
      v = v * 10 + (s[i++] - '0');
      ++n;
    }
    *out = v;
    return n >= minDigits;
  }
  // The first matching entry wins. kDays also matches the start of "Sunday", so the comma check
  // then fails; this is why RFC 850 dates use kLongDays.
  bool word(const char* const* words, int count, int* out) {
    for (int k = 0; k < count; ++k)
      if (literal(words[k])) {
        *out = k;
        return true;
      }
    return false;
  }
  // Each field needs exactly two digits, so "8:49:37" fails.
  bool time(int* h, int* m, int* sec) {
    return number(2, 2, h) && literal(":") && number(2, 2, m) && literal(":") && number(2, 2, sec);
  }
  // "GMT", "UTC", "Z" or a numeric offset; the offset in seconds east.
  bool zone(long* offset) {
    if (literal("GMT") || literal("UTC") || literal("Z")) {
      int sign = 0, hhmm = 0;
      // A named zone may carry an offset: "GMT+0130" gives hhmm 130, which is 1 h 30 min, or 5400
      // seconds east.
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        sign = s[i++] == '-' ? -1 : 1;
        if (!number(4, 4, &hhmm)) return false;
      }
      *offset = sign * ((hhmm / 100) * 3600 + (hhmm % 100) * 60);
      return true;
    }
    // A bare offset with no zone name; "-0800" gives -28800.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      int sign = s[i++] == '-' ? -1 : 1, hhmm = 0;
      if (!number(4, 4, &hhmm)) return false;
      *offset = sign * ((hhmm / 100) * 3600 + (hhmm % 100) * 60);
      return true;
    }
    return false;
  }
  bool atEnd() const { return i == s.size(); }
};

// The month is 0-based, as scanned from kMonths. Fields out of range give nullopt, and a seconds
// value of 60 is accepted. timegm reads the fields as UTC, and subtracting the offset moves local
// time to UTC: 10:00 at +0130 becomes 08:30 UTC.
std::optional<double> utcSeconds(int year, int month, int day, int h, int m, int sec, long offset) {
  if (month < 0 || month > 11 || day < 1 || day > 31 || h > 23 || m > 59 || sec > 60) return std::nullopt;
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month;
  t.tm_mday = day;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = sec;
  time_t v = timegm(&t);
  return static_cast<double>(v) - static_cast<double>(offset);
}

std::optional<double> parseRFC1123(const std::string& s) {  // EEE, dd MMM yyyy HH:mm:ss z
  Scanner sc{s};
  int wd, d, mon, y, h, m, sec;
  long off = 0;
  // The whole text must be consumed, so any text after the zone fails the parse.
  if (!(sc.word(kDays, 7, &wd) && sc.literal(",") && sc.blanks() && sc.number(1, 2, &d) && sc.blanks() &&
        sc.word(kMonths, 12, &mon) && sc.blanks() && sc.number(4, 4, &y) && sc.blanks() && sc.time(&h, &m, &sec) &&
        sc.blanks() && sc.zone(&off) && sc.atEnd()))
    return std::nullopt;
  return utcSeconds(y, mon, d, h, m, sec, off);
}

std::optional<double> parseAsctime(const std::string& s) {  // EEE MMM d HH:mm:ss yyyy
  Scanner sc{s};
  int wd, d, mon, y, h, m, sec;
  if (!(sc.word(kDays, 7, &wd) && sc.blanks() && sc.word(kMonths, 12, &mon) && sc.blanks() && sc.number(1, 2, &d) &&
        sc.blanks() && sc.time(&h, &m, &sec) && sc.blanks() && sc.number(4, 4, &y) && sc.atEnd()))
    return std::nullopt;
  // This form has no zone, so it is read as UTC.
  return utcSeconds(y, mon, d, h, m, sec, 0);
}

std::optional<double> parseRFC850(const std::string& s) {  // EEEE, dd-MMM-yy HH:mm:ss z
  Scanner sc{s};
  int wd, d, mon, y, h, m, sec;
  long off = 0;
  if (!(sc.word(kLongDays, 7, &wd) && sc.literal(",") && sc.blanks() && sc.number(1, 2, &d) && sc.literal("-") &&
        sc.word(kMonths, 12, &mon) && sc.literal("-") && sc.number(2, 2, &y) && sc.blanks() && sc.time(&h, &m, &sec) &&
        sc.blanks() && sc.zone(&off) && sc.atEnd()))
    return std::nullopt;
  // Two-digit years pivot at 70: 69 becomes 2069 and 70 becomes 1970.
  y += y < 70 ? 2000 : 1900;
  return utcSeconds(y, mon, d, h, m, sec, off);
}

// Letters, digits and -._~ pass through encodeURL unchanged; everything else, including spaces and
// '/', is escaped.
bool isUnreservedForQuery(unsigned char c) {
  if (std::isalnum(c)) return true;
  return c == '-' || c == '.' || c == '_' || c == '~';
}

// Decodes %XX escapes and leaves '+' as it is. A '%' without two hex digits after it, such as a
// trailing "%4", fails the whole decode.
std::optional<std::string> percentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(s[i + 2])))
      return std::nullopt;
    out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
    i += 2;
  }
  // The decoded bytes must be UTF-8.
  for (size_t i = 0; i < out.size();) {
    auto b = static_cast<unsigned char>(out[i]);
    // The sequence length comes from the lead byte: 0xC3 starts with the bits 110, so its sequence
    // is 2 bytes long. A lone continuation byte such as 0x80 gives 0, and the decode fails.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (!len || i + len > out.size()) return std::nullopt;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(out[i + k]) & 0xC0) != 0x80) return std::nullopt;
    i += len;
  }
  return out;
}

}  // namespace

std::string ADKNetworkUtilities::coreScriptURLString() {
  // When ads.static_host is empty, the result is just the path, which isSDKJavaScriptURL refuses
  // to match.
  return Settings::current()->get(settings::kAdsStaticHost) + "/adkit/static/core/core-v40.js";
}

bool ADKNetworkUtilities::isSDKJavaScriptURL(const ADKURL* url) {
  // The empty-host check comes first, so a URL equal to the bare path never counts as the core
  // script.
  return url && !Settings::current()->get(settings::kAdsStaticHost).empty() &&
         url->absoluteString() == coreScriptURLString();
}

bool ADKNetworkUtilities::isXFPURL(const ADKURL* url) {
  if (!url || url->host().empty()) return false;
  // The service host is parsed from ads.ad_host on every call, so a changed setting takes effect
  // at once. A setting that does not parse matches nothing.
  ADKURL* service = ADKURL::URLWithString(Settings::current()->get(settings::kAdsAdHost));
  if (!service) return false;
  auto lower = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  // Hosts are compared without regard to case, so two hosts that differ only in letter case match.
  return !service->host().empty() && lower(url->host()) == lower(service->host());
}

bool ADKNetworkUtilities::isMediationURL(const ADKURL* url) {
  // A plain substring test on the whole URL text, so "mediate?" counts wherever it appears.
  return url && url->absoluteString().find("mediate?") != std::string::npos;
}

std::string ADKNetworkUtilities::userAgentString() {
  std::lock_guard<std::mutex> lock(gUserAgentMutex);
  return gUserAgent;
}

void ADKNetworkUtilities::setUserAgentString(const std::string& text) {
  std::lock_guard<std::mutex> lock(gUserAgentMutex);
  // Empty text is ignored, so once the agent is set this call cannot clear it.
  if (!text.empty() && text != gUserAgent) gUserAgent = text;
}

ADKURL* ADKNetworkUtilities::appendQueryKey(const std::string& key, const std::string& value, const ADKURL* url) {
  Dictionary* d = Dictionary::dictionary();
  d->setObject(String::string(value), key);
  return appendQueryParameters(d, url);
}

ADKURL* ADKNetworkUtilities::appendQueryParameters(const Dictionary* params, const ADKURL* url) {
  if (!url) return nullptr;
  std::string text = url->absoluteString();
  // Uses '&' when the URL already has a non-empty query, and '?' otherwise.
  std::string separator = url->hasQuery() && !url->query().empty() ? "&" : "?";
  std::string tail;
  // Everything from "&adurl=" on is cut off and added back after the new parameters:
  // "/p?a=1&adurl=x" plus b="c d" gives "/p?a=1&b=c%20d&adurl=x".
  size_t adurl = text.find("&adurl=");
  if (adurl != std::string::npos) {
    tail = text.substr(adurl);
    text.resize(adurl);
  }
  if (params) {
    for (const auto& e : *params) {
      text += separator;
      text += e.key->description();
      std::string encoded = encodeURL(e.value->description());
      // A value that encodes to nothing adds the bare key with no '='.
      if (!encoded.empty()) text += "=" + encoded;
      separator = "&";
    }
  }
  text += tail;
  return ADKURL::URLWithString(text);
}

// Splits on both '&' and ';'. It skips empty items, items with no '=' or with two, and items whose
// key or value fails to decode. A null query gives an empty dictionary.
Dictionary* ADKNetworkUtilities::dictionaryFromQueryString(const std::string* query, bool lowercaseKeys) {
  Dictionary* out = Dictionary::dictionary();
  if (!query) return out;
  size_t i = 0;
  const std::string& q = *query;
  while (i <= q.size()) {
    size_t end = q.find_first_of("&;", i);
    if (end == std::string::npos) end = q.size();
    std::string pair = q.substr(i, end - i);
    // The index moves past the separator before the checks, so each continue still advances; the
    // loop ends once i passes the end of the text.
    i = end + 1;
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    if (eq == std::string::npos || pair.find('=', eq + 1) != std::string::npos) continue;
    auto key = percentDecode(pair.substr(0, eq));
    auto value = percentDecode(pair.substr(eq + 1));
    if (!key || !value) continue;
    if (lowercaseKeys)
      for (char& c : *key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out->setObject(String::string(*value), *key);
  }
  return out;
}

std::string ADKNetworkUtilities::encodeURL(const std::string& text) {
  std::string out;
  char buf[4];
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (isUnreservedForQuery(c)) {
      out += ch;
    } else {
      // Hex digits are upper case: ' ' becomes %20 and '/' becomes %2F. buf holds the three
      // characters and the terminator.
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

std::optional<std::string> ADKNetworkUtilities::parameterValueForKey(const std::string& key, const ADKURL* url) {
  if (!url) return std::nullopt;
  const std::string& q = url->query();
  size_t i = 0;
  while (i <= q.size()) {
    size_t end = q.find('&', i);
    if (end == std::string::npos) end = q.size();
    std::string item = q.substr(i, end - i);
    i = end + 1;
    size_t eq = item.find('=');
    // The key must fill all of the text before '=', so key "a" does not match the item "ab=1".
    if (eq == std::string::npos || item.compare(0, eq, key) != 0 || eq != key.size()) continue;
    size_t second = item.find('=', eq + 1);
    // The value stops at a second '=' if there is one: "k=v=w" yields "v".
    return item.substr(eq + 1, second == std::string::npos ? std::string::npos : second - eq - 1);
  }
  return std::nullopt;
}

std::string ADKNetworkUtilities::urlStringWithoutHashFragment(const std::string& text) {
  // Only the last '#' is used as the cut point.
  size_t hash = text.rfind('#');
  return hash == std::string::npos ? text : text.substr(0, hash);
}

Date* ADKNetworkUtilities::dateFromHttpDateString(const std::string& text) {
  std::lock_guard<std::mutex> lock(gDateMutex);
  // RFC 1123 is tried first, then asctime, then RFC 850; the first form that parses wins.
  for (auto parse : {parseRFC1123, parseAsctime, parseRFC850})
    if (auto t = parse(text)) return Date::dateWithTimeIntervalSince1970(*t);
  return nullptr;
}

Date* ADKNetworkUtilities::expirationDateFromHeaders(const ADKHeaderFields& headers) {
  auto find = [&](const char* name) -> const std::string* {
    auto it = headers.find(name);
    return it == headers.end() ? nullptr : &it->second;
  };
  // Only the exact value "no-cache" is recognized, and it means no expiry at all.
  if (const std::string* pragma = find("Pragma"); pragma && *pragma == "no-cache") return nullptr;
  Date* now = Date::date();
  Date* serverDate = nullptr;
  if (const std::string* date = find("Date")) serverDate = dateFromHttpDateString(*date);
  // A Date that does not parse counts as now.
  if (!serverDate) serverDate = now;
  if (const std::string* cc = find("Cache-Control")) {
    // "no-store" anywhere in Cache-Control means no expiry, and it is checked before max-age.
    if (cc->find("no-store") != std::string::npos) return nullptr;
    size_t at = cc->find("max-age=");
    if (at != std::string::npos) {
      const char* p = cc->c_str() + at + 8;
      char* end = nullptr;
      // max-age counts from the server's Date, or from now if there is none: a Date of 12:00:00
      // with max-age=60 gives 12:01:00. An age below 1 means no expiry. If no digits follow
      // "max-age=", the code falls through to Expires.
      long long age = std::strtoll(p, &end, 10);
      if (end != p) {
        if (age < 1) return nullptr;
        return Date::dateWithTimeIntervalSinceReferenceDate(serverDate->timeIntervalSinceReferenceDate() +
                                                            static_cast<double>(age));
      }
    }
  }
  const std::string* expiresText = find("Expires");
  Date* expires = expiresText ? dateFromHttpDateString(*expiresText) : nullptr;
  if (!expires) return nullptr;
  // Expires is measured against the server's Date, and that difference is added to local now, so
  // clock skew between the server and this device does not shift the result. A Date of 12:00 with
  // Expires 12:05 gives now plus 300 s.
  double interval = expires->timeIntervalSinceDate(serverDate);
  if (interval <= 0) return nullptr;
  return Date::dateWithTimeIntervalSinceReferenceDate(now->timeIntervalSinceReferenceDate() + interval);
}

// Splits on single spaces. A run of spaces makes empty pieces, which are skipped, and each piece
// is trimmed of tabs and line ends before it is parsed.
Array* ADKNetworkUtilities::createArrayOfURLsfromHeader(const std::string* value) {
  if (!value) return nullptr;
  Array* out = Array::array();
  size_t i = 0;
  while (i <= value->size()) {
    size_t end = value->find(' ', i);
    if (end == std::string::npos) end = value->size();
    std::string piece = value->substr(i, end - i);
    i = end + 1;
    size_t a = piece.find_first_not_of(" \t\r\n");
    size_t b = piece.find_last_not_of(" \t\r\n");
    if (a == std::string::npos) continue;
    piece = piece.substr(a, b - a + 1);
    if (ADKURL* url = ADKURL::URLWithString(piece)) out->addObject(url);
  }
  // Returns nullptr rather than an empty array when no piece parses as a URL.
  return out->count() ? out : nullptr;
}

std::optional<std::string> ADKNetworkUtilities::getImpressionTicketFromUrlPath(const std::string& path) {
  std::vector<std::string> pieces;
  size_t i = 0;
  for (;;) {
    size_t end = path.find('/', i);
    // Empty pieces are kept, so a leading '/' makes pieces[0] empty: "/aclk/AB/CD/more" gives "",
    // "aclk", "AB", "CD" and "more".
    pieces.push_back(path.substr(i, end == std::string::npos ? std::string::npos : end - i));
    if (end == std::string::npos) break;
    i = end + 1;
  }
  if (pieces.size() < 4) return std::nullopt;
  return pieces[2] + "/" + pieces[3];
}

std::string ADKFormatFileHTTPDate(double secondsSince1970) {
  // Fractional seconds are truncated, and no zone name is written.
  time_t t = static_cast<time_t>(secondsSince1970);
  struct tm tm = {};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d", kDays[tm.tm_wday], tm.tm_mday, kMonths[tm.tm_mon],
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::optional<double> ADKParseFileHTTPDate(const std::string& text) {
  Scanner sc{text};
  int wd, d, mon, y, h, m, sec;
  // Unlike parseRFC1123, this form needs a two-digit day.
  if (!(sc.word(kDays, 7, &wd) && sc.literal(",") && sc.blanks() && sc.number(2, 2, &d) && sc.blanks() &&
        sc.word(kMonths, 12, &mon) && sc.blanks() && sc.number(4, 4, &y) && sc.blanks() && sc.time(&h, &m, &sec)))
    return std::nullopt;
  // Trailing blanks and one optional "GMT" are allowed; anything else after the time fails.
  sc.blanks();
  if (sc.literal("GMT")) sc.blanks();
  if (!sc.atEnd()) return std::nullopt;
  return utcSeconds(y, mon, d, h, m, sec, 0);
}

}  // namespace cb
