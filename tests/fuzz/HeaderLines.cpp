/*
 * Splits text on newlines into a header map, cutting each line at its first colon.
 */
#include "tests/fuzz/HeaderLines.h"

namespace cb::fuzz {

ADKHeaderFields headerFieldsFromLines(const std::string& text) {
  ADKHeaderFields headers;
  // Running up to size inclusive also reads the piece after the last newline: "A: 1\nB" gives A =
  // "1", then "B", with no colon, is skipped.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      size_t value = line.find_first_not_of(' ', colon + 1);
      headers[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    start = end + 1;
  }
  return headers;
}

}  // namespace cb::fuzz
