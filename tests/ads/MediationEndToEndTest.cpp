// Mediation against the local ad service: its response runs the waterfall
// over two registered test adapters and the SDK's own adapter, its "@gw_"
// ping templates come back filled, and the slot shows the winning network's
// banner; a size change in the middle of a mediated load is followed by a
// load that still reports.
#include <gtest/gtest.h>

#include "tests/ads/MediationFixture.h"
#include "tests/ads/ServiceFixture.h"

namespace cb {
namespace {

using test::Script;
using test::ScriptedAdapter;
using Type = platform::InputEvent::Type;

// A first ad fetches the core script and runs it in its page (slow under the sanitizers on a busy machine).
constexpr double kFirstAdSeconds = 30;
constexpr double kPingSeconds = 15;

platform::InputEvent touch(Type type, float x, float y) { return test::touchEvent(type, x, y); }

class MediationEndToEnd : public test::AdServiceTest {
 protected:
  void SetUp() override {
    AdServiceTest::SetUp();
    ADKInstallMediation();
    ScriptedAdapter::registerAs("CBTestEmptyAdapter", Script::NoFill);
    ScriptedAdapter::registerAs("CBTestBrokenAdapter", Script::Fail);
    ScriptedAdapter::registerAs("CBTestHoldAdapter", Script::Hold);
    banner = ADKBannerView::bannerWithAdSize(kADKAdSizeBanner, CGPointMake(80, 270));
    banner->setAdUnitID("mediation");
    banner->setDelegate(delegate.get());
    banner->setRootViewController(root);
    window->view()->addSubview(banner);
  }
  void TearDown() override {
    AdServiceTest::TearDown();
    ScriptedAdapter::reset();
    ADKUninstallMediation();
  }
  // The mediation pings (the SDK's own banner sends its own to the same paths).
  std::vector<adservice::AdService::Request> mediationPings(const std::string& path) {
    std::vector<adservice::AdService::Request> out;
    for (auto& r : service.requestsTo(path))
      if (r.params.count("ad_loc")) out.push_back(r);
    return out;
  }
};

TEST_F(MediationEndToEnd, TheWaterfallEndsWithTheSdksOwnBanner) {
  service.setMediationAdapters({"CBTestEmptyAdapter", "CBTestBrokenAdapter", "ADKMAdapterAdKitAds"});
  banner->loadRequest(ADKRequest::request());
  ASSERT_TRUE(test::pumpUntil([&] { return !delegate->events.empty(); }, kFirstAdSeconds));
  EXPECT_EQ(delegate->events, std::vector<std::string>{"receive"});
  EXPECT_EQ(ScriptedAdapter::asked(), (std::vector<std::string>{"CBTestEmptyAdapter banner", "CBTestBrokenAdapter banner"}));
  EXPECT_EQ(banner->adObject()->state(), kADKStateLoaded);

  // The SDK's own network asked this service for its slot, marked as mediated.
  auto ads = service.requestsTo("/adkit/ad");
  ASSERT_EQ(ads.size(), 2u);
  EXPECT_EQ(ads[0].params["slotname"], "mediation");
  EXPECT_EQ(ads[1].params["slotname"], "mediated");

  // The slot shows the winning network's banner, drawn.
  auto* shown = dynamic_cast<ADKBannerView*>(banner->mediatedAdView());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->superview(), banner.get());
  auto* page = dynamic_cast<ADKWebView*>(shown->webView()->platformView());
  ASSERT_NE(page, nullptr);
  ui::WebBitmap picture = page->content().snapshot(1);
  ASSERT_EQ(picture.width, 320);
  const uint8_t* px = picture.pixel(300, 45);
  EXPECT_EQ((std::vector<int>{px[0], px[1], px[2]}), (std::vector<int>{0x1d, 0x6f, 0xb8}));

