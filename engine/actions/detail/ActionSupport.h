// Helpers shared by the action families' implementations.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/scene/CCNode.h"
#include "platform/foundation/Object.h"

namespace cb::detail {

// The running target as a node, or nullptr (then the action sets nothing).
inline CCNode* nodeTarget(Object* target) { return dynamic_cast<CCNode*>(target); }

// A new action (+1) built through one of its initialisers; nullptr when the
// initialiser refuses. Copies use it to rebuild from their configuration.
template <class T, class F>
T* newAction(F&& init) {
  Ref<T> action = adopt(new T());
  if (!init(action.get())) return nullptr;
  return action.detach();
}

// The integer part of v taken as an unsigned byte: values past 255 or below 0
// (eases overshoot) wrap like a byte instead of being undefined.
inline uint8_t byteOfIntegerPart(float v) {
  if (!(std::fabs(v) < 2147483648.0f)) return 0;
  return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(v)));
}

}  // namespace cb::detail
