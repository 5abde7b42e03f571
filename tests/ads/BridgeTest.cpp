// The ad page's navigations: the "admsg" command table, links, clicks, the
// "open" actions and the composers' stand-ins, driven through a banner's
// real page loaded from a loopback server.
#include <gtest/gtest.h>

#include "ads/foundation/ADKNetworkUtilities.h"
#include "ads/foundation/ADKSignals.h"
#include "tests/ads/WebFixture.h"

namespace cb {
namespace {

class LeavingDelegate : public test::RecordingBannerDelegate {
  CB_OBJECT(LeavingDelegate)

 public:
  void adViewWillPresentScreen(ADKBannerView*) override { events.push_back("willPresent"); }
  void adViewWillDismissScreen(ADKBannerView*) override { events.push_back("willDismiss"); }
  void adViewDidDismissScreen(ADKBannerView*) override { events.push_back("didDismiss"); }
  void adViewWillLeaveApplication(ADKBannerView*) override { events.push_back("leave"); }
};

const char* kCreative =
    "<html><body><a id=\"l\" href=\"http://landing.test/page\">go</a>"
    "<script>var turns = 0; window.addEventListener('orientationchange', function () { turns++; });</script>"
    "</body></html>";

class Bridge : public test::AdsWebTest {
 protected:
  void SetUp() override {
    AdsWebTest::SetUp();
    ADKJavaScriptControlling::setShared(&controller);  // the script's answer is not what is tested here
    controller.autoAnswerURL = server.url("/ad");
    server.route("/ad", {{200, {{"X-Adk-Click-Tracking-Urls", server.url("/clk")}}, kCreative}});
    server.route("/clk", {{200, {}, ""}});
    window = app::Window::windowWithFrame(CGRectMake(0, 0, 480, 320));
    window->makeKeyAndVisible();
    root = app::ViewController::controller();
    banner = makeBanner();
    banner->rootViewController = root;
    banner->delegateManager()->bannerDelegate = leaving.get();
    ADKRequestPrivate* r = ADKRequest::request();
    banner->loadRequest(r);
    ASSERT_TRUE(test::pumpUntil([&] { return !leaving->events.empty(); }));
    ASSERT_EQ(leaving->events, std::vector<std::string>{"receive"});
    leaving->events.clear();
    web = dynamic_cast<ADKWebView*>(banner->webView()->platformView());
    ASSERT_NE(web, nullptr);
    pageDelegate = dynamic_cast<ADKBannerPageDelegate*>(web->delegate());
    ASSERT_NE(pageDelegate, nullptr);
    token = ADKNotificationCenter::defaultCenter().addObserver(kADKDidReceiveWebActionNotification, nullptr,
                                                               [this](Notification* n) {
                                                                 String* a = n->userInfo()->get<String>("a");
                                                                 actions.push_back(a ? a->str() : "(link)");
                                                               });
  }
  void TearDown() override {
    ADKNotificationCenter::defaultCenter().removeObserverToken(token);
    if (root && root->presentedViewController()) root->dismissViewController(false);
    banner->cancelPendingAndFutureActions();
    banner = nullptr;
    test::drainMainLoop();
    AutoreleasePool::drainCurrent();
    AdsWebTest::TearDown();
  }
  bool navigate(const std::string& url, ui::WebNavigationType type) {
    ui::WebRequest r;
    r.url = url;
    return pageDelegate->shouldStartLoadWithRequest(web, r, type);
  }
  // A touch on the ad, long enough after it was shown to be a click.
  void touchAndWait() {
    web->setTouched(true);
    clock.clock.advance(0.2);
  }

