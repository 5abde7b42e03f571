// The touch protocols: what the view calls (CCTouchDelegate) and what objects
// of the scene implement to receive touches from the dispatcher.
//
// A delegate registered with the dispatcher must also be an Object, because
// its handler retains it. Optional methods have empty default bodies, so every
// phase is delivered unless a delegate narrows the mask of phase bits below;
// overriding a method is then enough to receive its phase.
#pragma once

#include "engine/touch/CCTouch.h"

namespace cb {

// One bit per touch phase; the same values mark the methods a delegate implements.
enum : int {
  kCCTouchSelectorBeganBit = 1 << 0,
  kCCTouchSelectorMovedBit = 1 << 1,
  kCCTouchSelectorEndedBit = 1 << 2,
  kCCTouchSelectorCancelledBit = 1 << 3,
  kCCTouchSelectorAllBits = kCCTouchSelectorBeganBit | kCCTouchSelectorMovedBit |
                            kCCTouchSelectorEndedBit | kCCTouchSelectorCancelledBit,
};

// One touch at a time. Answering true from ccTouchBegan claims the touch: its
// later phases then come to this delegate.
class CCTargetedTouchDelegate {
 public:
  virtual ~CCTargetedTouchDelegate() = default;

  virtual bool ccTouchBegan(CCTouch* touch, CCTouchEvent* event) = 0;
  virtual void ccTouchMoved(CCTouch*, CCTouchEvent*) {}
  virtual void ccTouchEnded(CCTouch*, CCTouchEvent*) {}
  virtual void ccTouchCancelled(CCTouch*, CCTouchEvent*) {}

  // The phases this delegate is called for: all of them unless it narrows
  // the mask. ccTouchBegan is required, so its bit is always added.
  virtual int implementedTargetedTouchSelectors() const { return kCCTouchSelectorAllBits; }
};

// The whole set of touches of a phase that no targeted handler swallowed.
class CCStandardTouchDelegate {
 public:
  virtual ~CCStandardTouchDelegate() = default;

  virtual void ccTouchesBegan(Set*, CCTouchEvent*) {}
  virtual void ccTouchesMoved(Set*, CCTouchEvent*) {}
  virtual void ccTouchesEnded(Set*, CCTouchEvent*) {}
  virtual void ccTouchesCancelled(Set*, CCTouchEvent*) {}

  // The phases this delegate is called for: all of them unless it narrows
  // the mask.
  virtual int implementedStandardTouchSelectors() const { return kCCTouchSelectorAllBits; }
};

// What the view calls with the platform's touches; the dispatcher implements it.
class CCTouchDelegate {
 public:
  virtual ~CCTouchDelegate() = default;

  virtual void touchesBegan(Set* touches, CCTouchEvent* event) = 0;
  virtual void touchesMoved(Set* touches, CCTouchEvent* event) = 0;
  virtual void touchesEnded(Set* touches, CCTouchEvent* event) = 0;
  virtual void touchesCancelled(Set* touches, CCTouchEvent* event) = 0;
};

}  // namespace cb
