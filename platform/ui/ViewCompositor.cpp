/*
 * Implements the window root and the compositor that draws a view tree and routes touches to it.
 * WindowView keeps its modal subviews on top and inserts content below them. The compositor
 * advances animations on every draw. It maps each touch identifier to the Touch a view took on
 * going down. Later phases go to that same view, and fingers not in the map are not taken.
 */
#include "platform/ui/ViewCompositor.h"

#include <algorithm>

#include "platform/foundation/Clock.h"
#include "platform/ui/ViewAnimator.h"

namespace cb::ui {

// ---- window view ----------------------------------------------------------------

WindowView* WindowView::windowViewWithFrame(const CGRect& frame) {
  return createAutoreleased<WindowView>([&](WindowView* v) { return v->initWithFrame(frame); });
}

bool WindowView::initWithFrame(const CGRect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setPassesTouchesThrough(true);
  return true;
}

size_t WindowView::modalCount() const {
  // A modal view removed behind our back no longer counts.
  size_t n = 0;
  for (View* v : modal_)
    if (v->superview() == this) ++n;
  return n;
}

void WindowView::addContentView(View* view) {
  if (!view) return;
  modal_.erase(std::remove(modal_.begin(), modal_.end(), view), modal_.end());
  modal_.erase(std::remove_if(modal_.begin(), modal_.end(), [this](View* v) { return v->superview() != this; }),
               modal_.end());
  // Stale modal entries are pruned first so the count matches the block on top. Example: subviews
  // [a, m] with m modal give index 1, so b lands between a and m.
  size_t below = subviews().size() - modal_.size();
  // A view already here is removed before insertion, which shifts the modal block down by one.
  if (view->superview() == this) --below;
  insertSubviewAtIndex(view, below);
}

void WindowView::presentModalView(View* view) {
  if (!view) return;
  modal_.erase(std::remove(modal_.begin(), modal_.end(), view), modal_.end());
  addSubview(view);
  modal_.push_back(view);
}

void WindowView::dismissModalView(View* view) {
  if (!view) return;
  modal_.erase(std::remove(modal_.begin(), modal_.end(), view), modal_.end());
  if (view->superview() == this) view->removeFromSuperview();
}

// ---- compositor -----------------------------------------------------------------

void ViewCompositor::draw(View* root, const CGSize& size, float scale) {
  draw(root, size, scale, WallClock::current().now());
}

void ViewCompositor::draw(View* root, const CGSize& size, float scale, double now) {
  // Runs even when nothing is drawn, so animations and their completions still advance.
  ViewAnimator::shared().update(now);
  if (!root || root->subviews().empty()) {
    if (!root || root->backgroundColor().a <= 0) return;
  }
  if (!drawer_.begin(size, scale)) return;
  Ref<View> keep(root);
  root->drawTree(drawer_, now);
  drawer_.end();
}

bool ViewCompositor::handleInputEvent(View* root, const platform::InputEvent& e) {
  using Type = platform::InputEvent::Type;
  bool began = e.type == Type::TouchBegan;
  bool moved = e.type == Type::TouchMoved;
  bool ended = e.type == Type::TouchEnded;
  bool cancelled = e.type == Type::TouchCancelled;
  if (!began && !moved && !ended && !cancelled) return false;
  CGPoint where = CGPointMake(e.x, e.y);

  if (began) {
    // A finger reported down twice is a new touch.
    views_.erase(e.touchId);
    // The window point is converted into the root's points. A miss returns false and leaves the
    // finger to the GL view, since its later phases find no entry.
    View* hit = root ? root->hitTest(root->convertPointFromView(where, nullptr)) : nullptr;
    if (!hit) return false;
    Ref<Touch> t = adopt(new Touch());
    t->id_ = e.touchId;
    t->phase_ = TouchPhase::Began;
    t->timestamp_ = e.timestamp;
    t->location_ = t->previous_ = where;
    t->view_ = hit;
    views_[e.touchId] = t;
    hit->touchesBegan({t.get()});
    return true;
  }

  auto it = views_.find(e.touchId);
  if (it == views_.end()) return false;  // the GL view's finger
  Ref<Touch> t = it->second;
  t->previous_ = t->location_;
  t->location_ = where;
  t->timestamp_ = e.timestamp;
  Ref<View> view = t->view_;
  if (moved) {
    t->phase_ = TouchPhase::Moved;
    view->touchesMoved({t.get()});
    return true;
  }
  // Erased before the handler runs, so the finger no longer counts as held. The local Refs keep
  // the touch and view alive if the handler edits the tree.
  views_.erase(e.touchId);
  t->phase_ = ended ? TouchPhase::Ended : TouchPhase::Cancelled;
  if (ended) view->touchesEnded({t.get()});
  else view->touchesCancelled({t.get()});
  return true;
}

void ViewCompositor::cancelTouches() {
  // The map is emptied before any handler runs, so a handler that calls back into the compositor
  // sees no held touches.
  auto held = std::move(views_);
  views_.clear();
  for (auto& [id, t] : held) {
    t->phase_ = TouchPhase::Cancelled;
    Ref<View> view = t->view_;
    view->touchesCancelled({t.get()});
  }
}

}  // namespace cb::ui
