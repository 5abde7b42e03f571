// The view tree drawn over the GL scene.
//
// A view has a frame in its superview's points (origin top left, y down),
// bounds in its own points, a centre, a transform about its centre, an
// alpha, a hidden flag, a background colour and image, a tag and subviews
// drawn in order (the last on top).
//
// Drawing: a subclass overrides drawContent(), which runs after the
// background with the drawer already placed in the view's bounds (with the
// view's transform and alpha, and the screen's scale applied). It draws
// textured quads: keep a ViewTexture (uploaded from RGBA pixels, updated in
// place for video frames) and call drawer.drawTexture(texture, rect) with a
// rect in the view's own points; drawer.fillRect draws a plain colour.
// Nothing else about GL is needed, and GL state outside the drawer is left
// as it was found.
//
// Touches: the topmost visible, interactive view under a finger receives all
// of that finger's phases in touchesBegan/Moved/Ended/Cancelled, even when it
// moves outside. The default handlers pass the touches on to the superview;
// touches that no view takes go on to the GL view beneath.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

namespace cb::ui {

class View;
class ViewDrawer;
class ViewTexture;

// A colour of four floats, straight (not premultiplied) alpha.
struct Color {
  float r = 0, g = 0, b = 0, a = 0;
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color rgba(float r, float g, float b, float a = 1) { return {r, g, b, a}; }
  bool operator==(const Color&) const = default;
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen, from down to up.
class Touch : public Object {
  CB_OBJECT(Touch)
 public:
  TouchPhase phase() const { return phase_; }
  double timestamp() const { return timestamp_; }
  intptr_t identifier() const { return id_; }
  // The view that took the touch when it went down.
  View* view() const { return view_; }
  // The finger's position in `view`'s points (the window's when nullptr).
  CGPoint locationInView(const View* view) const;
  CGPoint previousLocationInView(const View* view) const;

 private:
  friend class ViewCompositor;
  TouchPhase phase_ = TouchPhase::Began;
  double timestamp_ = 0;
  intptr_t id_ = 0;
  CGPoint location_ = CGPointZero, previous_ = CGPointZero;  // window points
  Ref<View> view_;                                           // kept until the finger is up
};

using TouchSet = std::vector<Touch*>;

class View : public Object {
  CB_OBJECT(View)
 public:
  static View* viewWithFrame(const CGRect& frame);
  // Out of line: the members' types are complete only in View.cpp.
  View();
  ~View() override;
  virtual bool initWithFrame(const CGRect& frame);
  bool init() override { return initWithFrame(CGRectZero); }

  // ---- geometry ----
  // The frame is where the untransformed bounds sit in the superview; with a
  // transform it is the box around the transformed bounds.
  CGRect frame() const;
  virtual void setFrame(const CGRect& frame);
  CGRect bounds() const { return bounds_; }
  virtual void setBounds(const CGRect& bounds);
  CGPoint center() const { return center_; }
  void setCenter(const CGPoint& center);
  // Applied about the centre.
  CGAffineTransform transform() const { return transform_; }
  void setTransform(const CGAffineTransform& transform);

  // ---- look ----
  float alpha() const { return alpha_; }
  void setAlpha(float alpha);
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  Color backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const Color& color) { backgroundColor_ = color; }
  // Rounds the background colour's corners (points; at most half the shorter side).
  float cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(float radius) { cornerRadius_ = radius > 0 ? radius : 0; }
  // Stretched over the bounds, above the background colour.
  ViewTexture* backgroundImage() const { return backgroundImage_.get(); }
  void setBackgroundImage(ViewTexture* image);
  // Subviews (and this view's own content) are cut at the bounds.
  bool clipsToBounds() const { return clipsToBounds_; }
  void setClipsToBounds(bool clips) { clipsToBounds_ = clips; }

  // ---- tree ----
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  View* superview() const { return superview_; }
  const std::vector<Ref<View>>& subviews() const { return subviews_; }
  // Moves the view here from any superview it had, on top of the others.
  void addSubview(View* view);
  void insertSubviewAtIndex(View* view, size_t index);
  void bringSubviewToFront(View* view);
  void sendSubviewToBack(View* view);
  void removeFromSuperview();
  bool isDescendantOfView(const View* view) const;
  // This view or the first descendant (depth first, in order) with the tag.
  View* viewWithTag(int tag);

  // ---- touches ----
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  // A see-through container: its subviews take touches but the view itself
  // never does, so a touch on its empty parts reaches what lies beneath.
  bool passesTouchesThrough() const { return passesTouchesThrough_; }
  void setPassesTouchesThrough(bool passes) { passesTouchesThrough_ = passes; }
  // Whether `point` (in this view's points) lies in the bounds.
  virtual bool pointInside(const CGPoint& point) const;
  // The deepest visible, interactive view under `point` (in this view's
  // points), topmost first; nullptr when there is none. Hidden views, views
  // with alpha near 0 and views with interaction off take nothing, nor do
  // their subviews.
  virtual View* hitTest(const CGPoint& point);

  virtual void touchesBegan(const TouchSet& touches);
  virtual void touchesMoved(const TouchSet& touches);
  virtual void touchesEnded(const TouchSet& touches);
  virtual void touchesCancelled(const TouchSet& touches);

  // ---- coordinates ----
  // The affine transform from this view's points to the window's (its root's).
  CGAffineTransform transformToWindow() const;
  // `point` in this view's points into `view`'s (the window's when nullptr), and back.
  CGPoint convertPointToView(const CGPoint& point, const View* view) const;
  CGPoint convertPointFromView(const CGPoint& point, const View* view) const;
  // From the superview's points into this view's.
  CGAffineTransform transformFromSuperview() const;

  // ---- drawing ----
  // Draws this view's own content in its bounds; the background is already drawn.
  virtual void drawContent(ViewDrawer& drawer) { (void)drawer; }
  // Called once per drawn frame before drawing, with the frame's time in seconds.
  virtual void willDraw(double now) { (void)now; }
  // Draws the view and its subviews (skipped when hidden or transparent).
  void drawTree(ViewDrawer& drawer, double now);

  // Size that fits the content (labels measure their text); the bounds' size by default.
  virtual CGSize sizeThatFits(const CGSize& size) const;
  void sizeToFit();

  // The view's values as the eye sees them while an animation moves them.
  struct Presentation {
    CGPoint center = CGPointZero;
    CGRect bounds = CGRectZero;
    CGAffineTransform transform = CGAffineTransformIdentity;
    float alpha = 1;
  };
  const Presentation& presentation() const { return presentation_; }

 protected:
  // The animator writes the presentation values.
  friend class ViewAnimator;
  Presentation presentation_;
  bool animating_ = false;  // presentation_ differs from the model values

 private:
  void syncPresentation();
  CGAffineTransform transformFromSuperviewUsing(const CGPoint& center, const CGRect& bounds,
                                                const CGAffineTransform& transform) const;

  CGRect bounds_ = CGRectZero;
  CGPoint center_ = CGPointZero;
  CGAffineTransform transform_ = CGAffineTransformIdentity;
  float alpha_ = 1;
  bool hidden_ = false;
  bool clipsToBounds_ = false;
  bool userInteractionEnabled_ = true;
  bool passesTouchesThrough_ = false;
  Color backgroundColor_ = Color::clear();
  float cornerRadius_ = 0;
  Ref<ViewTexture> backgroundImage_;
  int tag_ = 0;
  View* superview_ = nullptr;  // not retained: it holds us
  std::vector<Ref<View>> subviews_;
};

}  // namespace cb::ui