  Ref<LeavingDelegate> leaving = adopt(new LeavingDelegate());
  Ref<app::Window> window;
  Ref<app::ViewController> root;
  Ref<ADKObjectPrivate> banner;
  ADKWebView* web = nullptr;
  ADKBannerPageDelegate* pageDelegate = nullptr;
  std::vector<std::string> actions;
  uint64_t token = 0;
};

TEST_F(Bridge, TheCommandTable) {
  std::vector<std::string> forwarded;
  uint64_t t = ADKNotificationCenter::defaultCenter().addObserver(
      "custom", nullptr, [&](Notification* n) { forwarded.push_back(n->userInfo()->get<String>("k")->str()); });
  struct Row {
    const char* url;
    const char* action;  // the "a" of the posted web action, nullptr: none posted
  };
  server.route("/track", {{200, {}, ""}});
  ADKSetTouchSignal(0, 0, 0);
  const std::string track = "admsg://any.host/httpTrack?u=" + ADKNetworkUtilities::encodeURL(server.url("/track?n=1"));
  const Row rows[] = {
      {track.c_str(), "httpTrack"},
      {"admsg:///log?string=hello%20from%20the%20page", "log"},
      {"admsg://x/custom?k=v", "custom"},
      {"admsg://x/customClose?custom_close=1", "customClose"},  // a banner's page: nothing
      {"admsg://x/touch?tx=1&ty=2&td=3", "touch"},
  };
  std::string logged;
  for (const Row& r : rows) {
    actions.clear();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(navigate(r.url, ui::WebNavigationType::Other)) << r.url;  // commands never load
    logged += testing::internal::GetCapturedStderr();
    EXPECT_EQ(actions, std::vector<std::string>{r.action}) << r.url;
  }
  // What the commands did: the tracking address was pinged, the text logged
  // and the touch kept as the touch signal.
  EXPECT_TRUE(forwarded.empty());  // forwarded commands arrive on the next pass
  ASSERT_TRUE(test::pumpUntil([&] { return server.requestCount("/track") == 1; }));
  for (const auto& r : server.requests()) {
    if (r.path == "/track") {
      EXPECT_EQ(r.query, "n=1");
    }
  }
  EXPECT_NE(logged.find("hello from the page\n"), std::string::npos) << logged;
  ADKTouchSample touch = ADKCurrentTouchSignal();
  EXPECT_EQ(touch.tx, 1);
  EXPECT_EQ(touch.ty, 2);
  EXPECT_EQ(touch.td, 3);
  test::drainMainLoop();
  EXPECT_EQ(forwarded, std::vector<std::string>{"v"});
  ADKNotificationCenter::defaultCenter().removeObserverToken(t);
}

TEST_F(Bridge, TheSchemeIsCaseSensitiveAndForeignSchemesNeedATouch) {
  // "close" whatever the host, also with none: not a full-screen page, so nothing closes.
  EXPECT_FALSE(navigate("admsg://host/close", ui::WebNavigationType::Other));
  EXPECT_FALSE(navigate("admsg:/close", ui::WebNavigationType::Other));
  EXPECT_EQ(actions, (std::vector<std::string>{"close", "close"}));
  actions.clear();
  // In capitals it is no command but a foreign scheme; without a touch it goes nowhere.
  EXPECT_FALSE(navigate("ADMSG://host/close", ui::WebNavigationType::Other));
  EXPECT_EQ(actions, std::vector<std::string>{"(link)"});
  test::drainMainLoop();
  EXPECT_TRUE(leaving->events.empty());
  EXPECT_TRUE(ui::LinkOpener::shared().openedLinks().empty());
  // After a touch it is handed on: the link opener refuses an unregistered scheme.
  touchAndWait();
  EXPECT_FALSE(navigate("ADMSG://host/close", ui::WebNavigationType::LinkClicked));
  test::drainMainLoop();
  EXPECT_EQ(leaving->events, std::vector<std::string>{"leave"});
  EXPECT_TRUE(ui::LinkOpener::shared().openedLinks().empty());
  EXPECT_NE(ui::LinkOpener::shared().lastRefusal(), "");
}

TEST_F(Bridge, LinksAnchorsAndOtherNavigations) {
  const std::string page = web->currentRequestURL();
  touchAndWait();
  EXPECT_FALSE(navigate(page + "#part", ui::WebNavigationType::LinkClicked));  // an anchor of the page
  EXPECT_TRUE(actions.empty());
  web->setTouched(false);
  EXPECT_TRUE(navigate("http://frames.test/", ui::WebNavigationType::Other));
  EXPECT_TRUE(actions.empty());  // path "/": no web action
  EXPECT_TRUE(navigate("http://frames.test/ab", ui::WebNavigationType::Other));
  EXPECT_EQ(actions, std::vector<std::string>{"(link)"});
  EXPECT_TRUE(navigate("about:blank", ui::WebNavigationType::Other));
  EXPECT_FALSE(navigate("file:///etc/passwd", ui::WebNavigationType::Other));
}

TEST_F(Bridge, AClickNeedsATouchAndAFifteenthOfASecond) {
  web->setTouched(true);
  clock.clock.advance(0.1);  // too soon after the ad was shown: the link loads in the ad
  EXPECT_TRUE(navigate("http://landing.test/page", ui::WebNavigationType::LinkClicked));
  EXPECT_EQ(root->presentedViewController(), nullptr);
  web->setTouched(false);
  clock.clock.advance(0.1);  // late enough, but no touch
  EXPECT_TRUE(navigate("http://landing.test/page", ui::WebNavigationType::LinkClicked));
  web->setTouched(true);  // a click: the in-app browser
  EXPECT_FALSE(navigate("http://landing.test/page", ui::WebNavigationType::LinkClicked));
  auto* browser = dynamic_cast<ADKBrowserController*>(root->presentedViewController());
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(leaving->events, std::vector<std::string>{"willPresent"});
  ASSERT_TRUE(test::pumpUntil([&] { return server.requestCount("/clk") == 1; }));  // the click ping
  browser->relinquishScreen();
}

// The publisher's controller is gone while its banner still shows the ad: a
// click opens nothing (there is nothing to open it over).
TEST_F(Bridge, AClickAfterThePublishersControllerIsGoneOpensNothing) {
  WeakRef<app::ViewController> gone = root;
  root = nullptr;
  AutoreleasePool::drainCurrent();
  ASSERT_TRUE(gone.expired());
  touchAndWait();
  EXPECT_FALSE(navigate("http://landing.test/page", ui::WebNavigationType::LinkClicked));
  EXPECT_TRUE(leaving->events.empty());
}

TEST_F(Bridge, TheOrientationScriptIsSentOncePerOrientation) {
  const int already = std::atoi(web->stringByEvaluatingJavaScript("turns").c_str());
  web->setHtmlWindowWithOrientation(kADKOrientationLandscapeRight, true);
  EXPECT_EQ(web->stringByEvaluatingJavaScript("window.orientation"), "-90");
  web->setHtmlWindowWithOrientation(kADKOrientationLandscapeRight, true);
  EXPECT_EQ(web->stringByEvaluatingJavaScript("turns"), std::to_string(already + 1));
  web->setHtmlWindowWithOrientation(kADKOrientationPortraitUpsideDown, false);
  EXPECT_EQ(web->stringByEvaluatingJavaScript("window.orientation"), "180");
  EXPECT_EQ(web->stringByEvaluatingJavaScript("turns"), std::to_string(already + 1));
  web->setHtmlWindowWithOrientation(7, true);  // not an orientation
  EXPECT_EQ(web->stringByEvaluatingJavaScript("window.orientation"), "180");
}

TEST_F(Bridge, TheOpenTable) {
  touchAndWait();
  struct Row {
    const char* query;
    const char* presented;  // class of what is presented, "" for nothing
    const char* opened;     // link handed to the system, "" for none
  };
  const Row rows[] = {
      {"a=webapp&html=%3Cp%3Ehi%3C%2Fp%3E", "ADKWebAppViewController", ""},
      {"a=webapp", "", ""},
      {"a=browser&o=x&u=http%3A%2F%2Flanding.test%2F", "ADKBrowserController", ""},
      {"a=somethingnew&u=http%3A%2F%2Fshop.test%2F", "", "http://shop.test/"},
      {"a=somethingnew", "", ""},
      {"a=app&u=http%3A%2F%2Fapp.test%2F", "", "http://app.test/"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.query);
    ui::LinkOpener::shared().reset();
    EXPECT_FALSE(navigate(std::string("admsg://x/open?") + r.query, ui::WebNavigationType::LinkClicked));
    test::drainMainLoop();
    app::ViewController* shown = root->presentedViewController();
    EXPECT_EQ(shown ? std::string(shown->className()) : std::string(), r.presented);
    std::vector<std::string> expected;
    if (*r.opened) expected.push_back(r.opened);
    EXPECT_EQ(ui::LinkOpener::shared().openedLinks(), expected);
    if (auto* b = dynamic_cast<ADKBrowserController*>(shown)) {
      EXPECT_EQ(b->supportedOrientations(), 1);
    }
    if (auto* sdk = dynamic_cast<ADKViewController*>(shown)) sdk->relinquishScreen();
  }
}

TEST_F(Bridge, ExpandInsideAFullScreenPageDoesNothing) {
  ADKWebAppViewController* full = createAutoreleased<ADKWebAppViewController>();
  ADKOpener* opener = pageDelegate->opener();
  opener->webView = web;
  opener->viewController = full;
  ADKNotification* n = ADKNotification::notificationFromURL(ADKURL::URLWithString("admsg://x/open?a=expand"));
  opener->openNotification(n);
  EXPECT_EQ(full->presentedViewController(), nullptr);
  EXPECT_EQ(web->superview(), nullptr);  // the ad's page stayed where it was
  // From the publisher's controller the page is taken full screen.
  opener->viewController = root;
  opener->openNotification(n);
  auto* expanded = dynamic_cast<ADKWebAppViewController*>(root->presentedViewController());
  ASSERT_NE(expanded, nullptr);
  EXPECT_EQ(expanded->webView(), web);
  EXPECT_EQ(web->superview(), expanded->view());
  expanded->relinquishScreen();
}

TEST_F(Bridge, MailAndMessageComposers) {
  touchAndWait();
  navigate("mailto:a@x.test,b@x.test?cc=c@x.test,d@x.test&Subject=Hi&body=Text", ui::WebNavigationType::LinkClicked);
  navigate("sms:123,456", ui::WebNavigationType::LinkClicked);
  navigate("sms:789?body=hello", ui::WebNavigationType::LinkClicked);
  const auto& records = ADKDesktopServices::records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].kind, "mail");
  EXPECT_EQ(records[0].to, std::vector<std::string>{"a@x.test,b@x.test"});
  EXPECT_EQ(records[0].cc, (std::vector<std::string>{"c@x.test", "d@x.test"}));
  EXPECT_EQ(records[0].subject, "Hi");
  EXPECT_EQ(records[0].body, "Text");
  EXPECT_EQ(records[1].to, (std::vector<std::string>{"123", "456"}));
  EXPECT_EQ(records[1].body, "");
  EXPECT_EQ(records[2].to, std::vector<std::string>{"789"});
  EXPECT_EQ(records[2].body, "hello");
  // This desktop sends neither: nothing was shown.
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

}  // namespace
}  // namespace cb
