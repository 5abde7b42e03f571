// Removal from a per-target list that may be in the middle of being walked by
// index (the scheduler's timers, the action manager's actions): the element
// being called is kept alive by one extra retain until its call returns, and
// the walk index is corrected so that no element is skipped.
#pragma once

#include <cstdint>

#include "engine/base/CCArray.h"

namespace cb::detail {

// Takes the extra retain on `current` once (`held` records it).
inline void holdCurrent(Object* current, bool& held) {
  if (current && !held) {
    current->retain();
    held = true;
  }
}

// Removes slot `index` keeping the order. Unsigned wrap of `walkIndex` from 0
// is intended: the walk's increment lands on the element that moved into the
// removed place.
inline void removeFromWalkedList(ccArray* list, uint32_t index, Object* current, bool& currentHeld,
                                 uint32_t& walkIndex) {
  // Held until the bookkeeping is done: the release may run a destructor.
  Ref<Object> removed(list->elements[index]);
  if (removed.get() == current) holdCurrent(current, currentHeld);
  objectArrayRemoveObjectAtIndex(list, index);
  if (walkIndex >= index) walkIndex--;
}

// Empties the list, holding `current` when it is one of the elements.
inline void removeAllFromWalkedList(ccArray* list, Object* current, bool& currentHeld) {
  if (objectArrayContainsObject(list, current)) holdCurrent(current, currentHeld);
  objectArrayRemoveAllObjects(list);
}

}  // namespace cb::detail
