/*
 * Implements TallyUtil's static helpers over process-wide state in an anonymous namespace: folder
 * roots, the cached system version, the lazily built identity and keychain stores, and the debug
 * counters, all guarded by gMutex, plus atomics for the error-log switch and the background flag.
 * When no root was set, the folder getters fall back to paths under Folders::library(), and
 * filePathDirectory builds on applicationSupportDirectory. Archive reads go through readKeptFile
 * and keyed unarchiving and move undecodable files aside; writes go through writeFileDurably.
 * tellOnce removes repeated stderr lines for every caller. The other helpers wrap DeviceInfo,
 * crypto, and small text and checksum routines.
 */
#include "analytics/agent/TallyUtil.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

#include "analytics/agent/TallyDataSender.h"
#include "analytics/agent/TallyGlobalVariableStorage.h"
#include "analytics/agent/TallyLog.h"
#include "analytics/agent/TallyStorage.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/services/AdvertisingIdentity.h"
#include "platform/services/Crypto.h"
#include "platform/services/Folders.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/DurableFile.h"
#include "platform/services/KeychainStore.h"

namespace cb {

namespace {

// One non-recursive lock for the folder roots, the system version, both stores and the counters. A
// method that needs a folder path reads it before taking this lock, because the folder getters
// take it too.
std::mutex gMutex;  // the class lock
std::atomic<bool> gShowErrors{false};
int gSystemVersion = 0;
std::string gSupportDir;
std::string gLibraryDir;
std::string gIdentityFolder;
std::string gKeychainFolder;
std::unique_ptr<AdvertisingIdentity> gIdentity;
std::unique_ptr<KeychainStore> gKeychain;
// Only changed while the log level is 2 or more, so it stays empty at lower levels.
std::map<std::string, int> gCounters;
// A separate lock, so tellOnce can be called from code that holds gMutex or is inside it.
std::mutex gToldMutex;
std::set<std::string> gTold;

// Filled once by generateChecksumTable under gCrcOnce. dataChecksum reads it only after
// std::call_once, so threads never see a half-built table.
uint32_t gCrcTable[256];
std::once_flag gCrcOnce;

void generateChecksumTable() {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // One step of the bit-reflected CRC-32 division for each of the 8 bits of the index byte,
    // using the reflected polynomial.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    gCrcTable[n] = c;
  }
}

}  // namespace

void TallyUtil::setLogLevel(int level) { tallySetLogLevel(level); }
int TallyUtil::logLevel() { return tallyLogLevel(); }
void TallyUtil::setShowErrorInLogEnabled(bool enabled) { gShowErrors.store(enabled); }
bool TallyUtil::showErrorInLogEnabled() { return gShowErrors.load(); }

void TallyUtil::handleException(const std::exception& e) {
  // The log switch decides whether anything is printed; the exception is always absorbed here.
  // typeid(e).name() gives the compiler's type name, which is often mangled.
  if (!gShowErrors.load()) return;
  tallyLog(2, "Tally: Caught Exception in Tally Analytics Code");
  tallyLog(2, "Tally: -----------------------------------------");
  tallyLog(2, "Tally: Name:%s Reason:%s", typeid(e).name(), e.what());
}

void TallyUtil::handleException(const std::string& what) {
  if (!gShowErrors.load()) return;
  tallyLog(2, "Tally: Caught Error in Tally Analytics Code");
  tallyLog(2, "Tally: %s", what.c_str());
}

void TallyUtil::setApplicationSupportDirectory(const std::string& path) {
  std::lock_guard<std::mutex> lock(gMutex);
  gSupportDir = path;
}
void TallyUtil::setLibraryDirectory(const std::string& path) {
  std::lock_guard<std::mutex> lock(gMutex);
  gLibraryDir = path;
}
std::string TallyUtil::applicationSupportDirectory() {
  std::lock_guard<std::mutex> lock(gMutex);
  // Falls back to "<library>/Application Support" when no root was set or it was set to "".
  return gSupportDir.empty() ? Folders::library() + "/Application Support" : gSupportDir;
}
std::string TallyUtil::libraryDirectory() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gLibraryDir.empty() ? Folders::library() : gLibraryDir;
}

