// Serial dispatch queues: tasks run one at a time, in order, on the queue's
// own thread, each inside its own autorelease pool.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace cb {

class DispatchQueue {
 public:
  using Task = std::function<void()>;

  explicit DispatchQueue(std::string label);
  // Runs what is already queued, then stops the thread.
  ~DispatchQueue();
  DispatchQueue(const DispatchQueue&) = delete;
  DispatchQueue& operator=(const DispatchQueue&) = delete;

  void async(Task task);
  // Waits for the task. Called from the queue's own thread it runs inline
  // instead of deadlocking.
  void sync(const Task& task);
  // Waits until every task queued so far has run.
  void drain() { sync([] {}); }

  bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }
  const std::string& label() const { return label_; }

  // A process-wide queue for background work that needs no queue of its own.
  static DispatchQueue& global();

 private:
  void run();

  std::string label_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Task> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

// One-time initialisation, safe across threads.
using DispatchOnce = std::once_flag;
template <class F>
void dispatchOnce(DispatchOnce& once, F&& f) {
  std::call_once(once, std::forward<F>(f));
}

}  // namespace cb
