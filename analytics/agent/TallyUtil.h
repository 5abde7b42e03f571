// The agent's toolbox: logging switches, exception reports, its files
// folder and archives, device values, identifiers, hashing, the CRC-32 and
// small text helpers.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analytics/agent/TallyProtocolData.h"
#include "platform/foundation/FileReader.h"
#include "platform/foundation/Object.h"

namespace cb {

class KeychainStore;
class AdvertisingIdentity;

class TallyUtil {
 public:
  static void setLogLevel(int level);
  static int logLevel();
  static void setShowErrorInLogEnabled(bool enabled);
  static bool showErrorInLogEnabled();
  static void handleException(const std::exception& e);
  static void handleException(const std::string& what);
  static void assertThreadIsNotMain() {}

  // The agent's files: "<application support>/TallyFiles", made when missing.
  static std::string filePathDirectory();
  // Where agent versions up to 109 kept them: "<library>/TallyFiles".
  static std::string oldFilePathDirectoryUptilAgentVersion109();
  // Roots of both; by default the data folder ($XDG_DATA_HOME/cinderbramble).
  static void setApplicationSupportDirectory(const std::string& path);
  static void setLibraryDirectory(const std::string& path);
  static std::string applicationSupportDirectory();
  static std::string libraryDirectory();
  static bool addSkipBackupAttributeToItemAtPath(const std::string& path);

  // The root object of a keyed archive file (autoreleased), when `accept`
  // (if given) takes it; nullptr otherwise, with `state` telling why. A file
  // that is there but cannot be read is left as it is (Unreadable); one that
  // does not decode, or holds another root, is kept aside as damaged and
  // reads as Missing (Unreadable when it cannot be moved aside).
  static Object* safeUnarchiveObjectWithFile(const std::string& path, KeptRead* state = nullptr,
                                             const std::function<bool(Object*)>& accept = nullptr);
  template <class T>
  static T* unarchiveKeptObject(const std::string& path, KeptRead* state) {
    return static_cast<T*>(
        safeUnarchiveObjectWithFile(path, state, [](Object* o) { return dynamic_cast<T*>(o) != nullptr; }));
  }
  // Written through a temporary file, fsync and a rename; false (with the
  // reason logged) when it is not on disk.
  static bool archiveRootObject(const Object* root, const std::string& path);
  // Removes the temporaries that killed writes of the agent's files left.
  // Called at the agent's start, before its first write.
  static void removeAgentStaleTemporaries();
  // A line on stderr about the agent's files, once per process for the same
  // text (a failing disk would repeat it at every save).
  static void tellOnce(const std::string& line);

  static int getSystemVersionAsAnInteger();
  static int systemVersionAsInteger(std::string_view version);
  static std::string devicePlatform();
  static bool isIPad();
  static int64_t lastBootTime();
  static uint64_t getDiskSize();
  static uint64_t getFreeDiskspace();
  static float getBatteryLevel();
  static int getBatteryState();  // 2 = charging
  static std::string preferredLanguage();

  // Identifiers of the session report; nullopt when absent.
  static std::optional<std::string> getIdentifierForAdvertiser();
  static bool isAdTrackingEnabled();
  static std::optional<std::string> getIdentifierForVendor();
  static std::optional<std::string> MACString();
  static std::optional<std::vector<uint8_t>> getMACUID();
  static void cleanupStoredIdentifierForVendor();
  // The identifier sources: by default a folder beside the agent's files.
  static AdvertisingIdentity& identity();
  static void setIdentityFolder(const std::string& folder);
  static KeychainStore& keychain();
  static void setKeychainFolder(const std::string& folder);

  static std::string generateCFUUID();
  static std::string generateCFUUIDBasedUID() { return "ID" + generateCFUUID(); }
  static std::vector<uint8_t> hashData(const void* bytes, size_t length);
  static std::string hashDataToHexString(const uint8_t* bytes, size_t length);
  static std::string encodeToPercentEscapeString(std::string_view s);
  static std::string decodeFromPercentEscapeString(std::string_view s);
  // The part before "?" goes to `header`, the part after it to `kv`; the map
  // of its "&"-separated "key=value" pairs, nullopt when there is no "?".
  static std::optional<std::map<std::string, std::string>> createParamKeysDictFromUrlParams(
      std::string_view url, std::string* header, std::string* kv);
  // (location, length) of the first occurrence of `needle` in `haystack`, (0, 0) when none.
  static std::pair<size_t, size_t> tallyRangeOfData(const std::vector<uint8_t>& needle,
                                                    const std::vector<uint8_t>& haystack);

  // The reflected CRC-32 of IEEE 802.3 / zlib.
  static uint32_t dataChecksum(const uint8_t* bytes, size_t length);
  static uint32_t dataChecksum(const ByteBuffer& data) { return dataChecksum(data.data(), data.size()); }

  // 1 "portrait", 2 "portraitUpsideDown", 3 "landscapeRight", 4 "landscapeLeft", else "".
  static std::string getOrientationStrFromInterfaceOrientation(int orientation);

  // Named debug counters, kept only at log level 2 or more.
  static void incrementCounter(const std::string& name);
  static void decrementCounter(const std::string& name);
  static std::map<std::string, int> allCounters();
  static void printCounters();

  // Set by the host while the application runs in the background.
  static void setApplicationInBackground(bool background);
  static bool applicationInBackground();

  // For tests: forget the cached system version and the identifier sources.
  static void resetForTesting();
};

}  // namespace cb