std::string TallyUtil::filePathDirectory() {
  std::string dir = applicationSupportDirectory() + "/TallyFiles";
  std::error_code ec;
  // Errors are caught in ec and ignored, so the path is returned even when the folder could not be
  // made.
  std::filesystem::create_directories(dir, ec);
  addSkipBackupAttributeToItemAtPath(dir);
  tallyLog(3, "Tally: TallySession directory path [%s]", dir.c_str());
  return dir;
}

std::string TallyUtil::oldFilePathDirectoryUptilAgentVersion109() {
  std::string dir = libraryDirectory() + "/TallyFiles";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

bool TallyUtil::addSkipBackupAttributeToItemAtPath(const std::string&) {
  // Linux has no backup-exclusion convention to mark.
  return false;
}

Object* TallyUtil::safeUnarchiveObjectWithFile(const std::string& path, KeptRead* state,
                                               const std::function<bool(Object*)>& accept) {
  // Stays Missing for an empty path, so "" gives nullptr with state Missing and touches no file.
  KeptRead found = KeptRead::Missing;
  Object* root = nullptr;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!path.empty()) found = readKeptFile(path, &bytes, kMaxReadFileSize, &error);
  // A file that exists but cannot be read might be fine later, so it is not moved aside and the
  // caller must not overwrite it.
  if (found == KeptRead::Unreadable) {
    tellOnce("analytics file cannot be read (" + error + "); it is left as it is");
  } else if (found != KeptRead::Missing) {
    // Any state other than Read, Missing or Unreadable reaches the else branch with no bytes
    // decoded and is reported as too large.
    if (found == KeptRead::Read) root = KeyedUnarchiver::unarchiveObjectWithBytes(bytes.data(), bytes.size(), &error);
    else error = "too large";
    // A file that decodes to the wrong root type counts as damaged, just like bytes that do not
    // decode.
    if (root && accept && !accept(root)) {
      root = nullptr;
      error = "another kind of archive";
    }
    if (!root) {
      // It will never read: its bytes go aside and the caller starts anew.
      std::string kept;
      const bool keptAside = keepDamagedFile(path, &kept);
      const std::string said = "analytics file " + path + " is damaged (" + error + ")";
      if (keptAside) tellOnce(said + "; kept as " + kept);
      else tellOnce(said + " and cannot be moved aside (" + std::strerror(errno) + "); it is left as it is");
      // A file moved aside now reads as Missing, so the caller may create a new one. If it could
      // not be moved, it reads as Unreadable, so the caller leaves it alone.
      found = keptAside ? KeptRead::Missing : KeptRead::Unreadable;
      handleException("unreadable archive " + path + ": " + error);
    }
  }
  if (state) *state = found;
  return root;
}

bool TallyUtil::archiveRootObject(const Object* root, const std::string& path) {
  std::string error;
  Data* data = KeyedArchiver::archivedDataWithRootObject(root, &error);
  // A null archive skips the write, so ok is false and error holds the archiver's reason.
  bool ok = data && writeFileDurably(path, data->bytes(), data->length(), {}, &error);
  if (!ok) {
    tallyLog(2, "Tally: could not write %s: %s", path.c_str(), error.c_str());
    // Goes through tellOnce, so a failing disk prints this line only once per path and reason,
    // however often saves are retried.
    tellOnce("analytics file " + path + " cannot be written (" + error + "); what it holds is written again later");
  }
  return ok;
}

namespace {
// The names the agent gives its files in filePathDirectory(): its archives,
// the upload index, and the upload blocks, named by the UUID they were made with.
bool isAgentFileName(std::string_view name) {
  constexpr size_t kUUIDLength = 36;
  // Matches the 8-4-4-4-12 form, with dashes at 8, 13, 18 and 23 and hex digits everywhere else,
  // in either case. For example, "1b4e28ba-2fa1-11d2-883f-0016d3cca427" passes and the same text
  // without dashes does not.
  auto isUUID = [](std::string_view id) {
    if (id.size() != kUUIDLength) return false;
    for (size_t i = 0; i < id.size(); ++i) {
      const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
      if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
    }
    return true;
  };
  return name.ends_with(".archive") || name == TallyDataSenderIndex::kFileName || isUUID(name);
}
}  // namespace

