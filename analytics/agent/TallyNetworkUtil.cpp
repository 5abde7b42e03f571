/*
 * Holds the agent's network state in one process-lifetime struct behind a single mutex:
 * reachability derived from platform readings, the last error domain, endpoint URLs and the
 * request timeout. initNetworkReachability takes a first reading and starts a watcher that applies
 * each new reading and posts both change notifications outside the lock. updateNetworkStatus does
 * the same on demand, but it posts only when the status changes. TallyHTTPResponse saves a
 * response to a binary property list named after the current second, and it reads one back with
 * lower-cased header names.
 */
#include "analytics/agent/TallyNetworkUtil.h"

#include <cctype>
#include <cmath>

#include "analytics/agent/TallyLog.h"
#include "analytics/agent/TallyUtil.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/services/Reachability.h"

namespace cb {

namespace {

constexpr double kWatchInterval = 2.0;

struct NetState {
  std::mutex mutex;  // the class lock
  bool started = false;
  bool notReachable = false;  // reachable until the first reading says otherwise
  int status = 0;
  std::optional<std::string> lastErrorDomain;
  std::string serverURL;
  std::string adServerUrl, adLogServerUrl;
  bool staging = false;
  double timeout = TallyNetworkUtil::kDefaultRequestTimeout;
  std::unique_ptr<Reachability::Watcher> watcher;
};

NetState& state() {
  // Allocated once and never deleted, so the state stays reachable regardless of static
  // destruction order.
  static NetState* s = new NetState();  // lives for the process
  return *s;
}

// Maps a platform reading to the codes networkStatus reports: 1 gives 2, 2 gives 3, and any other
// value gives 0, which applyReading also treats as not reachable.
int statusForReading(int reading) { return reading == 1 ? 2 : reading == 2 ? 3 : 0; }

// The caller must hold the state mutex; every caller shown does.
void applyReading(int reading) {
  NetState& s = state();
  s.status = statusForReading(reading);
  s.notReachable = s.status == 0;
}

std::string withScheme(const std::string& url, const char* scheme) {
  auto colon = url.find("://");
  if (colon == std::string::npos) return url;
  return scheme + url.substr(colon);
}

}  // namespace

void TallyNetworkUtil::initNetworkReachability() {
  NetState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Later calls do nothing until cleanup clears started.
  if (s.started) return;
  s.started = true;
  applyReading(Reachability::currentStatus());
  tallyLog(2, "initial network status [%d] ========= ", s.status);
  // The callback takes the lock itself and posts after releasing it; std::mutex is not recursive,
  // so observers that call the getters would otherwise deadlock.
  s.watcher = Reachability::watch(kWatchInterval, [](Reachability::Status reading) {
    {
      NetState& st = state();
      std::lock_guard<std::mutex> l(st.mutex);
      applyReading(reading);
      tallyLog(2, "updated network status [%d] ======== ", st.status);
    }
    NotificationCenter::defaultCenter().postNotificationName(kTallyReachabilityChangedNotification, nullptr);
    NotificationCenter::defaultCenter().postNotificationName(kTallyNetworkStatusChangedNotification, nullptr);
  });
}

void TallyNetworkUtil::updateNetworkStatus() {
  NetState& s = state();
  int before;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    before = s.status;
    applyReading(Reachability::currentStatus());
    // An unchanged status returns without posting notifications.
    if (s.status == before) return;
    tallyLog(2, "updated network status [%d] ======== ", s.status);
  }
  NotificationCenter::defaultCenter().postNotificationName(kTallyReachabilityChangedNotification, nullptr);
  NotificationCenter::defaultCenter().postNotificationName(kTallyNetworkStatusChangedNotification, nullptr);
}

bool TallyNetworkUtil::isNetworkReachable() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return !state().notReachable;
}

int TallyNetworkUtil::networkStatus() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().status;
}

// The code argument is ignored; only the domain is kept, and passing nullopt clears it.
void TallyNetworkUtil::setLastNetworkOperationError(std::optional<std::string> domain, int) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().lastErrorDomain = std::move(domain);
}

std::optional<std::string> TallyNetworkUtil::lastNetworkOperationErrorDomain() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().lastErrorDomain;
}

// After this, isNetworkLikelyNotReachable stays true until another error domain is set, the domain
// is cleared, or cleanup runs.
void TallyNetworkUtil::setNetworkLikelyNotReachable() { setLastNetworkOperationError("kCFErrorDomainCFNetwork", 1); }

bool TallyNetworkUtil::isNetworkLikelyNotReachable() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().notReachable || state().lastErrorDomain == "kCFErrorDomainCFNetwork";
}

