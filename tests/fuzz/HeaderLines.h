// Fuzz input read as response header lines ("Name: value", one a line), as
// the entries over the SDK's header readers take it.
#pragma once

#include <string>

#include "ads/foundation/ADKURL.h"

namespace cb::fuzz {

// Lines without a colon are skipped; blanks after the colon are dropped; a
// later line with the same name wins.
ADKHeaderFields headerFieldsFromLines(const std::string& text);

}  // namespace cb::fuzz
