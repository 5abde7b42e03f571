// Whether the machine has a network: an interface that is up, not the
// loopback, with a default route. Tests install their own answer.
#pragma once

#include <functional>

namespace cb {

struct NetworkStatus {
  bool reachable = false;
  bool cellular = false;  // the default route leaves through a mobile-data link
};

NetworkStatus networkStatus();
// nullptr: back to reading the system.
void setNetworkStatusProbe(std::function<NetworkStatus()> probe);

}  // namespace cb
