// Controls: views that turn touches into events sent to their targets
// (touch down, drag inside or outside, touch up inside or outside, cancel,
// value changed), with the states a control shows (highlighted while a
// finger is down on it, disabled, selected).
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/View.h"

namespace cb::ui {

enum ControlEvent : unsigned {
  kControlEventTouchDown = 1u << 0,
  kControlEventTouchDragInside = 1u << 2,
  kControlEventTouchDragOutside = 1u << 3,
  kControlEventTouchUpInside = 1u << 6,
  kControlEventTouchUpOutside = 1u << 7,
  kControlEventTouchCancel = 1u << 8,
  kControlEventValueChanged = 1u << 12,
  kControlEventAllTouchEvents = 0x0FFFu,
  kControlEventAllEvents = 0xFFFFFFFFu,
};

enum ControlState : unsigned {
  kControlStateNormal = 0,
  kControlStateHighlighted = 1u << 0,
  kControlStateDisabled = 1u << 1,
  kControlStateSelected = 1u << 2,
};

class Control : public View {
  CB_OBJECT(Control)
 public:
  static Control* controlWithFrame(const CGRect& frame);

  // The target is not retained (its owner keeps it, as with delegates); the
  // action receives the control.
  void addTarget(Object* target, SelObject action, unsigned events);
  // Removes the target's action for those events (every action of the
  // target when `action` is null; every target when `target` is nullptr).
  void removeTarget(Object* target, SelObject action, unsigned events);
  // The same with a block, for owners that are not objects.
  void addHandler(std::function<void(Control*)> handler, unsigned events);
  // Sends the actions registered for any of `events`, in the order added.
  void sendActionsForControlEvents(unsigned events);

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);
  bool isTracking() const { return tracking_; }
  unsigned state() const;

  // A disabled control takes no touch (they reach what lies beneath).
  View* hitTest(const CGPoint& point) override;
  void touchesBegan(const TouchSet& touches) override;
  void touchesMoved(const TouchSet& touches) override;
  void touchesEnded(const TouchSet& touches) override;
  void touchesCancelled(const TouchSet& touches) override;

 private:
  struct Action {
    Object* target;  // not retained
    SelObject action;
    std::function<void(Control*)> handler;
    unsigned events;
  };
  std::vector<Action> actions_;
  bool enabled_ = true, selected_ = false, highlighted_ = false, tracking_ = false, inside_ = false;
};

}  // namespace cb::ui
