// The full-screen surfaces: presentation and dismissal callbacks, the return
// to the foreground, orientation codes, close buttons, the in-app browser's
// toolbar and Referer, the built-in images, the ticket gesture.
#include <gtest/gtest.h>

#include "ads/web/ADKIntrinsicImageData.h"
#include "tests/ads/WebFixture.h"

namespace cb {
namespace {

// Records the banner delegate callbacks by name, in the order they arrive, so a test can compare
// the whole sequence at once.
class ScreenDelegate : public Object, public ADKBannerViewDelegate {
  CB_OBJECT(ScreenDelegate)

 public:
  void adViewWillPresentScreen(ADKBannerView*) override { events.push_back("willPresent"); }
  void adViewWillDismissScreen(ADKBannerView*) override { events.push_back("willDismiss"); }
  void adViewDidDismissScreen(ADKBannerView*) override { events.push_back("didDismiss"); }
  void adViewWillLeaveApplication(ADKBannerView*) override { events.push_back("leave"); }
  std::vector<std::string> events;
};

// Each test gets a 480×320 key window and a root controller to present from. The delegate manager
// points at the fixture's recorder, so every surface opened through an ADKOpener reports to it.
class Surfaces : public test::AdsWebTest {
 protected:
  void SetUp() override {
    AdsWebTest::SetUp();
    window = app::Window::windowWithFrame(CGRectMake(0, 0, 480, 320));
    window->makeKeyAndVisible();
    root = app::ViewController::controller();
    manager = adopt(new ADKDelegateManager());
    // The manager takes a plain pointer; the fixture keeps screens alive through its Ref for the
    // whole test.
    manager->bannerDelegate = screens.get();
  }
  // A surface left open would outlive the test, so it is dismissed, and queued main-loop work and
  // autoreleased objects are cleared before the base fixture tears down the server and clock.
  void TearDown() override {
    if (root->presentedViewController()) root->dismissViewController(false);
    test::drainMainLoop();
    AutoreleasePool::drainCurrent();
    AdsWebTest::TearDown();
  }
  // Posts the notification the SDK watches for the return to the foreground. Dismissals it
  // triggers run from the main loop, so the loop is drained before anything is checked.
  void comeBackToForeground() {
    NotificationCenter::defaultCenter().postNotificationName(kADKAppWillEnterForegroundNotification, nullptr);
    test::drainMainLoop();
    AutoreleasePool::drainCurrent();
  }
  // Opens the in-app browser the way an ad does and returns the presented controller, or null if
  // what got presented is not a browser. The opener is released when the local pool ends; the
  // presentation keeps the browser alive.
  ADKBrowserController* presentBrowser(ADKURL* url, ADKURL* referrer = nullptr) {
    AutoreleasePool pool;
    ADKOpener* opener = createAutoreleased<ADKOpener>();
    opener->viewController = root;
    opener->delegateManager = manager;
    opener->referringURL = referrer;
    opener->openBrowserToURL(url, kADKOrientationAny);
    return dynamic_cast<ADKBrowserController*>(root->presentedViewController());
  }

