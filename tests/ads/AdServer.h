// A loopback ad server for the SDK's network tests: an HTTP server on
// 127.0.0.1 (a free port) that answers each path from a table of canned
// answers and records every request it was sent.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace cb::test {

class AdServer {
 public:
  struct Answer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string contentType = "text/html";
    double delaySeconds = 0;  // held until then (or until release())
  };
  struct Request {
    std::string method, path, query, body;
    std::map<std::string, std::string> headers;  // names as sent
  };

  AdServer();
  ~AdServer();
  AdServer(const AdServer&) = delete;
  AdServer& operator=(const AdServer&) = delete;

  std::string baseUrl() const;  // "http://127.0.0.1:<port>"
  std::string url(const std::string& pathAndQuery) const { return baseUrl() + pathAndQuery; }

  // Answers for a path (without the query); several are used in turn, the
  // last one over and over. Unknown paths answer 404.
  void route(const std::string& path, std::vector<Answer> answers);
  void release();

  std::vector<Request> requests() const;
  size_t requestCount(const std::string& path) const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::map<std::string, std::vector<Answer>> routes_;
  std::map<std::string, size_t> served_;
  std::vector<Request> requests_;
  uint64_t releaseGeneration_ = 0;
};

}  // namespace cb::test
