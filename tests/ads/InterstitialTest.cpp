// The interstitial: one presentation, readiness, and the start-up variant
// that covers the window and gives it back.
#include <gtest/gtest.h>

#include "ads/web/ADKInterstitial.h"
#include "tests/ads/WebFixture.h"

namespace cb {
namespace {

// Records each delegate callback as a string, in order, with a failure carrying its error code, so
// a test can compare the whole sequence, e.g. {"fail 5"}, and read the last one with back().
class RecordingInterstitialDelegate : public Object, public ADKInterstitialDelegate {
  CB_OBJECT(RecordingInterstitialDelegate)

 public:
  void interstitialDidReceiveAd(ADKInterstitial*) override { events.push_back("receive"); }
  void interstitialDidFailToReceiveAdWithError(ADKInterstitial*, ADKRequestError* e) override {
    events.push_back("fail " + std::to_string(e->code()));
  }
  void interstitialWillPresentScreen(ADKInterstitial*) override { events.push_back("willPresent"); }
  void interstitialWillDismissScreen(ADKInterstitial*) override { events.push_back("willDismiss"); }
  std::vector<std::string> events;
};

class Interstitial : public test::AdsWebTest {
 protected:
  // The shared JavaScript controller is the fixture's, so every load is recorded in
  // controller.calls; the "/ad" page is served only where a test sets controller.autoAnswerURL to
  // it.
  void SetUp() override {
    AdsWebTest::SetUp();
    ADKJavaScriptControlling::setShared(&controller);
    server.route("/ad", {{200, {}, "<html><body>full screen</body></html>"}});
    window = app::Window::windowWithFrame(CGRectMake(0, 0, 480, 320));
    window->makeKeyAndVisible();
    root = app::ViewController::controller();
    interstitial = createAutoreleased<ADKInterstitial>();
    interstitial->setDelegate(delegate.get());
  }
  void TearDown() override {
    // A presented controller is dismissed before the interstitial is dropped, then the main loop
    // and autorelease pool are drained so that deferred work and autoreleased objects end before
    // the base fixture tears down.
    if (root->presentedViewController()) root->dismissViewController(false);
    interstitial = nullptr;
    test::drainMainLoop();
    AutoreleasePool::drainCurrent();
    AdsWebTest::TearDown();
  }
  // Both a Number and a String are passed here: the tests show 0 and "-1" both mean "do not
  // display", and 2.7 acts as 2 whole seconds.
  void setTimeout(Object* value) { ADKUserDefaults::standardUserDefaults()->setObject(value, "applicationTimeout"); }

