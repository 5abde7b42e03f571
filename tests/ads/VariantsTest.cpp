#include <gtest/gtest.h>

#include "ads/banner/PUBBannerView.h"
#include "ads/core/ADKClickTracker.h"
#include "tests/ads/AdServer.h"
#include "tests/ads/AdsCoreFixture.h"

namespace cb {
namespace {

// The search parameters a request sends, "key=value" in order.
std::vector<std::string> extrasOf(const ADKSearchRequest* s) {
  std::vector<std::string> out;
  Dictionary* extras = s->request()->additionalParameters();
  if (extras)
    for (const auto& e : *extras) out.push_back(e.key->description() + "=" + e.value->description());
  return out;
}

TEST(SearchRequest, ANewRequestSendsItsDefaults) {
  AutoreleasePool pool;
  ADKSearchRequestPrivate* s = ADKSearchRequest::searchRequest();
  EXPECT_EQ(extrasOf(s), (std::vector<std::string>{"headersize=0", "btype=none", "bthick=0", "callbuttoncolor=light"}));
}

TEST(SearchRequest, EveryStyleInItsOrder) {
  AutoreleasePool pool;
  ADKSearchRequestPrivate* s = ADKSearchRequest::searchRequest();
  s->query = "boots";
  s->setBackgroundSolid(ADKColor::rgb(1, 0, 0));
  s->headerColor = ADKColor::grey(0.5f);
  s->descriptionTextColor = ADKColor::rgb(0, 1, 0);
  s->anchorTextColor = ADKColor::rgb(0, 0, 1);
  s->fontFamily = "serif";
  s->headerTextSize = 14;
  s->borderColor = ADKColor::grey(1);
  s->borderType = ADKSearchRequest::kBorderDotted;
  s->borderThickness = 2;
  s->customChannels = "a+b";
  s->callButtonColor = ADKSearchRequest::kCallButtonDark;
  EXPECT_EQ(extrasOf(s), (std::vector<std::string>{"q=boots", "bgcolor=#ff0000", "hcolor=#7f7f7f", "dcolor=#00ff00",
                                                   "acolor=#0000ff", "font=serif", "headersize=14", "bcolor=#ffffff",
                                                   "btype=dotted", "bthick=2", "channel=a+b",
                                                   "callbuttoncolor=dark"}));
}

TEST(SearchRequest, ColoursAndOutOfRangeStyles) {
  AutoreleasePool pool;
  struct Row {
    ADKColor colour;
    const char* hex;  // nullptr: no text
  };
  const Row rows[] = {
      {ADKColor::rgb(1, 0, 0), "#ff0000"},
      {ADKColor::grey(0.5f), "#7f7f7f"},
      {ADKColor::rgb(0.2f, 0.4f, 0.6f), "#336699"},
      {ADKColor::grey(0), "#000000"},
      {ADKColor::other(), nullptr},
  };
  for (const Row& r : rows) {
    auto hex = ADKSearchRequest::hexStringFromColor(r.colour);
    EXPECT_EQ(hex.has_value(), r.hex != nullptr);
    if (r.hex) {
      EXPECT_EQ(*hex, r.hex);
    }
  }
  ADKSearchRequestPrivate* s = ADKSearchRequest::searchRequest();
  s->borderType = 7;
  s->callButtonColor = 9;
  s->headerColor = ADKColor::other();
  EXPECT_EQ(extrasOf(s), (std::vector<std::string>{"headersize=0", "bthick=0"}));
  EXPECT_EQ(ADKSearchRequest::getBorderTypeString(ADKSearchRequest::kBorderDashed), "dashed");
  EXPECT_EQ(ADKSearchRequest::getCallButtonTypeString(ADKSearchRequest::kCallButtonMedium), "medium");
}

TEST(SearchRequest, BackgroundIsSolidOrAGradientOfTwo) {
  AutoreleasePool pool;
  ADKSearchRequestPrivate* s = ADKSearchRequest::searchRequest();
  s->setBackgroundSolid(ADKColor::rgb(1, 0, 0));
  s->setBackgroundGradientFrom(ADKColor::rgb(0, 1, 0), std::nullopt);  // one colour: nothing changes
  EXPECT_TRUE(s->backgroundColor());
  EXPECT_FALSE(s->gradientFrom());
  s->setBackgroundGradientFrom(ADKColor::rgb(0, 1, 0), ADKColor::rgb(0, 0, 1));
  EXPECT_FALSE(s->backgroundColor());
  EXPECT_EQ(extrasOf(s)[0], "gradientfrom=#00ff00");
  EXPECT_EQ(extrasOf(s)[1], "gradientto=#0000ff");
  s->setBackgroundSolid(ADKColor::grey(1));
  EXPECT_FALSE(s->gradientFrom());
  EXPECT_FALSE(s->gradientTo());
  // The public class's own setters do nothing.
  Ref<ADKSearchRequest> plain = adopt(new ADKSearchRequest());
  plain->setBackgroundSolid(ADKColor::rgb(1, 1, 1));
  EXPECT_FALSE(plain->backgroundColor());
}

class Variants : public test::AdsCoreTest {
 protected:
  void TearDown() override {
    server.release();
    AdsCoreTest::TearDown();
  }
  test::AdServer server;
  Ref<app::ViewController> rootController{app::ViewController::controller()};
};

class RecordingAppEvents : public Object, public ADKAppEventDelegate {
  CB_OBJECT(RecordingAppEvents)