void TallyUtil::removeAgentStaleTemporaries() {
  // The name filter keeps the temporary cleanup to files the agent itself names, so other files in
  // the folder are not touched.
  removeStaleTemporariesIn(filePathDirectory(), isAgentFileName);
  removeStaleTemporaries(TallySharedData::filePath());
}

void TallyUtil::tellOnce(const std::string& line) {
  std::lock_guard<std::mutex> lock(gToldMutex);
  // insert reports true only for a line not printed before, so exact duplicates are dropped and
  // lines that differ at all are each printed.
  if (gTold.insert(line).second) std::fprintf(stderr, "cinderbramble: %s\n", line.c_str());
}

int TallyUtil::systemVersionAsInteger(std::string_view version) {
  // Major, minor and patch get weights of 10000, 100 and 1. For example, "10.2.1" gives 100000 +
  // 200 + 1 = 100201, and "12" gives 120000. Parts after the third are ignored.
  int weights[3] = {10000, 100, 1};
  int result = 0;
  size_t pos = 0;
  for (int i = 0; i < 3 && pos <= version.size(); ++i) {
    size_t dot = version.find('.', pos);
    std::string part(version.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos));
    // atoi gives 0 for a part with no leading digits, so "5.beta" gives 50000.
    result += std::atoi(part.c_str()) * weights[i];
    if (dot == std::string_view::npos) break;
    pos = dot + 1;
  }
  return result;
}

int TallyUtil::getSystemVersionAsAnInteger() {
  // The version is read before the lock is taken, so the device query does not run under gMutex.
  std::string version = DeviceInfo::current().osVersion();
  std::lock_guard<std::mutex> lock(gMutex);
  // 0 means not computed yet, so a version that parses to 0 is parsed again on every call.
  if (gSystemVersion == 0) gSystemVersion = systemVersionAsInteger(version);
  return gSystemVersion;
}

std::string TallyUtil::devicePlatform() { return DeviceInfo::current().model(); }
bool TallyUtil::isIPad() { return DeviceInfo::current().isTablet(); }

int64_t TallyUtil::lastBootTime() {
  int64_t t = DeviceInfo::current().bootTime();
  if (t == 0) tallyLog(1, "Failed to get last boot time");
  return t;
}

uint64_t TallyUtil::getDiskSize() {
  uint64_t total = 0, free = 0;
  // The application support folder's filesystem is tried first and "/" second; the method returns
  // 0 only when both fail.
  if (!DeviceInfo::current().diskSpace(applicationSupportDirectory(), total, free) &&
      !DeviceInfo::current().diskSpace("/", total, free)) {
    tallyLog(0, "Error Obtaining System Memory Info: Domain = %s, Code = %ld", "statvfs", 0L);
    return 0;
  }
  // Logged in MiB by shifting 20 bits, so 64 GiB is logged as 65536.
  tallyLog(3, "Memory Capacity of %llu MiB", static_cast<unsigned long long>(total >> 20));
  return total;
}

uint64_t TallyUtil::getFreeDiskspace() {
  uint64_t total = 0, free = 0;
  if (!DeviceInfo::current().diskSpace(applicationSupportDirectory(), total, free) &&
      !DeviceInfo::current().diskSpace("/", total, free)) {
    tallyLog(0, "Error Obtaining System Memory Info: Domain = %s, Code = %ld", "statvfs", 0L);
    return 0;
  }
  tallyLog(3, "%llu MiB Free memory available.", static_cast<unsigned long long>(free >> 20));
  return free;
}

