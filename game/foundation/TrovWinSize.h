// The window's size in points, which the game's layouts are placed in.
#pragma once

#include "engine/scene/CCDirector.h"

namespace cb {

inline CGSize winSize() { return CCDirector::sharedDirector()->winSize(); }

}  // namespace cb
