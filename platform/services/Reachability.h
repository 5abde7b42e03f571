// Whether the network can be reached, read from the machine's interfaces:
// reachable when an interface that is up and not loopback carries a default
// route. The interface list can be replaced (tests, other hosts).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cb {

struct NetworkInterfaceInfo {
  std::string name;
  bool up = false;
  bool loopback = false;
  bool hasDefaultRoute = false;
};

class Reachability {
 public:
  enum Status { kNotReachable = 0, kReachableLocal = 1, kReachableCellular = 2 };
  using Source = std::function<std::vector<NetworkInterfaceInfo>()>;

  // The current reading from the interface source.
  static Status currentStatus();
  static Status statusFor(const std::vector<NetworkInterfaceInfo>& interfaces);
  // Replaces the interface source; an empty function restores the system's.
  static void setSource(Source source);
  // getifaddrs flags and the default routes of /proc/net/route and /proc/net/ipv6_route.
  static std::vector<NetworkInterfaceInfo> systemInterfaces();

  // Calls `changed` (on a thread of its own) whenever the reading changes,
  // checking every `interval` seconds, until the watcher is destroyed.
  class Watcher {
   public:
    virtual ~Watcher() = default;
    virtual void checkNow() = 0;  // a reading now, reported if it changed
  };
  static std::unique_ptr<Watcher> watch(double interval, std::function<void(Status)> changed);
};

}  // namespace cb
