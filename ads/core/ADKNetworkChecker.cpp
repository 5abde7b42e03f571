#include "ads/core/ADKNetworkChecker.h"

#include "ads/foundation/ADKSignals.h"
#include "platform/foundation/MainThread.h"

namespace cb {

namespace {
constexpr double kCheckInterval = 5.0;
}

ADKNetworkChecker::~ADKNetworkChecker() { stopNetworkChecking(); }

ADKNetworkChecker* ADKNetworkChecker::sharedChecker() {
  static ADKNetworkChecker* shared = [] {
    auto* c = new ADKNetworkChecker();
    c->setEnabled(true);
    return c;
  }();
  return shared;
}

void ADKNetworkChecker::setEnabled(bool enabled) {
  if (enabled == isEnabled()) return;
  if (enabled) startNetworkChecking();
  else stopNetworkChecking();
}

void ADKNetworkChecker::startNetworkChecking() {
  networkType_ = kUndetermined;
  if (watcher_) return;
  // Readings come on the watcher's thread and are applied on the main
  // thread. Neither holds the checker: its last reference may go while a
  // reading is under way, and its teardown waits for the watcher's thread.
  WeakRef<ADKNetworkChecker> self = this;
  watcher_ = Reachability::watch(kCheckInterval, [self](Reachability::Status status) { post(self, status); });
  // The first reading, as the platform's watcher reports one when it starts.
  post(self, Reachability::currentStatus());
}

void ADKNetworkChecker::post(const WeakRef<ADKNetworkChecker>& checker, int status) {
  uint32_t flags = 0;
  if (status != Reachability::kNotReachable) flags |= kADKReachabilityFlagReachable;
  if (status == Reachability::kReachableCellular) flags |= kADKReachabilityFlagIsWWAN;
  MainThread::async([checker, flags] {
    if (Ref<ADKNetworkChecker> self = checker.lock(); self && self->watcher_) self->setNetworkTypeFromFlags(flags);
  });
}

void ADKNetworkChecker::stopNetworkChecking() {
  if (!watcher_) return;
  watcher_.reset();
  networkType_ = kUndetermined;
}

void ADKNetworkChecker::setNetworkTypeFromFlags(uint32_t flags) {
  ++changeCount_;
  if (!(flags & kADKReachabilityFlagReachable)) networkType_ = kNotReachable;
  else networkType_ = (flags & kADKReachabilityFlagIsWWAN) ? kReachableCellular : kReachableLocal;
}

std::optional<std::string> ADKNetworkChecker::networkTypeString() const {
  if (networkType_ == kReachableLocal) return "wi";
  if (networkType_ == kReachableCellular) return "ed";
  return std::nullopt;
}

}  // namespace cb
