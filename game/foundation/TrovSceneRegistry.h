// Scene classes by name: the names the game builds scenes from (modes, worlds
// and quests) reach only what was registered. An unknown name gives no scene
// and is reported once.
#pragma once

#include <functional>
#include <string>

namespace cb {

class CCScene;

class TrovSceneRegistry {
 public:
  using Factory = std::function<CCScene*()>;  // an autoreleased scene, or nullptr

  // A later registration of a name replaces the earlier one.
  static void registerScene(const std::string& name, Factory factory);
  static void unregisterScene(const std::string& name);
  static bool contains(const std::string& name);
  // nullptr for an unknown name (said once on stderr per name).
  static CCScene* sceneNamed(const std::string& name);
  // Forgets every registration and every report (tests).
  static void clear();
};

}  // namespace cb
