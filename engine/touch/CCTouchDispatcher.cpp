#include "engine/touch/CCTouchDispatcher.h"

#include <vector>

namespace cb {

namespace {

using HandlerList = std::vector<Ref<CCTouchHandler>>;

// A dispatch walks a copy of each list: registrations wait until it ends, but a
// priority change re-sorts at once and must not reorder the walk under way.
// Holding the handlers also keeps them, and through them their delegates,
// alive while they are called.
HandlerList snapshot(const Array* array) {
  HandlerList list;
  list.reserve(array->count());
  for (const Ref<Object>& o : *array) list.emplace_back(static_cast<CCTouchHandler*>(o.get()));
  return list;
}

CCTouchHandler* handlerAt(const Array* array, size_t i) {
  return static_cast<CCTouchHandler*>(array->objectAtIndex(i));
}

}  // namespace

bool CCTouchDispatcher::init() {
  // Owned outright, not through a pool: when the dispatcher goes, its
  // handlers and their delegates go with it.
  targetedHandlers_ = adopt(new Array());
  standardHandlers_ = adopt(new Array());
  handlersToAdd_ = adopt(new Array());
  handlersToRemove_ = adopt(new Array());
  locked_ = toAdd_ = toRemove_ = toQuit_ = false;
  dispatchEvents_ = true;

  handlerHelperData_[CCTouchBegan] = {&CCStandardTouchDelegate::ccTouchesBegan, nullptr,
                                      kCCTouchSelectorBeganBit};
  handlerHelperData_[CCTouchMoved] = {&CCStandardTouchDelegate::ccTouchesMoved,
                                      &CCTargetedTouchDelegate::ccTouchMoved,
                                      kCCTouchSelectorMovedBit};
  handlerHelperData_[CCTouchEnded] = {&CCStandardTouchDelegate::ccTouchesEnded,
                                      &CCTargetedTouchDelegate::ccTouchEnded,
                                      kCCTouchSelectorEndedBit};
  handlerHelperData_[CCTouchCancelled] = {&CCStandardTouchDelegate::ccTouchesCancelled,
                                          &CCTargetedTouchDelegate::ccTouchCancelled,
                                          kCCTouchSelectorCancelledBit};
  return true;
}

// ---------------------------------------------------------------- registration

void CCTouchDispatcher::addStandardDelegate(CCStandardTouchDelegate* delegate, int priority) {
  // The handler has to retain the delegate, so it must be an object.
  Object* object = dynamic_cast<Object*>(delegate);
  if (!object) return;
  addHandler(CCStandardTouchHandler::handlerWithDelegate(object, priority), standardHandlers_);
}

void CCTouchDispatcher::addTargetedDelegate(CCTargetedTouchDelegate* delegate, int priority,
                                            bool swallowsTouches) {
  Object* object = dynamic_cast<Object*>(delegate);
  if (!object) return;
  addHandler(CCTargetedTouchHandler::handlerWithDelegate(object, priority, swallowsTouches),
             targetedHandlers_);
}

void CCTouchDispatcher::addHandler(CCTouchHandler* handler, Array* array) {
  if (!handler) return;
  if (!locked_) {
    forceAddHandler(handler, array);
  } else {
    handlersToAdd_->addObject(handler);
    toAdd_ = true;
  }
}

void CCTouchDispatcher::forceAddHandler(CCTouchHandler* handler, Array* array) {
  // Before every handler of equal priority: the last registered is served first.
  size_t index = 0;
  for (size_t i = 0; i < array->count(); ++i)
    if (handlerAt(array, i)->priority() < handler->priority()) ++index;
  array->insertObject(handler, index);
}

void CCTouchDispatcher::removeDelegate(Object* delegate) {
  if (!delegate) return;
  if (!locked_) {
    forceRemoveDelegate(delegate);
    return;
  }
  // An object with no handler has nothing to remove; not retaining it here also
  // keeps an object that unregisters from its destructor from being revived.
  if (!findHandler(delegate)) return;
  handlersToRemove_->addObject(delegate);
  toRemove_ = true;
}

void CCTouchDispatcher::forceRemoveDelegate(Object* delegate) {
  // The removed handlers are released only once both lists are consistent
  // again: releasing one may end its delegate, whose teardown may call us.
  auto takeFirst = [delegate](Array* array) -> Ref<Object> {
    for (size_t i = 0; i < array->count(); ++i) {
      if (handlerAt(array, i)->delegate() != delegate) continue;
      Ref<Object> handler(array->objectAtIndex(i));
      array->removeObjectAtIndex(i);
      return handler;
    }
    return nullptr;
  };
  Ref<Object> targeted = takeFirst(targetedHandlers_);
  Ref<Object> standard = takeFirst(standardHandlers_);
}

void CCTouchDispatcher::removeAllDelegates() {
  if (!locked_)
    forceRemoveAllDelegates();
  else
    toQuit_ = true;
}

void CCTouchDispatcher::forceRemoveAllDelegates() {
  // Each list is emptied before its handlers are released.
  targetedHandlers_->removeAllObjects();
  standardHandlers_->removeAllObjects();
}

CCTouchHandler* CCTouchDispatcher::findHandler(Object* delegate) const {
  for (const Array* array : {targetedHandlers_.get(), standardHandlers_.get()})
    for (size_t i = 0; i < array->count(); ++i)
      if (handlerAt(array, i)->delegate() == delegate) return handlerAt(array, i);
  if (toAdd_)
    for (size_t i = 0; i < handlersToAdd_->count(); ++i)
      if (handlerAt(handlersToAdd_, i)->delegate() == delegate) return handlerAt(handlersToAdd_, i);
  return nullptr;
}

void CCTouchDispatcher::setPriority(int priority, Object* delegate) {
  if (CCTouchHandler* handler = findHandler(delegate)) handler->setPriority(priority);
  // Safe during a dispatch too: it walks its own snapshot of the lists.
  rearrangeHandlers(targetedHandlers_);
  rearrangeHandlers(standardHandlers_);
}

void CCTouchDispatcher::rearrangeHandlers(Array* array) {
  // Stable, so handlers of equal priority keep their order.
  array->sortUsingFunction([](Object* a, Object* b) {
    return static_cast<CCTouchHandler*>(a)->priority() < static_cast<CCTouchHandler*>(b)->priority();
  });
}

// -------------------------------------------------------------------- dispatch

void CCTouchDispatcher::touchesBegan(Set* touches, CCTouchEvent* event) {
  if (dispatchEvents_) this->touches(touches, event, CCTouchBegan);
}
void CCTouchDispatcher::touchesMoved(Set* touches, CCTouchEvent* event) {
  if (dispatchEvents_) this->touches(touches, event, CCTouchMoved);
}
void CCTouchDispatcher::touchesEnded(Set* touches, CCTouchEvent* event) {
  if (dispatchEvents_) this->touches(touches, event, CCTouchEnded);
}
void CCTouchDispatcher::touchesCancelled(Set* touches, CCTouchEvent* event) {
  if (dispatchEvents_) this->touches(touches, event, CCTouchCancelled);
}

void CCTouchDispatcher::touches(Set* touches, CCTouchEvent* event, unsigned touchType) {
  if (!touches || touchType >= kCCTouchMax) return;
  // A callback may drop the last outside reference to any of these.
  Ref<CCTouchDispatcher> keepSelf(this);
  Ref<Set> keepTouches(touches);
  Ref<CCTouchEvent> keepEvent(event);

  // A dispatch started from inside a callback leaves the deferred changes to
  // the outer one, which is still walking the lists.
  const bool wasLocked = locked_;
  locked_ = true;

  HandlerList targeted = snapshot(targetedHandlers_);
  HandlerList standard = snapshot(standardHandlers_);
  const ccTouchHandlerHelperData& helper = handlerHelperData_[touchType];

  // Only when both kinds listen do swallowed touches have to leave the set the
  // standard handlers see; otherwise they get the set as it arrived.
  const bool needsMutableSet = !targeted.empty() && !standard.empty();
  Ref<Set> remaining = needsMutableSet ? adopt(static_cast<Set*>(touches->mutableCopy()))
                                       : Ref<Set>(touches);

  if (!targeted.empty())
    dispatchToTargeted(targeted, touches, needsMutableSet ? remaining.get() : nullptr, event,
                       helper);
  if (!standard.empty() && remaining->count() > 0)
    dispatchToStandard(standard, remaining, event, helper);

  remaining = nullptr;
  locked_ = wasLocked;
  if (!wasLocked) applyDeferredChanges();
}

void CCTouchDispatcher::dispatchToTargeted(const HandlerList& handlers, Set* touches,
                                           Set* remaining, CCTouchEvent* event,
                                           const ccTouchHandlerHelperData& helper) {
  const std::vector<Ref<Object>> touchList(touches->begin(), touches->end());
  for (const Ref<Object>& item : touchList) {
    CCTouch* touch = dynamic_cast<CCTouch*>(item.get());
    if (!touch) continue;
    for (const Ref<CCTouchHandler>& entry : handlers) {
      auto* handler = dynamic_cast<CCTargetedTouchHandler*>(entry.get());
      if (!handler) continue;
      Ref<Object> keepDelegate(handler->delegate());
      CCTargetedTouchDelegate* delegate = handler->targetedDelegate();

      bool claimed = false;
      if (helper.type == kCCTouchSelectorBeganBit) {
        // Asked whatever the mask says: the method is required.
        claimed = delegate && delegate->ccTouchBegan(touch, event);
        if (claimed) handler->claimedTouches()->addObject(touch);
      } else if (handler->claimedTouches()->containsObject(touch)) {
        claimed = true;
        if (delegate && (handler->enabledSelectors() & helper.type))
          (delegate->*helper.touchSel)(touch, event);
        if (helper.type & (kCCTouchSelectorEndedBit | kCCTouchSelectorCancelledBit))
          handler->claimedTouches()->removeObject(touch);
      }

      if (claimed && handler->swallowsTouches()) {
        if (remaining) remaining->removeObject(touch);
        break;
      }
    }
  }
}

void CCTouchDispatcher::dispatchToStandard(const HandlerList& handlers, Set* touches,
                                           CCTouchEvent* event,
                                           const ccTouchHandlerHelperData& helper) {
  for (const Ref<CCTouchHandler>& handler : handlers) {
    if (!(handler->enabledSelectors() & helper.type)) continue;
    Ref<Object> keepDelegate(handler->delegate());
    if (auto* delegate = dynamic_cast<CCStandardTouchDelegate*>(keepDelegate.get()))
      (delegate->*helper.touchesSel)(touches, event);
  }
}

void CCTouchDispatcher::applyDeferredChanges() {
  if (toAdd_) {
    toAdd_ = false;
    const std::vector<Ref<Object>> pending(handlersToAdd_->begin(), handlersToAdd_->end());
    handlersToAdd_->removeAllObjects();
    for (const Ref<Object>& o : pending) {
      auto* handler = static_cast<CCTouchHandler*>(o.get());
      forceAddHandler(handler, handler->isKindOf<CCTargetedTouchHandler>() ? targetedHandlers_.get()
                                                                           : standardHandlers_.get());
    }
  }
  if (toRemove_) {
    toRemove_ = false;
    const std::vector<Ref<Object>> pending(handlersToRemove_->begin(), handlersToRemove_->end());
    handlersToRemove_->removeAllObjects();
    for (const Ref<Object>& delegate : pending) forceRemoveDelegate(delegate.get());
  }
  if (toQuit_) {
    toQuit_ = false;
    forceRemoveAllDelegates();
  }
}

}  // namespace cb
