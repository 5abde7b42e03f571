/*
 * Tests for ADKBannerView, run on a fixture that records the SDK's script calls in `controller`
 * (auto-answered with `autoAnswerURL` or answered by hand) and on a loopback `AdServer` that
 * serves the creative. A typical test builds a banner, gives it a root view controller and a
 * delegate, puts it in a window, loads a request, and pumps the main loop. It then checks the
 * delegate's events, the recorded script calls, the ad object's state and the publisher log lines.
 * Several tests replace or free the banner and check that its former ad object ends cancelled and
 * reaches neither the banner nor the delegate.
 */
#include "ads/banner/ADKBannerView.h"

#include <gtest/gtest.h>

#include "platform/ui/ViewCompositor.h"
#include "tests/ads/AdServer.h"
#include "tests/ads/AdsCoreFixture.h"

namespace cb {
namespace {

class BannerView : public test::AdsCoreTest {
 protected:
  // Releases the loopback server first, then lets the base fixture undo its shared set-up.
  void TearDown() override {
    server.release();
    AdsCoreTest::TearDown();
  }
  test::AdServer server;
  // `loadRequest` needs a live root view controller; without one it fails at once (see
  // LoadingWithoutARootViewControllerFailsAtOnce).
  Ref<app::ViewController> rootController{app::ViewController::controller()};
};

TEST_F(BannerView, TheGuideScreensSequenceEndsInOneCallback) {
  // The script call is answered automatically with this address, and the server answers it with a
  // small 200 page.
  controller.autoAnswerURL = server.url("/ad");
  server.route("/ad", {{200, {}, "<html>ad</html>"}});
  ui::WindowView* window = ui::WindowView::windowViewWithFrame(CGRectMake(0, 0, 480, 320));
  ADKBannerView* banner = ADKBannerView::bannerWithAdSize(kADKAdSizeBanner, CGPointMake(80, 270));
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->frame(), CGRectMake(80, 270, 320, 50));
  banner->setAdUnitID("guide-unit");
  banner->setDelegate(delegate.get());
  banner->setRootViewController(rootController.get());
  window->addSubview(banner);
  ADKRequestPrivate* request = ADKRequest::request();
  request->testDevices = Array::arrayWithObjects({String::string("Simulator")});
  banner->loadRequest(request);
  ASSERT_TRUE(test::pumpUntil([&] { return !delegate->events.empty(); }));
  // Pumps for 0.2 s on a condition that never holds, so a late second callback would have time to
  // show up before the events are checked.
  test::pumpUntil([] { return false; }, 0.2);
  EXPECT_EQ(delegate->events, std::vector<std::string>{"receive"});
  EXPECT_EQ(delegate->onMain, std::vector<bool>{true});
  ASSERT_EQ(controller.calls.size(), 1u);  // one script call, answered
  ADKObjectPrivate* o = banner->adObject();
  EXPECT_EQ(o->state(), kADKStateLoaded);
  // Holds the ad object so its state can still be read after the banner is removed and the pool
  // drained.
  Ref<ADKObjectPrivate> keep(o);
  banner->removeFromSuperview();
  test::drainMainLoop();
  AutoreleasePool::drainCurrent();
  // The banner is gone: its ad object refuses everything.
  EXPECT_EQ(keep->state(), kADKStateCancelled);
}

// The application's delegate goes without taking itself off the banner:
// the banner's news then reaches nobody.
TEST_F(BannerView, ADelegateThatIsGoneHearsNothing) {
  controller.autoAnswerURL = server.url("/ad");
  server.route("/ad", {{200, {}, "<html>ad</html>"}});
  ui::WindowView* window = ui::WindowView::windowViewWithFrame(CGRectMake(0, 0, 480, 320));
  ADKBannerView* banner = ADKBannerView::bannerWithAdSize(kADKAdSizeBanner);
  banner->setRootViewController(rootController.get());
  {
    // The delegate is freed at the end of this block, and the banner then reads a null delegate,
    // so it does not keep its delegate alive.
    Ref<test::RecordingBannerDelegate> gone = adopt(new test::RecordingBannerDelegate());
    banner->setDelegate(gone.get());
  }
  EXPECT_EQ(banner->delegate(), nullptr);
  window->addSubview(banner);
  banner->loadRequest(ADKRequest::request());
  // With no delegate there are no events to wait on, so the wait watches the ad object's state.
  ASSERT_TRUE(test::pumpUntil([&] { return banner->adObject()->state() == kADKStateLoaded; }));
  test::drainMainLoop();
  // Stops the loaded object so no refresh outlives the test.
  banner->adObject()->cancelPendingAndFutureActions();
}

TEST_F(BannerView, AlphaIsAllOrNothing) {
  ADKBannerView* banner = ADKBannerView::bannerWithAdSize(kADKAdSizeBanner);
  // Pairs of set and read alpha: any value above zero reads back as 1, for example 0.01 gives 1.0,
  // and only 0 stays 0.
  const std::pair<float, float> rows[] = {{0.5f, 1.0f}, {0.0f, 0.0f}, {0.01f, 1.0f}, {1.0f, 1.0f}};
  for (auto [in, out] : rows) {
    banner->setAlpha(in);
    EXPECT_EQ(banner->alpha(), out) << in;
  }
}

TEST_F(BannerView, FrameChangesPickTheSizeAndReload) {
  ADKBannerView* banner = ADKBannerView::bannerWithAdSize(kADKAdSizeBanner);
  banner->setRootViewController(rootController.get());
  banner->setDelegate(delegate.get());
  ui::WindowView* window = ui::WindowView::windowViewWithFrame(CGRectMake(0, 0, 480, 320));
  window->addSubview(banner);
  banner->loadRequest(ADKRequest::request());
  ASSERT_EQ(controller.calls.size(), 1u);
  // 300 x 250 matches the medium rectangle, so the banner switches size and sends its last request
  // again as a second script call.
  banner->setFrame(CGRectMake(0, 0, 300, 250));
  EXPECT_TRUE(ADKAdSizeEqualToSize(banner->adSize(), kADKAdSizeMediumRectangle));
  ASSERT_EQ(controller.calls.size(), 2u);  // the last request again
  EXPECT_EQ(controller.calls[1].object->request(), controller.calls[0].object->request());
  // Only the origin moves, so the size is unchanged and no call is added.
  banner->setFrame(CGRectMake(10, 10, 300, 250));  // same size: nothing to reload
  EXPECT_EQ(controller.calls.size(), 2u);
  // 320 x 51 matches no standard size, so it becomes a custom size and the intrinsic content size
  // follows it.
  banner->setFrame(CGRectMake(0, 0, 320, 51));
  EXPECT_TRUE(ADKAdSizeEqualToSize(banner->adSize(), ADKAdSize{{320, 51}, kADKAdSizeFlagCustom}));
  EXPECT_EQ(banner->intrinsicContentSize(), CGSizeMake(320, 51));
  // No script call was answered, so the delegate heard nothing.
  EXPECT_TRUE(delegate->events.empty());
}

TEST_F(BannerView, InvalidSizesAreRefusedWithALogLine) {
  EXPECT_EQ(ADKBannerView::bannerWithAdSize(kADKAdSizeInvalid), nullptr);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_EQ(log.lines.back(),
            "Unable to set adSize property with kADKAdSizeInvalid. Please use one of the standard ad sizes or create "
            "a custom ad size using ADKAdSizeFromCGSize.");
  ADKBannerView* banner = ADKBannerView::bannerWithAdSize(kADKAdSizeBanner);
  size_t lines = log.lines.size();
  // The same 320 x 51 without the custom flag is refused with one log line, and the banner keeps
  // its previous size.
  banner->setAdSize(ADKAdSize{{320, 51}, 0});
  EXPECT_EQ(log.lines.size(), lines + 1);
  EXPECT_TRUE(ADKAdSizeEqualToSize(banner->adSize(), kADKAdSizeBanner));
  // A zero frame is a custom 0 x 0 size.
  ADKBannerView* plain = createAutoreleased<ADKBannerView>();
  EXPECT_TRUE(ADKAdSizeEqualToSize(plain->adSize(), ADKAdSize{{0, 0}, kADKAdSizeFlagCustom}));
}

// None set, or one that is gone since: the same.
TEST_F(BannerView, LoadingWithoutARootViewControllerFailsAtOnce) {
  // First with no controller set, then with one that is freed at the end of the `if` block; in
  // both cases the banner reads nullptr.
  for (bool setOne : {false, true}) {
    delegate->events.clear();
    ADKBannerView* banner = ADKBannerView::bannerWithAdSize(kADKAdSizeBanner);
    banner->setDelegate(delegate.get());
    if (setOne) {
      Ref<app::ViewController> gone = adopt(new app::ViewController());
      banner->setRootViewController(gone.get());
    }
    EXPECT_EQ(banner->rootViewController(), nullptr) << setOne;
    banner->loadRequest(ADKRequest::request());
    // The failure reaches the delegate synchronously, and the ad object stays idle without calling
    // the script.
    EXPECT_EQ(delegate->events, std::vector<std::string>{"fail 0"}) << setOne;
    EXPECT_EQ(log.lines.back(),
              "Must set the rootViewController property of ADKBannerView before calling loadRequest:");
    EXPECT_EQ(banner->adObject()->state(), kADKStateIdle) << setOne;
    EXPECT_TRUE(controller.calls.empty()) << setOne;
  }
}

// Reads the banner it is told about, as an application's controller does.
class BannerReadingDelegate : public Object, public ADKBannerViewDelegate {
  CB_OBJECT(BannerReadingDelegate)

