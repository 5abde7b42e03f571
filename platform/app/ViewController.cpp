/*
 * Implements chains of presented controllers, a navigation stack and the window that hosts them.
 * Each controller owns a reference to the one it presents and keeps a plain pointer to the one
 * presenting it. Presenting always adds at the top of the chain. Dismissing removes everything
 * above the presenter and takes those views out of the key window's view. NavigationController
 * keeps pushed controllers in a stack and passes input to the visible one. Window holds the root
 * controller, draws through its compositor and makes itself the application's key window.
 */
#include "platform/app/ViewController.h"

#include "platform/app/Application.h"
#include "platform/app/Screen.h"

namespace cb::app {

ViewController::~ViewController() {
  // Clears the child's back pointer so it does not point at a destroyed presenter.
  if (presented_) presented_->presenting_ = nullptr;
}

namespace {
ui::WindowView* keyWindowView() {
  Window* w = Application::shared().keyWindow();
  return w ? w->view() : nullptr;
}
}  // namespace

ui::View* ViewController::view() {
  // The view loads on first access. loadView may fill view_; an override that leaves it empty gets
  // a plain full-screen view. viewDidLoad then runs once, after the view exists.
  if (!view_) {
    loadView();
    if (!view_) view_ = ui::View::viewWithFrame(Screen::main().bounds());
    viewDidLoad();
  }
  return view_.get();
}

void ViewController::loadView() {
  view_ = ui::View::viewWithFrame(Screen::main().bounds());
  view_->setPassesTouchesThrough(true);
}

// Follows the presented links to the end; a controller presenting nothing is its own top.
ViewController* ViewController::topPresented() {
  ViewController* top = this;
  while (top->presented_) top = top->presented_.get();
  return top;
}

void ViewController::presentViewController(ViewController* controller, bool animated,
                                           std::function<void()> completion) {
  // Refuses null, presenting itself, and a controller that something else is already presenting.
  if (!controller || controller == this || controller->presenting_) return;
  // The new controller goes over the top of the chain, not over this: with A presenting B, A
  // presenting C gives the chain A, B, C.
  ViewController* over = topPresented();
  // The will callbacks run before the links change and the view is shown; the did callbacks run
  // after.
  over->viewWillDisappear(animated);
  controller->viewWillAppear(animated);
  over->presented_ = controller;
  controller->presenting_ = over;
  // Without a key window the links are still made, but no view is shown.
  if (ui::WindowView* windowView = keyWindowView()) windowView->presentModalView(controller->view());
  over->viewDidDisappear(animated);
  controller->viewDidAppear(animated);
  if (completion) completion();
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
  // Called on a controller that presents something, it dismisses that part of the chain. Called on
  // the top of a chain, it dismisses itself through its presenter. With A, B, C: calling B or C
  // dismisses C, and calling A dismisses B and C.
  ViewController* presenter = presented_ ? this : presenting_;
  if (!presenter) return;
  // Everything presented above the presenter goes with it.
  Ref<ViewController> gone = presenter->presented_;
  // Only the topmost dismissed controller gets disappear calls; the ones between get none.
  ViewController* top = gone->topPresented();
  top->viewWillDisappear(animated);
  presenter->viewWillAppear(animated);
  presenter->presented_ = nullptr;
  ui::WindowView* windowView = keyWindowView();
  // Every dismissed controller loses its back pointer and its view leaves the window view;
  // controllers whose view never loaded are skipped.
  for (ViewController* c = gone.get(); c; c = c->presented_.get()) {
    c->presenting_ = nullptr;
    if (windowView && c->view_) windowView->dismissModalView(c->view_.get());
  }
  // Breaks the owned links one at a time while holding the next one, so the whole chain is
  // released and not just its first link.
  for (Ref<ViewController> c = gone; c;) {
    Ref<ViewController> next = c->presented_;
    c->presented_ = nullptr;
    c = next;
  }
  top->viewDidDisappear(animated);
  presenter->viewDidAppear(animated);
  if (completion) completion();
}

NavigationController* NavigationController::controllerWithRoot(ViewController* root) {
  return createAutoreleased<NavigationController>([&](NavigationController* n) {
    return n->initWithRootViewController(root);
  });
}

NavigationController::~NavigationController() {
  // Clears the back pointers so the stacked controllers can be pushed onto another stack.
  for (auto& c : stack_) c->navigation_ = nullptr;
}

bool NavigationController::initWithRootViewController(ViewController* root) {
  if (!root) return false;
  stack_.clear();
  pushViewController(root, false);
  return true;
}

void NavigationController::pushViewController(ViewController* controller, bool animated) {
  // A controller that is already in a stack is refused.
  if (!controller || controller->navigation_) return;
  controller->navigation_ = this;
  stack_.emplace_back(controller);
  (void)animated;
}

ViewController* NavigationController::popViewController(bool animated) {
  (void)animated;
  // The root is never popped; a stack of one returns nullptr.
  if (stack_.size() <= 1) return nullptr;
  Ref<ViewController> top = stack_.back();
  stack_.pop_back();
  top->navigation_ = nullptr;
  // The stack's reference passes to the autorelease pool, so the caller still gets a live
  // controller.
  return autoreleased(top.detach());
}

ViewController* NavigationController::topViewController() const {
  return stack_.empty() ? nullptr : stack_.back().get();
}

ViewController* NavigationController::visibleViewController() {
  // When the navigation controller presents something itself, that chain hides the stack;
  // otherwise the search follows the top of the stack and what it presents.
  if (presented_) return topPresented();
  ViewController* top = topViewController();
  return top ? top->topPresented() : nullptr;
}

bool NavigationController::handleInputEvent(const platform::InputEvent& event) {
  ViewController* visible = visibleViewController();
  // Passing input to itself would recurse, so this returns false instead.
  if (!visible || visible == this) return false;
  return visible->handleInputEvent(event);
}

Window* Window::windowWithFrame(const CGRect& frame) {
  return createAutoreleased<Window>([&](Window* w) { return w->initWithFrame(frame); });
}

Window::~Window() {
  // Clears the application's key window pointer so it does not point at a destroyed window.
  if (Application::shared().keyWindow() == this) Application::shared().setKeyWindow(nullptr);
}

bool Window::initWithFrame(const CGRect& frame) {
  frame_ = frame;
  view_ = ui::WindowView::windowViewWithFrame(bounds());
  return view_ != nullptr;
}

ui::WindowView* Window::view() { return view_.get(); }

void Window::drawViews(const CGSize& sizeInPoints, float scale) {
  // The root view is resized to the drawable size on every draw.
  if (view_) view_->setFrame(CGRectMake(0, 0, sizeInPoints.width, sizeInPoints.height));
  compositor_.draw(view_.get(), sizeInPoints, scale);
}

bool Window::handleViewInput(const platform::InputEvent& event) {
  return compositor_.handleInputEvent(view_.get(), event);
}

ViewController* Window::presentedScreen() const {
  ViewController* top = root_.get();
  if (!top) return nullptr;
  auto* nav = dynamic_cast<NavigationController*>(top);
  // When the navigation controller presents nothing, the search starts from the top of its stack
  // instead of itself.
  if (nav && !nav->presentedViewController() && nav->topViewController()) top = nav->topViewController();
  while (top->presentedViewController()) top = top->presentedViewController();
  // The end of the chain counts only when isBeingPresented says so; otherwise escape finds no
  // screen.
  return top->isBeingPresented() ? top : nullptr;
}

bool Window::handleEscapeKey() {
  // Held in case cancelOperation dismisses the screen and releases its last reference.
  Ref<ViewController> screen(presentedScreen());
  if (!screen) return false;
  screen->cancelOperation();
  return true;
}

void Window::setRootViewController(ViewController* controller) { root_ = controller; }

void Window::makeKeyAndVisible() {
  visible_ = true;
  Application::shared().setKeyWindow(this);
  if (root_) {
    // The root gets its appearance calls, without animation, each time the window is made key.
    root_->viewWillAppear(false);
    root_->viewDidAppear(false);
  }
}

}  // namespace cb::app
