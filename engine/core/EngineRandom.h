// The engine's source of random numbers, kept behind one function so that it
// can move to the seeded process streams without touching its callers.
#pragma once

#include <cstdlib>

namespace cb {

// 0 ... 2^31 - 1, like the C library's random().
inline long engineRandom() { return ::random(); }

}  // namespace cb