 public:
  void adViewDidReceiveAppEvent(ADKBannerView*, const std::string& name, const std::string& info) override {
    events.push_back("banner " + name + " " + info);
  }
  void interstitialDidReceiveAppEvent(ADKInterstitial*, const std::string& name, const std::string& info) override {
    events.push_back("interstitial " + name + " " + info);
  }
  std::vector<std::string> events;
};

TEST_F(Variants, SearchBannersFetchTheSearchScript) {
  ADKSearchBannerView* banner = ADKSearchBannerView::searchBannerWithAdSize(kADKAdSizeBanner);
  ASSERT_TRUE(banner);
  banner->setRootViewController(rootController.get());
  banner->loadRequest(ADKSearchRequest::searchRequest()->request());
  ASSERT_EQ(controller.calls.size(), 1u);
  EXPECT_EQ(controller.calls[0].scriptURL, "https://static.adserver.test/adkit/search/core-v40.js");
  auto* extras = controller.calls[0].parameters->get<Dictionary>("extras");
  ASSERT_TRUE(extras);
  EXPECT_EQ(extras->get<String>("btype")->str(), "none");
  banner->adObject()->cancelPendingAndFutureActions();
}

TEST_F(Variants, PublisherBannerResizesWithoutARequest) {
  PUBBannerView* banner = PUBBannerView::pubBannerWithAdSize(kADKAdSizeBanner);
  ASSERT_TRUE(banner);
  banner->setRootViewController(rootController.get());
  banner->resize(kADKAdSizeMediumRectangle);
  EXPECT_EQ(banner->frame().size, CGSizeMake(300, 250));
  EXPECT_TRUE(controller.calls.empty());
  EXPECT_EQ(banner->adObject()->state(), kADKStateIdle);
}

TEST_F(Variants, PublisherBannerSendsItsSizesAndManualImpressionFlag) {
  PUBBannerView* banner = PUBBannerView::pubBannerWithAdSize(kADKAdSizeBanner);
  banner->setRootViewController(rootController.get());
  banner->setValidAdSizes(Array::arrayWithObjects(
      {ADKBoxedValue::valueWithAdSize(kADKAdSizeBanner), ADKBoxedValue::valueWithAdSize(kADKAdSizeMediumRectangle)}));
  banner->setEnableManualImpressions(true);
  EXPECT_TRUE(banner->enableManualImpressions());
  banner->loadRequest(ADKRequest::request());
  ASSERT_EQ(controller.calls.size(), 1u);
  EXPECT_EQ(controller.calls[0].parameters->get<String>("sz")->str(), "320x50|300x250");
  EXPECT_EQ(controller.calls[0].parameters->get<String>("d_imp_hdr")->str(), "1");
  banner->adObject()->cancelPendingAndFutureActions();
}

TEST_F(Variants, RecordImpressionPingsOnlyTheLoadedAdsManualURLs) {
  server.route("/manual", {{200, {}, "", "text/plain"}});
  PUBBannerView* banner = PUBBannerView::pubBannerWithAdSize(kADKAdSizeBanner);
  banner->setEnableManualImpressions(true);
  size_t trackers = ADKClickTrackerCollection::sharedInstance()->trackerCount();
  banner->recordImpression();  // nothing loaded yet
  EXPECT_EQ(ADKClickTrackerCollection::sharedInstance()->trackerCount(), trackers);
  banner->adObject()->addManualTrackingURLs(Array::arrayWithObjects({String::string(server.url("/manual"))}));
  banner->recordImpression();
  ASSERT_TRUE(test::pumpUntil([&] { return server.requestCount("/manual") == 1; }));
}

TEST_F(Variants, AppEventsReachTheirDelegates) {
  Ref<RecordingAppEvents> events = adopt(new RecordingAppEvents());
  PUBBannerView* banner = PUBBannerView::pubBannerWithAdSize(kADKAdSizeBanner);
  banner->setAppEventDelegate(events.get());
  EXPECT_EQ(banner->appEventDelegate(), events.get());
  banner->adObject()->delegateManager()->adViewDidReceiveAppEvent(banner, "level", "3");
  auto* interstitial = createAutoreleased<PUBInterstitial>();
  interstitial->setAppEventDelegate(events.get());
  EXPECT_EQ(interstitial->appEventDelegate(), events.get());
  interstitial->privateObject()->delegateManager()->interstitialDidReceiveAppEvent(interstitial, "prize", "");
  EXPECT_EQ(events->events, (std::vector<std::string>{"banner level 3", "interstitial prize "}));
}

class RecordingSizeDelegate : public Object, public ADKAdSizeDelegate {
  CB_OBJECT(RecordingSizeDelegate)

 public:
  void adViewWillChangeAdSizeTo(ADKBannerView*, const ADKAdSize& size) override { sizes.push_back(size.size); }
  std::vector<CGSize> sizes;
};

TEST_F(Variants, AServerChosenSizeMustBeAValidOne) {
  struct Row {
    CGSize served;
    bool taken;
  };
  const Row rows[] = {{CGSizeMake(300, 250), true}, {CGSizeMake(728, 90), false}};
  for (const Row& r : rows) {
    Ref<RecordingSizeDelegate> sizes = adopt(new RecordingSizeDelegate());
    PUBBannerView* banner = PUBBannerView::pubBannerWithAdSize(kADKAdSizeBanner);
    banner->setAdSizeDelegate(sizes.get());
    banner->setValidAdSizes(Array::arrayWithObjects({ADKBoxedValue::valueWithAdSize(kADKAdSizeMediumRectangle)}));
    ADKObjectPrivate* o = banner->adObject();
    o->setNewAdSize(r.served);
    o->setViewForAdUsingView(o->webView(), true);
    EXPECT_EQ(banner->frame().size, r.taken ? r.served : CGSizeMake(320, 50));
    EXPECT_EQ(sizes->sizes.size(), r.taken ? 1u : 0u);
    EXPECT_TRUE(controller.calls.empty());
  }
}

}  // namespace
}  // namespace cb
