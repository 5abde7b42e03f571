// Modal presentation over a navigation stack, the visible controller, input
// routing, and alerts queued and recorded by the alert centre.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/app/AlertView.h"
#include "platform/app/Application.h"
#include "platform/app/ViewController.h"

namespace cb::app {
namespace {

// A controller that logs its appear and disappear calls as "name.event" into an optional shared
// log. It counts input events and claims each one by returning true.
struct Probe : ViewController {
  CB_OBJECT(Probe)
 public:
  // When log is null, note() records nothing. This lets tests that only check structure pass
  // nullptr.
  std::vector<std::string>* log = nullptr;
  std::string name;
  int inputs = 0;
  void viewWillAppear(bool) override { note("willAppear"); }
  void viewDidDisappear(bool) override { note("didDisappear"); }
  bool handleInputEvent(const platform::InputEvent&) override {
    ++inputs;
    return true;
  }
  void note(const char* what) {
    if (log) log->push_back(name + "." + what);
  }
};

// Probes are autoreleased, so every test opens an AutoreleasePool before making any.
Probe* probe(const std::string& name, std::vector<std::string>* log) {
  Probe* p = createAutoreleased<Probe>();
  p->name = name;
  p->log = log;
  return p;
}

// Presenting calls the modal's viewWillAppear. The completion has already run when
// presentViewController returns, and the presenter recorded is the navigation controller, not the
// root probe.
TEST(ViewControllerTest, PresentAndDismissChangeTheVisibleController) {
  AutoreleasePool pool;
  std::vector<std::string> log;
  Probe* director = probe("director", &log);
  Ref<NavigationController> nav(NavigationController::controllerWithRoot(director));
  EXPECT_EQ(nav->visibleViewController(), director);
  EXPECT_EQ(director->navigationController(), nav.get());

  Probe* board = probe("board", &log);
  bool presented = false;
  nav->presentViewController(board, true, [&] { presented = true; });
  EXPECT_TRUE(presented);
  EXPECT_EQ(nav->visibleViewController(), board);
  EXPECT_EQ(board->presentingViewController(), nav.get());

  // A second modal goes over the first; one dismissal from the navigation
  // controller takes both away.
  Probe* guide = probe("guide", &log);
  // Presenting again from nav while board is up stacks guide on top of board, not beside it.
  nav->presentViewController(guide, true);
  EXPECT_EQ(nav->visibleViewController(), guide);
  EXPECT_EQ(board->presentedViewController(), guide);
  // One dismissal from the bottom of the chain removes both modals. Their didDisappear calls come
  // in presentation order: board, then guide. The director logs nothing in this sequence.
  nav->dismissViewController(true);
  EXPECT_EQ(nav->visibleViewController(), director);
  EXPECT_EQ(board->presentingViewController(), nullptr);
  EXPECT_EQ(guide->presentingViewController(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"board.willAppear", "guide.willAppear", "board.didDisappear",
                                           "guide.didDisappear"}));
}

TEST(ViewControllerTest, APresentedControllerDismissesItself) {
  AutoreleasePool pool;
  Ref<NavigationController> nav(NavigationController::controllerWithRoot(probe("director", nullptr)));
  Ref<Probe> board(probe("board", nullptr));
  nav->presentViewController(board, false);
  board->dismissViewController(false);
  EXPECT_EQ(nav->visibleViewController(), nav->topViewController());
  EXPECT_EQ(nav->presentedViewController(), nullptr);
  // Presenting something already presented, or nothing, changes nothing.
  nav->presentViewController(nullptr, false);
  nav->presentViewController(board, false);
  nav->presentViewController(board, false);
  EXPECT_EQ(nav->presentedViewController(), board.get());
  EXPECT_EQ(board->presentedViewController(), nullptr);
}

// The first event arrives before anything is presented and goes to the director. The second goes
// to board only, so a covered controller gets no share of the input.
TEST(ViewControllerTest, InputGoesToTheVisibleController) {
  AutoreleasePool pool;
  Probe* director = probe("director", nullptr);
  Ref<NavigationController> nav(NavigationController::controllerWithRoot(director));
  Probe* board = probe("board", nullptr);
  platform::InputEvent e{};
  e.type = platform::InputEvent::Type::TouchBegan;
  nav->handleInputEvent(e);
  nav->presentViewController(board, false);
  nav->handleInputEvent(e);
  EXPECT_EQ(director->inputs, 1);
  EXPECT_EQ(board->inputs, 1);
}

// reset() clears any key window left by another test. The inner scope ends the window's Ref and
// the pool before the last check. keyWindow then reads null, so the application's link does not
// keep the window alive.
TEST(ViewControllerTest, TheKeyWindowHoldsTheRootController) {
  Application::shared().reset();
  {
    AutoreleasePool pool;
    Ref<Window> w(Window::windowWithFrame(CGRectMake(0, 0, 568, 320)));
    Ref<NavigationController> nav(NavigationController::controllerWithRoot(probe("director", nullptr)));
    w->setRootViewController(nav);
    w->makeKeyAndVisible();
    EXPECT_EQ(Application::shared().keyWindow(), w.get());
    EXPECT_EQ(w->bounds().size.width, 568);
    EXPECT_TRUE(w->isVisible());
  }
  EXPECT_EQ(Application::shared().keyWindow(), nullptr);
}

// Records each clicked button index in click order.
struct AlertDelegate : AlertViewDelegate {
  std::vector<int> clicks;
  void alertViewClickedButtonAtIndex(AlertView*, int index) override { clicks.push_back(index); }
};

// AlertCenter is shared and keeps both its queue and its history across tests, so the test clears
// it first. The cancel title is always index 0, with the other titles after it in order, as
// buttonTitles shows for "No", "Yes", "Maybe". The alert shown last is the top one.
TEST(AlertViewTest, AlertsQueueUpAndRecordTheirButton) {
  AutoreleasePool pool;
  AlertCenter::shared().clear();
  AlertDelegate delegate;
  Ref<AlertView> first(AlertView::alertWithTitle("Unexpected error", "Sorry", &delegate, "Done"));
  Ref<AlertView> second(AlertView::alertWithTitle("Question", "Really?", nullptr, "No", {"Yes", "Maybe"}));
  first->show();
  first->show();  // showing twice queues once
  second->show();
  EXPECT_EQ(AlertCenter::shared().visibleAlerts().size(), 2u);
  EXPECT_EQ(AlertCenter::shared().topAlert(), second.get());
  EXPECT_EQ(second->buttonTitles(), (std::vector<std::string>{"No", "Yes", "Maybe"}));

  // An out-of-range index returns false and leaves the alert queued. Index 0 dismisses it and
  // tells the delegate once. A second dismissal finds nothing and returns false.
  EXPECT_FALSE(first->dismissWithClickedButtonIndex(1));  // it has one button
  EXPECT_TRUE(first->dismissWithClickedButtonIndex(0));
  EXPECT_FALSE(first->dismissWithClickedButtonIndex(0));  // already gone
  EXPECT_EQ(delegate.clicks, (std::vector<int>{0}));
  EXPECT_EQ(AlertCenter::shared().topAlert(), second.get());

  // The history holds one entry per alert shown, in show order. The double show added no third
  // entry, and an alert still open records clickedButton -1.
  const auto& h = AlertCenter::shared().history();
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0].title, "Unexpected error");
  EXPECT_EQ(h[0].clickedButton, 0);
  EXPECT_EQ(h[1].clickedButton, -1);
  // Clearing also takes down alerts still on screen, not only the history.
  AlertCenter::shared().clear();
  EXPECT_FALSE(second->isVisible());
}

}  // namespace
}  // namespace cb::app
