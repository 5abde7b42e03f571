/*
 * Each target has one hash element in a table, and that element holds an array of retained actions
 * in start order. update walks the table every frame and steps each action of each unpaused
 * target. Removals go through the walked-list helpers. If the removed action is the one being
 * stepped, it is marked salvaged instead of dropped, and update releases it once its step returns.
 * An element emptied while it is the current target gets currentTargetSalvaged_ and is deleted
 * when its turn ends. Any other emptied element is unlinked at once and kept as a spare, which
 * addAction reuses before allocating.
 */
#include "engine/scene/CCActionManager.h"

#include "engine/scene/CCDirector.h"

#include <cstdio>
#include <memory>

#include "engine/scene/CCAction.h"
#include "engine/scene/detail/WalkedList.h"

namespace cb {

namespace {
constexpr uint32_t kInitialActionCapacity = 4;
}

CCActionManager::~CCActionManager() { removeAllActions(); }

std::string CCActionManager::description() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "<%s = %p>", className(), static_cast<const void*>(this));
  return buf;
}

void CCActionManager::actionAllocWithHashElement(HashElement* element) {
  // The array gets four slots on first use, and a full array is doubled here, so the append in
  // addAction always has room.
  if (!element->actions) element->actions = objectArrayCreate(kInitialActionCapacity);
  else if (element->actions->count == element->actions->capacity) objectArrayDoubleCapacity(element->actions);
}

void CCActionManager::deleteHashElement(HashElement* element) {
  // Out of the table first: releasing the actions and then the target may call back in.
  HashElementTable::Spare spare = targets_.extractSpare(element->target.get());
  if (element->actions) objectArrayRemoveAllObjects(element->actions);
  // The target reference is moved out and dropped only after every field is reset, so anything its
  // release sets off finds a cleared element.
  Ref<Object> target = std::move(element->target);
  element->actionIndex = 0;
  element->currentActionSalvaged = false;
  element->paused = false;
  element->currentAction = nullptr;
  target = nullptr;
  // Kept with its room for actions: a sprite whose actions stop and start
  // again (a blow every few seconds) costs no allocation.
  targets_.keep(std::move(spare));
}

void CCActionManager::addAction(CCAction* action, Object* target, bool paused) {
  if (!action || !target) return;
  HashElement* element = targets_.find(target);
  if (!element) {
    // A spare left by deleteHashElement is reused before a new element is allocated.
    element = targets_.insertSpare(target);
    if (!element) element = targets_.insert(target, std::make_unique<HashElement>());
    element->paused = paused;  // an existing element keeps its own flag
    element->target = target;
  }
  actionAllocWithHashElement(element);
  objectArrayAppendObject(element->actions, action);
  // Held so the action stays alive through startWithTarget, even if the start removes it from the
  // manager again.
  Ref<CCAction> hold(action);
  action->startWithTarget(target);
}

void CCActionManager::removeAllActions() {
  for (HashElement* e = targets_.first(); e;) {
    // next is read first, because removing a target's actions deletes its element unless that
    // target is being stepped.
    HashElement* next = e->tableNext;
    removeAllActionsFromTarget(e->target.get());
    e = next;
  }
}

void CCActionManager::removeAllActionsFromTarget(Object* target) {
  if (!target) return;
  HashElement* element = targets_.find(target);
  if (!element) return;
  if (element->actions) {
    detail::removeAllFromWalkedList(element->actions, element->currentAction, element->currentActionSalvaged);
  }
  // While update is on this element, deleting it would pull it from under the loop, so the flag
  // defers the deletion to the end of its turn.
  if (element == currentTarget_) currentTargetSalvaged_ = true;
  else deleteHashElement(element);
}

void CCActionManager::removeActionAtIndex(uint32_t index, HashElement* element) {
  detail::removeFromWalkedList(element->actions, index, element->currentAction, element->currentActionSalvaged,
                               element->actionIndex);
  if (element->actions->count == 0) {
    if (element == currentTarget_) currentTargetSalvaged_ = true;
    else deleteHashElement(element);
  }
}

