// Where a tool finds the game's resources: --resources DIR when given, else
// CINDERBRAMBLE_RESOURCES, else "resources" beside the tool (as the game finds
// them beside its executable), else the directory the build fills for the game.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/foundation/ResourceBundle.h"

namespace cb::tools {

// A folder is the game's resource directory when it holds the main sprite sheet.
inline bool looksLikeGameResources(const std::string& dir) {
  std::error_code ec;
  return !dir.empty() && std::filesystem::is_regular_file(std::filesystem::path(dir) / "Main.plist", ec);
}

// The resource directory, or nullopt after one line on stderr naming where the
// tool looked.
inline std::optional<std::string> findGameResources(const char* tool, const std::string& given) {
  std::vector<std::string> tried;
  if (!given.empty()) {
    tried.push_back(given);
  } else if (const char* env = std::getenv(ResourceBundle::kEnvironmentVariable); env && *env) {
    tried.push_back(env);
  } else {
    tried.push_back(ResourceBundle::defaultResourcePath());
#ifdef CB_BUILT_RESOURCE_DIR
    tried.push_back(CB_BUILT_RESOURCE_DIR);
#endif
  }
  for (const std::string& dir : tried)
    if (looksLikeGameResources(dir)) return dir;
  std::string where;
  for (const std::string& dir : tried) where += (where.empty() ? "" : ", ") + dir;
  std::fprintf(stderr, "%s: no game resources in %s (give --resources DIR or set %s)\n", tool, where.c_str(),
               ResourceBundle::kEnvironmentVariable);
  return std::nullopt;
}

}  // namespace cb::tools
