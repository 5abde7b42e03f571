#include "platform/services/AdvertisingIdentity.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/services/Crypto.h"
#include "platform/services/KeychainStore.h"

namespace cb {

namespace {
constexpr const char* kZeroUUID = "00000000-0000-0000-0000-000000000000";

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::string s;
  std::getline(in, s);
  return s;
}

bool writeText(const std::string& folder, const std::string& name, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return writeFilePrivately(folder + "/" + name, std::vector<uint8_t>(text.begin(), text.end()));
}
}  // namespace

AdvertisingIdentity::AdvertisingIdentity(std::string folder) : folder_(std::move(folder)) {}

std::string AdvertisingIdentity::generateUUID() { return crypto::newUUIDString(); }

std::string AdvertisingIdentity::persisted(const std::string& name) {
  std::string id = readText(folder_ + "/" + name);
  if (id.size() == 36) return id;
  id = generateUUID();
  if (id.empty() || !writeText(folder_, name, id)) return "";
  return id;
}

std::string AdvertisingIdentity::advertisingIdentifier() {
  if (!isAdvertisingTrackingEnabled()) return kZeroUUID;
  return persisted("advertising-id");
}

std::string AdvertisingIdentity::identifierForVendor() { return persisted("vendor-id"); }

bool AdvertisingIdentity::isAdvertisingTrackingEnabled() {
  return readText(folder_ + "/advertising-tracking") != "0";
}

void AdvertisingIdentity::setAdvertisingTrackingEnabled(bool enabled) {
  writeText(folder_, "advertising-tracking", enabled ? "1" : "0");
}

}  // namespace cb
