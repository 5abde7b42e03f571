/*
 * Looks up player-facing texts in the localization table and reads the language's font-size delta.
 */
#include "game/foundation/TrovLocalized.h"

#include <cstdlib>

#include "platform/services/Localization.h"

namespace cb {

std::string trovLocalized(const std::string& key) { return localizedString(key); }

float trovTextSizeDelta() {
  std::string text = trovLocalized("TextSize");
  char* end = nullptr;
  float v = std::strtof(text.c_str(), &end);
  // When no leading number parses, end stays at the start and the delta is 0.
  return end == text.c_str() ? 0.0f : v;
}

}  // namespace cb
