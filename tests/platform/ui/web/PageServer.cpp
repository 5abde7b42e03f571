/*
 * Runs an HTTP server on the loopback address in its own thread, on a port picked at bind time.
 * The constructor returns only once the server reports it is running. Each GET, on any path, is
 * recorded with lower-cased header names and then answered from pages_, or with a 404. serve,
 * requests and requestFor share mutex_ with the handler thread, so pages can be added while it
 * runs. Destruction stops the server and joins the thread.
 */
#include "tests/platform/ui/web/PageServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace cb::test {

PageServer::PageServer() : server_(std::make_unique<httplib::Server>()) {
  // One request per connection: stopping never waits on an idle kept-alive one.
  server_->set_keep_alive_max_count(1);
  // The ".*" pattern matches every path, so a request for a path never served is still recorded
  // before its 404.
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    Request rec;
    rec.path = req.path;
    for (const auto& [k, v] : req.headers) {
      std::string name = k;
      // Lower-casing lets Request::header find a header with a lower-case name whatever casing the
      // client sent.
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      // If a name repeats, the later value overwrites the earlier one, so only one value per name
      // is kept.
      rec.headers[name] = v;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(rec);
    auto it = pages_.find(req.path);
    if (it == pages_.end()) {
      res.status = 404;
      res.set_content("not here", "text/plain");
      return;
    }
    res.set_content(it->second.body, it->second.type.c_str());
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

PageServer::~PageServer() {
  server_->stop();
  thread_.join();
}

void PageServer::serve(const std::string& path, const std::string& contentType, const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Serving a path again replaces its earlier type and body.
  pages_[path] = Page{contentType, body};
}

std::string PageServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<PageServer::Request> PageServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

bool PageServer::requestFor(const std::string& path, Request& out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Requests are searched in arrival order, so a path fetched twice yields its first request.
  for (const auto& r : requests_)
    if (r.path == path) {
      out = r;
      return true;
    }
  return false;
}

}  // namespace cb::test