 public:
  void adViewDidReceiveAd(ADKBannerView* sender) override { read(sender); }
  void adViewDidFailToReceiveAdWithError(ADKBannerView* sender, ADKRequestError*) override { read(sender); }
  // Records the sender even when it is null; a frame is added only for a non-null sender.
  void read(ADKBannerView* sender) {
    senders.push_back(sender);
    if (sender) frames.push_back(sender->frame());
  }
  std::vector<ADKBannerView*> senders;
  std::vector<CGRect> frames;
};

// A banner laid out again runs a new ad object; the first one, kept by the
// script's call when the banner goes, no longer reaches it, nor hands the
// delegate the freed banner.
TEST_F(BannerView, AnAdObjectThatOutlivesItsBannerDoesNotReachIt) {
  Ref<BannerReadingDelegate> reader = adopt(new BannerReadingDelegate());
  ui::WindowView* window = ui::WindowView::windowViewWithFrame(CGRectMake(0, 0, 480, 320));
  // A weak reference, so the test can check that the banner is really freed.
  WeakRef<ADKBannerView> banner = ADKBannerView::bannerWithAdSize(kADKAdSizeBanner);
  banner.get()->setRootViewController(rootController.get());
  banner.get()->setDelegate(reader.get());
  window->addSubview(banner.get());
  banner.get()->loadRequest(ADKRequest::request());
  ASSERT_EQ(controller.calls.size(), 1u);
  // A strong hold on the first ad object, standing for the script call that still references it.
  Ref<ADKObjectPrivate> first = controller.calls[0].object;
  // Laying the banner out again replaces its ad object.
  banner.get()->awakeFromNib();
  EXPECT_NE(banner.get()->adObject(), first.get());
  banner.get()->removeFromSuperview();
  AutoreleasePool::drainCurrent();
  ASSERT_TRUE(banner.expired());
  EXPECT_EQ(first->adView(), nullptr);
  // An empty answer to the first object's pending call.
  controller.answer("");  // the replaced object's load was called off
  test::drainMainLoop();
  EXPECT_EQ(first->state(), kADKStateCancelled);
  EXPECT_TRUE(reader->senders.empty());
  // The first object's request parameters carry no `ad_pos`.
  EXPECT_EQ(first->requestParameters()->objectForKey("ad_pos"), nullptr);
}

// A banner laid out again runs a new ad object and stops the one it had,
// whether that one still waited on the script or showed an ad it refreshes:
// the replaced object tells the delegate nothing more, asks for no more ads
// and goes once nothing else holds it.
TEST_F(BannerView, ABannerLaidOutAgainStopsItsFormerAdObject) {
  // The creative asks for a refresh every 30 s, so a loaded object would load again unless it is
  // stopped.
  server.route("/ad", {{200, {{"X-Adk-Refresh-Rate", "30"}}, "<html>ad</html>"}});
  // Replaced once while the script call is still pending, and once after the ad has loaded and its
  // refresh is scheduled.
  for (bool loaded : {false, true}) {
    SCOPED_TRACE(loaded ? "loaded" : "loading");
    controller.calls.clear();
    controller.abandoned.clear();
    delegate->events.clear();
    Ref<ui::WindowView> window(ui::WindowView::windowViewWithFrame(CGRectMake(0, 0, 480, 320)));
    Ref<ADKBannerView> banner(ADKBannerView::bannerWithAdSize(kADKAdSizeBanner));
    banner->setRootViewController(rootController.get());
    banner->setDelegate(delegate.get());
    window->addSubview(banner);
    banner->loadRequest(ADKRequest::request());
    ASSERT_EQ(controller.calls.size(), 1u);
    // A weak reference, so the wait below can see the replaced object go.
    WeakRef<ADKObjectPrivate> first = controller.calls[0].object;
    if (loaded) {
      controller.answer(server.url("/ad"));
      ASSERT_TRUE(test::pumpUntil([&] { return first.get() && first.get()->state() == kADKStateLoaded; }));
      ASSERT_EQ(delegate->events, std::vector<std::string>{"receive"});
      delegate->events.clear();
    }
    banner->awakeFromNib();
    ASSERT_NE(banner->adObject(), first.get());
    if (ADKObjectPrivate* o = first.get()) {
      EXPECT_EQ(o->state(), kADKStateCancelled);
    }
    if (loaded) {
      // Moves the clock to the moment the refresh timer would fire, and runs one pass so due
      // timers run.
      clock.clock.advance(30);  // its refresh was due now
      RunLoop::main().runOnce(0);
    } else {
      using Abandoned = std::vector<std::pair<ADKObjectPrivate*, bool>>;
      // The pending script call was recorded as abandoned, with the flag false.
      EXPECT_EQ(controller.abandoned, (Abandoned{{first.get(), false}}));
      controller.answer(server.url("/ad"));  // the script answers late
    }
    // Until the object goes, or (the fault) its load ends at the delegate.
    test::pumpUntil([&] {
      // Each pass drains the pool, so the object can be freed as soon as nothing holds it.
      AutoreleasePool::drainCurrent();
      return first.expired() || !delegate->events.empty();
    });
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(delegate->events.empty());
    // `calls` was cleared before the replacement, so this shows that neither object made a new
    // script call.
    EXPECT_TRUE(controller.calls.empty());
    // Stops the new object so no load or refresh continues into the next pass.
    banner->adObject()->cancelPendingAndFutureActions();
  }
}

TEST_F(BannerView, TheSignalsSeeTheBannerInItsWindow) {
  ui::WindowView* window = ui::WindowView::windowViewWithFrame(CGRectMake(0, 0, 480, 320));
  ADKBannerView* banner = ADKBannerView::bannerWithAdSize(kADKAdSizeBanner, CGPointMake(0, 270));
  window->addSubview(banner);
  ui::View* popup = ui::View::viewWithFrame(CGRectMake(10, 280, 100, 20));
  // Makes this window the key window that the geometry signal reads.
  ADKUseKeyWindowView(window);
  EXPECT_EQ(ADKViewGeometrySignal("ADKBannerView:View:Object"), 0);
  window->addSubview(popup);
  // The banner covers y 270 to 320 and the popup (10, 280, 100 x 20) lies inside it; once the
  // popup is added the signal reads 2000 instead of 0.
  EXPECT_EQ(ADKViewGeometrySignal("ADKBannerView:View:Object"), 2000);
  banner->setHidden(true);
  EXPECT_EQ(ADKViewGeometrySignal("ADKBannerView:View:Object"), -1);
  // Clears the key window so later tests do not read this one.
  ADKUseKeyWindowView(nullptr);
}

}  // namespace
}  // namespace cb
