// Compiled only by the Layers tests: a library that links the action classes
// sees their header, one that stops at the scene layer below them does not.
#include "engine/actions/CCActionInterval.h"
