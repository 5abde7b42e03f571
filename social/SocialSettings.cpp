/*
 * Reads a social string setting, falling back to its declared default.
 */
#include "social/SocialSettings.h"

namespace cb::settings {

std::string socialSetting(const StringSetting& key) {
  auto s = Settings::current();
  return s ? s->get(key) : std::string(key.defaultValue);
}

}  // namespace cb::settings
