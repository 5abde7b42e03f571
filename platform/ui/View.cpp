/*
 * Implements the view tree. Each setter reports its change to ViewAnimator::propertyWillChange
 * before storing the model value (bounds, centre, transform, alpha). A separate presentation copy
 * is written by the animator and read by drawTree. Subviews are held by Ref and point back to a
 * superview they do not retain, so tree edits hold a local Ref while a view is detached. Hit
 * testing and point conversion chain each view's own-to-superview transform up to the root.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/ViewAnimator.h"
#include "platform/ui/ViewDrawer.h"

namespace cb::ui {

namespace {
// Views this transparent neither draw nor take touches.
constexpr float kInvisibleAlpha = 0.01f;
}  // namespace

// ---- touch ----------------------------------------------------------------------

CGPoint Touch::locationInView(const View* view) const {
  return view ? view->convertPointFromView(location_, nullptr) : location_;
}

CGPoint Touch::previousLocationInView(const View* view) const {
  return view ? view->convertPointFromView(previous_, nullptr) : previous_;
}

// ---- view -----------------------------------------------------------------------

View* View::viewWithFrame(const CGRect& frame) {
  return createAutoreleased<View>([&](View* v) { return v->initWithFrame(frame); });
}

View::View() = default;

View::~View() {
  // Children do not retain their superview, so each back pointer is cleared here; a subview that
  // outlives this view becomes a root.
  for (auto& v : subviews_) v->superview_ = nullptr;
}

bool View::initWithFrame(const CGRect& frame) {
  // Example: frame (10, 20, 100, 50) gives bounds (0, 0, 100, 50) and centre (60, 45); a negative
  // size is made positive first.
  CGRect f = CGRectStandardize(frame);
  bounds_ = CGRectMake(0, 0, f.size.width, f.size.height);
  center_ = CGPointMake(CGRectGetMidX(f), CGRectGetMidY(f));
  // The presentation is set directly, not through the animator, so a new view shows its geometry
  // at once instead of animating from zero.
  syncPresentation();
  return true;
}

void View::syncPresentation() {
  presentation_.center = center_;
  presentation_.bounds = bounds_;
  presentation_.transform = transform_;
  presentation_.alpha = alpha_;
}

CGRect View::frame() const {
  // The bounds are centred on the origin, and their origin plays no part. Example: bounds 100 by
  // 50 and centre (60, 45) give the frame (10, 20, 100, 50).
  CGRect local = CGRectMake(-bounds_.size.width / 2, -bounds_.size.height / 2, bounds_.size.width, bounds_.size.height);
  CGRect r = CGAffineTransformIsIdentity(transform_) ? local : CGRectApplyAffineTransform(local, transform_);
  return CGRectOffset(r, center_.x, center_.y);
}

void View::setFrame(const CGRect& frame) {
  CGRect f = CGRectStandardize(frame);
  CGPoint c = CGPointMake(CGRectGetMidX(f), CGRectGetMidY(f));
  CGRect b = CGRectMake(bounds_.origin.x, bounds_.origin.y, f.size.width, f.size.height);
  if (!CGAffineTransformIsIdentity(transform_)) {
    // The frame of a transformed view only moves it.
    b = bounds_;
  }
  // Reported before storing, because the animator reads the presented value as the animation's
  // start or, outside a block, moves the presentation straight to the new value.
  ViewAnimator::shared().propertyWillChange(this, AnimatedProperty::Center, &c);
  center_ = c;
  ViewAnimator::shared().propertyWillChange(this, AnimatedProperty::Bounds, &b);
  bounds_ = b;
}

void View::setBounds(const CGRect& bounds) {
  CGRect b = CGRectStandardize(bounds);
  ViewAnimator::shared().propertyWillChange(this, AnimatedProperty::Bounds, &b);
  bounds_ = b;
}

void View::setCenter(const CGPoint& center) {
  CGPoint c = center;
  ViewAnimator::shared().propertyWillChange(this, AnimatedProperty::Center, &c);
  center_ = c;
}

void View::setTransform(const CGAffineTransform& transform) {
  CGAffineTransform t = transform;
  ViewAnimator::shared().propertyWillChange(this, AnimatedProperty::Transform, &t);
  transform_ = t;
}

void View::setAlpha(float alpha) {
  float a = std::clamp(alpha, 0.0f, 1.0f);
  ViewAnimator::shared().propertyWillChange(this, AnimatedProperty::Alpha, &a);
  alpha_ = a;
}

void View::setBackgroundImage(ViewTexture* image) { backgroundImage_ = image; }

// ---- tree -----------------------------------------------------------------------

void View::addSubview(View* view) {
  if (!view || view == this) return;
  // For a view already here, size - 1 is the end once insertSubviewAtIndex has removed it, so the
  // view still ends up on top.
  insertSubviewAtIndex(view, view->superview_ == this ? subviews_.size() - 1 : subviews_.size());
}

void View::insertSubviewAtIndex(View* view, size_t index) {
  if (!view || view == this || isDescendantOfView(view)) return;
  // Removing the view from its old superview drops that reference, which may be its last, so it is
  // held here first.
  Ref<View> keep(view);
  view->removeFromSuperview();
  // Clamped after the removal, since removing from this same list shortens it.
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
  view->superview_ = this;
}

void View::bringSubviewToFront(View* view) {
  if (view && view->superview_ == this) insertSubviewAtIndex(view, subviews_.size());
}

void View::sendSubviewToBack(View* view) {
  if (view && view->superview_ == this) insertSubviewAtIndex(view, 0);
}

void View::removeFromSuperview() {
  View* parent = superview_;
  if (!parent) return;
  Ref<View> keep(this);
  superview_ = nullptr;
  auto& list = parent->subviews_;
  list.erase(std::remove_if(list.begin(), list.end(), [this](const Ref<View>& v) { return v.get() == this; }),
             list.end());
}

bool View::isDescendantOfView(const View* view) const {
  for (const View* v = this; v; v = v->superview_)
    if (v == view) return true;
  return false;
}

View* View::viewWithTag(int tag) {
  if (tag_ == tag) return this;
  for (auto& v : subviews_)
    if (View* found = v->viewWithTag(tag)) return found;
  return nullptr;
}

// ---- touches --------------------------------------------------------------------

bool View::pointInside(const CGPoint& point) const {
  return point.x >= bounds_.origin.x && point.y >= bounds_.origin.y && point.x < CGRectGetMaxX(bounds_) &&
         point.y < CGRectGetMaxY(bounds_);
}

View* View::hitTest(const CGPoint& point) {
  if (hidden_ || !userInteractionEnabled_ || alpha_ < kInvisibleAlpha) return nullptr;
  bool inside = pointInside(point);
  // A view that does not clip still asks its subviews about outside points, so a subview hanging
  // past its bounds can take touches.
  if (!inside && clipsToBounds_) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    View* sub = it->get();
    CGPoint p = CGPointApplyAffineTransform(point, sub->transformFromSuperview());
    if (View* hit = sub->hitTest(p)) return hit;
  }
  // A see-through view answers only through its subviews; otherwise it takes a point in its bounds
  // that no subview took.
  return inside && !passesTouchesThrough_ ? this : nullptr;
}

void View::touchesBegan(const TouchSet& touches) {
  if (superview_) superview_->touchesBegan(touches);
}
void View::touchesMoved(const TouchSet& touches) {
  if (superview_) superview_->touchesMoved(touches);
}
void View::touchesEnded(const TouchSet& touches) {
  if (superview_) superview_->touchesEnded(touches);
}
void View::touchesCancelled(const TouchSet& touches) {
  if (superview_) superview_->touchesCancelled(touches);
}

// ---- coordinates ----------------------------------------------------------------

CGAffineTransform View::transformFromSuperviewUsing(const CGPoint& center, const CGRect& bounds,
                                                    const CGAffineTransform& transform) const {
  // Own points -> superview: move the bounds' centre to the origin, apply the
  // transform, move to the centre.
  CGAffineTransform toSuper = CGAffineTransformMakeTranslation(-CGRectGetMidX(bounds), -CGRectGetMidY(bounds));
  // Example: bounds (0, 0, 100, 50), centre (60, 45) and no transform map (0, 0) to (-50, -25),
  // then to (10, 20).
  toSuper = CGAffineTransformConcat(toSuper, transform);
  toSuper = CGAffineTransformConcat(toSuper, CGAffineTransformMakeTranslation(center.x, center.y));
  return toSuper;
}

CGAffineTransform View::transformFromSuperview() const {
  // Built from model values, so hit testing sees where the view is going, not where an animation
  // shows it.
  return CGAffineTransformInvert(transformFromSuperviewUsing(center_, bounds_, transform_));
}

CGAffineTransform View::transformToWindow() const {
  CGAffineTransform t = CGAffineTransformIdentity;
  // The loop stops at the view without a superview, so the root's own transform is left out and
  // its points are the window's points.
  for (const View* v = this; v && v->superview_; v = v->superview_)
    t = CGAffineTransformConcat(t, v->transformFromSuperviewUsing(v->center_, v->bounds_, v->transform_));
  return t;
}

CGPoint View::convertPointToView(const CGPoint& point, const View* view) const {
  CGPoint inWindow = CGPointApplyAffineTransform(point, transformToWindow());
  return view ? CGPointApplyAffineTransform(inWindow, CGAffineTransformInvert(view->transformToWindow())) : inWindow;
}

CGPoint View::convertPointFromView(const CGPoint& point, const View* view) const {
  CGPoint inWindow = view ? CGPointApplyAffineTransform(point, view->transformToWindow()) : point;
  return CGPointApplyAffineTransform(inWindow, CGAffineTransformInvert(transformToWindow()));
}

// ---- drawing --------------------------------------------------------------------

void View::drawTree(ViewDrawer& drawer, double now) {
  willDraw(now);
  const Presentation& p = presentation_;
  // Drawing follows the presentation, so animations show their in-between values, and willDraw
  // above still runs for hidden views.
  if (hidden_ || p.alpha < kInvisibleAlpha) return;
  drawer.save();
  if (superview_) drawer.concat(transformFromSuperviewUsing(p.center, p.bounds, p.transform));
  drawer.multiplyAlpha(p.alpha);
  if (clipsToBounds_) drawer.clipToRect(p.bounds);
  if (backgroundColor_.a > 0) drawer.fillRoundedRect(p.bounds, cornerRadius_, backgroundColor_);
  if (backgroundImage_) drawer.drawTexture(backgroundImage_.get(), p.bounds);
  drawContent(drawer);
  // Keep the subviews alive while they draw: a draw hook may change the tree.
  std::vector<Ref<View>> subs = subviews_;
  for (auto& v : subs) v->drawTree(drawer, now);
  drawer.restore();
}

CGSize View::sizeThatFits(const CGSize& size) const {
  (void)size;
  return bounds_.size;
}

void View::sizeToFit() {
  CGSize s = sizeThatFits(bounds_.size);
  CGRect f = frame();
  // The top left stays and the size becomes the fitting size; a transformed view keeps its bounds
  // in setFrame, so only its position can change.
  setFrame(CGRectMake(f.origin.x, f.origin.y, s.width, s.height));
}

}  // namespace cb::ui