void CCActionManager::removeAction(CCAction* action) {
  if (!action) return;
  // Looked up by originalTarget, which stop leaves set, so an action can still be found after it
  // has stopped.
  HashElement* element = targets_.find(action->originalTarget());
  if (!element || !element->actions) return;
  uint32_t index = objectArrayIndexOfObject(element->actions, action);
  if (index != kCCArrayNotFound) removeActionAtIndex(index, element);
}

void CCActionManager::removeActionByTag(int tag, Object* target) {
  HashElement* element = target ? targets_.find(target) : nullptr;
  if (!element || !element->actions) return;
  // The limit is fixed, but the loop returns right after the first removal, so the shrunk array is
  // never read past its end.
  const uint32_t limit = element->actions->count;
  for (uint32_t i = 0; i < limit; ++i) {
    auto* action = static_cast<CCAction*>(element->actions->elements[i]);
    if (action->tag() == tag && action->originalTarget() == target) {
      removeActionAtIndex(i, element);
      return;
    }
  }
}

CCAction* CCActionManager::getActionByTag(int tag, Object* target) const {
  const HashElement* element = target ? targets_.find(target) : nullptr;
  if (!element || !element->actions) return nullptr;
  for (Object* o : CCArrayRange{element->actions}) {
    auto* action = static_cast<CCAction*>(o);
    if (action->tag() == tag) return action;
  }
  return nullptr;
}

uint32_t CCActionManager::numberOfRunningActionsInTarget(Object* target) const {
  const HashElement* element = target ? targets_.find(target) : nullptr;
  return element && element->actions ? element->actions->count : 0;
}

void CCActionManager::pauseTarget(Object* target) {
  // Only the element is flagged. Its actions stay in place, and update skips them until
  // resumeTarget.
  if (HashElement* element = target ? targets_.find(target) : nullptr) element->paused = true;
}

void CCActionManager::resumeTarget(Object* target) {
  if (HashElement* element = target ? targets_.find(target) : nullptr) element->paused = false;
}

Set* CCActionManager::pauseAllRunningActions() {
  Set* paused = Set::set();
  for (HashElement* e = targets_.first(); e; e = e->tableNext) {
    // Only targets not already paused are collected. Example: if A was paused earlier and B is
    // running, the set holds only B, so resumeTargets on it leaves A paused.
    if (!e->paused) {
      e->paused = true;
      paused->addObject(e->target.get());
    }
  }
  return paused;
}

void CCActionManager::resumeTargets(Set* targets) {
  if (!targets) return;
  for (const Ref<Object>& target : *targets) resumeTarget(target.get());
}

void CCActionManager::update(float dt) {
  // An action's step may drop the last outside reference to this manager, so the manager holds
  // itself for the frame.
  Ref<CCActionManager> keepAlive(this);
  for (HashElement* e = targets_.first(); e;) {
    currentTarget_ = e;
    currentTargetSalvaged_ = false;
    if (!e->paused) {
      // The count is read on every pass: actions added now are stepped in this frame.
      for (e->actionIndex = 0; e->actions && e->actionIndex < e->actions->count; ++e->actionIndex) {
        auto* action = static_cast<CCAction*>(e->actions->elements[e->actionIndex]);
        e->currentAction = action;
        e->currentActionSalvaged = false;
        action->step(dt);
        if (e->currentActionSalvaged) {
          // Removed during its own step: drop the reference that kept it alive.
          action->release();
        } else if (action->isDone()) {
          action->stop();
          if (e->currentActionSalvaged) {
            // It removed itself in stop.
            action->release();
          } else {
            // Cleared first, so removeAction does not treat this action as the one being stepped.
            e->currentAction = nullptr;
            removeAction(action);
          }
        }
        e->currentAction = nullptr;
      }
    }
    // next is read before deleteHashElement unlinks e from the table.
    HashElement* next = e->tableNext;
    // An element emptied during its turn goes now, unless it gained an action meanwhile.
    if (currentTargetSalvaged_ && (!e->actions || e->actions->count == 0)) deleteHashElement(e);
    e = next;
  }
  // Outside update no element is current, so removals delete emptied elements at once.
  currentTarget_ = nullptr;
}

}  // namespace cb

namespace cb {

// Forwards to the shared director, whose init makes the manager and schedules it.
CCActionManager* CCActionManager::sharedManager() { return CCDirector::sharedDirector()->actionManager(); }

}  // namespace cb