  Ref<app::Window> window;
  Ref<app::ViewController> root;
  Ref<ADKDelegateManager> manager;
  Ref<ScreenDelegate> screens = adopt(new ScreenDelegate());
};

TEST_F(Surfaces, PresentingAndDismissingTellThePublisherInOrder) {
  server.route("/page", {{200, {}, "<html>page</html>"}});
  ADKBrowserController* browser = presentBrowser(ADKURL::URLWithString(server.url("/page")));
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(screens->events, std::vector<std::string>{"willPresent"});
  EXPECT_TRUE(ADKStatusBar::isHidden());
  EXPECT_TRUE(app::Application::shared().isIdleTimerDisabled());
  // The status bar and idle timer are restored at once, but the dismissal callbacks arrive only
  // after the main loop runs.
  browser->relinquishScreen();
  EXPECT_FALSE(ADKStatusBar::isHidden());
  EXPECT_FALSE(app::Application::shared().isIdleTimerDisabled());
  test::drainMainLoop();
  AutoreleasePool::drainCurrent();
  EXPECT_EQ(screens->events, (std::vector<std::string>{"willPresent", "willDismiss", "didDismiss"}));
  // Presenting from nothing is refused with a log line.
  Ref<ADKBrowserController> lost = adopt(new ADKBrowserController());
  lost->init();
  lost->presentFromViewController(nullptr);
  EXPECT_EQ(log.lines.back(), "No UIViewController supplied to the ad.  Cannot continue.");
}

// A return to the foreground closes the browser at once. A web app that just sent the user to
// another app survives one return and closes on the next.
TEST_F(Surfaces, TheForegroundDismissesTheBrowserButKeepsAWebAppOnceAfterOpenApp) {
  server.route("/page", {{200, {}, "<html>page</html>"}});
  presentBrowser(ADKURL::URLWithString(server.url("/page")));
  ASSERT_NE(root->presentedViewController(), nullptr);
  comeBackToForeground();
  EXPECT_EQ(root->presentedViewController(), nullptr);

  ADKOpener* opener = createAutoreleased<ADKOpener>();
  opener->viewController = root;
  opener->delegateManager = manager;
  std::string html = "<html><body>app</body></html>";
  opener->openWebAppWithHTML(&html, kADKOrientationAny, false);
  auto* webApp = dynamic_cast<ADKWebAppViewController*>(root->presentedViewController());
  ASSERT_NE(webApp, nullptr);
  ADKWebAppWebViewDelegate* d = webApp->vars()->webViewDelegate.get();
  ASSERT_TRUE(test::pumpUntil([&] { return d->hasLoadedAtLeastOnce(); }));
  // A touch on the page sends the user to another application.
  webApp->webView()->setTouched(true);
  ui::WebRequest away;
  away.url = "otherapp://open";
  EXPECT_FALSE(d->shouldStartLoadWithRequest(webApp->webView(), away, ui::WebNavigationType::LinkClicked));
  EXPECT_EQ(screens->events.back(), "leave");
  comeBackToForeground();
  EXPECT_EQ(root->presentedViewController(), webApp);  // kept once
  comeBackToForeground();
  EXPECT_EQ(root->presentedViewController(), nullptr);  // not twice
}

// Mask bits are 1 shifted by the orientation number 1–4: portrait gives 2, landscape (3 and 4)
// gives 8+16=24, and any gives 2+4+8+16=30. Unknown or empty text maps to 0, and code 0 keeps the
// default of all four orientations.
TEST_F(Surfaces, OrientationCodes) {
  struct Row {
    const char* text;
    int code;
    unsigned mask;
    bool portrait, upsideDown, landscapeLeft, landscapeRight;
  };
  const Row rows[] = {
      {"any", 1, 30, true, true, true, true},
      {"portrait", 2, 2, true, false, false, false},
      {"landscape", 3, 24, false, false, true, true},
      {"", 0, 30, true, true, true, true},  // ignored: the default stays
      {"sideways", 0, 30, true, true, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(ADKViewController::orientationFromString(r.text), r.code);
    Ref<ADKViewController> c = adopt(new ADKViewController());
    c->init();
    c->setSupportedOrientations(r.code);
    EXPECT_EQ(c->supportedInterfaceOrientations(), r.mask);
    EXPECT_EQ(c->shouldAutorotateToInterfaceOrientation(1), r.portrait);
    EXPECT_EQ(c->shouldAutorotateToInterfaceOrientation(2), r.upsideDown);
    EXPECT_EQ(c->shouldAutorotateToInterfaceOrientation(3), r.landscapeLeft);
    EXPECT_EQ(c->shouldAutorotateToInterfaceOrientation(4), r.landscapeRight);
  }
}

// An MRAID ad gets a 50×50 button at the top right of the surface's width; any other ad gets a
// 32×32 button at the top left.
TEST_F(Surfaces, CloseButtonFrames) {
  for (bool mraid : {false, true}) {
    SCOPED_TRACE(mraid);
    Ref<ADKObjectPrivate> ad = adopt(new ADKObjectPrivate());
    ad->initWithFrame(CGRectMake(0, 0, 320, 50));
    ad->setIsMRAID(mraid);
    ADKWebAppViewController* app = createAutoreleased<ADKWebAppViewController>();
    app->setAdController(ad);
    app->presentFromViewController(root);
    const float w = app->view()->bounds().size.width;
    ASSERT_NE(app->closeButton(), nullptr);
    EXPECT_EQ(app->closeButton()->frame(), mraid ? CGRectMake(w - 50, 0, 50, 50) : CGRectMake(0, 0, 32, 32));
    EXPECT_NE(app->closeButton()->currentImage(), nullptr);
    // A custom close only removes the image; the button keeps its place in the view, so a tap on
    // it still closes the surface.
    app->setUseCustomClose(true);  // invisible, but still there and still closing
    EXPECT_EQ(app->closeButton()->currentImage(), nullptr);
    EXPECT_EQ(app->closeButton()->superview(), app->view());
    app->relinquishScreen();
    EXPECT_EQ(root->presentedViewController(), nullptr);
  }
}

// The landing page takes 0.3 s to arrive, which leaves time to see the toolbar in its loading
// state before the load ends.
TEST_F(Surfaces, TheBrowsersToolbarFollowsTheLoadAndSendsOnlyTheReferringHost) {
  server.route("/landing",
               {{200, {}, "<html><body>landing <a href=\"/next\">next</a></body></html>", "text/html", 0.3}});
  ADKBrowserController* browser = presentBrowser(ADKURL::URLWithString(server.url("/landing")),
                                                 ADKURL::URLWithString("http://creative.test:8080/ad/page?x=1"));
  ASSERT_NE(browser, nullptr);
  // Loading: Back and Forward are off, the spinner turns, and the external-browser button is off
  // until a page has loaded.
  ASSERT_TRUE(test::pumpUntil([&] { return browser->webView()->isLoading(); }));
  const std::vector<std::string> loading = {"Back", "", "Forward", "", "Spinner", "", "View in Safari", "", "Done"};
  EXPECT_EQ(browser->toolbarLabels(), loading);
  EXPECT_FALSE(browser->safariButton()->isEnabled());
  EXPECT_FALSE(browser->backButton()->isEnabled());
  EXPECT_FALSE(browser->forwardButton()->isEnabled());
  EXPECT_TRUE(browser->spinner()->isAnimating());
  // After the load ends, the toolbar's updates run from the main loop, so the loop is drained
  // before the labels are read.
  ASSERT_TRUE(test::pumpUntil([&] { return !browser->webView()->isLoading(); }));
  test::drainMainLoop();
  const std::vector<std::string> loaded = {"Back", "", "Forward", "", "Reload", "", "View in Safari", "", "Done"};
  EXPECT_EQ(browser->toolbarLabels(), loaded);
  EXPECT_TRUE(browser->safariButton()->isEnabled());
  EXPECT_FALSE(browser->spinner()->isAnimating());
  auto sent = server.requests();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].path, "/landing");
  // Of the referring URL, only the host is sent: port, path and query are all dropped.
  EXPECT_EQ(sent[0].headers["Referer"], "creative.test");
  // The toolbar sits below the page, 44 points high on a phone in portrait.
  const CGRect b = browser->view()->bounds();
  // The 44-point bar starts 43 points above the bottom of the view's bounds.
  EXPECT_EQ(browser->toolbar()->frame(), CGRectMake(0, b.size.height - 43, b.size.width, 44));
  browser->relinquishScreen();
}

// chooseImage picks the smaller encoding at density 1 and the larger one at densities 2 and 3. The
// image keeps the device density as its scale.
TEST_F(Surfaces, ImagesByDensity) {
  struct Row {
    float density;
    int backPixels;
    int closePixels;
  };
  for (const Row& r : {Row{1.0f, 27, 25}, Row{2.0f, 54, 50}, Row{3.0f, 54, 50}}) {
    SCOPED_TRACE(r.density);
    device.scale = r.density;
    ADKIntrinsicImages& images = ADKIntrinsicImages::sharedInstance();
    ui::Image* back = images.createImageFromEncoding(images.chooseImage(detail::kBack27, detail::kBack54));
    ui::Image* close = images.createImageFromEncoding(images.chooseImage(detail::kClose25, detail::kClose50));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(back->pixelWidth(), r.backPixels);
    EXPECT_EQ(close->pixelWidth(), r.closePixels);
    EXPECT_EQ(back->scale(), r.density);
  }
  device.scale = 2;
  // A 54-pixel image at scale 2 measures 27 points.
  ui::Image* back = ADKIntrinsicImages::sharedInstance().createImageFromEncoding(detail::kBack54);
  EXPECT_EQ(back->size(), CGSizeMake(27, 27));  // 54 pixels shown at 27 points
}

// The ticket gesture, fed moves of one finger (x, y pairs) and lifted.
TEST(TicketGesture, Legs) {
  // Each row traces a path and the finger count and gives the state after lifting. The action
  // fires once only in the rows ending in state 3; every other row ends in 5 with no call.
  struct Row {
    const char* what;
    std::vector<CGPoint> path;  // finger positions after the first
    int fingers;
    int state;  // after lifting
  };
  // zigzag builds four legs: right 20 in steps of 5, left leg2 in steps of up to 7, right 20 with
  // its second step at height jump, then left 6 at that height. For leg2 20 the left steps are 7,
  // 7 and 6.
  auto zigzag = [](float leg2, float jump) {
    std::vector<CGPoint> p;
    float x = 0;
    for (int i = 0; i < 4; ++i) p.push_back(CGPointMake(x += 5, 0));  // right 20
    for (float d = 0; d < leg2; d += 7) p.push_back(CGPointMake(x -= std::min(7.0f, leg2 - d), 0));
    for (int i = 0; i < 4; ++i) p.push_back(CGPointMake(x += 5, i == 1 ? jump : 0));  // right 20
    for (int i = 0; i < 2; ++i) p.push_back(CGPointMake(x -= 3, jump));               // left
    return p;
  };
  const Row rows[] = {
      {"right, left, right, left", zigzag(20, 0), 1, 3},
      {"a second leg of 14 points", zigzag(14, 0), 1, 5},
      {"a vertical jump of 6 points", zigzag(20, 6), 1, 5},
      {"a vertical jump of 5 points", zigzag(20, 5), 1, 3},
      {"three legs only", {CGPointMake(20, 0), CGPointMake(0, 0), CGPointMake(20, 0)}, 1, 5},
      {"a leftward start", {CGPointMake(-5, 0), CGPointMake(20, 0)}, 1, 5},
      {"two fingers", zigzag(20, 0), 2, 5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    test::LogRecorder log;
    AutoreleasePool pool;
    ADKImpressionTicketGestureRecognizer* g = createAutoreleased<ADKImpressionTicketGestureRecognizer>();
    int recognised = 0;
    g->action = [&](ADKImpressionTicketGestureRecognizer*) { ++recognised; };
    // Each move is given with the one before it; the first move starts from the origin.
    g->touchesBegan(r.fingers, r.fingers);
    CGPoint previous = CGPointZero;
    for (CGPoint p : r.path) {
      g->touchesMoved(p, previous);
      previous = p;
    }
    g->touchesEnded(0);
    EXPECT_EQ(g->state(), r.state);
    EXPECT_EQ(recognised, r.state == 3 ? 1 : 0);
  }
}

// Without dialog text the gesture shows a plain "not available" alert with one button. Once the
// text is set, the alert offers OK, Copy and Report.
TEST_F(Surfaces, ARecognisedGestureShowsTheCreativeInformation) {
  app::AlertCenter::shared().clear();
  ADKWebView* web = ADKWebView::webViewWithFrame(CGRectMake(0, 0, 320, 50));
  web->handleGesture(nullptr);
  ASSERT_EQ(app::AlertCenter::shared().history().size(), 1u);
  EXPECT_EQ(app::AlertCenter::shared().history()[0].message, "Creative information is not available");
  EXPECT_EQ(app::AlertCenter::shared().history()[0].buttons, std::vector<std::string>{"OK"});
  web->setAdDebugDialog(std::string("creative 42"));
  web->handleGesture(nullptr);
  app::AlertView* alert = app::AlertCenter::shared().topAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "Creative Info");
  EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"OK", "Copy", "Report"}));
  // Button 1 is Copy, which puts the dialog text on the pasteboard.
  alert->dismissWithClickedButtonIndex(1);
  EXPECT_EQ(ADKPasteboard::string(), "creative 42");
  // With showing turned off, the gesture adds no alert, so the alert history keeps its length.
  web->setShowDebug(false);  // the browser's pages show none
  size_t shown = app::AlertCenter::shared().history().size();
  web->handleGesture(nullptr);
  EXPECT_EQ(app::AlertCenter::shared().history().size(), shown);
  app::AlertCenter::shared().clear();
}

