// The level generator's draws: a whole number from min to max, from the
// game's random source.
#pragma once

#include <cstdint>

#include "game/foundation/TrovCommonUtil.h"

namespace cb {

inline uint32_t rnd(uint32_t min, uint32_t max) { return TrovCommonUtil::randWithMinValue(min, max); }

}  // namespace cb
