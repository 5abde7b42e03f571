// Texts the player sees are keys of the main string table.
#pragma once

#include <string>

namespace cb {

// The translation of `key`, or the key itself when the table has none.
std::string trovLocalized(const std::string& key);
// The font-size delta of the language ("TextSize"), 0 when there is none.
float trovTextSizeDelta();

}  // namespace cb
