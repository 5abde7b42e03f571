/*
 * Runs the collector's loopback HTTP server on its own thread. Each POST is recorded with its
 * decoded report under one mutex and answered from the script queue or the fallback. An answer may
 * be held for a delay that release() cuts short. One condition variable serves both the wait
 * methods and the held handlers, so each change to requests_, held_ or releaseGeneration_ notifies
 * it.
 */
#include "tests/support/AnalyticsCollector.h"

#include <httplib.h>

#include <chrono>

namespace cb::test {

AnalyticsCollector::AnalyticsCollector() : server_(std::make_unique<httplib::Server>()) {
  // Enough workers for every upload the agent may have in flight at once.
  server_->new_task_queue = [] { return new httplib::ThreadPool(24); };
  server_->Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
    Request rec;
    rec.method = req.method;
    rec.path = req.path;
    rec.contentType = req.get_header_value("Content-Type");
    rec.authorization = req.get_header_value("Authorization");
    rec.body.assign(req.body.begin(), req.body.end());
    // Decoding runs outside the lock. A failed decode still records the request, with decoded
    // false and the error text.
    rec.decoded = decodeReport(rec.body, rec.report, &rec.decodeError);
    Answer answer;
    size_t index;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Script entries are used one per request in arrival order; once the queue is empty, every
      // request gets a copy of the fallback.
      if (!script_.empty()) {
        answer = script_.front();
        script_.pop_front();
      } else {
        answer = fallback_;
      }
      rec.answeredStatus = answer.status;
      index = requests_.size();
      requests_.push_back(rec);
      cv_.notify_all();
      // The wait gives up the mutex, so other handlers and the test's calls keep running. The
      // handler wakes when the delay runs out or when release() moves the generation it saw, for
      // example from 3 to 4.
      if (answer.delaySeconds > 0) {
        held_++;
        cv_.notify_all();
        uint64_t generation = releaseGeneration_;
        cv_.wait_for(lock, std::chrono::duration<double>(answer.delaySeconds),
                     [&] { return releaseGeneration_ != generation; });
        held_--;
      }
    }
    (void)index;
    res.status = answer.status;
    if (!answer.location.empty()) {
      std::string location = answer.location[0] == '/' ? baseUrl() + answer.location : answer.location;
      res.set_header("Location", location);
    }
    if (answer.challenge) res.set_header("WWW-Authenticate", "Basic realm=\"collector\"");
    res.set_content("", "text/plain");
  });
  // The port is bound before the thread starts, so port_ is known when the constructor returns.
  // The loop below waits until the server is running.
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

AnalyticsCollector::~AnalyticsCollector() {
  // Releasing first lets held handlers return before stop() and join().
  release();
  server_->stop();
  thread_.join();
}

std::string AnalyticsCollector::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void AnalyticsCollector::script(std::vector<Answer> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_.assign(answers.begin(), answers.end());
}

void AnalyticsCollector::setFallback(Answer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  fallback_ = answer;
}

void AnalyticsCollector::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  // This is a counter rather than a flag, so only handlers already waiting see the change; answers
  // handed out later are still held for their full delay.
  releaseGeneration_++;
  cv_.notify_all();
}

std::vector<AnalyticsCollector::Request> AnalyticsCollector::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t AnalyticsCollector::requestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

size_t AnalyticsCollector::held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

bool AnalyticsCollector::waitForRequests(size_t count, double timeoutSeconds) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Returns false if fewer than count requests arrived within the timeout. The predicate is
  // checked before any waiting, so a count already met returns at once.
  return cv_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return requests_.size() >= count; });
}

bool AnalyticsCollector::waitForHeld(size_t count, double timeoutSeconds) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return cv_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return held_ >= count; });
}

}  // namespace cb::test
