#include "tests/ads/AdServer.h"

#include <httplib.h>

#include <chrono>

namespace cb::test {

AdServer::AdServer() : server_(std::make_unique<httplib::Server>()) {
  // Eight pool threads let several requests be in flight at once, so one answer held by a delay
  // does not stop others from being served.
  server_->new_task_queue = [] { return new httplib::ThreadPool(8); };
  // One request per connection: a kept-alive connection would hold the
  // server's stop for its whole timeout.
  server_->set_keep_alive_max_count(1);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    Request rec;
    rec.method = req.method;
    rec.path = req.path;
    rec.body = req.body;
    for (const auto& h : req.headers) rec.headers[h.first] = h.second;
    std::string target = req.target;
    size_t q = target.find('?');
    if (q != std::string::npos) rec.query = target.substr(q + 1);
    Answer answer;
    bool found = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      requests_.push_back(rec);
      auto it = routes_.find(req.path);
      if (it != routes_.end() && !it->second.empty()) {
        // Each path has its own served counter, and route() resets it to zero. With two answers,
        // requests 1 and 2 get indexes 0 and 1, and request 3 gets min(2, 1) = 1, the last answer
        // again.
        size_t i = served_[req.path]++;
        answer = it->second[std::min(i, it->second.size() - 1)];
        found = true;
      }
      if (found && answer.delaySeconds > 0) {
        // The captured generation lets release() end every wait in progress by bumping the
        // counter. wait_for gives up the mutex while waiting, so other requests are still recorded
        // and answered. A release made before this request arrived does not shorten its delay.
        uint64_t generation = releaseGeneration_;
        cv_.wait_for(lock, std::chrono::duration<double>(answer.delaySeconds),
                     [&] { return releaseGeneration_ != generation; });
      }
    }
    if (!found) {
      res.status = 404;
      res.set_content("not here", "text/plain");
      return;
    }
    res.status = answer.status;
    for (const auto& h : answer.headers) {
      std::string value = h.second;
      if (h.first == "Location" && !value.empty() && value[0] == '/') value = baseUrl() + value;
      res.set_header(h.first, value);
    }
    // A 304 answer is sent with no body.
    if (answer.status != 304) res.set_content(answer.body, answer.contentType);
  };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Held answers are released first so their handlers return and stop() and join() are not blocked
// by a delay.
AdServer::~AdServer() {
  release();
  server_->stop();
  thread_.join();
}

std::string AdServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void AdServer::route(const std::string& path, std::vector<Answer> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path] = std::move(answers);
  served_[path] = 0;
}

void AdServer::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++releaseGeneration_;
  cv_.notify_all();
}

std::vector<AdServer::Request> AdServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t AdServer::requestCount(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const auto& r : requests_)
    if (r.path == path) ++n;
  return n;
}

}  // namespace cb::test
