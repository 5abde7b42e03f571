/*
 * The action hierarchy's root behaviour. A start records the target, stop clears it, and by
 * default an action is done at once and its steps do nothing. The copy methods build a fresh
 * object, hand back the caller's owning reference, and return nullptr when init fails.
 * CCRepeatForever forwards each step to an inner interval action and restarts it whenever it
 * finishes, so the sequence of calls is startWithTarget first and then repeated step.
 */
#include "engine/core/CCAction.h"

#include <cstdio>

#include "engine/core/CCActionInterval.h"

namespace cb {

// ---- CCAction ----------------------------------------------------------------

CCAction* CCAction::action() { return createAutoreleased<CCAction>(); }

bool CCAction::init() {
  if (!Object::init()) return false;
  // Both the target and the original target start empty, and the tag starts as the invalid marker.
  originalTarget_ = target_ = nullptr;
  tag_ = kCCActionTagInvalid;
  return true;
}

std::string CCAction::description() const {
  char buf[128];
  std::snprintf(buf, sizeof buf, "<%s = %p | Tag = %ld>", className(), static_cast<const void*>(this), long(tag_));
  return buf;
}

CCAction* CCAction::copy() const {
  // Only the tag is carried over; the copy has no target until it is started.
  Ref<CCAction> c = adopt(new CCAction());
  if (!c->init()) return nullptr;
  c->setTag(tag_);
  // detach hands the single reference to the caller; on a failed init the Ref releases the object
  // instead.
  return c.detach();
}

// originalTarget_ survives stop(), which clears only target_.
void CCAction::startWithTarget(Object* target) { originalTarget_ = target_ = target; }

void CCAction::stop() { target_ = nullptr; }

bool CCAction::isDone() const { return true; }

void CCAction::step(float) {}

void CCAction::update(float) {}

// ---- CCFiniteTimeAction ------------------------------------------------------

CCFiniteTimeAction* CCFiniteTimeAction::copy() const {
  Ref<CCFiniteTimeAction> c = adopt(new CCFiniteTimeAction());
  if (!c->init()) return nullptr;
  c->setTag(tag_);
  return c.detach();
}

// The base has no reverse; callers must handle nullptr.
CCFiniteTimeAction* CCFiniteTimeAction::reverse() const { return nullptr; }

// ---- CCRepeatForever ---------------------------------------------------------

CCRepeatForever::CCRepeatForever() = default;
CCRepeatForever::~CCRepeatForever() = default;

CCRepeatForever* CCRepeatForever::actionWithAction(CCActionInterval* action) {
  return createAutoreleased<CCRepeatForever>([&](CCRepeatForever* r) { return r->initWithAction(action); });
}

bool CCRepeatForever::initWithAction(CCActionInterval* action) {
  if (!CCAction::init()) return false;
  setInnerAction(action);
  return true;
}

void CCRepeatForever::setInnerAction(CCActionInterval* action) { innerAction_ = action; }

CCRepeatForever* CCRepeatForever::copy() const {
  Ref<CCRepeatForever> c = adopt(new CCRepeatForever());
  // The inner action's copy comes back owned by the caller, so autoreleasing it balances that
  // reference.
  CCActionInterval* inner = innerAction_ ? autoreleased(innerAction_->copy()) : nullptr;
  if (!c->initWithAction(inner)) return nullptr;
  return c.detach();
}

void CCRepeatForever::startWithTarget(Object* target) {
  CCAction::startWithTarget(target);
  if (innerAction_) innerAction_->startWithTarget(target);
}

void CCRepeatForever::step(float dt) {
  if (!innerAction_) return;
  innerAction_->step(dt);
  if (innerAction_->isDone()) {
    // Carry the overshoot into the next pass; the zero step is the restarted
    // action's first tick.
    const float diff = innerAction_->elapsed() - innerAction_->duration();
    innerAction_->startWithTarget(target_);
    innerAction_->step(0.0f);
    // For example, with duration 1 and elapsed 1.25, diff is 0.25: the restart shows t = 0 and
    // then advances to elapsed 0.25.
    innerAction_->step(diff);
  }
}

CCRepeatForever* CCRepeatForever::reverse() const {
  // This wraps the inner action's reverse; with no inner action, or one that cannot reverse, the
  // new repeat has no inner action and its steps do nothing.
  return actionWithAction(innerAction_ ? innerAction_->reverse() : nullptr);
}

}  // namespace cb
