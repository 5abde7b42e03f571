// A loopback collection endpoint for the analytics tests: an HTTP server on
// 127.0.0.1 (a free port) that records every request, decodes its report
// strictly and answers from a script (a status, a redirect, a delay).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ReportDecoder.h"

namespace httplib {
class Server;
}

namespace cb::test {

class AnalyticsCollector {
 public:
  struct Answer {
    Answer(int s = 200, double delay = 0, std::string where = {})
        : status(s), delaySeconds(delay), location(std::move(where)) {}
    int status = 200;
    double delaySeconds = 0;  // held until then (or until release())
    std::string location;     // for redirects: a path on this server or a full URL
    bool challenge = false;   // ask for a login (WWW-Authenticate)
  };

  struct Request {
    std::string method, path, contentType, authorization;
    std::vector<uint8_t> body;
    bool decoded = false;
    std::string decodeError;
    DecodedReport report;
    int answeredStatus = 0;
  };

  AnalyticsCollector();
  ~AnalyticsCollector();
  AnalyticsCollector(const AnalyticsCollector&) = delete;
  AnalyticsCollector& operator=(const AnalyticsCollector&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string baseUrl() const;

  // Answers for the next requests, in order; afterwards `fallback`.
  void script(std::vector<Answer> answers);
  void setFallback(Answer answer);
  // Lets every held answer go now.
  void release();

  std::vector<Request> requests() const;
  size_t requestCount() const;
  // Requests being held by a delay right now.
  size_t held() const;
  bool waitForRequests(size_t count, double timeoutSeconds) const;
  bool waitForHeld(size_t count, double timeoutSeconds) const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::deque<Answer> script_;
  Answer fallback_;
  std::vector<Request> requests_;
  size_t held_ = 0;
  uint64_t releaseGeneration_ = 0;
};

}  // namespace cb::test