// An ad page's "mraid.js" goes through the page engine's loader to the
// configured rich-media script, and the ad object learns it shows rich media.
TEST_F(Surfaces, AnAdPagesRichMediaScriptIsTheConfiguredOneAndMarksItsAd) {
  // Both scripts are served, so the value the page ends up with shows which one was loaded: the
  // SDK's configured script or the one beside the page.
  server.route("/mraid/v1/banner.js", {{200, {}, "window.mraidFrom = 'sdk';", "application/javascript"}});
  server.route("/creative/mraid.js", {{200, {}, "window.mraidFrom = 'page';", "application/javascript"}});
  const std::string sdk = server.url("/mraid/v1/banner.js");
  // The interceptor's path and whether it is allowed are shared by every test, so the test resets
  // both at the end.
  ASSERT_TRUE(ADKMRAIDInterceptor::setBannerImplementationPath(&sdk));
  ADKMRAIDInterceptor::allow();
  Ref<test::RecordingObject> object = test::recordingObject("slot");
  object->setAdType(ADKAdType::bannerAdTypeForSize(kADKAdSizeBanner));
  Ref<ADKWebView> web(ADKWebView::webViewWithFrame(CGRectMake(0, 0, 320, 50)));
  web->adObject = object.get();
  web->loadHTMLString("<html><head><script src='mraid.js'></script></head><body>ad</body></html>",
                      ADKURL::URLWithString(server.url("/creative/page")));
  // The script loads without blocking the test, so the test waits until the page has set the value
  // before comparing it.
  ASSERT_TRUE(test::pumpUntil([&] { return !web->stringByEvaluatingJavaScript("window.mraidFrom").empty(); }));
  EXPECT_EQ(web->stringByEvaluatingJavaScript("window.mraidFrom"), "sdk");
  EXPECT_TRUE(object->isMRAID());
  // The web view holds a plain pointer to the recording object, so it is cleared before that
  // object is released.
  web->adObject = nullptr;
  ADKMRAIDInterceptor::disallow();
  ADKMRAIDInterceptor::resetToDefaultPaths();
}

