// Whole and real numbers read from command lines and settings text: the whole
// text must be the number, and it must lie in the caller's range.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace cb {

inline bool parseWholeNumber(const char* text, long long low, long long high, long long* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (end == text || *end || errno == ERANGE || v < low || v > high) return false;
  *out = v;
  return true;
}

inline bool parseRealNumber(const char* text, double low, double high, double* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (end == text || *end || errno == ERANGE || !std::isfinite(v) || v < low || v > high) return false;
  *out = v;
  return true;
}

}  // namespace cb
