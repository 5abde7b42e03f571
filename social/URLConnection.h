// One asynchronous web request over libcurl whose outcome comes back
// through blocks on the run loop of the thread that started it: the
// completion (body and response, whatever the status) or the error, and
// the upload and download progress as fractions.
//
// The request runs on a worker thread of its own; the loader keeps itself
// alive until its last block has run. Only https goes anywhere, plain http
// only to loopback hosts; redirects stay within those rules; a body larger
// than the http.max_response_bytes setting fails the load.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Values.h"
#include "social/SocialError.h"

namespace cb {

class RunLoop;

class URLRequest : public Object {
  CB_OBJECT(URLRequest)
 public:
  static constexpr double kDefaultTimeout = 60.0;
  static URLRequest* requestWithURL(const std::string& url, double timeoutInterval = kDefaultTimeout);

  const std::string& URL() const { return url_; }
  double timeoutInterval() const { return timeout_; }
  const std::string& HTTPMethod() const { return method_; }
  void setHTTPMethod(std::string method) { method_ = std::move(method); }
  void setValueForHTTPHeaderField(const std::string& value, const std::string& field);
  const std::vector<std::pair<std::string, std::string>>& allHTTPHeaderFields() const { return headers_; }
  // A body makes the request a POST unless a method was set.
  void setHTTPBody(std::vector<uint8_t> body) { body_ = std::move(body); }
  const std::vector<uint8_t>& HTTPBody() const { return body_; }

 private:
  std::string url_;
  double timeout_ = kDefaultTimeout;
  std::string method_;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::vector<uint8_t> body_;
};

class URLResponse : public Object {
  CB_OBJECT(URLResponse)
 public:
  static URLResponse* responseWithURL(std::string url, long statusCode, int64_t expectedContentLength,
                                      std::map<std::string, std::string> headers);
  const std::string& URL() const { return url_; }
  long statusCode() const { return status_; }
  // -1 when the server announced no length.
  int64_t expectedContentLength() const { return expected_; }
  // Names in lower case.
  const std::map<std::string, std::string>& allHeaderFields() const { return headers_; }

 private:
  std::string url_;
  long status_ = 0;
  int64_t expected_ = -1;
  std::map<std::string, std::string> headers_;
};

inline constexpr const char* kURLConnectionErrorDomain = "URLConnectionErrorDomain";

class URLConnection : public Object {
  CB_OBJECT(URLConnection)
 public:
  using CompletionBlock = std::function<void(Data* data, URLResponse* response)>;
  using ErrorBlock = std::function<void(SocialError* error)>;
  using ProgressBlock = std::function<void(float fraction)>;

  // Error codes besides libcurl's own.
  static constexpr long kErrorRefusedURL = -1000;
  static constexpr long kErrorBodyTooLarge = -1001;
  static constexpr int kMaxRedirects = 5;

  static void asyncConnectionWithRequest(URLRequest* request, CompletionBlock completionBlock, ErrorBlock errorBlock,
                                         ProgressBlock uploadPorgressBlock, ProgressBlock downloadProgressBlock);
  static void asyncConnectionWithRequest(URLRequest* request, CompletionBlock completionBlock, ErrorBlock errorBlock);
  static void asyncConnectionWithURLString(const std::string& url, CompletionBlock completionBlock,
                                           ErrorBlock errorBlock);

  bool initWithRequest(URLRequest* request, CompletionBlock completionBlock, ErrorBlock errorBlock,
                       ProgressBlock uploadPorgressBlock, ProgressBlock downloadProgressBlock);
  void start();
  // Stops the transfer and drops the blocks (and what they hold); no block
  // runs afterwards. On the starting thread.
  void cancel();

  // The connection's events, on the starting thread.
  void didReceiveResponse(URLResponse* response);
  void didReceiveData(const uint8_t* bytes, size_t length);
  void didSendBodyData(int64_t bytesWritten, int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite);
  void didFinishLoading();
  void didFailWithError(SocialError* error);

  URLRequest* request() const { return request_.get(); }
  URLResponse* response() const { return response_.get(); }
  Data* data() const { return data_.get(); }
  int64_t downloadSize() const { return downloadSize_; }

  ~URLConnection() override;

 private:
  void run(RunLoop* loop);
  void finished();

  Ref<URLRequest> request_;
  Ref<Data> data_;
  Ref<URLResponse> response_;
  int64_t downloadSize_ = -1;
  CompletionBlock completionBlock_;
  ErrorBlock errorBlock_;
  ProgressBlock uploadBlock_;
  ProgressBlock downloadBlock_;
  size_t bodyLimit_ = 0;
  std::atomic<bool> cancelled_{false};
  std::thread worker_;
};

}  // namespace cb
