// Handlers: the dispatcher's record of one registration (the retained
// delegate, its priority and the phases it implements).
#pragma once

#include "engine/touch/CCTouchDelegateProtocol.h"

namespace cb {

class CCTouchHandler : public Object {
  CB_OBJECT(CCTouchHandler)
 public:
  static CCTouchHandler* handlerWithDelegate(Object* delegate, int priority);
  // Retains the delegate; the mask starts empty.
  virtual bool initWithDelegate(Object* delegate, int priority);

  Object* delegate() const { return delegate_.get(); }
  void setDelegate(Object* delegate) { delegate_ = delegate; }
  // Lower values are served first.
  int priority() const { return priority_; }
  void setPriority(int priority) { priority_ = priority; }
  // The OR of the phase bits whose method the delegate implements.
  int enabledSelectors() const { return enabledSelectors_; }
  void setEnabledSelectors(int selectors) { enabledSelectors_ = selectors; }

  std::string description() const override;

 private:
  Ref<Object> delegate_;
  int priority_ = 0;
  int enabledSelectors_ = 0;
};

class CCStandardTouchHandler : public CCTouchHandler {
  CB_OBJECT(CCStandardTouchHandler)
 public:
  static CCStandardTouchHandler* handlerWithDelegate(Object* delegate, int priority);
  bool initWithDelegate(Object* delegate, int priority) override;

  // nullptr when the delegate does not adopt the standard protocol.
  CCStandardTouchDelegate* standardDelegate() const;
};

class CCTargetedTouchHandler : public CCTouchHandler {
  CB_OBJECT(CCTargetedTouchHandler)
 public:
  static CCTargetedTouchHandler* handlerWithDelegate(Object* delegate, int priority,
                                                     bool swallowsTouches);
  bool initWithDelegate(Object* delegate, int priority) override;
  bool initWithDelegate(Object* delegate, int priority, bool swallowsTouches);

  bool swallowsTouches() const { return swallowsTouches_; }
  void setSwallowsTouches(bool swallows) { swallowsTouches_ = swallows; }
  // The touches this handler claimed at their beginning and that have not ended yet.
  Set* claimedTouches() const { return claimedTouches_.get(); }

  // nullptr when the delegate does not adopt the targeted protocol.
  CCTargetedTouchDelegate* targetedDelegate() const;

 private:
  bool swallowsTouches_ = false;
  Ref<Set> claimedTouches_;
};

}  // namespace cb
