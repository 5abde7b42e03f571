/*
 * Decides network reachability from an interface list, which comes from getifaddrs joined with the
 * kernel's default routes unless a replacement source is installed. The installed source sits
 * behind a mutex, and currentStatus copies it out before calling it, so a slow source never holds
 * the lock. watch starts a thread that re-reads the status every interval or on checkNow and calls
 * back only when the status differs from the last one.
 */
#include "platform/services/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace cb {

namespace {

std::mutex& sourceMutex() {
  static std::mutex m;
  return m;
}
Reachability::Source& sourceSlot() {
  static Reachability::Source s;
  return s;
}

// Collects names of interfaces with a default route: an IPv4 row whose destination is 00000000, or
// an IPv6 row with an all-zero 32-digit destination and prefix length 00 that is not on lo. A file
// that cannot be opened adds no names.
std::set<std::string> defaultRouteInterfaces() {
  std::set<std::string> names;
  std::ifstream v4("/proc/net/route");
  std::string line;
  std::getline(v4, line);  // header
  while (std::getline(v4, line)) {
    std::istringstream in(line);
    std::string iface, dest, gateway, flags;
    if (!(in >> iface >> dest >> gateway >> flags)) continue;
    if (dest == "00000000") names.insert(iface);
  }
  std::ifstream v6("/proc/net/ipv6_route");
  while (std::getline(v6, line)) {
    std::istringstream in(line);
    std::string dest, destLen, src, srcLen, next, metric, refs, use, flags, iface;
    if (!(in >> dest >> destLen >> src >> srcLen >> next >> metric >> refs >> use >> flags >> iface)) continue;
    if (dest == std::string(32, '0') && destLen == "00" && iface != "lo") names.insert(iface);
  }
  return names;
}

}  // namespace

std::vector<NetworkInterfaceInfo> Reachability::systemInterfaces() {
  std::vector<NetworkInterfaceInfo> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  std::set<std::string> routes = defaultRouteInterfaces();
  std::set<std::string> seen;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // getifaddrs gives one entry per address, so a name can repeat; only its first entry is kept,
    // and that entry's flags decide.
    if (!a->ifa_name || !seen.insert(a->ifa_name).second) continue;
    NetworkInterfaceInfo info;
    info.name = a->ifa_name;
    // Needs both flags: an interface that is set up but not running counts as down.
    info.up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
    info.loopback = a->ifa_flags & IFF_LOOPBACK;
    info.hasDefaultRoute = routes.count(info.name) > 0;
    out.push_back(info);
  }
  freeifaddrs(list);
  return out;
}

Reachability::Status Reachability::statusFor(const std::vector<NetworkInterfaceInfo>& interfaces) {
  for (const auto& i : interfaces)
    if (i.up && !i.loopback && i.hasDefaultRoute) return kReachableLocal;
  return kNotReachable;
}

Reachability::Status Reachability::currentStatus() {
  Source source;
  {
    std::lock_guard<std::mutex> lock(sourceMutex());
    source = sourceSlot();
  }
  return statusFor(source ? source() : systemInterfaces());
}

void Reachability::setSource(Source source) {
  std::lock_guard<std::mutex> lock(sourceMutex());
  sourceSlot() = std::move(source);
}

namespace {

class PollingWatcher : public Reachability::Watcher {
 public:
  PollingWatcher(double interval, std::function<void(Reachability::Status)> changed)
      : interval_(interval), changed_(std::move(changed)), last_(Reachability::currentStatus()) {
    thread_ = std::thread([this] { run(); });
  }
  ~PollingWatcher() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void checkNow() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      poke_ = true;
    }
    cv_.notify_all();
  }

 private:
  // Waits under mutex_ until the interval passes, checkNow sets poke_, or the destructor sets
  // stopping_. The lock is dropped around the reading and the callback so checkNow and the
  // destructor do not wait on them; last_ is touched only by this thread after construction.
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      cv_.wait_for(lock, std::chrono::duration<double>(interval_), [this] { return stopping_ || poke_; });
      if (stopping_) break;
      poke_ = false;
      lock.unlock();
      Reachability::Status now = Reachability::currentStatus();
      if (now != last_) {
        last_ = now;
        changed_(now);
      }
      lock.lock();
    }
  }

  double interval_;
  std::function<void(Reachability::Status)> changed_;
  Reachability::Status last_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopping_ = false;
  bool poke_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<Reachability::Watcher> Reachability::watch(double interval,
                                                            std::function<void(Status)> changed) {
  return std::make_unique<PollingWatcher>(interval, std::move(changed));
}

}  // namespace cb
