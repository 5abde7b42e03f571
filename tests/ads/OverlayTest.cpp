// The swipeable banner's activation overlay and its one command.
#include <gtest/gtest.h>

#include "ads/banner/PUBSwipeableBannerView.h"
#include "tests/ads/WebFixture.h"

namespace cb {
namespace {

class RecordingSwipe : public Object, public ADKSwipeableBannerViewDelegate {
  CB_OBJECT(RecordingSwipe)

 public:
  void adViewDidActivateAd(ADKBannerView*) override { events.push_back("activate"); }
  void adViewDidDeactivateAd(ADKBannerView*) override { events.push_back("deactivate"); }
  std::vector<std::string> events;
};

class Overlay : public test::AdsWebTest {
 protected:
  void SetUp() override {
    AdsWebTest::SetUp();
    banner = PUBSwipeableBannerView::swipeableBannerWithAdSize(kADKAdSizeBanner);
    ASSERT_NE(banner, nullptr);
    banner->setSwipeDelegate(swipe.get());
  }
  void TearDown() override {
    banner = nullptr;
    test::drainMainLoop();
    AutoreleasePool::drainCurrent();
    AdsWebTest::TearDown();
  }
  bool command(const std::string& url, ui::WebView* from = nullptr) {
    ui::WebRequest r;
    r.url = url;
    ui::WebView* view = from ? from : banner->activationView();
    bool load = view->delegate()->shouldStartLoadWithRequest(view, r, ui::WebNavigationType::Other);
    test::drainMainLoop();  // the frame is applied on the next pass
    return load;
  }

  Ref<PUBSwipeableBannerView> banner;
  Ref<RecordingSwipe> swipe = adopt(new RecordingSwipe());
};

TEST_F(Overlay, FrameAndActivation) {
  ADKActivationView* overlay = banner->activationView();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->superview(), banner.get());
  EXPECT_EQ(overlay->frame(), CGRectMake(0, 0, 320, 50));
  EXPECT_FALSE(command("admsg://x/setNativeActivationOverlay?w=300"));
  EXPECT_EQ(overlay->frame(), CGRectMake(0, 0, 300, 50));
  EXPECT_FALSE(command("admsg://x/setNativeActivationOverlay?x=10&y=abc"));
  EXPECT_EQ(overlay->frame(), CGRectMake(10, 0, 300, 50));
  EXPECT_FALSE(command("admsg://x/setNativeActivationOverlay?a=1"));
  EXPECT_EQ(overlay->frame(), CGRectMake(0, 0, 320, 50));  // no frame values: the banner's bounds
  EXPECT_FALSE(command("admsg://x/setNativeActivationOverlay?a=1"));
  EXPECT_FALSE(command("admsg://x/setNativeActivationOverlay?a=0"));
  EXPECT_FALSE(command("admsg://x/setNativeActivationOverlay?a=2"));
  EXPECT_EQ(swipe->events, (std::vector<std::string>{"activate", "activate", "deactivate"}));
  // Other commands, and the command from another page, do nothing; other URLs load.
  EXPECT_FALSE(command("admsg://x/close"));
  EXPECT_TRUE(command("http://overlay.test/page"));
  ui::WebView* stranger = ui::WebView::webViewWithFrame(CGRectMake(0, 0, 1, 1));
  stranger->setDelegate(overlay->delegate());
  EXPECT_FALSE(command("admsg://x/setNativeActivationOverlay?a=1", stranger));
  EXPECT_EQ(swipe->events.size(), 3u);
  stranger->setDelegate(nullptr);
}

TEST_F(Overlay, TheOverlayHearsWhatTheAdOpens) {
  ADKObjectPrivate* o = banner->adObject();
  auto* page = dynamic_cast<ADKPageAdWebView*>(o->webView());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->pageDelegate()->opener()->delegate.get(), banner->activationView());
  EXPECT_TRUE(o->shouldShowActivationOverlay());
}

// The ad's page, kept past the banner, tells the overlay nothing once it is
// gone; also when the banner was laid out again, so that the page is no
// longer its ad object's.
TEST_F(Overlay, TheOverlayStopsHearingTheOpenerWhenTheBannerGoes) {
  for (bool laidOutAgain : {false, true}) {
    SCOPED_TRACE(laidOutAgain ? "laid out again" : "as made");
    banner = PUBSwipeableBannerView::swipeableBannerWithAdSize(kADKAdSizeBanner);
    Ref<ADKObjectPrivate> o(banner->adObject());  // kept past the banner, as a waiting request keeps it
    auto* page = dynamic_cast<ADKPageAdWebView*>(o->webView());
    ASSERT_NE(page, nullptr);
    Ref<ADKOpener> opener(page->pageDelegate()->opener());
    ASSERT_NE(opener->delegate.get(), nullptr);
    if (laidOutAgain) banner->awakeFromNib();
    banner = nullptr;
    test::drainMainLoop();
    AutoreleasePool::drainCurrent();
    EXPECT_EQ(opener->delegate.get(), nullptr);
    opener->didOpenInApp();
    opener->didOpenExternalApp();
  }
}

// Laid out again, the banner runs a new ad object and its first one goes:
// the overlay's command no longer reaches the object that is gone.
TEST_F(Overlay, TheOverlayOutlivesTheAdObjectItWasLaidFor) {
  WeakRef<ADKObjectPrivate> first = banner->adObject();
  banner->awakeFromNib();
  AutoreleasePool::drainCurrent();
  ASSERT_TRUE(first.expired());
  EXPECT_FALSE(command("admsg://x/setNativeActivationOverlay?a=1&w=300"));
  EXPECT_EQ(banner->activationView()->frame(), CGRectMake(0, 0, 300, 50));
  EXPECT_TRUE(swipe->events.empty());  // it was the first object's delegate
}

}  // namespace
}  // namespace cb