  Ref<app::Window> window;
  Ref<app::ViewController> root;
  Ref<ADKInterstitial> interstitial;
  Ref<RecordingInterstitialDelegate> delegate = adopt(new RecordingInterstitialDelegate());
};

TEST_F(Interstitial, ReadyOnlyWhenLoadedAndPresentedOnce) {
  controller.autoAnswerURL = server.url("/ad");
  EXPECT_FALSE(interstitial->isReady());
  interstitial->loadRequest(ADKRequest::request());
  // Waits up to 3 seconds for the rendering state; on failure the message shows the state reached
  // and the first delegate event, if any.
  ASSERT_TRUE(test::pumpUntil([&] { return interstitial->privateObject()->state() == kADKStateRendering; }, 3))
      << interstitial->privateObject()->state() << " " << (delegate->events.empty() ? "" : delegate->events[0]);
  // Rendering is not ready: readiness waits for the "receive" callback that the next pump brings.
  EXPECT_FALSE(interstitial->isReady());  // the page is still loading
  ASSERT_TRUE(test::pumpUntil([&] { return !delegate->events.empty(); }));
  EXPECT_EQ(delegate->events, std::vector<std::string>{"receive"});
  EXPECT_TRUE(interstitial->isReady());
  ASSERT_EQ(controller.calls.size(), 1u);
  EXPECT_EQ(controller.calls[0].parameters->get<String>("format")->str(), "interstitial_mb");

  interstitial->presentFromRootViewController(root);
  auto* shown = dynamic_cast<ADKWebAppViewController*>(root->presentedViewController());
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(interstitial->hasBeenUsed());
  EXPECT_EQ(delegate->events.back(), "willPresent");
  ASSERT_NE(shown->webView(), nullptr);
  EXPECT_EQ(shown->webView()->superview(), shown->view());

  // After one presentation the interstitial is used: presenting again fails with code 6, sets the
  // failed state and shows nothing new, and a later load also reports code 6.
  interstitial->presentFromRootViewController(root);  // again: refused with code 6
  EXPECT_EQ(delegate->events.back(), "fail 6");
  EXPECT_EQ(interstitial->privateObject()->state(), kADKStateFailed);
  EXPECT_EQ(root->presentedViewController(), shown);  // nothing new shown
  interstitial->loadRequest(ADKRequest::request());
  EXPECT_EQ(delegate->events.back(), "fail 6");
  shown->relinquishScreen();
}

TEST_F(Interstitial, PresentingBeforeItIsReadyOnlyLogs) {
  // Before a load it only logs: no delegate event, and it is not marked as used.
  interstitial->presentFromRootViewController(root);
  EXPECT_EQ(log.lines.back(), "Cannot present interstitial.  It is not ready.");
  EXPECT_TRUE(delegate->events.empty());
  EXPECT_FALSE(interstitial->hasBeenUsed());
}

TEST_F(Interstitial, AZeroTimeoutLoadsNothing) {
  ui::View* covered = window->view();
  covered->addSubview(ui::View::viewWithFrame(CGRectMake(0, 0, 10, 10)));
  // Each value goes through the same checks: only the log line, no controller call and no cover
  // added, so the view keeps its one subview.
  for (Object* value :
       {static_cast<Object*>(Number::numberWithDouble(0)), static_cast<Object*>(String::string("-1"))}) {
    setTimeout(value);
    interstitial->loadAndDisplayRequest(ADKRequest::request(), covered, nullptr);
    EXPECT_EQ(log.lines.back(), "Interstitial has zero timeout.  Not displaying.");
    EXPECT_TRUE(controller.calls.empty());
    EXPECT_EQ(covered->subviews().size(), 1u);  // the window stays as it was
  }
}

TEST_F(Interstitial, TheStartUpTimeoutIsCutToWholeSecondsAndGivesTheWindowBackInOrder) {
  setTimeout(Number::numberWithDouble(2.7));
  ui::View* covered = window->view();
  std::vector<ui::View*> mine;
  // Three views at x = 0, 10 and 20, so that their order can be checked once the cover is gone.
  for (int i = 0; i < 3; ++i) {
    mine.push_back(ui::View::viewWithFrame(CGRectMake(i * 10.0f, 0, 10, 10)));
    covered->addSubview(mine.back());
  }
  interstitial->loadAndDisplayRequest(ADKRequest::request(), covered, nullptr);
  ASSERT_EQ(controller.calls.size(), 1u);  // the load started (and is never answered)
  // The start-up load sends "cladr" as "1", and its cover replaces every subview of the covered
  // view.
  EXPECT_EQ(controller.calls[0].parameters->get<String>("cladr")->str(), "1");
  ASSERT_EQ(covered->subviews().size(), 1u);  // only the cover
  // 2.7 is cut to 2 s: at 1.99 s one turn of the loop brings nothing, and 0.01 s more reaches
  // exactly 2.00 s, which fails with code 5. Rounding to 3 s would leave the second turn empty
  // too.
  clock.clock.advance(1.99);
  RunLoop::main().runOnce(0);
  EXPECT_TRUE(delegate->events.empty());
  clock.clock.advance(0.01);
  RunLoop::main().runOnce(0);
  EXPECT_EQ(delegate->events, std::vector<std::string>{"fail 5"});
  EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "Interstitial request timed out."), log.lines.end());
  std::vector<ui::View*> back;
  for (const auto& v : covered->subviews()) back.push_back(v.get());
  EXPECT_EQ(back, mine);
  EXPECT_EQ(interstitial->privateObject()->state(), kADKStateCancelled);
  // A late failure gives nothing back a second time.
  interstitial->privateObject()->delegateManager()->didFailToReceiveAdWithError(
      ADKRequestError::errorWithCode(kADKErrorNoFill));
  EXPECT_EQ(covered->subviews().size(), 3u);
}

TEST_F(Interstitial, AFailedStartUpLoadGivesTheWindowBack) {
  // A body of only spaces is no fill, which fails with code 1 and gives a and b back in their
  // order.
  server.route("/ad", {{200, {}, "   "}});  // no fill
  controller.autoAnswerURL = server.url("/ad");
  ui::View* covered = window->view();
  ui::View* a = ui::View::viewWithFrame(CGRectMake(0, 0, 10, 10));
  ui::View* b = ui::View::viewWithFrame(CGRectMake(0, 0, 10, 10));
  covered->addSubview(a);
  covered->addSubview(b);
  interstitial->loadAndDisplayRequest(ADKRequest::request(), covered, nullptr);
  ASSERT_TRUE(test::pumpUntil([&] { return !delegate->events.empty(); }));
  EXPECT_EQ(delegate->events, std::vector<std::string>{"fail 1"});
  ASSERT_EQ(covered->subviews().size(), 2u);
  EXPECT_EQ(covered->subviews()[0].get(), a);
  EXPECT_EQ(covered->subviews()[1].get(), b);
}

// The application's view goes while the start-up ad still covers it: the
// time-out has nothing to give back and still ends the load once.
TEST_F(Interstitial, AWindowThatGoesBeforeTheTimeOutIsNotGivenBack) {
  setTimeout(Number::numberWithDouble(2));
  WeakRef<ui::View> covered;
  {
    // The Ref in this block is the view's only strong owner in the test, so once it and the
    // autorelease pool let go, the WeakRef shows whether the load kept the view alive.
    Ref<ui::View> view(ui::View::viewWithFrame(CGRectMake(0, 0, 480, 320)));
    view->addSubview(ui::View::viewWithFrame(CGRectMake(0, 0, 10, 10)));
    covered = view;
    interstitial->loadAndDisplayRequest(ADKRequest::request(), view, nullptr);
    ASSERT_EQ(controller.calls.size(), 1u);
  }
  AutoreleasePool::drainCurrent();
  ASSERT_TRUE(covered.expired());
  clock.clock.advance(2);
  // At 2 s the time-out still fires exactly once with code 5, though the covered view no longer
  // exists.
  RunLoop::main().runOnce(0);
  EXPECT_EQ(delegate->events, std::vector<std::string>{"fail 5"});
}

}  // namespace
}  // namespace cb
