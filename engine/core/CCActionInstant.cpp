/*
 * Instant action behaviour: a zero duration, every step delivering update(1), and reverse yielding
 * a copy.
 */
#include "engine/core/CCActionInstant.h"

namespace cb {

CCActionInstant* CCActionInstant::action() { return createAutoreleased<CCActionInstant>(); }

bool CCActionInstant::init() {
  if (!CCFiniteTimeAction::init()) return false;
  duration_ = 0;
  return true;
}

CCActionInstant* CCActionInstant::copy() const {
  Ref<CCActionInstant> c = adopt(new CCActionInstant());
  // Unlike CCAction::copy, the tag is not carried over.
  if (!c->init()) return nullptr;
  return c.detach();
}

// Instant actions act on their step, whatever its length.
void CCActionInstant::step(float) { update(1.0f); }

void CCActionInstant::update(float) {}

// The copy is autoreleased, so the caller gets no owning reference.
CCActionInstant* CCActionInstant::reverse() const { return autoreleased(copy()); }

}  // namespace cb
