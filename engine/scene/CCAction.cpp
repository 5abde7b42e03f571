/*
 * Base behaviour for actions. startWithTarget records the target and caches it as a node once.
 * stop clears the current target but leaves originalTarget set, and the action manager looks
 * actions up by originalTarget. The base action reports itself done at once, so it finishes after
 * its first step, and the finite-time base has no reverse.
 */
#include "engine/scene/CCAction.h"

#include <cstdio>

#include "engine/scene/CCNode.h"

namespace cb {

// ---- CCAction ----------------------------------------------------------------

CCAction* CCAction::action() { return createAutoreleased<CCAction>(); }

bool CCAction::init() {
  if (!Object::init()) return false;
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
  Ref<CCAction> c = adopt(new CCAction());
  // The copy starts from init, so its targets are empty and only the tag is carried over.
  if (!c->init()) return nullptr;
  c->setTag(tag_);
  return c.detach();
}

void CCAction::startWithTarget(Object* target) {
  originalTarget_ = target_ = target;
  // For a target that is not a node, the cast yields nullptr, so targetNode() is null for the
  // whole run.
  targetNode_ = dynamic_cast<CCNode*>(target);
}

void CCAction::stop() {
  target_ = nullptr;
  targetNode_ = nullptr;
}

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

CCFiniteTimeAction* CCFiniteTimeAction::reverse() const { return nullptr; }

}  // namespace cb
