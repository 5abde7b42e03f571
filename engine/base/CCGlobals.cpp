/*
 * Defines the director's shared globals with their start values: scale factor 1 and no draw calls
 * yet.
 */
#include "engine/base/CCGlobals.h"

namespace cb {

float globalContentScaleFactor = 1.0f;
unsigned globalDrawCount = 0;

}  // namespace cb