// Turns a 0 to 1 fraction into a percentage, so 0.42 becomes 42.
float TallyUtil::getBatteryLevel() { return DeviceInfo::current().batteryLevel() * 100.0f; }
int TallyUtil::getBatteryState() { return DeviceInfo::current().batteryCharging() ? 2 : 1; }
std::string TallyUtil::preferredLanguage() { return DeviceInfo::current().preferredLanguage(); }

void TallyUtil::setIdentityFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(gMutex);
  gIdentityFolder = folder;
  // Dropping the store makes the next identity() build one at the new folder.
  gIdentity.reset();
}

AdvertisingIdentity& TallyUtil::identity() {
  // Read before locking because libraryDirectory takes gMutex itself, and taking a non-recursive
  // mutex twice on one thread deadlocks.
  std::string library = libraryDirectory();
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gIdentity)
    gIdentity = std::make_unique<AdvertisingIdentity>(gIdentityFolder.empty() ? library + "/identity" : gIdentityFolder);
  return *gIdentity;
}

void TallyUtil::setKeychainFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(gMutex);
  gKeychainFolder = folder;
  gKeychain.reset();
}

KeychainStore& TallyUtil::keychain() {
  // Read before locking for the same reason as in identity().
  std::string library = libraryDirectory();
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gKeychain)
    gKeychain = std::make_unique<KeychainStore>(gKeychainFolder.empty() ? library + "/keychain" : gKeychainFolder);
  return *gKeychain;
}

std::optional<std::string> TallyUtil::getIdentifierForAdvertiser() {
  std::string id = identity().advertisingIdentifier();
  if (id.empty()) return std::nullopt;
  return id;
}

bool TallyUtil::isAdTrackingEnabled() { return identity().isAdvertisingTrackingEnabled(); }

std::optional<std::string> TallyUtil::getIdentifierForVendor() {
  std::string id = identity().identifierForVendor();
  if (id.empty()) return std::nullopt;
  return id;
}

std::optional<std::string> TallyUtil::MACString() {
  // With the storage switch off, this returns nullopt whatever the hardware reports.
  if (!TallyGlobalVariableStorage::sharedInstance().macAddressEnabled()) return std::nullopt;
  std::string mac = DeviceInfo::current().hardwareAddress();
  if (mac.empty()) return std::nullopt;
  return mac;
}

std::optional<std::vector<uint8_t>> TallyUtil::getMACUID() {
  auto mac = MACString();
  if (!mac || mac->empty()) return std::nullopt;
  // The SHA-1 of the MAC text's characters, 20 bytes, not of the raw 6-byte address.
  auto digest = hashData(mac->data(), mac->size());
  tallyLog(3, "TallySession: MacUID = %s", hashDataToHexString(digest.data(), digest.size()).c_str());
  return digest;
}

std::string TallyUtil::generateCFUUID() { return crypto::newUUIDString(); }

std::vector<uint8_t> TallyUtil::hashData(const void* bytes, size_t length) {
  auto digest = crypto::sha1(bytes, length);
  return std::vector<uint8_t>(digest.begin(), digest.end());
}

std::string TallyUtil::hashDataToHexString(const uint8_t* bytes, size_t length) { return crypto::hex(bytes, length); }

