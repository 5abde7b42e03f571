// A loopback HTTP server in the test process for the social features:
// fixed bodies or handlers by path, every request recorded with its headers
// and body.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace cb::test {

class SocialServer {
 public:
  struct Request {
    std::string method, path;
    std::map<std::string, std::string> headers;  // names lower case
    std::string body;
    std::string header(const std::string& lowerName) const {
      auto it = headers.find(lowerName);
      return it == headers.end() ? std::string() : it->second;
    }
  };
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  SocialServer();
  ~SocialServer();
  SocialServer(const SocialServer&) = delete;
  SocialServer& operator=(const SocialServer&) = delete;

  // A fixed answer for GET and POST of `path`; anything else is 404.
  void serve(const std::string& path, const std::string& body, int status = 200,
             const std::string& contentType = "application/octet-stream");
  void handle(const std::string& path, Handler handler);
  // "http://127.0.0.1:<port>"
  std::string baseUrl() const;
  std::string url(const std::string& path) const { return baseUrl() + path; }
  int port() const { return port_; }
  std::vector<Request> requests() const;
  size_t requestCount(const std::string& path) const;

 private:
  void answer(const httplib::Request& req, httplib::Response& res);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, Handler> handlers_;
  std::vector<Request> requests_;
};

// A loopback port nobody listens on.
int refusedPort();

}  // namespace cb::test
