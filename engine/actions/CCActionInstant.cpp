/*
 * Implements the zero-duration actions, each of which acts once when stepped, whatever time has
 * passed, by calling update(1). The simple ones show, hide, toggle, flip or place the target node.
 * The callback ones call a stored function with the callback target and, depending on the variant,
 * the running node, a data pointer or a held object; others call a stored block. Each subclass
 * init shown here first runs CCActionInstant::init to zero the duration. copy() rebuilds a +1
 * action with the same stored values, so a copy shares callback targets, data and objects with the
 * original.
 */
#include "engine/actions/CCActionInstant.h"

#include <cstdio>
#include <utility>

#include "engine/scene/CCNode.h"
#include "engine/scene/CCProtocols.h"
#include "engine/actions/detail/ActionSupport.h"

namespace cb {

using detail::newAction;
using detail::nodeTarget;

CCActionInstant* CCActionInstant::action() { return createAutoreleased<CCActionInstant>(); }

bool CCActionInstant::init() {
  if (!CCFiniteTimeAction::init()) return false;
  // The duration is forced to 0 after the base init, whatever that init set.
  duration_ = 0;
  return true;
}

// Returns +1: adopt takes the new object's reference and detach hands it to the caller; the result
// is nullptr if init fails.
CCActionInstant* CCActionInstant::copy() const {
  Ref<CCActionInstant> c = adopt(new CCActionInstant());
  if (!c->init()) return nullptr;
  return c.detach();
}

// Instant actions act on their step, whatever its length.
void CCActionInstant::step(float) { update(1.0f); }

// Does nothing; the subclasses put their effect here.
void CCActionInstant::update(float) {}

// The instant base reverses into a plain copy, and autoreleased balances the +1 that copy returns.
CCActionInstant* CCActionInstant::reverse() const { return autoreleased(copy()); }

// ---- visibility, flips, placement ------------------------------------------------

CCShow* CCShow::action() { return createAutoreleased<CCShow>(); }
CCShow* CCShow::copy() const { return newAction<CCShow>([](CCShow* a) { return a->init(); }); }
void CCShow::update(float) {
  // Has no effect when targetNode() gives null.
  if (CCNode* node = targetNode()) node->setVisible(true);
}
// The reverse is Hide, not a restore of the earlier visibility.
CCActionInstant* CCShow::reverse() const { return CCHide::action(); }

CCHide* CCHide::action() { return createAutoreleased<CCHide>(); }
CCHide* CCHide::copy() const { return newAction<CCHide>([](CCHide* a) { return a->init(); }); }
void CCHide::update(float) {
  if (CCNode* node = targetNode()) node->setVisible(false);
}
CCActionInstant* CCHide::reverse() const { return CCShow::action(); }

CCToggleVisibility* CCToggleVisibility::action() { return createAutoreleased<CCToggleVisibility>(); }
CCToggleVisibility* CCToggleVisibility::copy() const {
  return newAction<CCToggleVisibility>([](CCToggleVisibility* a) { return a->init(); });
}
void CCToggleVisibility::update(float) {
  // Flips whatever the visibility is at run time, so running it twice restores the original state.
  if (CCNode* node = targetNode()) node->setVisible(!node->visible());
}

CCFlipX* CCFlipX::actionWithFlipX(bool flip) {
  return createAutoreleased<CCFlipX>([&](CCFlipX* a) { return a->initWithFlipX(flip); });
}
bool CCFlipX::initWithFlipX(bool flip) {
  if (!CCActionInstant::init()) return false;
  flipX_ = flip;
  return true;
}
CCFlipX* CCFlipX::copy() const { return newAction<CCFlipX>([&](CCFlipX* a) { return a->initWithFlipX(flipX_); }); }
void CCFlipX::update(float) {
  // Targets that do not implement CCFlipProtocol are left alone.
  if (auto* flippable = dynamic_cast<CCFlipProtocol*>(target_)) flippable->setFlipX(flipX_);
}
// Sets the opposite flag rather than the target's earlier flip: FlipX(true) reverses to
// FlipX(false) even if the target was already flipped.
CCFlipX* CCFlipX::reverse() const { return actionWithFlipX(!flipX_); }

CCFlipY* CCFlipY::actionWithFlipY(bool flip) {
  return createAutoreleased<CCFlipY>([&](CCFlipY* a) { return a->initWithFlipY(flip); });
}
bool CCFlipY::initWithFlipY(bool flip) {
  if (!CCActionInstant::init()) return false;
  flipY_ = flip;
  return true;
}
CCFlipY* CCFlipY::copy() const { return newAction<CCFlipY>([&](CCFlipY* a) { return a->initWithFlipY(flipY_); }); }
void CCFlipY::update(float) {
  if (auto* flippable = dynamic_cast<CCFlipProtocol*>(target_)) flippable->setFlipY(flipY_);
}
CCFlipY* CCFlipY::reverse() const { return actionWithFlipY(!flipY_); }

CCPlace* CCPlace::actionWithPosition(const CGPoint& position) {
  return createAutoreleased<CCPlace>([&](CCPlace* a) { return a->initWithPosition(position); });
}
bool CCPlace::initWithPosition(const CGPoint& position) {
  if (!CCActionInstant::init()) return false;
  position_ = position;
  return true;
}
CCPlace* CCPlace::copy() const {
  return newAction<CCPlace>([&](CCPlace* a) { return a->initWithPosition(position_); });
}
void CCPlace::update(float) {
  // Sets the position outright; the old position is not kept, and no reverse is defined here.
  if (CCNode* node = targetNode()) node->setPosition(position_);
}

// ---- calls -------------------------------------------------------------------------

CCCallFunc* CCCallFunc::actionWithTarget(Object* target, SelVoid selector) {
  return createAutoreleased<CCCallFunc>([&](CCCallFunc* a) { return a->initWithTarget(target, selector); });
}

bool CCCallFunc::initWithTarget(Object* target, SelVoid selector) {
  if (!CCActionInstant::init()) return false;
  // The callback target is separate from target_, the object the action runs on.
  setTargetCallback(target);
  selector_ = selector;
  return true;
}

void CCCallFunc::execute() {
  // Does nothing when either the callback target or the selector is null.
  if (targetCallback_ && selector_) selector_(targetCallback_);
}

void CCCallFunc::update(float) { execute(); }

CCCallFunc* CCCallFunc::copy() const {
  return newAction<CCCallFunc>([&](CCCallFunc* a) { return a->initWithTarget(targetCallback_, selector_); });
}

std::string CCCallFunc::description() const {
  char buf[256];
  // Formats into a 256-byte buffer, so snprintf cuts longer text short.
  std::snprintf(buf, sizeof buf, "<%s = %p | Tag = %ld | selector = %s>", className(), static_cast<const void*>(this),
                long(tag_), selectorName());
  return buf;
}

// The node the action runs on, which the N and ND variants pass to their callbacks.
CCNode* CCCallFunc::runningNode() const { return targetNode(); }

CCCallFuncN* CCCallFuncN::actionWithTarget(Object* target, Selector selector) {
  return createAutoreleased<CCCallFuncN>([&](CCCallFuncN* a) { return a->initWithTarget(target, selector); });
}

bool CCCallFuncN::initWithTarget(Object* target, Selector selector) {
  // The base selector is left null, and this class's execute calls only selectorN_.
  if (!CCCallFunc::initWithTarget(target, nullptr)) return false;
  selectorN_ = selector;
  return true;
}

void CCCallFuncN::execute() {
  // The callback receives the callback target and the node the action runs on.
  if (targetCallback_ && selectorN_) selectorN_(targetCallback_, runningNode());
}

CCCallFuncN* CCCallFuncN::copy() const {
  return newAction<CCCallFuncN>([&](CCCallFuncN* a) { return a->initWithTarget(targetCallback_, selectorN_); });
}

CCCallFuncND* CCCallFuncND::actionWithTarget(Object* target, Method selector, void* data) {
  return createAutoreleased<CCCallFuncND>([&](CCCallFuncND* a) { return a->initWithTarget(target, selector, data); });
}

bool CCCallFuncND::initWithTarget(Object* target, Method selector, void* data) {
  // Both inherited selectors are left null, and callbackMethod_ is the one that gets called.
  if (!CCCallFuncN::initWithTarget(target, nullptr)) return false;
  data_ = data;
  callbackMethod_ = selector;
  return true;
}

void CCCallFuncND::execute() {
  // data_ is passed through exactly as stored, and copies hand on the same pointer.
  if (targetCallback_ && callbackMethod_) callbackMethod_(targetCallback_, runningNode(), data_);
}

CCCallFuncND* CCCallFuncND::copy() const {
  return newAction<CCCallFuncND>(
      [&](CCCallFuncND* a) { return a->initWithTarget(targetCallback_, callbackMethod_, data_); });
}

CCCallFuncO* CCCallFuncO::actionWithTarget(Object* target, SelObject selector, Object* object) {
  return createAutoreleased<CCCallFuncO>(
      [&](CCCallFuncO* a) { return a->initWithTarget(target, selector, object); });
}

bool CCCallFuncO::initWithTarget(Object* target, SelObject selector, Object* object) {
  if (!CCCallFunc::initWithTarget(target, nullptr)) return false;
  selectorO_ = selector;
  // The object is kept in object_ and passed to the selector on every execute.
  setObject(object);
  return true;
}

void CCCallFuncO::execute() {
  if (targetCallback_ && selectorO_) selectorO_(targetCallback_, object_.get());
}

CCCallFuncO* CCCallFuncO::copy() const {
  // The copy refers to the same object, not to a copy of it.
  return newAction<CCCallFuncO>([&](CCCallFuncO* a) { return a->initWithTarget(targetCallback_, selectorO_, object_); });
}

CCCallBlock* CCCallBlock::actionWithBlock(Block block) {
  // The block is moved through to the stored member rather than copied at creation.
  return createAutoreleased<CCCallBlock>([&](CCCallBlock* a) { return a->initWithBlock(std::move(block)); });
}

bool CCCallBlock::initWithBlock(Block block) {
  if (!CCActionInstant::init()) return false;
  block_ = std::move(block);
  return true;
}

void CCCallBlock::execute() {
  if (block_) block_();
}

void CCCallBlock::update(float) { execute(); }

CCCallBlock* CCCallBlock::copy() const {
  // Copies the stored block, so both actions run the same callable.
  return newAction<CCCallBlock>([&](CCCallBlock* a) { return a->initWithBlock(block_); });
}

CCCallBlockN* CCCallBlockN::actionWithBlock(Block block) {
  return createAutoreleased<CCCallBlockN>([&](CCCallBlockN* a) { return a->initWithBlock(std::move(block)); });
}

bool CCCallBlockN::initWithBlock(Block block) {
  if (!CCActionInstant::init()) return false;
  block_ = std::move(block);
  return true;
}

void CCCallBlockN::execute() {
  // The block receives targetNode(), which the other actions in this file check for null before
  // use.
  if (block_) block_(targetNode());
}

void CCCallBlockN::update(float) { execute(); }

CCCallBlockN* CCCallBlockN::copy() const {
  return newAction<CCCallBlockN>([&](CCCallBlockN* a) { return a->initWithBlock(block_); });
}

CCCallBlockO* CCCallBlockO::actionWithBlock(Block block, Object* object) {
  return createAutoreleased<CCCallBlockO>(
      [&](CCCallBlockO* a) { return a->initWithBlock(std::move(block), object); });
}

bool CCCallBlockO::initWithBlock(Block block, Object* object) {
  if (!CCActionInstant::init()) return false;
  block_ = std::move(block);
  // object is kept in object_ and handed to the block on each execute.
  setObject(object);
  return true;
}

void CCCallBlockO::execute() {
  if (block_) block_(object_.get());
}

void CCCallBlockO::update(float) { execute(); }

CCCallBlockO* CCCallBlockO::copy() const {
  // The copy shares the same block contents and the same object.
  return newAction<CCCallBlockO>([&](CCCallBlockO* a) { return a->initWithBlock(block_, object_); });
}

}  // namespace cb
