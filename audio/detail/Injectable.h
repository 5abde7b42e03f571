// A function that tests or the platform may swap in at run time, read and
// written from any thread; empty means "use the built-in behaviour".
#pragma once

#include <functional>
#include <mutex>

namespace cb::detail {

template <class Signature>
class Injectable {
 public:
  void set(std::function<Signature> fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    fn_ = std::move(fn);
  }
  // A copy, so that the caller runs it without holding the lock.
  std::function<Signature> get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fn_;
  }

 private:
  mutable std::mutex mutex_;
  std::function<Signature> fn_;
};

}  // namespace cb::detail
