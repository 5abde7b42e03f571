#include "ads/foundation/ADKUserDefaults.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "platform/foundation/FileReader.h"
#include "platform/foundation/PropertyList.h"
#include "platform/services/DurableFile.h"
#include "platform/services/Folders.h"

namespace cb {

namespace {

struct Store {
  std::recursive_mutex mutex;
  Ref<Dictionary> values;
  std::string path;
  // The file is there but could not be read: it is not written until it
  // reads, and this run's changes (nullptr: removed) go on top of it then.
  bool held = false;
  std::map<std::string, Ref<Object>> changes;
};

Store& store() {
  static Store* s = new Store();  // used from statics' teardown too
  return *s;
}

// What the file holds, into `values` (nothing when it is missing, or damaged
// and moved aside). False when it must be left as it is: it is there but
// cannot be read, or is damaged and cannot be moved aside.
bool readStoreFile(const std::string& path, Dictionary* values) {
  AutoreleasePool pool;
  Dictionary* file = nullptr;
  std::string error;
  const KeptRead state = readKeptDictionary(path, kMaxReadFileSize, &file, &error);
  if (state == KeptRead::Unreadable) {
    std::fprintf(stderr,
                 "<AdKit> user defaults cannot be read (%s); left as they are, this run's changes are held in memory\n",
                 error.c_str());
    return false;
  }
  if (file)
    for (const auto& e : *file) values->setObject(e.value.get(), e.key.get());
  return true;
}

Dictionary* loaded() {
  Store& s = store();
  if (!s.values) {
    // What a killed write left beside the file goes first.
    ADKUserDefaults::removeKilledWrites();
    Ref<Dictionary> values = adopt(new Dictionary());
    s.held = !readStoreFile(ADKUserDefaults::storePath(), values.get());
    s.changes.clear();
    s.values = values;
  }
  return s.values.get();
}

}  // namespace

ADKUserDefaults* ADKUserDefaults::standardUserDefaults() {
  static ADKUserDefaults* shared = new ADKUserDefaults();
  return shared;
}

std::string ADKUserDefaults::storePath() {
  std::lock_guard<std::recursive_mutex> lock(store().mutex);
  return store().path.empty() ? Folders::inLibrary("ADKUserDefaults.plist") : store().path;
}

void ADKUserDefaults::setStorePath(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(store().mutex);
  store().path = path;
  store().values = nullptr;
}

void ADKUserDefaults::removeKilledWrites() {
  // Every write is made under the store's lock: none is in flight here.
  std::lock_guard<std::recursive_mutex> lock(store().mutex);
  removeStaleTemporaries(storePath());
}

void ADKUserDefaults::resetStandardUserDefaults() {
  std::lock_guard<std::recursive_mutex> lock(store().mutex);
  store().values = nullptr;
}

Object* ADKUserDefaults::objectForKey(const std::string& key) const {
  std::lock_guard<std::recursive_mutex> lock(store().mutex);
  Object* o = loaded()->objectForKey(key);
  return o ? o->retain()->autorelease() : nullptr;
}

String* ADKUserDefaults::stringForKey(const std::string& key) const { return dynamic_cast<String*>(objectForKey(key)); }

void ADKUserDefaults::setObject(Object* value, const std::string& key) {
  std::lock_guard<std::recursive_mutex> lock(store().mutex);
  if (value) loaded()->setObject(value, key);
  else loaded()->removeObjectForKey(key);
  if (store().held) store().changes[key] = Ref<Object>(value);
}

bool ADKUserDefaults::isRead() const {
  std::lock_guard<std::recursive_mutex> lock(store().mutex);
  loaded();
  return !store().held;
}

bool ADKUserDefaults::synchronize() {
  std::lock_guard<std::recursive_mutex> lock(store().mutex);
  Store& s = store();
  loaded();
  if (s.held) {
    // Written only over what the file holds, once it can be read.
    Ref<Dictionary> values = adopt(new Dictionary());
    if (!readStoreFile(storePath(), values.get())) return false;
    for (const auto& [key, value] : s.changes) {
      if (value) values->setObject(value.get(), key);
      else values->removeObjectForKey(key);
    }
    s.values = values;
    s.held = false;
    s.changes.clear();
  }
  std::string error;
  std::vector<uint8_t> bytes;
  bool ok = PropertyList::write(loaded(), PropertyList::Format::Binary, bytes, &error) &&
            writeFileDurably(storePath(), bytes.data(), bytes.size(), {}, &error);
  if (!ok) std::fprintf(stderr, "<AdKit> user defaults not saved: %s\n", error.c_str());
  return ok;
}

}  // namespace cb
