// The fuzz entries' one assertion. Shared, not a helper of each entry: the
// corpus tests compile several entries of one folder together.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cb::fuzz {

// Stops the run at the first promise a reader broke, naming the entry (by the
// file that checked) and the promise.
inline void check(bool ok, const char* what, const char* file = __builtin_FILE()) {
  if (ok) return;
  const char* slash = std::strrchr(file, '/');
  std::fprintf(stderr, "%s: %s\n", slash ? slash + 1 : file, what);
  std::abort();
}

}  // namespace cb::fuzz
