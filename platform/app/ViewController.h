// A small view-controller model: a window with a root controller, a
// navigation stack whose root is the GL view's controller, and modal
// presentation over it. Controllers draw themselves with whatever the layer
// above offers (the game draws them with the engine) and receive the input
// while they are the visible one. Each controller also has a view of the
// view layer (made on first use by loadView: a see-through container the
// size of the screen); a controller presented modally shows its view above
// every other view of the key window until it is dismissed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/gl/Surface.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewCompositor.h"

namespace cb::app {

class NavigationController;

class ViewController : public Object {
  CB_OBJECT(ViewController)
 public:
  static ViewController* controller() { return createAutoreleased<ViewController>(); }
  ~ViewController() override;

  // Presents `controller` modally over this one (or over what this one
  // already presents); the completion runs once it is shown.
  void presentViewController(ViewController* controller, bool animated, std::function<void()> completion = nullptr);
  // Dismisses what this controller presents (or, when it presents nothing,
  // this controller from its presenter).
  void dismissViewController(bool animated, std::function<void()> completion = nullptr);
  ViewController* presentedViewController() const { return presented_.get(); }
  ViewController* presentingViewController() const { return presenting_; }
  // The navigation controller holding this one in its stack, if any.
  NavigationController* navigationController() const { return navigation_; }

  // Life-cycle hooks around appearing and disappearing.
  virtual void viewWillAppear(bool animated) { (void)animated; }
  virtual void viewDidAppear(bool animated) { (void)animated; }
  virtual void viewWillDisappear(bool animated) { (void)animated; }
  virtual void viewDidDisappear(bool animated) { (void)animated; }

  // Input while this controller is visible; true when it was used.
  virtual bool handleInputEvent(const platform::InputEvent& event) {
    (void)event;
    return false;
  }
  // Called by the layer that draws controllers, once per frame while shown.
  virtual void drawContent() {}
  // The Escape key while this controller is the presented screen on top;
  // true when it acted on it (a screen the player can leave closes). The
  // default does nothing.
  virtual bool cancelOperation() { return false; }

  bool isBeingPresented() const { return presenting_ != nullptr; }

  // The controller's view, loaded on first use.
  ui::View* view();
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(ui::View* view) { view_ = view; }
  // Makes the view (a see-through container the size of the screen);
  // subclasses make their own. viewDidLoad follows.
  virtual void loadView();
  virtual void viewDidLoad() {}

 protected:
  friend class NavigationController;
  ViewController* topPresented();

  Ref<ViewController> presented_;
  Ref<ui::View> view_;
  ViewController* presenting_ = nullptr;          // not retained: it owns us
  NavigationController* navigation_ = nullptr;    // not retained: it owns us
};

class NavigationController : public ViewController {
  CB_OBJECT(NavigationController)
 public:
  static NavigationController* controllerWithRoot(ViewController* root);
  ~NavigationController() override;

  bool initWithRootViewController(ViewController* root);
  void pushViewController(ViewController* controller, bool animated);
  ViewController* popViewController(bool animated);

  ViewController* topViewController() const;
  // The one the user sees: the top of the chain of modal presentations, or
  // the top of the stack when nothing is presented.
  ViewController* visibleViewController();
  const std::vector<Ref<ViewController>>& viewControllers() const { return stack_; }

  bool isNavigationBarHidden() const { return navigationBarHidden_; }
  void setNavigationBarHidden(bool hidden) { navigationBarHidden_ = hidden; }

  // Input goes to the visible controller.
  bool handleInputEvent(const platform::InputEvent& event) override;

 private:
  std::vector<Ref<ViewController>> stack_;
  bool navigationBarHidden_ = false;
};

class Window : public Object {
  CB_OBJECT(Window)
 public:
  static Window* windowWithFrame(const CGRect& frame);
  ~Window() override;
  bool initWithFrame(const CGRect& frame);

  CGRect bounds() const { return CGRectMake(0, 0, frame_.size.width, frame_.size.height); }
  ViewController* rootViewController() const { return root_.get(); }
  void setRootViewController(ViewController* controller);
  // Becomes the application's key window and shows its root controller.
  void makeKeyAndVisible();
  bool isVisible() const { return visible_; }

  // The root of the window's views, drawn over the GL scene.
  ui::WindowView* view();
  // Draws the views (the director's overlay drawer calls this after the scene).
  void drawViews(const CGSize& sizeInPoints, float scale);
  // Offers a touch to the views first; true when they took it and the GL
  // view must not see it.
  bool handleViewInput(const platform::InputEvent& event);
  // The screen presented on top of the root controller's chain (or of its
  // navigation stack's top), nullptr when none is presented.
  ViewController* presentedScreen() const;
  // The Escape key: while a screen is presented it goes there
  // (cancelOperation) and nowhere else, so true; false when none is up.
  bool handleEscapeKey();
  ui::ViewCompositor& compositor() { return compositor_; }

 private:
  CGRect frame_;
  Ref<ui::WindowView> view_;
  ui::ViewCompositor compositor_;
  Ref<ViewController> root_;
  bool visible_ = false;
};

}  // namespace cb::app
