// HTTP requests over libcurl, run on a worker thread of their own.
//
// Safe defaults: only https goes anywhere, plain http is allowed for loopback
// hosts only; no credentials are ever sent (challenges stay unanswered);
// redirects are followed only to the same host and under the same rules.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cb {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<uint8_t> body;
  double timeoutSeconds = 20.0;
  int maxRedirects = 5;
  // A larger response body fails the request; 0: the http.max_response_bytes setting.
  size_t maxResponseBytes = 0;
};

struct HttpResponse {
  long statusCode = 0;                       // 0 when no answer came
  std::map<std::string, std::string> headers;  // names lower-cased
  std::vector<uint8_t> body;
  std::string error;  // empty when an answer came
  bool cancelled = false;
  std::string finalUrl;
  bool transportOK() const { return error.empty() && !cancelled; }
};

// The response body cap of the http.max_response_bytes setting, for every
// HTTP layer: its default when the value is not above 0.
size_t maxResponseBytesSetting();

// The parts of a URL the policy looks at.
struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case, without brackets
  int port = 0;        // 0 when not given
  bool hasCredentials = false;
};

// False (and `why`) when the text is not an absolute http(s) URL.
bool parseUrl(const std::string& url, UrlParts& out, std::string* why = nullptr);
// "localhost", 127.0.0.0/8 and ::1.
bool isLoopbackHost(const std::string& host);
// https anywhere, http only to a loopback host, never credentials in the URL.
bool isAllowedUrl(const std::string& url, std::string* why = nullptr);

class HttpClient {
 public:
  using Completion = std::function<void(const HttpResponse&)>;

  HttpClient();
  // Cancels what is in flight (their completions report `cancelled`) and stops the thread.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts the request; the completion runs once, on the client's thread.
  // A URL the policy refuses completes with an error without any traffic.
  uint64_t send(HttpRequest request, Completion completion);
  void cancel(uint64_t id);
  size_t inFlight() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cb
