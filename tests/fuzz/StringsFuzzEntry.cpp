/*
 * Loads the input as a string table's text, then looks up a fixed set of keys and fills each value
 * as a format, both with a large negative number and with a text that holds format specifiers.
 */
#include "tests/fuzz/StringsFuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/services/Localization.h"
#include "tests/fuzz/FuzzCheck.h"

namespace cb::fuzz {

int stringsFuzzOne(const uint8_t* data, size_t size) {
  AutoreleasePool pool;
  StringTable table;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A refused text must say why, but the lookups still run on whatever the table then holds.
  if (!table.loadText(text, &error)) check(!error.empty(), "a refusal without a message");
  // The game asks for its keys and fills the texts it gets as formats.
  for (const char* key : {"%@ft", "GuideForReward", "TextSize", "Buy %@?", "a"}) {
    const std::string value = table.localizedStringForKey(key);
    // A table with no entries must answer each key with the key itself.
    check(table.count() > 0 || value == key, "an empty table gave something but the key");
    formatWithNumber(value, -1234567890123LL);
    formatWithText(value, "%@%d%%");
  }
  return 0;
}

}  // namespace cb::fuzz
