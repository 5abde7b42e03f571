// The shared reachability watcher: its two-letter network type joins every
// ad request ("net").
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/services/Reachability.h"

namespace cb {

class ADKNetworkChecker : public Object {
  CB_OBJECT(ADKNetworkChecker)
 public:
  enum NetworkType { kUndetermined = 0, kNotReachable = 1, kReachableLocal = 2, kReachableCellular = 3 };

  ~ADKNetworkChecker() override;
  // Made and enabled on first use.
  static ADKNetworkChecker* sharedChecker();

  bool isEnabled() const { return watcher_ != nullptr; }
  void setEnabled(bool enabled);
  void startNetworkChecking();
  void stopNetworkChecking();
  // A reading of the platform's flags (reachable 1 << 1, cellular 1 << 18).
  void setNetworkTypeFromFlags(uint32_t flags);
  int networkType() const { return networkType_; }
  unsigned changeCount() const { return changeCount_; }
  // "wi" or "ed"; nullopt while undetermined or not reachable.
  std::optional<std::string> networkTypeString() const;

 private:
  static void post(const WeakRef<ADKNetworkChecker>& checker, int status);
  std::unique_ptr<Reachability::Watcher> watcher_;
  int networkType_ = kUndetermined;
  unsigned changeCount_ = 0;
};

}  // namespace cb
