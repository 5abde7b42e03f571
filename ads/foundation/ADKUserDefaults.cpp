#include "ads/foundation/ADKUserDefaults.h"

#include <mutex>

#include "platform/foundation/PropertyList.h"
#include "platform/services/Folders.h"

namespace cb {

namespace {

struct Store {
  std::recursive_mutex mutex;
  Ref<Dictionary> values;
  std::string path;
};

Store& store() {
  static Store* s = new Store();  // used from statics' teardown too
  return *s;
}

Dictionary* loaded() {
  Store& s = store();
  if (!s.values) {
    Ref<Dictionary> values = adopt(new Dictionary());
    AutoreleasePool pool;
    if (auto* file = dynamic_cast<Dictionary*>(PropertyList::readFile(ADKUserDefaults::storePath())))
      for (const auto& e : *file) values->setObject(e.value.get(), e.key.get());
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
}

bool ADKUserDefaults::synchronize() {
  std::lock_guard<std::recursive_mutex> lock(store().mutex);
  std::string error;
  bool ok = PropertyList::writeFile(loaded(), PropertyList::Format::Binary, storePath(), true, &error);
  if (!ok) std::fprintf(stderr, "<AdKit> user defaults not saved: %s\n", error.c_str());
  return ok;
}

}  // namespace cb
