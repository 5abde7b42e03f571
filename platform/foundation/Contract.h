// Calls outside a method's contract (a nil element, an index past the end):
// a debug build stops at the faulty call with a message; a release build
// turns the call into nothing, never into a memory error.
#pragma once

namespace cb::detail {

[[noreturn]] void contractBroken(const char* what, const char* file, int line);

inline bool contractHolds(bool holds, const char* what, const char* file, int line) {
#ifndef NDEBUG
  if (!holds) contractBroken(what, file, line);
#else
  (void)what;
  (void)file;
  (void)line;
#endif
  return holds;
}

}  // namespace cb::detail

// True when the condition holds; use as `if (!CB_CONTRACT(obj, "...")) return;`.
#define CB_CONTRACT(condition, what) ::cb::detail::contractHolds(static_cast<bool>(condition), what, __FILE__, __LINE__)
