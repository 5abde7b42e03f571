/*
 * Runs one worker thread per queue, which takes tasks in FIFO order from a mutex-guarded deque and
 * runs each inside a fresh AutoreleasePool; sync is built on async with a promise. The destructor
 * sets stopping_ and joins, and the worker exits only once the deque is empty.
 */
#include "platform/foundation/DispatchQueue.h"

#include <future>

#include "platform/foundation/Object.h"

namespace cb {

DispatchQueue::DispatchQueue(std::string label) : label_(std::move(label)) {
  // The lambda uses mutex_, cv_ and tasks_, which are all built before the thread starts here.
  thread_ = std::thread([this] { run(); });
}

DispatchQueue::~DispatchQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void DispatchQueue::async(Task task) {
  if (!task) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  cv_.notify_one();
}

void DispatchQueue::sync(const Task& task) {
  if (isCurrent()) {
    AutoreleasePool pool;
    task();
    return;
  }
  std::promise<void> done;
  async([&] {
    task();
    done.set_value();
  });
  // done lives in this stack frame, so sync has to wait here until the task has set it.
  done.get_future().wait();
}

void DispatchQueue::run() {
  for (;;) {
    Task task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      cv_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;  // stopping and nothing left
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    AutoreleasePool pool;
    task();
  }
}

DispatchQueue& DispatchQueue::global() {
  // Never destroyed: background tasks may still be queued at exit.
  static DispatchQueue* queue = new DispatchQueue("global");
  return *queue;
}

}  // namespace cb
