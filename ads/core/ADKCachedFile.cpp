/*
 * Keeps one remote file mirrored in the caches folder and refreshed with conditional GET requests,
 * maps canonical ad-page addresses to the views that show them, and answers pages' requests for
 * "mraid.js". A fetch runs beginFetch, then send, then the HTTP client's callback, which hops to
 * the main thread, then handle. handle follows each redirect by hand, writes a 200 body through
 * saveDataToFile, treats 304 as unchanged and reports anything else to the delegate. Each request
 * carries a generation number, and cleanUpConnection bumps it so late answers are dropped. The
 * interceptor registers a protocol handler with the web loader, which picks a script by the
 * referring page's view kind and reads it off the main thread.
 */
#include "ads/core/ADKCachedFile.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "ads/core/ADKURLConnection.h"
#include "ads/foundation/ADKNetworkUtilities.h"
#include "ads/foundation/ADKSettings.h"
#include "ads/foundation/ADKUtilities.h"
#include "platform/foundation/MainThread.h"
#include "platform/services/Folders.h"
#include "platform/services/Http.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/web/WebLoader.h"

namespace cb {

namespace {

// FNV-1a: the same in every run, so files are found again after a restart.
uint32_t stableHash(const std::string& text) {
  // 2166136261 and 16777619 are the standard 32-bit FNV offset basis and prime; each byte is XORed
  // in and then multiplied.
  uint32_t h = 2166136261u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

std::string resolve(const ADKURL* base, const std::string& location) {
  // Any location that parses with a scheme is taken as absolute and returned unchanged.
  if (ADKURL* abs = ADKURL::URLWithString(location); abs && !abs->scheme().empty()) return location;
  std::string origin = base->scheme() + "://" + base->host();
  if (base->hasPort()) origin += ":" + std::to_string(base->port());
  if (!location.empty() && location[0] == '/') return origin + location;
  std::string dir = base->path();
  size_t slash = dir.rfind('/');
  return origin + (slash == std::string::npos ? "/" : dir.substr(0, slash + 1)) + location;
}

// Every save failure is reported with this one domain and code; only the message carries the
// reason.
ADKError* writeError(const std::string& message) {
  Dictionary* info = Dictionary::dictionary();
  info->setObject(String::string(message), kADKLocalizedDescriptionKey);
  return ADKError::errorWithDomain("NSCocoaErrorDomain", 513, info);
}

}  // namespace

ADKCachedFile* ADKCachedFile::cachedFileWithURL(ADKCachedFileDelegate* delegate, ADKURL* url) {
  return createAutoreleased<ADKCachedFile>([&](ADKCachedFile* f) { return f->initWithDelegate(delegate, url); });
}

// The destination starts as the source URL. Clearing filePath_ makes the path be recomputed lazily
// from the new URL. Fetch state is not touched here, so callers re-initialising an active file go
// through validateWithDelegate.
bool ADKCachedFile::initWithDelegate(ADKCachedFileDelegate* delegate, ADKURL* url) {
  delegate_ = delegate;
  sourceURL_ = url;
  httpDestinationURL_ = url;
  filePath_.clear();
  return true;
}

// clear() cancels any transfer still in flight, so no answer reaches a destroyed object through
// handle.
ADKCachedFile::~ADKCachedFile() {
  delegate_ = nullptr;
  clear();
}

// The order matters: invalidate needs the old sourceURL_ to find and delete the old file before
// clear drops it; then the file is re-initialised and a plain (non cache-busting) fetch starts.
void ADKCachedFile::validateWithDelegate(ADKCachedFileDelegate* delegate, ADKURL* url) {
  invalidate();
  clear();
  initWithDelegate(delegate, url);
  validate();
}

// Deletes the local copy but keeps the URL; a missing file or removal error is ignored through the
// error_code.
void ADKCachedFile::invalidate() {
  cleanUpConnection();
  std::error_code ec;
  std::string path = filePath();
  if (!path.empty()) std::filesystem::remove(path, ec);
}

void ADKCachedFile::clear() {
  cleanUpConnection();
  sourceURL_ = nullptr;
  filePath_.clear();
  httpDestinationURL_ = nullptr;
  httpHeaders_.clear();
}

// Path is caches/<host>/<hex FNV hash of the full URL>. An empty host, "." or "..", or a host
// containing "/" becomes "_", so the file stays one folder below caches. With no caches folder it
// returns "" without memoising, so later calls try again.
std::string ADKCachedFile::filePath() {
  if (filePath_.empty() && sourceURL_) {
    std::string caches = Folders::caches();
    if (caches.empty()) return "";
    char name[16];
    // 16 bytes hold "/", at most 8 hex digits for a 32-bit hash, and the terminator.
    std::snprintf(name, sizeof name, "/%x", stableHash(sourceURL_->absoluteString()));
    std::string host = sourceURL_->host().empty() ? "_" : sourceURL_->host();
    if (host == "." || host == ".." || host.find('/') != std::string::npos) host = "_";
    filePath_ = caches + "/" + host + name;
  }
  return filePath_;
}

Data* ADKCachedFile::contentAsData() const {
  // When the path has not been worked out yet it is computed here, through const_cast, since
  // filePath() caches it; no path means no data.
  if (filePath_.empty())
    return const_cast<ADKCachedFile*>(this)->filePath().empty()
               ? nullptr
               : Data::dataWithContentsOfFile(const_cast<ADKCachedFile*>(this)->filePath());
  return Data::dataWithContentsOfFile(filePath_);
}

std::optional<std::string> ADKCachedFile::contentAsString() const {
  Data* d = contentAsData();
  if (!d) return std::nullopt;
  std::string text(d->vec().begin(), d->vec().end());
  // Must be UTF-8.
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (!len || i + len > text.size()) return std::nullopt;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return std::nullopt;
    i += len;
  }
  return text;
}

bool ADKCachedFile::fileExists() const {
  std::string path = const_cast<ADKCachedFile*>(this)->filePath();
  std::error_code ec;
  // Only a regular file counts; a directory at the path does not.
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::optional<std::string> ADKCachedFile::fileModificationDate() const {
  std::string path = const_cast<ADKCachedFile*>(this)->filePath();
  struct stat st = {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  // st_mtim.tv_sec is whole seconds since the epoch; fractions are dropped.
  return ADKFormatFileHTTPDate(static_cast<double>(st.st_mtim.tv_sec));
}

ui::Image* ADKCachedFile::contentAsImage() const {
  Data* d = contentAsData();
  // An empty file gives nullptr rather than a failed decode.
  if (!d || d->vec().empty()) return nullptr;
  return ui::Image::imageWithData(d->vec().data(), d->vec().size(), contentImageScale());
}

float ADKCachedFile::contentImageScale() const {
  // "@2x" anywhere in the last path component counts, not only just before the extension.
  return sourceURL_ && sourceURL_->lastPathComponent().find("@2x") != std::string::npos ? 2.0f : 1.0f;
}

std::string ADKCachedFile::description() const {
  char head[96];
  std::snprintf(head, sizeof head, "<%s: %p> HTTP code: %i\n\turl: ", className(), static_cast<const void*>(this),
                httpStatusCode_);
  return head + (sourceURL_ ? sourceURL_->absoluteString() : std::string("(null)")) + "\n\tfile: " + filePath_;
}

void ADKCachedFile::beginFetch(bool cacheBuster) {
  // A call while a fetch is running, or with no URL, does nothing, so overlapping validations
  // collapse into one request.
  if (fetching_ || !sourceURL_) return;
  ADKURL* url = sourceURL_;
  // The cache buster adds a "unique" query value of whole seconds since the reference date, so
  // each request URL differs and an If-Modified-Since header is not sent.
  if (cacheBuster) {
    char unique[32];
    std::snprintf(unique, sizeof unique, "%.0f", Date::date()->timeIntervalSinceReferenceDate());
    url = ADKNetworkUtilities::appendQueryKey("unique", unique, sourceURL_);
  }
  fetching_ = true;
  redirects_ = 0;
  ++generation_;
  send(url, cacheBuster);
}

// maxRedirects is 0, so every 3xx comes back to handle, where the hop count is kept and the
// delegate can refuse it. If-Modified-Since is sent only when the body is kept and the file exists
// with a readable time. " GMT" is appended because handle stores Last-Modified with its "GMT"
// stripped.
void ADKCachedFile::send(ADKURL* url, bool cacheBuster) {
  httpDestinationURL_ = url;
  HttpRequest request;
  request.url = url->absoluteString();
  request.maxRedirects = 0;
  std::string agent = ADKNetworkUtilities::userAgentString();
  if (!agent.empty()) request.headers.emplace_back("User-Agent", agent);
  if (!cacheBuster && keepsBody_)
    if (auto modified = fileModificationDate(); modified && fileExists())
      request.headers.emplace_back("If-Modified-Since", *modified + " GMT");
  // The Ref keeps the file alive until the answer is handled, and the captured generation lets
  // handle discard answers to cancelled or superseded requests.
  Ref<ADKCachedFile> self(this);
  uint64_t generation = generation_;
  transferId_ = ADKHttpClient().send(std::move(request), [self, generation](const HttpResponse& r) {
    HttpResponse copy = r;
    // The response is copied because the client's reference is only valid during this callback;
    // handle always runs on the main thread.
    MainThread::async([self, generation, copy] { self->handle(generation, copy); });
  });
}

void ADKCachedFile::handle(uint64_t generation, const HttpResponse& r) {
  // Stale answers are dropped: cleanUpConnection and each new fetch bump generation_, and a
  // cancelled fetch has fetching_ false.
  if (generation != generation_ || !fetching_) return;
  // Delegate callbacks below may release the last outside reference; this keeps the object alive
  // until handle returns.
  Ref<ADKCachedFile> keep(this);
  if (!r.transportOK()) {
    Dictionary* info = Dictionary::dictionary();
    info->setObject(String::string(r.error), kADKLocalizedDescriptionKey);
    ADKError* error = ADKError::errorWithDomain("NSURLErrorDomain", -1004, info);
    cleanUpConnection();
    reportFailure(error);
    return;
  }
  httpStatusCode_ = static_cast<int>(r.statusCode);
  httpHeaders_ = ADKHeaderFields(r.headers.begin(), r.headers.end());
  auto location = httpHeaders_.find("Location");
  // Any 3xx except 304 with a Location header is a redirect; a 3xx without one falls through to
  // the failure at the end.
  if (r.statusCode >= 300 && r.statusCode < 400 && r.statusCode != 304 && location != httpHeaders_.end()) {
    ADKURL* next = ADKURL::URLWithString(resolve(httpDestinationURL_, location->second));
    // redirects_ is bumped before the compare, so exactly kMaxRedirects hops are followed and the
    // next one fails. An unparsable Location fails the same way, with a null error.
    if (!next || ++redirects_ > ADKURLConnection::kMaxRedirects) {
      cleanUpConnection();
      reportFailure(nullptr);
      return;
    }
    // Updated before asking the delegate, so httpDestinationURL() already gives the new address
    // during the callback.
    httpDestinationURL_ = next;
    ADKError* refusal = delegate_ ? delegate_->cachedFileShouldRedirectToURL(this, next) : nullptr;
    if (refusal) {
      // The refusal is retained while cleanUpConnection runs and the delegate is told.
      Ref<ADKError> keepError(refusal);
      cleanUpConnection();
      reportFailure(refusal);
      return;
    }
    // The delegate may have cancelled or started another fetch during its callback; sending now
    // would overwrite that fetch's state.
    if (!fetching_ || generation != generation_) return;
    send(next, false);
    return;
  }
  // In ping mode a 200 ends the fetch without touching the file.
  if (r.statusCode == 200 && !keepsBody_) {
    cleanUpConnection();
    if (delegate_) delegate_->cachedFileDownloadDidEnd(this);
    return;
  }
  if (r.statusCode == 200) {
    auto modified = httpHeaders_.find("Last-Modified");
    if (modified == httpHeaders_.end()) {
      receivedModificationDate_.reset();
    } else {
      // Only the text before "GMT" is kept, or the whole value when there is none. An absent
      // header clears the stored date, so saveDataToFile will not restamp the file.
      size_t gmt = modified->second.find("GMT");
      receivedModificationDate_ = modified->second.substr(0, gmt);
    }
    std::vector<uint8_t> body = r.body;
    // This must run before cleanUpConnection, which resets receivedModificationDate_ that
    // saveDataToFile reads to stamp the file.
    saveDataToFile(body);
    cleanUpConnection();
    return;
  }
  // 304 means the local copy is current and is reported as a normal end.
  if (r.statusCode == 304) {
    if (delegate_) delegate_->cachedFileDownloadDidEnd(this);
    cleanUpConnection();
    return;
  }
  // Every other status fails with a null error; the caller can read the code from
  // httpStatusCode().
  cleanUpConnection();
  reportFailure(nullptr);
}

void ADKCachedFile::saveDataToFile(const std::vector<uint8_t>& body) {
  std::string path = filePath();
  std::string why;
  // The host folder is created on demand; an empty path (no caches folder) fails before any write.
  bool ok = !path.empty() && Folders::makeDirectories(std::filesystem::path(path).parent_path().string(), &why);
  if (ok) {
    // The temporary Data for the write is released as soon as the write is done, not at the end of
    // the run-loop pass.
    AutoreleasePool pool;
    ok = Data::dataWithVector(body)->writeToFile(path, true);
    if (!ok) why = "cannot write " + path;
  }
  if (!ok) {
    // When nothing gave a reason, the message reports a missing caches folder.
    reportFailure(writeError(why.empty() ? "no caches folder" : why));
    return;
  }
  // The delegate is told before the file's times are set, so during the callback the file still
  // has its write time.
  if (delegate_) delegate_->cachedFileDownloadDidEnd(this);
  if (receivedModificationDate_ && !receivedModificationDate_->empty())
    if (auto t = ADKParseFileHTTPDate(*receivedModificationDate_)) {
      // Both access and modification times are set to the server's Last-Modified, so the next
      // If-Modified-Since sends the server's own date.
      struct timeval times[2] = {{static_cast<time_t>(*t), 0}, {static_cast<time_t>(*t), 0}};
      ::utimes(path.c_str(), times);
    }
  receivedModificationDate_.reset();
}

void ADKCachedFile::reportFailure(ADKError* error) {
  if (delegate_) delegate_->cachedFileDownloadDidFail(this, error);
}

void ADKCachedFile::cleanUpConnection() {
  // Only a running transfer is cancelled, but generation_ is bumped every time, so an answer
  // already queued for the main thread is dropped.
  if (fetching_ && transferId_) ADKHttpClient().cancel(transferId_);
  ++generation_;
  transferId_ = 0;
  fetching_ = false;
  receivedModificationDate_.reset();
}

// ADKAdURLStash: written on the main thread, read on the page loader's
// thread too; the lock keeps the two apart.

namespace {
std::mutex gStashMutex;
std::map<std::string, ADKStashedView*>& stash() {
  // The map is never deleted, so it stays usable during static destruction at exit.
  static auto* m = new std::map<std::string, ADKStashedView*>();
  return *m;
}
}  // namespace

ADKURL* ADKAdURLStash::canonicalURLForURL(const ADKURL* url) {
  if (!url) return nullptr;
  if (url->hasPort()) return ADKURL::URLWithString(url->absoluteString());
  std::string text = url->absoluteString();
  const std::string& host = url->host();
  if (!host.empty())
    for (size_t at = 0; (at = text.find(host, at)) != std::string::npos; at += host.size() + 3)
      text.replace(at, host.size(), host + ":80");
  size_t hash = text.rfind('#');
  if (hash != std::string::npos) text.resize(hash);
  if (!text.empty() && text.back() == '/') text.pop_back();
  return ADKURL::URLWithString(text);
}

void ADKAdURLStash::add(const ADKURL* url, ADKStashedView* view) {
  AutoreleasePool pool;
  ADKURL* key = canonicalURLForURL(url);
  if (!key) return;
  std::lock_guard<std::mutex> lock(gStashMutex);
  // Holds a raw pointer without retaining the view; a second add for the same canonical key
  // replaces the first.
  stash()[key->absoluteString()] = view;
}

void ADKAdURLStash::remove(const ADKURL* url) {
  AutoreleasePool pool;
  ADKURL* key = canonicalURLForURL(url);
  if (!key) return;
  std::lock_guard<std::mutex> lock(gStashMutex);
  stash().erase(key->absoluteString());
}

ADKStashedView* ADKAdURLStash::viewForURL(const ADKURL* url) {
  AutoreleasePool pool;
  ADKURL* key = canonicalURLForURL(url);
  if (!key) return nullptr;
  std::lock_guard<std::mutex> lock(gStashMutex);
  auto it = stash().find(key->absoluteString());
  return it == stash().end() ? nullptr : it->second;
}

size_t ADKAdURLStash::count() {
  std::lock_guard<std::mutex> lock(gStashMutex);
  return stash().size();
}

// ADKMRAIDInterceptor

namespace {
// Answers a page's "mraid.js" through the web view's loader.
class MRAIDProtocol : public ui::WebProtocolHandler {
 public:
  bool canHandle(const ui::WebRequest& request) override {
    AutoreleasePool pool;
    // canHandle runs for every request the loader sees; the pool frees the parsed URL right away.
    return ADKMRAIDInterceptor::canInitWithRequest(ADKURL::URLWithString(request.url), headersOf(request));
  }
  void startLoading(const ui::WebRequest& request, Respond respond) override {
    // The script is chosen here, on the main thread (the asking view is marked); it is read elsewhere.
    std::string address = ADKMRAIDInterceptor::scriptAddressForRequest(headersOf(request));
    // respond is called from the reader's thread or from the HTTP callback, not from this call.
    ADKMRAIDInterceptor::readScript(address, [address, respond](std::optional<std::vector<uint8_t>> data) {
      ui::WebResponse response;
      response.url = address;
      if (!data) {
        response.error = "rich-media script not available (-1000)";
      } else {
        response.mimeType = "application/javascript";
        response.body.assign(data->begin(), data->end());
      }
      respond(std::move(response));
    });
  }

 private:
  static ADKHeaderFields headersOf(const ui::WebRequest& request) {
    ADKHeaderFields headers;
    // Later headers with the same name overwrite earlier ones.
    for (const auto& [k, v] : request.headers) headers[k] = v;
    return headers;
  }
};

// One mutex guards the flag, the protocol, the three addresses and the reader.
struct InterceptorState {
  std::mutex mutex;
  bool allowed = false;
  std::shared_ptr<MRAIDProtocol> protocol;
  std::optional<std::string> banner, interstitial, expanded;  // nullopt: the default
  std::function<std::optional<std::vector<uint8_t>>(const std::string&)> reader;
};
InterceptorState& interceptor() {
  static auto* s = new InterceptorState();
  return *s;
}

std::string defaultAddress(const char* path) {
  std::string host = Settings::current()->get(settings::kAdsMediaHost);
  // An empty media-host setting yields "", which readScript refuses.
  return host.empty() ? "" : host + path;
}

// http(s) on the ad service's own hosts only: a page must not be handed a
// script from anywhere the core script names.
bool acceptableScriptAddress(const std::string& address) {
  ADKURL* url = ADKURL::URLWithString(address);
  if (!url || (url->scheme() != "https" && url->scheme() != "http") || url->host().empty()) return false;
  // The request's host must equal the host of one of the three configured service settings.
  for (const StringSetting* key : {&settings::kAdsMediaHost, &settings::kAdsAdHost, &settings::kAdsStaticHost}) {
    ADKURL* host = ADKURL::URLWithString(Settings::current()->get(*key));
    if (host && host->host() == url->host()) return true;
  }
  return false;
}

// A null address restores the default. A refused address leaves the current value in place and
// returns false.
bool setPath(std::optional<std::string> InterceptorState::*slot, const std::string* address) {
  std::lock_guard<std::mutex> lock(interceptor().mutex);
  if (!address) {
    interceptor().*slot = std::nullopt;
    return true;
  }
  if (!acceptableScriptAddress(*address)) {
    ADKMacros::pubLog("Refused rich-media script address " + *address);
    return false;
  }
  interceptor().*slot = *address;
  return true;
}

std::string getPath(std::optional<std::string> InterceptorState::*slot, const char* defaultPath) {
  std::lock_guard<std::mutex> lock(interceptor().mutex);
  const auto& v = interceptor().*slot;
  return v ? *v : defaultAddress(defaultPath);
}

}  // namespace

void ADKMRAIDInterceptor::allow() {
  // The protocol object is created once and reused, so disallow unregisters the same handler allow
  // registered; loader calls are made outside the lock.
  std::shared_ptr<MRAIDProtocol> protocol;
  {
    std::lock_guard<std::mutex> lock(interceptor().mutex);
    if (interceptor().allowed) return;
    interceptor().allowed = true;
    if (!interceptor().protocol) interceptor().protocol = std::make_shared<MRAIDProtocol>();
    protocol = interceptor().protocol;
  }
  ui::WebLoader::shared().registerProtocol(protocol);
}
void ADKMRAIDInterceptor::disallow() {
  std::shared_ptr<MRAIDProtocol> protocol;
  {
    std::lock_guard<std::mutex> lock(interceptor().mutex);
    if (!interceptor().allowed) return;
    interceptor().allowed = false;
    protocol = interceptor().protocol;
  }
  ui::WebLoader::shared().unregisterProtocol(protocol);
}
bool ADKMRAIDInterceptor::isAllowed() {
  std::lock_guard<std::mutex> lock(interceptor().mutex);
  return interceptor().allowed;
}

bool ADKMRAIDInterceptor::setBannerImplementationPath(const std::string* a) {
  return setPath(&InterceptorState::banner, a);
}
bool ADKMRAIDInterceptor::setInterstitialImplementationPath(const std::string* a) {
  return setPath(&InterceptorState::interstitial, a);
}
bool ADKMRAIDInterceptor::setExpandedBannerImplementationPath(const std::string* a) {
  return setPath(&InterceptorState::expanded, a);
}
std::string ADKMRAIDInterceptor::bannerImplementationPath() {
  return getPath(&InterceptorState::banner, "/mraid/v1/mraid_app_banner.js");
}
std::string ADKMRAIDInterceptor::interstitialImplementationPath() {
  return getPath(&InterceptorState::interstitial, "/mraid/v1/mraid_app_interstitial.js");
}
std::string ADKMRAIDInterceptor::expandedBannerImplementationPath() {
  return getPath(&InterceptorState::expanded, "/mraid/v1/mraid_app_expanded_banner.js");
}

// All three addresses fall back to the defaults built from the media-host setting.
void ADKMRAIDInterceptor::resetToDefaultPaths() {
  std::lock_guard<std::mutex> lock(interceptor().mutex);
  interceptor().banner = interceptor().interstitial = interceptor().expanded = std::nullopt;
}

void ADKMRAIDInterceptor::setScriptReader(
    std::function<std::optional<std::vector<uint8_t>>(const std::string&)> reader) {
  std::lock_guard<std::mutex> lock(interceptor().mutex);
  interceptor().reader = std::move(reader);
}

std::optional<std::string> ADKMRAIDInterceptor::refererURLFromRequest(const ADKHeaderFields& headers) {
  auto it = headers.find("referer");
  // The referer must be present, non-empty and parsable as a URL.
  if (it == headers.end() || it->second.empty()) return std::nullopt;
  AutoreleasePool pool;
  if (!ADKURL::URLWithString(it->second)) return std::nullopt;
  return it->second;
}

bool ADKMRAIDInterceptor::shouldRedirectForMRAID(const ADKURL* url) {
  if (!url) return false;
  const std::string& text = url->absoluteString();
  // The three script addresses themselves are not intercepted, so the HTTP read of a script is not
  // answered by this handler again.
  if (text == bannerImplementationPath() || text == interstitialImplementationPath() ||
      text == expandedBannerImplementationPath())
    return false;
  return url->lastPathComponent() == "mraid.js";
}

// All three must hold: interception allowed, a request for "mraid.js", and a referring page that
// is registered in the stash.
bool ADKMRAIDInterceptor::canInitWithRequest(const ADKURL* url, const ADKHeaderFields& headers) {
  AutoreleasePool outer;
  if (!isAllowed() || !shouldRedirectForMRAID(url)) return false;
  auto referer = refererURLFromRequest(headers);
  if (!referer) return false;
  AutoreleasePool pool;
  return ADKAdURLStash::viewForURL(ADKURL::URLWithString(*referer)) != nullptr;
}

std::string ADKMRAIDInterceptor::scriptAddressForRequest(const ADKHeaderFields& headers) {
  AutoreleasePool outer;
  std::string address;
  if (auto referer = refererURLFromRequest(headers)) {
    AutoreleasePool pool;
    if (ADKStashedView* view = ADKAdURLStash::viewForURL(ADKURL::URLWithString(*referer))) {
      switch (view->stashedViewKind()) {
        case ADKStashedView::Kind::Interstitial:
          address = interstitialImplementationPath();
          view->markMRAID();
          break;
        case ADKStashedView::Kind::Banner:
          address = bannerImplementationPath();
          view->markMRAID();
          break;
        // Pages of Other kind get the expanded-banner script, and their view is not marked.
        case ADKStashedView::Kind::Other: address = expandedBannerImplementationPath(); break;
      }
    }
  }
  return address;
}

namespace {
// Whatever reads it, only http(s) addresses are read.
bool isWebAddress(const std::string& address) {
  AutoreleasePool pool;
  ADKURL* parsed = ADKURL::URLWithString(address);
  return parsed && (parsed->scheme() == "http" || parsed->scheme() == "https");
}
std::function<std::optional<std::vector<uint8_t>>(const std::string&)> currentReader() {
  std::lock_guard<std::mutex> lock(interceptor().mutex);
  return interceptor().reader;
}
}  // namespace

void ADKMRAIDInterceptor::readScript(const std::string& address,
                                     std::function<void(std::optional<std::vector<uint8_t>>)> done) {
  // Empty and non-http(s) addresses, and any rejected by isAllowedUrl, fail at once through done.
  if (address.empty() || !isWebAddress(address) || !isAllowedUrl(address)) {
    done(std::nullopt);
    return;
  }
  // The reader is copied under the lock and runs on a detached thread that owns copies of the
  // reader, address and done.
  if (auto reader = currentReader()) {
    std::thread([reader, address, done] { done(reader(address)); }).detach();
    return;
  }
  HttpRequest request;
  request.url = address;
  ADKHttpClient().send(std::move(request), [done](const HttpResponse& r) {
    // Only a 200 with a working transport gives data; redirects and other codes give nullopt.
    if (!r.transportOK() || r.statusCode != 200) done(std::nullopt);
    else done(r.body);
  });
}

}  // namespace cb
