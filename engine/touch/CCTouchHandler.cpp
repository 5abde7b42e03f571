/*
 * Builds the records the touch dispatcher keeps per registration: the base stores the retained
 * delegate and the priority with an empty phase mask, and each subclass fills the mask from what
 * its delegate declares. Each factory runs the matching init through createAutoreleased, so a
 * handler comes back autoreleased and whoever keeps it must retain it. The standard and targeted
 * handlers find their protocol by dynamic_cast on the stored delegate, so a delegate that adopts
 * neither leaves the mask at zero. The targeted handler also owns a claimed-touch set that each
 * init makes anew.
 */
#include "engine/touch/CCTouchHandler.h"

#include <cstdio>

namespace cb {

CCTouchHandler* CCTouchHandler::handlerWithDelegate(Object* delegate, int priority) {
  return createAutoreleased<CCTouchHandler>(
      [&](CCTouchHandler* h) { return h->initWithDelegate(delegate, priority); });
}

bool CCTouchHandler::initWithDelegate(Object* delegate, int priority) {
  delegate_ = delegate;
  priority_ = priority;
  enabledSelectors_ = 0;
  return true;
}

std::string CCTouchHandler::description() const {
  char buf[128];
  // The buffer holds 128 bytes; snprintf cuts a longer description short instead of writing past
  // it, and the result still ends in a terminator.
  std::snprintf(buf, sizeof buf, "<%s %p delegate %p priority %d selectors 0x%x>", className(),
                static_cast<const void*>(this), static_cast<const void*>(delegate_.get()),
                priority_, static_cast<unsigned>(enabledSelectors_));
  return buf;
}

CCStandardTouchHandler* CCStandardTouchHandler::handlerWithDelegate(Object* delegate,
                                                                    int priority) {
  return createAutoreleased<CCStandardTouchHandler>(
      [&](CCStandardTouchHandler* h) { return h->initWithDelegate(delegate, priority); });
}

bool CCStandardTouchHandler::initWithDelegate(Object* delegate, int priority) {
  if (!CCTouchHandler::initWithDelegate(delegate, priority)) return false;
  // Only the bits inside kCCTouchSelectorAllBits are kept from what the delegate reports.
  if (CCStandardTouchDelegate* d = standardDelegate())
    setEnabledSelectors(d->implementedStandardTouchSelectors() & kCCTouchSelectorAllBits);
  return true;
}

CCStandardTouchDelegate* CCStandardTouchHandler::standardDelegate() const {
  return dynamic_cast<CCStandardTouchDelegate*>(delegate());
}

CCTargetedTouchHandler* CCTargetedTouchHandler::handlerWithDelegate(Object* delegate, int priority,
                                                                    bool swallowsTouches) {
  return createAutoreleased<CCTargetedTouchHandler>([&](CCTargetedTouchHandler* h) {
    return h->initWithDelegate(delegate, priority, swallowsTouches);
  });
}

bool CCTargetedTouchHandler::initWithDelegate(Object* delegate, int priority) {
  // The two-argument override lets the base-class init path build a targeted handler, which then
  // does not swallow touches.
  return initWithDelegate(delegate, priority, false);
}

bool CCTargetedTouchHandler::initWithDelegate(Object* delegate, int priority,
                                              bool swallowsTouches) {
  if (!CCTouchHandler::initWithDelegate(delegate, priority)) return false;
  // A new set on each init, so a re-initialised handler forgets any touches it had claimed before.
  claimedTouches_ = adopt(new Set());
  swallowsTouches_ = swallowsTouches;
  if (CCTargetedTouchDelegate* d = targetedDelegate())
    // ccTouchBegan is required, so its bit is set whatever the delegate declares.
    setEnabledSelectors((d->implementedTargetedTouchSelectors() & kCCTouchSelectorAllBits) |
                        kCCTouchSelectorBeganBit);
  return true;
}

CCTargetedTouchDelegate* CCTargetedTouchHandler::targetedDelegate() const {
  return dynamic_cast<CCTargetedTouchDelegate*>(delegate());
}

}  // namespace cb
