/*
 * Runs one HTTP load at a time over the shared client. startWithURL checks the memory cache first,
 * and send posts each hop with the client's own redirects turned off. handle then runs on the main
 * thread and either follows a 3xx Location by calling send again, serves a cache hit, fails, or
 * finishes with the body. Every exit goes through stop, which bumps generation_, so callbacks from
 * a cancelled or earlier transfer are dropped. Answers with a future expiry go into a process-wide
 * memory cache keyed by an MD5 text. Responses and cache entries can be keyed-archived, and
 * decoding checks every field.
 */
#include "ads/core/ADKURLConnection.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "ads/core/ADKRequestError.h"
#include "ads/foundation/ADKNetworkUtilities.h"
#include "ads/foundation/ADKUtilities.h"
#include "platform/foundation/Coder.h"
#include "platform/foundation/MainThread.h"
#include "platform/services/Folders.h"
#include "platform/services/Http.h"

namespace cb {

namespace {

// Incremented in send once per hop, redirects included; read by transferCount.
std::atomic<uint64_t> gTransfers{0};

// The memory cache: at most 25 entries, the oldest stored goes first.
// Also bounded by bytes: a body larger than the whole budget is not kept.
struct MemoryCache {
  // Key is the cacheKeyForURL text; each entry is held by a strong reference.
  std::map<std::string, Ref<ADKCachedURLResponse>> entries;
  // Keys in the order they were stored; the front is evicted first.
  std::deque<std::string> order;
  // Sum of the bodies of all entries, kept in step by put and remove.
  size_t bytes = 0;
  void put(const std::string& key, ADKCachedURLResponse* entry) {
    // Removing first keeps a re-stored key from sitting twice in order and from counting its bytes
    // twice.
    remove(key);
    // Checked after the removal, so an oversized replacement also drops the key's previous entry.
    if (entry->data.size() > ADKURLConnection::kMemoryCacheByteLimit) return;
    entries[key] = Ref<ADKCachedURLResponse>(entry);
    order.push_back(key);
    bytes += entry->data.size();
    // Evicts from the oldest until both limits hold: storing a 26th entry drops the first one
    // stored.
    while (order.size() > ADKURLConnection::kMemoryCacheLimit || bytes > ADKURLConnection::kMemoryCacheByteLimit)
      remove(order.front());
  }
  // An unknown key is a no-op; the linear search in order is over at most 25 keys.
  void remove(const std::string& key) {
    auto it = entries.find(key);
    if (it == entries.end()) return;
    bytes -= it->second->data.size();
    entries.erase(it);
    order.erase(std::find(order.begin(), order.end(), key));
  }
};

MemoryCache& memoryCache() {
  // Never deleted, so it can still be used during static destruction.
  static MemoryCache* cache = new MemoryCache();  // main thread only
  return *cache;
}

// Where a redirect's Location points, against the URL that was asked for.
std::string resolveLocation(const ADKURL* base, const std::string& location) {
  // A location that parses with a scheme is already absolute and is returned unchanged.
  if (ADKURL* abs = ADKURL::URLWithString(location); abs && !abs->scheme().empty()) return location;
  std::string origin = base->scheme() + "://" + base->host();
  if (base->hasPort()) origin += ":" + std::to_string(base->port());
  if (location.rfind("//", 0) == 0) return base->scheme() + ":" + location;
  if (!location.empty() && location[0] == '/') return origin + location;
  std::string dir = base->path();
  size_t slash = dir.rfind('/');
  // Keeps the base path up to and including its last slash: base path "/x/y.html" and location "z"
  // give origin + "/x/z".
  dir = slash == std::string::npos ? "/" : dir.substr(0, slash + 1);
  return origin + dir + location;
}

ADKError* transportError(const std::string& message) {
  Dictionary* info = Dictionary::dictionary();
  info->setObject(String::string(message), kADKLocalizedDescriptionKey);
  // The message becomes the localized description of an error in NSURLErrorDomain with code -1004.
  return ADKError::errorWithDomain("NSURLErrorDomain", -1004, info);
}

// An address the HTTP layer will not send to is a setting to mend, not a
// passing network fault: said in words, once for each host.
void logRefusal(const ADKURL* url, const std::string& why) {
  static std::mutex mutex;
  static std::set<std::string> told;
  std::lock_guard<std::mutex> lock(mutex);
  // At most 64 hosts are remembered, each logged only the first time; after that, nothing more is
  // logged.
  if (told.size() >= 64 || !told.insert(url->host()).second) return;
  ADKMacros::pubLog("Ad request refused by the HTTP layer (" + why +
                    "): addresses of the ad service must use https unless they are on this machine.");
}

}  // namespace

HttpClient& ADKHttpClient() {
  // Never deleted, so transfers can still complete during static destruction.
  static HttpClient* client = new HttpClient();  // lives for the process
  return *client;
}

ADKURLResponse* ADKURLResponse::responseWithURL(ADKURL* url, int statusCode, ADKHeaderFields headers) {
  return createAutoreleased<ADKURLResponse>([&](ADKURLResponse* r) {
    r->url_ = url;
    r->statusCode_ = statusCode;
    r->headers_ = std::move(headers);
    return true;
  });
}

const ADKHeaderFields* ADKNetworkUtilities::headersFromResponse(const Object* response) {
  auto* http = dynamic_cast<const ADKURLResponse*>(response);
  // Any object that is not an ADKURLResponse, null included, gives nullptr.
  return http ? &http->allHeaderFields() : nullptr;
}

// Cancels a running transfer, so its pending callback is ignored.
ADKURLConnection::~ADKURLConnection() { stop(); }

void ADKURLConnection::startWithURL(ADKURL* url, const Data* body, const std::string* contentType,
                                    ADKURLConnectionDelegate* delegate) {
  // A call while a load runs is ignored; stop first to restart.
  if (inProgress_) return;
  if (!url) {
    // No connection can be made: a failure without a status.
    if (delegate) delegate->loadDidFail(nullptr, -1);
    return;
  }
  delegate_ = delegate;
  sourceURL_ = url;
  destinationURL_ = url;
  // The body is kept only together with its content type; a body without a type makes a plain GET.
  body_ = body && contentType ? Ref<Data>(const_cast<Data*>(body)) : Ref<Data>();
  contentType_ = body && contentType ? *contentType : "";
  // A hit is delivered before startWithURL returns and leaves the connection idle, with
  // inProgress_ still false.
  if (allowCache_) {
    if (ADKCachedURLResponse* entry = cachedResponseForURL(url)) {
      deliverCached(entry);
      return;
    }
  }
  redirects_ = 0;
  inProgress_ = true;
  // A new generation, so answers from any earlier transfer are discarded in handle.
  ++generation_;
  receivedData_.clear();
  send(url);
}

void ADKURLConnection::send(ADKURL* url) {
  HttpRequest request;
  request.url = url->absoluteString();
  request.maxRedirects = 0;  // every hop comes back here
  std::string agent = ADKNetworkUtilities::userAgentString();
  if (!agent.empty()) request.headers.emplace_back("User-Agent", agent);
  if (body_) {
    request.method = "POST";
    request.body = body_->vec();
    // With a body the hop is a POST carrying its length and the given content type.
    request.headers.emplace_back("Content-Length", std::to_string(body_->length()));
    request.headers.emplace_back("Content-Type", contentType_);
  }
  ++gTransfers;
  // The callback keeps the connection alive until its answer is handled, and carries the
  // generation it was sent under.
  Ref<ADKURLConnection> self(this);
  uint64_t generation = generation_;
  transferId_ = ADKHttpClient().send(std::move(request), [self, generation](const HttpResponse& r) {
    // Copied because the callback runs on the client's thread and handle runs later on the main
    // thread.
    HttpResponse copy = r;
    MainThread::async([self, generation, copy] { self->handle(generation, copy); });
  });
}

void ADKURLConnection::handle(uint64_t generation, const HttpResponse& r) {
  if (generation != generation_ || !inProgress_) return;  // stopped or restarted since
  // Keeps the connection alive while the delegate calls below might release it.
  Ref<ADKURLConnection> keep(this);
  if (!r.transportOK()) {
    std::string why;
    // When the address is one isAllowedUrl rejects, the reason is logged once per host.
    if (destinationURL_ && !isAllowedUrl(destinationURL_->absoluteString(), &why)) logRefusal(destinationURL_, why);
    // response_ still holds the previous redirect hop's answer, so its status is reported; on the
    // first hop it is -1.
    fail(transportError(r.error.empty() ? "cancelled" : r.error), response_ ? response_->statusCode() : -1);
    return;
  }
  ADKHeaderFields headers(r.headers.begin(), r.headers.end());
  ADKURLResponse* response =
      ADKURLResponse::responseWithURL(destinationURL_, static_cast<int>(r.statusCode), std::move(headers));
  response_ = response;
  auto location = response->allHeaderFields().find("Location");
  // Only a 3xx with a Location is followed; a 3xx without one reaches the error-status failure
  // below.
  if (r.statusCode >= 300 && r.statusCode < 400 && location != response->allHeaderFields().end()) {
    ADKURL* next = ADKURL::URLWithString(resolveLocation(destinationURL_, location->second));
    // redirects_ counts hops, so with kMaxRedirects at 10 the eleventh redirect fails.
    if (!next || ++redirects_ > kMaxRedirects) {
      fail(transportError("too many or bad redirects"), -1);
      return;
    }
    // A refusal stops the load and reports the delegate's own error with status -1; the error is
    // held across stop.
    if (ADKError* refusal = delegate_ ? delegate_->shouldRedirectToURL(next) : nullptr) {
      Ref<ADKError> keepError(refusal);
      ADKURLConnectionDelegate* d = delegate_;
      stop();
      if (d) d->loadDidFail(refusal, -1);
      return;
    }
    destinationURL_ = next;
    if (delegate_) delegate_->loadDidReceiveRedirectResponse(response);
    // The delegate may stop or restart the connection inside that call, so this handler must not
    // send for a load that is no longer current.
    if (!inProgress_ || generation != generation_) return;
    send(next);
    return;
  }
  if (delegate_ && delegate_->loadShouldUseCachedResponse(response)) {
    // Saying yes turns caching on for this connection, so even on a miss the answer below gets
    // stored.
    allowCache_ = true;
    // Looked up by sourceURL_, the first URL asked for, which is also the key entries are stored
    // under.
    if (ADKCachedURLResponse* entry = cachedResponseForURL(sourceURL_)) {
      Ref<ADKCachedURLResponse> keepEntry(entry);
      stop();
      deliverCached(entry);
      return;
    }
  }
  // Re-checked because the delegate call above may have stopped or restarted the connection.
  if (!inProgress_ || generation != generation_) return;
  // An error page is a failure, not a body to show.
  if (r.statusCode >= 300) {
    fail(nullptr, static_cast<int>(r.statusCode));
    return;
  }
  receivedData_ = r.body;
  // Stored before the UTF-8 check, so the cache keeps the raw bytes.
  if (allowCache_) tryToStoreResponseAndData();
  std::string body(receivedData_.begin(), receivedData_.end());
  if (!ADKMacros::isUTF8(body)) body.clear();  // no text: an empty answer (no fill for an ad)
  // Taken before stop, which clears destinationURL_; the base is the URL of the last hop.
  Ref<ADKURL> base = destinationURL_;
  ADKURLConnectionDelegate* d = delegate_;
  stop();
  if (d) d->loadDidFinish(body, base);
}

// Reports the cached response, then its body against the stored destination URL; with no delegate
// nothing is delivered.
void ADKURLConnection::deliverCached(ADKCachedURLResponse* entry) {
  Ref<ADKCachedURLResponse> keep(entry);
  if (!delegate_) return;
  delegate_->loadDidReceiveCachedResponse(entry->response);
  std::string body(entry->data.begin(), entry->data.end());
  if (!ADKMacros::isUTF8(body)) body.clear();
  delegate_->loadDidFinish(body, entry->destinationURL);
}

void ADKURLConnection::fail(ADKError* error, int status) {
  // stop runs before the delegate is told, so the delegate can start the connection again from
  // inside loadDidFail.
  Ref<ADKError> keep(error);
  ADKURLConnectionDelegate* d = delegate_;
  stop();
  if (d) d->loadDidFail(error, status);
}

void ADKURLConnection::stop() {
  // Cancels only a running transfer, but the generation is bumped even when idle. The delegate,
  // body and cache setting are kept.
  if (inProgress_ && transferId_) ADKHttpClient().cancel(transferId_);
  ++generation_;
  transferId_ = 0;
  sourceURL_ = nullptr;
  destinationURL_ = nullptr;
  response_ = nullptr;
  receivedData_.clear();
  inProgress_ = false;
}

std::string ADKURLConnection::cacheKeyForURL(const ADKURL* url) {
  std::string text = url->absoluteString();
  // With a slotname parameter only host, path and slot value are hashed, so other query parameters
  // do not split the cache: host a.com, path /ad and slotname s1 hash "a.com/ads1". Otherwise the
  // whole absolute URL is hashed.
  if (auto slot = ADKNetworkUtilities::parameterValueForKey("slotname", url)) text = url->host() + url->path() + *slot;
  return ADKNumberUtilities::md5OfString(text);
}

std::string ADKURLConnection::defaultCachePath() { return Folders::caches() + "/AdKit"; }

size_t ADKURLConnection::memoryCacheCount() { return memoryCache().entries.size(); }

size_t ADKURLConnection::memoryCacheBytes() { return memoryCache().bytes; }

void ADKURLConnection::clearCache() {
  // Entries still referenced elsewhere live on through those references.
  memoryCache().entries.clear();
  memoryCache().order.clear();
  memoryCache().bytes = 0;
}

uint64_t ADKURLConnection::transferCount() { return gTransfers.load(); }

// ---- keyed archiving of cache entries ------------------------------------------

namespace {

constexpr const char* kDataKey = "NS.data";
// Header sets of a real answer are small; an archive claiming more is damaged.
constexpr size_t kMaxArchivedHeaders = 256;

}  // namespace

void ADKURLResponse::encodeWithCoder(Coder& coder) const {
  // The URL is written as text, empty when there is none; each header value is written as a
  // string.
  coder.encodeObject(String::string(url_ ? url_->absoluteString() : std::string()), "URL");
  coder.encodeInt32(statusCode_, "statusCode");
  Dictionary* headers = Dictionary::dictionary();
  for (const auto& [name, value] : headers_) headers->setObject(String::string(value), name);
  coder.encodeObject(headers, "headers");
}

bool ADKURLResponse::initWithCoder(Coder& coder) {
  auto* text = coder.decodeObjectOfClass<String>("URL");
  auto* headers = coder.decodeObjectOfClass<Dictionary>("headers");
  const int32_t status = coder.decodeInt32ForKey("statusCode");
  // Rejects missing fields, a status outside 100 to 599 and more than 256 headers. Fields set
  // before a later check fails stay set.
  if (!text || !headers || status < 100 || status > 599 || headers->count() > kMaxArchivedHeaders) return false;
  url_ = ADKURL::URLWithString(text->str());
  if (!url_) return false;
  statusCode_ = status;
  for (const auto& [name, value] : *headers) {
    auto* key = dynamic_cast<const String*>(name.get());
    auto* v = dynamic_cast<const String*>(value.get());
    // Any header name or value that is not a string rejects the whole response.
    if (!key || !v) return false;
    headers_[key->str()] = v->str();
  }
  return true;
}

void ADKCachedURLResponse::registerArchivableClasses() {
  registerFoundationClasses();
  // Each class is added only if absent, so repeated calls add nothing.
  if (!ClassRegistry::contains(ADKURLResponse::kClassName)) ClassRegistry::add<ADKURLResponse>();
  if (!ClassRegistry::contains(kClassName)) ClassRegistry::add<ADKCachedURLResponse>();
}

void ADKCachedURLResponse::encodeWithCoder(Coder& coder) const {
  // An entry too large to read back is not written either.
  if (data.size() <= kMaxArchivedBody) coder.encodeObject(Data::dataWithBytes(data.data(), data.size()), kDataKey);
  coder.encodeObject(response.get(), "response");
  // The destination URL is optional, and written as text.
  if (destinationURL) coder.encodeObject(String::string(destinationURL->absoluteString()), "destinationURL");
  coder.encodeObject(expireDate.get(), "expireDate");
}

bool ADKCachedURLResponse::initWithCoder(Coder& coder) {
  auto* r = coder.decodeObjectOfClass<ADKURLResponse>("response");
  auto* body = coder.decodeObjectOfClass<Data>(kDataKey);
  if (!r || !body || body->length() > kMaxArchivedBody) return false;
  response = r;
  data = body->vec();
  // An absent destination is allowed; one that is present but does not parse rejects the entry.
  if (auto* destination = coder.decodeObjectOfClass<String>("destinationURL")) {
    destinationURL = ADKURL::URLWithString(destination->str());
    if (!destinationURL) return false;
  }
  // May be null; cachedResponseForURL treats an entry without expiry as a miss.
  expireDate = coder.decodeObjectOfClass<Date>("expireDate");
  return true;
}

ADKCachedURLResponse* ADKURLConnection::cachedResponseForURL(ADKURL* url) {
  if (!url) return nullptr;
  std::string key = cacheKeyForURL(url);
  auto it = memoryCache().entries.find(key);
  if (it == memoryCache().entries.end()) return nullptr;
  ADKCachedURLResponse* entry = it->second.get();
  // A hit needs an expiry still in the future; otherwise the entry is removed and a miss is
  // reported.
  if (entry->expireDate && entry->expireDate->timeIntervalSinceNow() > 0)
    return static_cast<ADKCachedURLResponse*>(entry->retain()->autorelease());
  memoryCache().remove(key);
  return nullptr;
}

bool ADKURLConnection::tryToStoreResponseAndData() {
  if (!response_ || !sourceURL_) return false;
  Date* expiry = ADKNetworkUtilities::expirationDateFromHeaders(response_->allHeaderFields());
  if (expiry && expiry->timeIntervalSinceNow() < 0) return false;
  // Only answers whose headers give a future expiry are stored.
  if (!expiry) return false;  // stored but never served: keeping it would only take room
  Ref<ADKCachedURLResponse> entry = adopt(new ADKCachedURLResponse());
  entry->response = response_;
  entry->data = receivedData_;
  entry->expireDate = expiry;
  entry->destinationURL = destinationURL_;
  // Keyed by the URL first asked for, so a redirected answer is found again from its starting URL.
  memoryCache().put(cacheKeyForURL(sourceURL_), entry);
  return true;
}

// Connection factory

namespace {
std::mutex gConnectionFactoryMutex;
Ref<ADKMNSURLConnectionFactory> gConnectionFactory;
}  // namespace

ADKMNSURLConnectionFactory* ADKMNSURLConnectionFactory::sharedFactory() {
  std::lock_guard<std::mutex> lock(gConnectionFactoryMutex);
  // Made on first use, and again after setSharedFactory(nullptr).
  if (!gConnectionFactory) gConnectionFactory = adopt(new ADKMNSURLConnectionFactory());
  return gConnectionFactory.get();
}

void ADKMNSURLConnectionFactory::setSharedFactory(ADKMNSURLConnectionFactory* factory) {
  Ref<ADKMNSURLConnectionFactory> old;
  std::lock_guard<std::mutex> lock(gConnectionFactoryMutex);
  old = std::move(gConnectionFactory);  // released after the lock: its teardown may use the factory
  // A null factory leaves the slot empty; the next sharedFactory call makes a plain one.
  gConnectionFactory = factory;
  if (old) old->autorelease()->retain();
}

ADKURLConnection* ADKMNSURLConnectionFactory::connectionWithRequest(ADKURL* url, ADKURLConnectionDelegate* delegate) {
  ADKURLConnection* c = newConnectionWithRequest(url, delegate, true);
  // Balances the +1 that newConnectionWithRequest returns.
  c->autorelease();
  return c;
}

ADKURLConnection* ADKMNSURLConnectionFactory::newConnectionWithRequest(ADKURL* url, ADKURLConnectionDelegate* delegate,
                                                                       bool startImmediately) {
  auto* c = new ADKURLConnection();
  // Without a URL, or when not started, only the delegate is set; the caller starts it later.
  if (startImmediately && url) c->startWithURL(url, delegate);
  else c->setDelegate(delegate);
  return c;
}

}  // namespace cb
