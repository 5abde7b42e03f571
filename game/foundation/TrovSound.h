// The game's sound manager in one call: null until the services hold one
// (a test that starts none), so callers check before playing.
#pragma once

#include "game/foundation/TrovSoundManager.h"

namespace cb {

inline TrovSoundManager* sound() { return TrovSoundManager::sm(); }

}  // namespace cb