std::string TallyUtil::encodeToPercentEscapeString(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // The RFC 3986 unreserved set passes unchanged. isalnum runs on an unsigned char, so bytes of
    // 0x80 and above are escaped; for example, "a b" becomes "a%20b".
    bool plain = std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string TallyUtil::decodeFromPercentEscapeString(std::string_view s) {
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Needs two characters after '%'. A '%' with fewer left, or with a non-hex pair, is copied as
    // it is, so "100%" stays "100%".
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = value(s[i + 1]), lo = value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // Case-insensitive: "%2f" and "%2F" both give '/'.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::optional<std::map<std::string, std::string>> TallyUtil::createParamKeysDictFromUrlParams(std::string_view url,
                                                                                             std::string* header,
                                                                                             std::string* kv) {
  size_t q = url.find('?');
  if (q == std::string_view::npos) {
    if (header) *header = std::string(url);
    return std::nullopt;
  }
  if (header) *header = std::string(url.substr(0, q));
  std::string_view rest = url.substr(q + 1);
  if (kv) *kv = std::string(rest);
  std::map<std::string, std::string> map;
  size_t pos = 0;
  // Splits on '&'. Empty pairs are skipped and a repeated key keeps its last value; for example,
  // "x=1&&y&x=3" gives {x: "3", y: ""}. Keys and values are not percent-decoded.
  while (pos <= rest.size()) {
    size_t amp = rest.find('&', pos);
    std::string_view pair = rest.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      // A pair without "=" is a key with an empty value.
      if (eq == std::string_view::npos) map[std::string(pair)] = "";
      else map[std::string(pair.substr(0, eq))] = std::string(pair.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
  return map;
}

std::pair<size_t, size_t> TallyUtil::tallyRangeOfData(const std::vector<uint8_t>& needle,
                                                      const std::vector<uint8_t>& haystack) {
  // (0, 0) can only mean "not found", since a match always has a non-zero length, even at offset
  // 0.
  if (needle.empty() || haystack.empty() || needle.size() > haystack.size()) return {0, 0};
  auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end());
  if (it == haystack.end()) return {0, 0};
  return {static_cast<size_t>(it - haystack.begin()), needle.size()};
}

uint32_t TallyUtil::dataChecksum(const uint8_t* bytes, size_t length) {
  // Returns 0 without building the table; this is also the CRC-32 of no bytes. For example,
  // "123456789" gives the well-known check value 0xCBF43926.
  if (length == 0) return 0;
  std::call_once(gCrcOnce, generateChecksumTable);
  uint32_t reg = 0xFFFFFFFFu;
  // Table-driven reflected update: the low byte of the register XOR the next input byte selects
  // the table entry.
  for (size_t i = 0; i < length; ++i) reg = gCrcTable[(reg ^ bytes[i]) & 0xFF] ^ (reg >> 8);
  return reg ^ 0xFFFFFFFFu;
}

std::string TallyUtil::getOrientationStrFromInterfaceOrientation(int orientation) {
  switch (orientation) {
    case 1: return "portrait";
    case 2: return "portraitUpsideDown";
    case 3: return "landscapeRight";
    case 4: return "landscapeLeft";
    default: return "";
  }
}

void TallyUtil::incrementCounter(const std::string& name) {
  // Checked before the lock, so below level 2 counting costs nothing.
  if (tallyLogLevel() < 2) return;
  std::lock_guard<std::mutex> lock(gMutex);
  int v = ++gCounters[name];
  tallyLog(3, "incrementCounter: counter name = %s, value = %d", name.c_str(), v);
}

void TallyUtil::decrementCounter(const std::string& name) {
  if (tallyLogLevel() < 2) return;
  std::lock_guard<std::mutex> lock(gMutex);
  int v = --gCounters[name];
  tallyLog(3, "decrementCounter: counter name = %s, value = %d", name.c_str(), v);
}

std::map<std::string, int> TallyUtil::allCounters() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gCounters;
}

void TallyUtil::printCounters() {
  // Copied under the lock, then logged without holding it.
  auto counters = allCounters();
  tallyLog(2, "=========== Printing All Counters [name, value] ===========");
  for (auto& [name, value] : counters) tallyLog(2, "[%-100s=> %5d]", name.c_str(), value);
  tallyLog(2, "===========================================================");
}

namespace {
std::atomic<bool> gInBackground{false};
}
void TallyUtil::setApplicationInBackground(bool background) { gInBackground.store(background); }
bool TallyUtil::applicationInBackground() { return gInBackground.load(); }

// Counters and the tellOnce history are not cleared.
void TallyUtil::resetForTesting() {
  gInBackground.store(false);
  std::lock_guard<std::mutex> lock(gMutex);
  gSystemVersion = 0;
  gIdentity.reset();
  gKeychain.reset();
  gIdentityFolder.clear();
  gKeychainFolder.clear();
  gSupportDir.clear();
  gLibraryDir.clear();
}

}  // namespace cb
