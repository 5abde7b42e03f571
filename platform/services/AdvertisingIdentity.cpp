#include "platform/services/AdvertisingIdentity.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string_view>

#include "platform/foundation/FileReader.h"
#include "platform/services/Crypto.h"
#include "platform/services/DurableFile.h"
#include "platform/services/KeychainStore.h"

namespace cb {

namespace {
constexpr const char* kZeroUUID = "00000000-0000-0000-0000-000000000000";
constexpr size_t kUUIDLength = 36;
// An identifier file is one line; anything much longer is damaged.
constexpr size_t kMaxIdentifierFileSize = 4096;

// The files kept in the folder.
constexpr const char* kAdvertisingIdFile = "advertising-id";
constexpr const char* kVendorIdFile = "vendor-id";
constexpr const char* kTrackingFile = "advertising-tracking";

bool writeText(const std::string& folder, const std::string& name, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return writeFilePrivately(folder + "/" + name, std::vector<uint8_t>(text.begin(), text.end()));
}

// The analytics agent and the ad SDK each keep an identity over the same
// folder, on threads of their own: what killed writes left there is removed
// once a process, by the first made, before either can write.
void removeStaleTemporariesOnce(const std::string& folder) {
  static std::mutex mutex;
  static std::set<std::string> swept;
  std::lock_guard<std::mutex> lock(mutex);
  if (!swept.insert(folder).second) return;
  removeStaleTemporariesIn(folder, [](std::string_view kept) {
    return kept == kAdvertisingIdFile || kept == kVendorIdFile || kept == kTrackingFile;
  });
}
}  // namespace

AdvertisingIdentity::AdvertisingIdentity(std::string folder) : folder_(std::move(folder)) {
  removeStaleTemporariesOnce(folder_);
}

std::string AdvertisingIdentity::generateUUID() { return crypto::newUUIDString(); }

std::string AdvertisingIdentity::persisted(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto held = runOnly_.find(name); held != runOnly_.end()) return held->second;
  const std::string path = folder_ + "/" + name;
  std::string text, error;
  const KeptRead state = readKeptFile(path, &text, kMaxIdentifierFileSize, &error);
  if (state == KeptRead::Read) {
    std::string id = text.substr(0, text.find('\n'));
    if (id.size() == kUUIDLength) return id;
  }
  const bool unreadable = state == KeptRead::Unreadable;
  std::string kept;
  if (unreadable || (state != KeptRead::Missing && !keepDamagedFile(path, &kept))) {
    // Never replaced on disk: the stored identifier may read again later.
    const std::string id = generateUUID();
    runOnly_[name] = id;
    const std::string why = unreadable ? error : path + " is damaged and cannot be moved aside";
    std::fprintf(stderr, "identity: %s; a new identifier is used for this run only\n", why.c_str());
    return id;
  }
  if (!kept.empty()) std::fprintf(stderr, "identity: %s is damaged; kept as %s\n", path.c_str(), kept.c_str());
  std::string id = generateUUID();
  if (id.empty() || !writeText(folder_, name, id)) return "";
  return id;
}

std::string AdvertisingIdentity::advertisingIdentifier() {
  if (!isAdvertisingTrackingEnabled()) return kZeroUUID;
  return persisted(kAdvertisingIdFile);
}

std::string AdvertisingIdentity::identifierForVendor() { return persisted(kVendorIdFile); }

bool AdvertisingIdentity::isAdvertisingTrackingEnabled() {
  std::string text;
  switch (readKeptFile(folder_ + "/" + kTrackingFile, &text, kMaxIdentifierFileSize)) {
    case KeptRead::Missing: return true;
    case KeptRead::Read: return text.substr(0, text.find('\n')) != "0";
    // The player may have opted out: a choice that cannot be read is kept.
    case KeptRead::Unreadable:
    case KeptRead::Oversized: return false;
  }
  return false;
}

void AdvertisingIdentity::setAdvertisingTrackingEnabled(bool enabled) {
  writeText(folder_, kTrackingFile, enabled ? "1" : "0");
}

}  // namespace cb
