/*
 * Keeps the agent's small pieces of persistent state in three places: keychain items whose service
 * identifier is a process-wide application identifier plus a caller's suffix, one process-wide
 * file cache that archives objects to files named by prefix, key hash and optionally agent
 * version, and a property-list file holding a cloud user ID. The identifier and the cache pointer
 * each sit behind their own mutex. The cache exists only between createInstanceWithApiKey and
 * cleanup.
 */
#include "analytics/agent/TallyStorage.h"

#include <filesystem>
#include <memory>
#include <mutex>

#include "analytics/agent/TallyLog.h"
#include "analytics/agent/TallyUtil.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/PropertyList.h"
#include "platform/services/DurableFile.h"
#include "platform/services/KeychainStore.h"

namespace cb {

// Folds each byte of the key into the hash by xor and then multiply, wrapping at 32 bits, so the
// same key always gives the same file name.
uint32_t tallyKeyHash(const std::string& key) {
  uint32_t h = 2166136261u;
  for (unsigned char c : key) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

namespace {
std::mutex gKeychainMutex;
// Read once, when a wrapper is made, so changing it affects only wrappers made afterwards.
std::string gApplicationIdentifier = "org.cinderbramble.game";
}  // namespace

void TallyKeychainWrapper::setApplicationIdentifier(const std::string& id) {
  std::lock_guard<std::mutex> lock(gKeychainMutex);
  gApplicationIdentifier = id;
}

std::string TallyKeychainWrapper::applicationIdentifier() {
  std::lock_guard<std::mutex> lock(gKeychainMutex);
  return gApplicationIdentifier;
}

// An empty identifier yields no wrapper at all rather than one named by the prefix alone.
std::optional<TallyKeychainWrapper> TallyKeychainWrapper::keychainWrapperWithIdentifier(const std::string& identifier) {
  if (identifier.empty()) return std::nullopt;
  return TallyKeychainWrapper(applicationIdentifier() + identifier);
}

// The flag is written whatever the outcome, so callers can tell an item that exists but cannot be
// read from one that is simply absent; both return nullopt.
std::optional<std::vector<uint8_t>> TallyKeychainWrapper::dataForKey(const std::string& key, bool* unreadable) const {
  std::vector<uint8_t> value;
  KeychainStore::Status status = TallyUtil::keychain().find(identifier_, key, &value);
  if (unreadable) *unreadable = status == KeychainStore::Status::kUnreadable;
  if (status != KeychainStore::Status::kSuccess) return std::nullopt;
  return value;
}

// The stored bytes become the string as they are, with no check of their encoding.
std::optional<std::string> TallyKeychainWrapper::stringForKey(const std::string& key) const {
  auto d = dataForKey(key);
  if (!d) return std::nullopt;
  return std::string(d->begin(), d->end());
}

// When the bytes exist but do not unarchive, the flag turns true only if keeping the damaged item
// aside fails, warning callers not to write over it.
Object* TallyKeychainWrapper::objectForKey(const std::string& key, bool* unreadable) const {
  auto d = dataForKey(key, unreadable);
  if (!d) return nullptr;
  Object* object = KeyedUnarchiver::unarchiveObjectWithBytes(d->data(), d->size());
  // A damaged item is kept aside before anything new is stored in its place.
  if (!object && TallyUtil::keychain().keepDamaged(identifier_, key) != KeychainStore::Status::kSuccess && unreadable)
    *unreadable = true;
  return object;
}

// Adding first and updating on a duplicate lets one call store a value whether or not the key
// already exists; an empty key is refused before the keychain is touched.
bool TallyKeychainWrapper::setData(const std::vector<uint8_t>& data, const std::string& key) {
  if (key.empty()) return false;
  switch (TallyUtil::keychain().add(identifier_, key, data)) {
    case KeychainStore::Status::kSuccess: return true;
    case KeychainStore::Status::kDuplicateItem: return updateValueData(data, key);
    default: return false;
  }
}

bool TallyKeychainWrapper::updateValueData(const std::vector<uint8_t>& data, const std::string& key) {
  return TallyUtil::keychain().update(identifier_, key, data) == KeychainStore::Status::kSuccess;
}

// A null object or a failed archive returns false without writing anything.
bool TallyKeychainWrapper::setObject(const Object* object, const std::string& key) {
  if (!object || key.empty()) return false;
  Data* archive = KeyedArchiver::archivedDataWithRootObject(object);
  if (!archive) return false;
  return setData(archive->vec(), key);
}

bool TallyKeychainWrapper::setString(const std::string& value, const std::string& key) {
  return setData(std::vector<uint8_t>(value.begin(), value.end()), key);
}

void TallyKeychainWrapper::removeObjectForKey(const std::string& key) { TallyUtil::keychain().remove(identifier_, key); }

// ---- TallyFileCache ----

namespace {
std::mutex gCacheMutex;
std::unique_ptr<TallyFileCache> gCache;
}  // namespace

// Only the first call creates the cache; later calls return it with its original key and version
// and ignore their arguments.
TallyFileCache* TallyFileCache::createInstanceWithApiKey(const std::string& apiKey, const std::string& agentVersion) {
  std::lock_guard<std::mutex> lock(gCacheMutex);
  if (!gCache) gCache.reset(new TallyFileCache(apiKey, agentVersion));
  return gCache.get();
}

// Null before createInstanceWithApiKey and after cleanup.
TallyFileCache* TallyFileCache::instance() {
  std::lock_guard<std::mutex> lock(gCacheMutex);
  return gCache.get();
}

// Pointers handed out earlier point at a destroyed object after this, so callers must fetch the
// cache again.
void TallyFileCache::cleanup() {
  std::lock_guard<std::mutex> lock(gCacheMutex);
  gCache.reset();
}

// With prefix "s", a key hashing to 123 and version "121" the path ends
// "tallyCache_s_123_121.archive"; without the current version it ends "tallyCache_s_123_.archive".
std::string TallyFileCache::createFilePath(const std::string& prefix, bool forCurrentAgentVersion) const {
  // The key is hashed into the name so that no key text can reach outside the folder.
  return TallyUtil::filePathDirectory() + "/tallyCache_" + prefix + "_" + std::to_string(tallyKeyHash(apiKey_)) +
         "_" + (forCurrentAgentVersion ? agentVersion_ : "") + ".archive";
}

// A prefix holding a slash is refused so the name stays in the folder; the path comes back on
// success and an empty string otherwise.
std::string TallyFileCache::save(const Object* object, const std::string& prefix, bool forCurrentAgentVersion) {
  std::string path = createFilePath(prefix, forCurrentAgentVersion);
  std::string text = object ? object->description() : "(null)";
  if (prefix.find('/') != std::string::npos || !object || !TallyUtil::archiveRootObject(object, path)) {
    tallyLog(2, "TallyFileCache: object[%s] cannot be saved to disk", text.c_str());
    return "";
  }
  tallyLog(3, "TallyFileCache: object[%s] saved to disk at path[%s]", text.c_str(), path.c_str());
  return path;
}

Object* TallyFileCache::get(const std::string& prefix, bool forCurrentAgentVersion) {
  if (prefix.find('/') != std::string::npos) return nullptr;
  std::string path = createFilePath(prefix, forCurrentAgentVersion);
  Object* o = TallyUtil::safeUnarchiveObjectWithFile(path);
  if (o) tallyLog(3, "TallyFileCache: object[%s] retrieved from disk at path[%s]", o->description().c_str(), path.c_str());
  return o;
}

// The error-code overload keeps a failure from throwing; false means nothing was removed.
bool TallyFileCache::remove(const std::string& prefix, bool forCurrentAgentVersion) {
  if (prefix.find('/') != std::string::npos) return false;
  std::string path = createFilePath(prefix, forCurrentAgentVersion);
  std::error_code ec;
  bool ok = std::filesystem::remove(path, ec);
  tallyLog(3, "TallyFileCache: object at path[%s] removed from disk successful[%d]", path.c_str(), ok ? 1 : 0);
  return ok;
}

}  // namespace cb

namespace cb {

// The stored value is read only to be logged, then removed whether or not it was a string.
void TallyUtil::cleanupStoredIdentifierForVendor() {
  auto keychain = TallyKeychainWrapper::keychainWrapperWithIdentifier(TallyKeychainWrapper::kAgentIdentifier);
  if (!keychain) return;
  if (auto* s = dynamic_cast<String*>(keychain->objectForKey("TallyDataKey")))
    tallyLog(3, "TallySession: idfv [%s] from secure source", s->str().c_str());
  keychain->removeObjectForKey("TallyDataKey");
}

}  // namespace cb

namespace cb {

std::string TallySharedData::filePath() { return TallyUtil::libraryDirectory() + "/TallyDefaults.plist"; }

TallySharedData& TallySharedData::instance() {
  static TallySharedData shared;
  return shared;
}

// Copies the stored defaults into a new dictionary and sets or drops only this key, so other
// entries survive; an absent or empty ID removes the key, and a failed serialization writes
// nothing.
void TallySharedData::storeAppCloudUserID(const std::optional<std::string>& id) {
  auto* stored = dynamic_cast<Dictionary*>(PropertyList::readFile(filePath()));
  Dictionary* defaults = stored ? Dictionary::dictionaryWithDictionary(stored) : Dictionary::dictionary();
  if (id && !id->empty()) defaults->setObject(String::string(*id), kKey);
  else defaults->removeObjectForKey(kKey);
  std::error_code ec;
  std::filesystem::create_directories(TallyUtil::libraryDirectory(), ec);
  std::vector<uint8_t> bytes;
  if (PropertyList::write(defaults, PropertyList::Format::XML, bytes))
    writeFileDurably(filePath(), bytes.data(), bytes.size());
}

// Nullopt when the file is missing, is not a dictionary, or the value is not a string.
std::optional<std::string> TallySharedData::storedAppCloudUserID() const {
  auto* defaults = dynamic_cast<Dictionary*>(PropertyList::readFile(filePath()));
  auto* s = defaults ? defaults->get<String>(kKey) : nullptr;
  if (!s) return std::nullopt;
  return s->str();
}

}  // namespace cb
