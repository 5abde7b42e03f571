// Puts a tree of views over the GL scene: draws it each frame after the
// scene, at the screen's scale, and offers every touch to it before the GL
// view. A finger that goes down on a view belongs to the views until it is
// lifted; one that goes down where no view takes it belongs to the GL view
// until lifted, even if it slides over a view.
#pragma once

#include <map>

#include "platform/gl/Surface.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewDrawer.h"

namespace cb::ui {

// The root of a window's views: a see-through container the size of the
// screen. Views presented modally stay above every other subview.
class WindowView : public View {
  CB_OBJECT(WindowView)
 public:
  static WindowView* windowViewWithFrame(const CGRect& frame);
  bool initWithFrame(const CGRect& frame) override;

  // Adds below the modal views.
  void addContentView(View* view);
  void presentModalView(View* view);
  void dismissModalView(View* view);
  size_t modalCount() const;

 private:
  std::vector<View*> modal_;  // subviews that are modal (held by subviews_)
};

class ViewCompositor {
 public:
  // Draws `root` onto the current framebuffer, `size` points at `scale`
  // pixels per point, after advancing the animations to the wall clock's now.
  void draw(View* root, const CGSize& size, float scale);
  void draw(View* root, const CGSize& size, float scale, double now);

  // Offers one input event to `root`; true when the views took it (the GL
  // view must not see it). Events other than touches are never taken.
  bool handleInputEvent(View* root, const platform::InputEvent& event);
  // Cancels every touch the views hold (the window lost them).
  void cancelTouches();
  size_t touchesHeld() const { return views_.size(); }

  ViewDrawer& drawer() { return drawer_; }

 private:
  ViewDrawer drawer_;
  std::map<intptr_t, Ref<Touch>> views_;  // fingers the views took
};

}  // namespace cb::ui