// The "log" command writes page text to the terminal without its control
// characters: a page cannot clear the screen or forge log lines.
TEST_F(Surfaces, ThePagesLogCommandLosesControlCharacters) {
  // The command is refused as a page load and only writes to stderr. The percent-escaped control
  // bytes are dropped, printable text such as "[2J" remains, and the output ends with a single
  // newline.
  ADKWebViewDelegate* d = createAutoreleased<ADKWebViewDelegate>();
  ADKWebView* web = ADKWebView::webViewWithFrame(CGRectMake(0, 0, 320, 50));
  ui::WebRequest request;
  request.url = "admsg:///log?string=%1b%5b2Jcleared%0aads%3a%20forged%07%7f%c2%9bline";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(d->shouldStartLoadWithRequest(web, request, ui::WebNavigationType::Other));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[2Jclearedads: forgedline\n");
}

// A page that closes its own full-screen surface from a script: the close
// frees the controller, its web view and the page engine, and the engine's
// navigation must not run on past that (the sanitizers watch). Further
// navigations the page queued behind the close go nowhere.
TEST_F(Surfaces, APageThatClosesItsOwnScreenThroughTheEngineEndsCleanly) {
  // The script sets the location twice in a row; the close request comes first.
  const std::string closing =
      "<html><body>closing<script>location.href = 'admsg:///close';"
      "location.href = 'admsg:///log?string=after';</script></body></html>";
  server.route("/closing", {{200, {}, closing, "text/html"}});
  const std::string tapToClose =
      "<html><body style='margin:0'><a href='admsg:///close'><img width='480' height='320'></a></body></html>";
  struct Row {
    const char* what;
    bool browser;
    const std::string* html;  // a web app's page
  };
  // Three paths to the same close: a web app whose script closes it, the browser loading that
  // page, and a full-window link the user taps.
  for (const Row& r : {Row{"web app", false, &closing}, Row{"in-app browser", true, nullptr},
                       Row{"web app closed by a tapped link", false, &tapToClose}}) {
    SCOPED_TRACE(r.what);
    screens->events.clear();
    {
      // The pool ends before the close, so the closing surface is held only by its presentation
      // and is freed when it is dismissed.
      AutoreleasePool pool;
      if (r.browser) {
        ASSERT_NE(presentBrowser(ADKURL::URLWithString(server.url("/closing"))), nullptr);
      } else {
        ADKOpener* opener = createAutoreleased<ADKOpener>();
        opener->viewController = root;
        opener->delegateManager = manager;
        opener->openWebAppWithHTML(r.html, kADKOrientationAny, false);
        ASSERT_NE(root->presentedViewController(), nullptr);
      }
    }
    // The tap comes only after the first load, since the link has to be on screen to be hit. Point
    // 100,100 lies inside the 480×320 image that fills the window.
    if (r.html == &tapToClose) {
      auto* webApp = dynamic_cast<ADKWebAppViewController*>(root->presentedViewController());
      ASSERT_NE(webApp, nullptr);
      ASSERT_TRUE(test::pumpUntil([&] { return webApp->vars()->webViewDelegate->hasLoadedAtLeastOnce(); }));
      AutoreleasePool pool;
      ui::ViewCompositor& input = window->compositor();
      input.handleInputEvent(window->view(), test::touchEvent(platform::InputEvent::Type::TouchBegan, 100, 100));
      input.handleInputEvent(window->view(), test::touchEvent(platform::InputEvent::Type::TouchEnded, 100, 100));
    }
    // Every close goes through the same presentation and dismissal, so each row expects the same
    // three callbacks in order.
    ASSERT_TRUE(test::pumpUntil([&] { return root->presentedViewController() == nullptr; }));
    test::drainMainLoop();
    AutoreleasePool::drainCurrent();
    EXPECT_EQ(screens->events, (std::vector<std::string>{"willPresent", "willDismiss", "didDismiss"}));
  }
}

}  // namespace
}  // namespace cb