std::string TallyNetworkUtil::serverURL() {
  std::lock_guard<std::mutex> lock(state().mutex);
  const std::string& base = state().serverURL;
  if (base.empty()) return "";
  if (base.size() >= 11 && base.compare(base.size() - 11, 11, kCollectPath) == 0) return base;
  std::string trimmed = base;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  return trimmed + kCollectPath;
}

void TallyNetworkUtil::setServerURL(const std::string& url) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().serverURL = url;
}

// Rewrites all three endpoints together; an empty or scheme-less URL stays as it is.
void TallyNetworkUtil::setSecureTransportEnabled(bool enabled) {
  const char* scheme = enabled ? "https" : "http";
  std::lock_guard<std::mutex> lock(state().mutex);
  NetState& s = state();
  s.serverURL = withScheme(s.serverURL, scheme);
  s.adServerUrl = withScheme(s.adServerUrl, scheme);
  s.adLogServerUrl = withScheme(s.adLogServerUrl, scheme);
}

std::string TallyNetworkUtil::adServerUrl() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().adServerUrl;
}
void TallyNetworkUtil::setAdServerUrl(const std::string& url) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().adServerUrl = url;
}
std::string TallyNetworkUtil::adLogServerUrl() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().adLogServerUrl;
}
void TallyNetworkUtil::setAdLogServerUrl(const std::string& url) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().adLogServerUrl = url;
}

std::string TallyNetworkUtil::appCloudServerUrl() {
  std::lock_guard<std::mutex> lock(state().mutex);
  // No application-cloud service exists for this game; the roots stay empty.
  return state().staging ? "" : "";
}
void TallyNetworkUtil::setAppCloudServerToStaging(bool staging) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().staging = staging;
}

double TallyNetworkUtil::requestTimeout() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().timeout;
}
void TallyNetworkUtil::setRequestTimeout(double seconds) {
  std::lock_guard<std::mutex> lock(state().mutex);
  // A zero or negative value restores the default: -5 becomes 20 seconds.
  state().timeout = seconds > 0 ? seconds : kDefaultRequestTimeout;
}

// Resets only reachability and the error domain; the URLs, timeout and staging flag keep their
// values.
void TallyNetworkUtil::cleanup() {
  std::unique_ptr<Reachability::Watcher> watcher;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    NetState& s = state();
    watcher = std::move(s.watcher);
    s.started = false;
    s.notReachable = false;
    s.status = 0;
    s.lastErrorDomain.reset();
  }
  watcher.reset();  // joins outside the lock: its callback takes it
}

// ---- TallyHTTPResponse ----

std::string TallyHTTPResponse::description() const {
  // An empty error prints as "(null)", and the body is printed as raw bytes.
  return "status:" + std::to_string(statusCode) + " error:" + (error.empty() ? "(null)" : error) +
         " body:" + std::string(body.begin(), body.end());
}

std::string TallyHTTPResponse::filePath(int64_t seconds) {
  // The seconds are cast to int32_t, so two saves within the same second get the same path.
  return TallyUtil::filePathDirectory() + "/tallyResponse" + std::to_string(static_cast<int32_t>(seconds));
}

std::string TallyHTTPResponse::saveToDisk() const {
  Ref<Dictionary> plist = adopt(new Dictionary());
  plist->setObject(Number::numberWithInt(statusCode), "statusCode");
  plist->setObject(Data::dataWithBytes(body.data(), body.size()), "body");
  Dictionary* h = Dictionary::dictionary();
  for (auto& [k, v] : headers) h->setObject(String::string(v), k);
  plist->setObject(h, "headers");
  std::string path = filePath(static_cast<int64_t>(std::floor(Date::date()->timeIntervalSince1970())));
  // On a failed write, it returns "" and sets no skip-backup attribute.
  if (!PropertyList::writeFile(plist, PropertyList::Format::Binary, path, true)) return "";
  TallyUtil::addSkipBackupAttributeToItemAtPath(path);
  return path;
}

std::optional<TallyHTTPResponse> TallyHTTPResponse::readFromURL(const std::string& path) {
  // A missing file or a non-dictionary file yields nullopt. Missing keys keep their defaults, so
  // an absent statusCode reads as 0, which isError reports as an error; error is never written, so
  // it reads back empty.
  auto* plist = dynamic_cast<Dictionary*>(PropertyList::readFile(path));
  if (!plist) return std::nullopt;
  TallyHTTPResponse r;
  if (auto* n = plist->get<Number>("statusCode")) r.statusCode = n->intValue();
  if (auto* d = plist->get<Data>("body")) r.body = d->vec();
  if (auto* h = plist->get<Dictionary>("headers"))
    for (auto& e : *h) {
      std::string name = e.key->description();
      // Names are lower-cased on read, so the map matches the lower-cased names the response
      // keeps.
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      r.headers[name] = e.value ? e.value->description() : "";
    }
  return r;
}

}  // namespace cb
