/*
 * Maps scene names to factories kept in function-local statics, so registering works even from
 * other static initializers. Each lookup builds a fresh scene by calling the factory.
 */
#include "game/foundation/TrovSceneRegistry.h"

#include <cstdio>
#include <map>
#include <set>

namespace cb {

namespace {
std::map<std::string, TrovSceneRegistry::Factory>& factories() {
  static std::map<std::string, TrovSceneRegistry::Factory> f;
  return f;
}
std::set<std::string>& reported() {
  static std::set<std::string> r;
  return r;
}
}  // namespace

void TrovSceneRegistry::registerScene(const std::string& name, Factory factory) {
  // An empty factory is ignored, leaving any earlier registration in place.
  if (factory) factories()[name] = std::move(factory);
}

void TrovSceneRegistry::unregisterScene(const std::string& name) { factories().erase(name); }

bool TrovSceneRegistry::contains(const std::string& name) { return factories().count(name) != 0; }

CCScene* TrovSceneRegistry::sceneNamed(const std::string& name) {
  auto it = factories().find(name);
  if (it == factories().end()) {
    // insert reports true only the first time a name is added, so each missing name is printed
    // once until clear.
    if (reported().insert(name).second)
      std::fprintf(stderr, "cinderbramble: no scene named '%s' in this build\n", name.c_str());
    return nullptr;
  }
  return it->second();
}

void TrovSceneRegistry::clear() {
  factories().clear();
  reported().clear();
}

}  // namespace cb
