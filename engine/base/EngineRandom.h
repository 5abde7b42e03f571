// The engine's source of random numbers, kept behind one function so that
// every engine part draws from the same place.
#pragma once

#include "platform/foundation/Random.h"

namespace cb {

// 0 ... 2^31 - 1, like the C library's random(), from the process stream.
inline long engineRandom() { return randomLong(); }

}  // namespace cb
