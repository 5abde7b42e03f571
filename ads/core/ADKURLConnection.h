// A small loader over the platform's HTTP client: sends the SDK's user
// agent, can post a body, follows redirects one hop at a time (telling its
// delegate each hop's headers), treats an error status as a failure, and
// keeps a process-wide memory cache of responses the server marks cacheable.
// Everything it reports arrives on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ads/foundation/ADKError.h"
#include "ads/foundation/ADKURL.h"
#include "platform/foundation/Values.h"

namespace cb {

class HttpClient;
struct HttpResponse;

class ADKURLResponse : public Object {
  CB_OBJECT(ADKURLResponse)
 public:
  static ADKURLResponse* responseWithURL(ADKURL* url, int statusCode, ADKHeaderFields headers);
  ADKURL* URL() const { return url_.get(); }
  int statusCode() const { return statusCode_; }
  const ADKHeaderFields& allHeaderFields() const { return headers_; }

  // Keyed archiving: "URL" (text), "statusCode", "headers" (text to text).
  bool supportsCoding() const override { return true; }
  void encodeWithCoder(Coder& coder) const override;
  bool initWithCoder(Coder& coder) override;

 private:
  Ref<ADKURL> url_;
  int statusCode_ = 0;
  ADKHeaderFields headers_;
};

// A cached answer. Archived as plain data (the body, the response's status,
// URL and headers, the destination URL as text and the expiry), so a stored
// entry can never carry anything that runs; reading one back checks every
// field and refuses a damaged entry.
class ADKCachedURLResponse : public Object {
  CB_OBJECT(ADKCachedURLResponse)
 public:
  // Bodies larger than this are neither archived nor read back.
  static constexpr size_t kMaxArchivedBody = 4 * 1024 * 1024;

  // Makes both classes known to the unarchiver (idempotent).
  static void registerArchivableClasses();

  bool supportsCoding() const override { return true; }
  void encodeWithCoder(Coder& coder) const override;
  bool initWithCoder(Coder& coder) override;

  Ref<ADKURLResponse> response;
  std::vector<uint8_t> data;
  Ref<Date> expireDate;
  Ref<ADKURL> destinationURL;
};

class ADKURLConnectionDelegate {
 public:
  virtual ~ADKURLConnectionDelegate() = default;
  // An error refuses the redirect; nullptr follows it.
  virtual ADKError* shouldRedirectToURL(ADKURL* url) = 0;
  virtual void loadDidReceiveRedirectResponse(ADKURLResponse* response) = 0;
  virtual bool loadShouldUseCachedResponse(ADKURLResponse* response) = 0;
  virtual void loadDidReceiveCachedResponse(ADKURLResponse* response) = 0;
  virtual void loadDidFinish(const std::string& body, ADKURL* baseURL) = 0;
  // The status is -1 when no HTTP answer came.
  virtual void loadDidFail(ADKError* error, int httpStatusCode) = 0;
};

class ADKURLConnection : public Object {
  CB_OBJECT(ADKURLConnection)
 public:
  static constexpr size_t kMemoryCacheLimit = 25;
  // And at most this many body bytes in all: a hostile service cannot pin
  // 25 bodies of the largest size an answer may have.
  static constexpr size_t kMemoryCacheByteLimit = 2u << 20;
  static constexpr int kMaxRedirects = 10;

  ~ADKURLConnection() override;

  void startWithURL(ADKURL* url, ADKURLConnectionDelegate* delegate) { startWithURL(url, nullptr, nullptr, delegate); }
  void startWithURL(ADKURL* url, const Data* body, const std::string* contentType, ADKURLConnectionDelegate* delegate);
  void stop();

  bool isInProgress() const { return inProgress_; }
  bool allowCache() const { return allowCache_; }
  void setAllowCache(bool v) { allowCache_ = v; }
  ADKURL* sourceURL() const { return sourceURL_.get(); }
  ADKURL* destinationURL() const { return destinationURL_.get(); }
  ADKURLConnectionDelegate* delegate() const { return delegate_; }
  void setDelegate(ADKURLConnectionDelegate* d) { delegate_ = d; }

  ADKCachedURLResponse* cachedResponseForURL(ADKURL* url);
  bool tryToStoreResponseAndData();

  static std::string cacheKeyForURL(const ADKURL* url);
  static std::string defaultCachePath();
  static size_t memoryCacheCount();
  static size_t memoryCacheBytes();
  static void clearCache();
  // The transfers of every loader (tests count them).
  static uint64_t transferCount();

 private:
  void send(ADKURL* url);
  void handle(uint64_t generation, const HttpResponse& response);
  void deliverCached(ADKCachedURLResponse* entry);
  void fail(ADKError* error, int status);

  Ref<ADKURLResponse> response_;
  std::vector<uint8_t> receivedData_;
  Ref<ADKURL> sourceURL_;
  Ref<ADKURL> destinationURL_;
  Ref<Data> body_;
  std::string contentType_;
  bool allowCache_ = false;
  ADKURLConnectionDelegate* delegate_ = nullptr;
  bool inProgress_ = false;
  uint64_t generation_ = 0;
  uint64_t transferId_ = 0;
  int redirects_ = 0;
};

// The SDK's one HTTP client (its thread runs every transfer).
HttpClient& ADKHttpClient();

// Makes the URL connections of the fetching code; an application or a test
// may put another factory in its place.
class ADKMNSURLConnectionFactory : public Object {
  CB_OBJECT(ADKMNSURLConnectionFactory)
 public:
  // Made on first use.
  static ADKMNSURLConnectionFactory* sharedFactory();
  // nullptr goes back to a plain factory.
  static void setSharedFactory(ADKMNSURLConnectionFactory* factory);

  // A started connection (autoreleased).
  virtual ADKURLConnection* connectionWithRequest(ADKURL* url, ADKURLConnectionDelegate* delegate);
  // A connection owned by the caller (+1); with `startImmediately` it is started.
  [[nodiscard]] virtual ADKURLConnection* newConnectionWithRequest(ADKURL* url, ADKURLConnectionDelegate* delegate,
                                                                   bool startImmediately);
};

}  // namespace cb
