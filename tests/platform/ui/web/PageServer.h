// A loopback HTTP server for web view tests: serves fixed pages by path and
// records each request's path and headers.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace cb::test {

class PageServer {
 public:
  struct Request {
    std::string path;
    std::map<std::string, std::string> headers;  // names lower case
    std::string header(const std::string& lowerName) const {
      auto it = headers.find(lowerName);
      return it == headers.end() ? std::string() : it->second;
    }
  };

  PageServer();
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  void serve(const std::string& path, const std::string& contentType, const std::string& body);
  // "http://127.0.0.1:<port>"
  std::string baseUrl() const;
  std::vector<Request> requests() const;
  // The first request for `path`, if one came.
  bool requestFor(const std::string& path, Request& out) const;

 private:
  struct Page {
    std::string type, body;
  };
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, Page> pages_;
  std::vector<Request> requests_;
};

}  // namespace cb::test
