// Process-wide values the director owns and every drawing part reads.
#pragma once

namespace cb {

// Pixels per point (1 or 2); changed only through the director.
extern float globalContentScaleFactor;
// GL draw calls issued in the current frame; the statistics show and reset it.
extern unsigned globalDrawCount;

inline float CC_CONTENT_SCALE_FACTOR() { return globalContentScaleFactor; }

}  // namespace cb
