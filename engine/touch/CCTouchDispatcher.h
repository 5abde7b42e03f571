// Routes the view's touches to the objects of the scene that registered for
// them: targeted handlers one touch at a time (claiming and swallowing), then
// standard handlers with the set nobody swallowed, each list by ascending
// priority. The director owns the only dispatcher and makes it the view's
// touch delegate. Main thread only.
#pragma once

#include "engine/touch/CCTouchHandler.h"

namespace cb {

// The dispatch index of each phase.
enum CCTouchType : unsigned {
  CCTouchBegan = 0,
  CCTouchMoved = 1,
  CCTouchEnded = 2,
  CCTouchCancelled = 3,
  kCCTouchMax = 4,
};

// Per phase: the standard and the targeted delegate's method and the phase's bit.
struct ccTouchHandlerHelperData {
  void (CCStandardTouchDelegate::*touchesSel)(Set*, CCTouchEvent*) = nullptr;
  // Null for began: ccTouchBegan answers the claim and is called directly.
  void (CCTargetedTouchDelegate::*touchSel)(CCTouch*, CCTouchEvent*) = nullptr;
  int type = 0;
};

class CCTouchDispatcher : public Object, public CCTouchDelegate {
  CB_OBJECT(CCTouchDispatcher)
 public:
  bool init() override;

  // Registration. The handler retains the delegate. While a dispatch runs,
  // additions, removals and remove-all wait until it ends and are then applied
  // in that order.
  void addStandardDelegate(CCStandardTouchDelegate* delegate, int priority);
  void addTargetedDelegate(CCTargetedTouchDelegate* delegate, int priority, bool swallowsTouches);
  void removeDelegate(Object* delegate);
  void removeAllDelegates();

  // The first handler of the delegate: targeted, then standard, then pending additions.
  CCTouchHandler* findHandler(Object* delegate) const;
  void setPriority(int priority, Object* delegate);

  bool dispatchEvents() const { return dispatchEvents_; }
  void setDispatchEvents(bool dispatchEvents) { dispatchEvents_ = dispatchEvents; }

  // CCTouchDelegate: the view's touches; dropped while dispatchEvents is off.
  void touchesBegan(Set* touches, CCTouchEvent* event) override;
  void touchesMoved(Set* touches, CCTouchEvent* event) override;
  void touchesEnded(Set* touches, CCTouchEvent* event) override;
  void touchesCancelled(Set* touches, CCTouchEvent* event) override;

  // One dispatch of a phase (a CCTouchType index).
  void touches(Set* touches, CCTouchEvent* event, unsigned touchType);

 private:
  void addHandler(CCTouchHandler* handler, Array* array);
  void forceAddHandler(CCTouchHandler* handler, Array* array);
  void forceRemoveDelegate(Object* delegate);
  void forceRemoveAllDelegates();
  void rearrangeHandlers(Array* array);
  void dispatchToTargeted(const std::vector<Ref<CCTouchHandler>>& handlers, Set* touches,
                          Set* remaining, CCTouchEvent* event,
                          const ccTouchHandlerHelperData& helper);
  void dispatchToStandard(const std::vector<Ref<CCTouchHandler>>& handlers, Set* touches,
                          CCTouchEvent* event, const ccTouchHandlerHelperData& helper);
  void applyDeferredChanges();

  Ref<Array> targetedHandlers_;
  Ref<Array> standardHandlers_;
  bool locked_ = false;
  bool toAdd_ = false;
  bool toRemove_ = false;
  Ref<Array> handlersToAdd_;
  Ref<Array> handlersToRemove_;
  bool toQuit_ = false;
  bool dispatchEvents_ = false;
  ccTouchHandlerHelperData handlerHelperData_[kCCTouchMax];
};

}  // namespace cb
