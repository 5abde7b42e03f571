// The advertising and vendor identifiers: random UUIDs made once and kept
// in a folder, and the user's tracking choice. With tracking off the
// advertising identifier reads as all zeros.
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace cb {

class AdvertisingIdentity {
 public:
  explicit AdvertisingIdentity(std::string folder);

  std::string advertisingIdentifier();
  std::string identifierForVendor();
  bool isAdvertisingTrackingEnabled();
  void setAdvertisingTrackingEnabled(bool enabled);

  // A new random (version 4) UUID in upper-case standard form.
  static std::string generateUUID();

 private:
  std::string persisted(const std::string& name);
  std::string folder_;
  std::mutex mutex_;
  // Identifiers made for this object's run while their file could not be read.
  std::map<std::string, std::string> runOnly_;
};

}  // namespace cb