  // The impression ping with every placeholder filled.
  ASSERT_TRUE(test::pumpUntil([&] { return mediationPings("/imp").size() == 1; }, kPingSeconds));
  auto imp = mediationPings("/imp")[0];
  EXPECT_EQ(imp.query.find("@gw_"), std::string::npos) << imp.query;
  EXPECT_EQ(imp.params["ad_loc"], "mediation");
  EXPECT_EQ(imp.params["qdata"], "q1");
  EXPECT_EQ(imp.params["js"], ADKRequest::sdkVersion());
  EXPECT_EQ(imp.params["session_id"], ADKSharedStatistics::sharedInstance()->sessionIdAsString());
  EXPECT_EQ(imp.params["ad_network_id"], "3");
  EXPECT_EQ(imp.params["alloc"], "alloc-3");
  EXPECT_EQ(imp.params["nr"], "0");
  EXPECT_EQ(imp.params["aec"], "1,2,0");
  EXPECT_EQ(mediationPings("/nofill").size(), 0u);

  // A tap on the mediated creative: the click ping of the network.
  clock.clock.advance(1);
  ui::ViewCompositor& input = window->compositor();
  EXPECT_TRUE(input.handleInputEvent(window->view(), touch(Type::TouchBegan, 200, 290)));
  EXPECT_TRUE(input.handleInputEvent(window->view(), touch(Type::TouchEnded, 200, 290)));
  ASSERT_TRUE(test::pumpUntil([&] { return mediationPings("/clk").size() == 1; }, kPingSeconds));
  auto clk = mediationPings("/clk")[0];
  EXPECT_EQ(clk.query.find("@gw_"), std::string::npos) << clk.query;
  EXPECT_EQ(clk.params["ad_network_id"], "3");
  if (auto* browser = dynamic_cast<ADKBrowserController*>(root->presentedViewController())) {
    test::pumpUntil([&] { return !browser->webView()->isLoading(); }, 3);
    browser->relinquishScreen();
  }
}

TEST_F(MediationEndToEnd, NoNetworkWithAnAdPingsNoFill) {
  service.setMediationAdapters({"CBTestEmptyAdapter", "UnknownAdapter"});
  banner->loadRequest(ADKRequest::request());
  ASSERT_TRUE(test::pumpUntil([&] { return !delegate->events.empty(); }, kFirstAdSeconds));
  EXPECT_EQ(delegate->events, std::vector<std::string>{"fail 9"});
  ASSERT_TRUE(test::pumpUntil([&] { return mediationPings("/nofill").size() == 1; }, kPingSeconds));
  auto nofill = mediationPings("/nofill")[0];
  EXPECT_EQ(nofill.query.find("@gw_"), std::string::npos) << nofill.query;
  EXPECT_EQ(nofill.params["aec"], "1,4");
}

TEST_F(MediationEndToEnd, ASizeChangeMidLoadIsFollowedByALoadThatReports) {
  service.setMediationAdapters({"CBTestHoldAdapter", "ADKMAdapterAdKitAds"});
  banner->loadRequest(ADKRequest::request());
  ASSERT_TRUE(test::pumpUntil([&] { return ScriptedAdapter::asked().size() == 1; }, kFirstAdSeconds));
  EXPECT_EQ(banner->adObject()->state(), kADKStateFetching);
  // The banner changes size while the first network is still thinking.
  banner->setAdSize(kADKAdSizeMediumRectangle);
  ASSERT_TRUE(test::pumpUntil([&] { return ScriptedAdapter::asked().size() == 2; }, kFirstAdSeconds));
  EXPECT_EQ(service.requestsTo("/adkit/ad").size(), 2u);
  EXPECT_TRUE(delegate->events.empty());
  // The held network times out; the SDK's own banner answers.
  clock.clock.advance(5);
  RunLoop::main().runOnce(0);
  ASSERT_TRUE(test::pumpUntil([&] { return !delegate->events.empty(); }, kFirstAdSeconds));
  EXPECT_EQ(delegate->events, std::vector<std::string>{"receive"});
  EXPECT_EQ(banner->adObject()->state(), kADKStateLoaded);
  EXPECT_EQ(banner->frame().size, CGSizeMake(300, 250));
  ASSERT_TRUE(test::pumpUntil([&] { return mediationPings("/imp").size() == 1; }, kPingSeconds));
  EXPECT_EQ(mediationPings("/imp")[0].params["aec"], "3,0");
}

}  // namespace
}  // namespace cb
