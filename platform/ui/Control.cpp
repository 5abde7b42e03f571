/*
 * Holds a list of actions, each either a target with an action or a handler, with an event mask,
 * and turns touches into those events. touchesBegan starts tracking and highlights the control;
 * touchesMoved updates whether the touch is inside and highlights to match; touchesEnded and
 * touchesCancelled stop tracking, clear the highlight and send the up or cancel event. state()
 * combines the highlighted, disabled and selected flags into one mask.
 */
#include "platform/ui/Control.h"

#include <algorithm>

namespace cb::ui {

Control* Control::controlWithFrame(const CGRect& frame) {
  return createAutoreleased<Control>([&](Control* c) { return c->initWithFrame(frame); });
}

void Control::addTarget(Object* target, SelObject action, unsigned events) {
  // A null action or an empty event mask adds nothing.
  if (!action || !events) return;
  // The same target and action merges the new events into the existing entry instead of adding a
  // duplicate; handler entries never merge.
  for (Action& a : actions_)
    if (a.target == target && a.action == action && !a.handler) {
      a.events |= events;
      return;
    }
  actions_.push_back({target, action, nullptr, events});
}

void Control::removeTarget(Object* target, SelObject action, unsigned events) {
  for (Action& a : actions_) {
    if (a.handler) continue;
    // A null target or null action matches any. Entries left with no events are erased below, and
    // handler entries are never touched here.
    if (target && a.target != target) continue;
    if (action && a.action != action) continue;
    a.events &= ~events;
  }
  actions_.erase(std::remove_if(actions_.begin(), actions_.end(), [](const Action& a) { return a.events == 0; }),
                 actions_.end());
}

void Control::addHandler(std::function<void(Control*)> handler, unsigned events) {
  if (handler && events) actions_.push_back({nullptr, nullptr, std::move(handler), events});
}

void Control::sendActionsForControlEvents(unsigned events) {
  // An action may remove actions or the control itself.
  Ref<Control> keep(this);
  // Iterating a copy lets an action add or remove entries safely; those changes take effect from
  // the next send.
  std::vector<Action> snapshot = actions_;
  for (const Action& a : snapshot) {
    if (!(a.events & events)) continue;
    // An entry without a handler and without a target is skipped.
    if (a.handler) a.handler(this);
    else if (a.target) a.action(a.target, this);
  }
}

void Control::setEnabled(bool enabled) {
  enabled_ = enabled;
  // Disabling clears the highlight, so a disabled control is never shown pressed.
  if (!enabled) setHighlighted(false);
}

void Control::setSelected(bool selected) { selected_ = selected; }
void Control::setHighlighted(bool highlighted) { highlighted_ = highlighted; }

unsigned Control::state() const {
  unsigned s = kControlStateNormal;
  if (highlighted_) s |= kControlStateHighlighted;
  if (!enabled_) s |= kControlStateDisabled;
  if (selected_) s |= kControlStateSelected;
  return s;
}

View* Control::hitTest(const CGPoint& point) {
  // A disabled control is never the hit view.
  if (!enabled_) return nullptr;
  return View::hitTest(point);
}

void Control::touchesBegan(const TouchSet& touches) {
  if (touches.empty() || !enabled_) return;
  tracking_ = true;
  inside_ = true;
  setHighlighted(true);
  sendActionsForControlEvents(kControlEventTouchDown);
}

void Control::touchesMoved(const TouchSet& touches) {
  if (touches.empty() || !tracking_) return;
  // Only the first touch in the set decides whether the touch is inside.
  inside_ = pointInside(touches.front()->locationInView(this));
  setHighlighted(inside_);
  sendActionsForControlEvents(inside_ ? kControlEventTouchDragInside : kControlEventTouchDragOutside);
}

void Control::touchesEnded(const TouchSet& touches) {
  if (touches.empty() || !tracking_) return;
  tracking_ = false;
  bool inside = pointInside(touches.front()->locationInView(this));
  setHighlighted(false);
  // If the control was disabled mid-touch, tracking still ends but no up event is sent.
  if (enabled_) sendActionsForControlEvents(inside ? kControlEventTouchUpInside : kControlEventTouchUpOutside);
}

void Control::touchesCancelled(const TouchSet& touches) {
  (void)touches;
  // A cancel arriving while the control is not tracking is ignored.
  if (!tracking_) return;
  tracking_ = false;
  setHighlighted(false);
  sendActionsForControlEvents(kControlEventTouchCancel);
}

}  // namespace cb::ui
