// The agent's small stores: keychain-like items (a protected file store),
// the object cache, and the hash of the API key its file names carry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace cb {

// Stable across launches (FNV-1a of the UTF-8 bytes); printed signed in
// file names and unsigned in the upload data key.
uint32_t tallyKeyHash(const std::string& key);

class TallyKeychainWrapper {
 public:
  static constexpr const char* kAgentIdentifier = "com.tally.analytics";
  static constexpr int kDuplicateItemStatus = -25299;

  // nullopt for an empty identifier. The service is the application's
  // identifier followed by `identifier`.
  static std::optional<TallyKeychainWrapper> keychainWrapperWithIdentifier(const std::string& identifier);
  // The application's identifier the service names begin with.
  static void setApplicationIdentifier(const std::string& id);
  static std::string applicationIdentifier();

  const std::string& identifier() const { return identifier_; }
  // `unreadable` (when given) tells an item that is there but cannot be read
  // from a missing one: a caller must not write a new value over it.
  std::optional<std::vector<uint8_t>> dataForKey(const std::string& key, bool* unreadable = nullptr) const;
  std::optional<std::string> stringForKey(const std::string& key) const;
  // Decoded keyed archive (autoreleased), or nullptr.
  Object* objectForKey(const std::string& key, bool* unreadable = nullptr) const;
  bool setData(const std::vector<uint8_t>& data, const std::string& key);
  bool updateValueData(const std::vector<uint8_t>& data, const std::string& key);
  bool setObject(const Object* object, const std::string& key);
  bool setString(const std::string& value, const std::string& key);
  void removeObjectForKey(const std::string& key);

 private:
  explicit TallyKeychainWrapper(std::string identifier) : identifier_(std::move(identifier)) {}
  std::string identifier_;
};

class TallyFileCache {
 public:
  static TallyFileCache* createInstanceWithApiKey(const std::string& apiKey, const std::string& agentVersion);
  static TallyFileCache* instance();
  static void cleanup();

  std::string createFilePath(const std::string& prefix, bool forCurrentAgentVersion) const;
  // The path written, or "" when the object could not be saved.
  std::string save(const Object* object, const std::string& prefix, bool forCurrentAgentVersion = true);
  Object* get(const std::string& prefix, bool forCurrentAgentVersion = true);  // autoreleased or nullptr
  bool remove(const std::string& prefix, bool forCurrentAgentVersion = true);

  const std::string& apiKey() const { return apiKey_; }

 private:
  TallyFileCache(std::string apiKey, std::string agentVersion)
      : apiKey_(std::move(apiKey)), agentVersion_(std::move(agentVersion)) {}
  std::string apiKey_, agentVersion_;
};

// One user-defaults value, "com.tally.appclouduser", kept in a property list
// in the library folder. The agent itself never calls it.
class TallySharedData {
 public:
  static constexpr const char* kKey = "com.tally.appclouduser";
  static TallySharedData& instance();
  // "TallyDefaults.plist" in the agent's library folder.
  static std::string filePath();
  // Empty or nullopt removes the value.
  void storeAppCloudUserID(const std::optional<std::string>& id);
  std::optional<std::string> storedAppCloudUserID() const;
};

}  // namespace cb
