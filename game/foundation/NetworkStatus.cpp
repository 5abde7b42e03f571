/*
 * Answers networkStatus() from an installed probe when there is one, and otherwise by scanning the
 * kernel's routing table for a default route on an interface that is up and not the loopback.
 * Mobile links are told apart by interface name prefix.
 */
#include "game/foundation/NetworkStatus.h"

#include <net/if.h>

#include <fstream>
#include <sstream>
#include <string>

namespace cb {

namespace {

std::function<NetworkStatus()>& probe() {
  static std::function<NetworkStatus()> p;
  return p;
}

bool interfaceUp(const std::string& name) {
  // The flags file holds hex text; a missing or unreadable file counts as down.
  std::ifstream in("/sys/class/net/" + name + "/flags");
  unsigned long flags = 0;
  if (!(in >> std::hex >> flags)) return false;
  return (flags & IFF_UP) && !(flags & IFF_LOOPBACK);
}

bool isMobileLink(const std::string& name) {
  for (const char* prefix : {"wwan", "ppp", "rmnet", "usb"})
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

// The kernel's routing table: a destination of 0 is a default route.
NetworkStatus readSystem() {
  NetworkStatus status;
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);  // header
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string iface, destination;
    if (!(fields >> iface >> destination)) continue;
    if (destination != "00000000" || !interfaceUp(iface)) continue;
    status.reachable = true;
    status.cellular = isMobileLink(iface);
    // A non-mobile default route ends the scan. A mobile one lets a later route overwrite it, so a
    // wired or wifi route wins when both exist.
    if (!status.cellular) break;
  }
  return status;
}

}  // namespace

NetworkStatus networkStatus() { return probe() ? probe()() : readSystem(); }

void setNetworkStatusProbe(std::function<NetworkStatus()> p) { probe() = std::move(p); }

}  // namespace cb
