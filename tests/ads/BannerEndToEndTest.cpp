// A banner's whole road against the local ad service on loopback, with the
// real core script: script fetched and revalidated, ad URL built by the
// script, creative loaded and drawn, impression ping, callback, refresh, and
// a tap that opens the landing page in the in-app browser.
#include <gtest/gtest.h>

#include "tests/ads/ServiceFixture.h"

namespace cb {
namespace {

using Type = platform::InputEvent::Type;

platform::InputEvent touch(Type type, float x, float y) { return test::touchEvent(type, x, y); }

using BannerEndToEnd = test::AdServiceTest;

TEST_F(BannerEndToEnd, ServedBannerWithItsPingsRefreshAndClick) {
  const std::string core = adservice::AdService::kCoreScriptPath;
  banner = ADKBannerView::bannerWithAdSize(kADKAdSizeBanner, CGPointMake(80, 270));
  banner->setAdUnitID("guide-banner");
  banner->setDelegate(delegate.get());
  banner->setRootViewController(root);
  window->view()->addSubview(banner);
  banner->loadRequest(ADKRequest::request());
  ASSERT_TRUE(test::pumpUntil([&] { return !delegate->events.empty(); }));
  test::pumpUntil([&] { return count("/imp") == 1; }, 5);
  EXPECT_EQ(delegate->events, std::vector<std::string>{"receive"});
  EXPECT_EQ(delegate->onMain, std::vector<bool>{true});
  EXPECT_EQ(count(core), 1u);
  EXPECT_EQ(count("/imp"), 1u);

  // The ad URL as our script built it.
  auto ads = service.requestsTo("/adkit/ad");
  ASSERT_EQ(ads.size(), 1u);
  auto& p = ads[0].params;
  EXPECT_EQ(p["slotname"], "guide-banner");
  EXPECT_EQ(p["js"], ADKRequestPrivate::sdkVersion());
  EXPECT_EQ(p["session_id"], ADKSharedStatistics::sharedInstance()->sessionIdAsString());
  EXPECT_EQ(p["seq_num"], "1");
  EXPECT_EQ(p["preqs"], "0");
  EXPECT_EQ(p.count("ms"), 1u);
  EXPECT_EQ(p.count("request_id"), 0u);
  EXPECT_EQ(p["ad_frame"], "{\"x\":80,\"y\":270,\"w\":320,\"h\":50}");
  EXPECT_EQ(p["ad_bounds"], "{\"x\":0,\"y\":0,\"w\":320,\"h\":50}");

  // The creative is drawn: its blue fills the banner's page.
  ADKWebView* page = dynamic_cast<ADKWebView*>(banner->webView()->platformView());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->superview(), banner.get());
  EXPECT_EQ(page->frame(), CGRectMake(0, 0, 320, 50));
  ui::WebBitmap picture = page->content().snapshot(1);
  ASSERT_EQ(picture.width, 320);
  const uint8_t* px = picture.pixel(300, 45);
  EXPECT_EQ((std::vector<int>{px[0], px[1], px[2]}), (std::vector<int>{0x1d, 0x6f, 0xb8}));

  // A refresh after the served 30 s: no script fetch within the hour.
  clock.clock.advance(30);
  RunLoop::main().runOnce(0);
  ASSERT_TRUE(test::pumpUntil([&] { return delegate->events.size() == 2; }));
  EXPECT_EQ(count("/adkit/ad"), 2u);
  EXPECT_EQ(service.requestsTo("/adkit/ad")[1].params["seq_num"], "2");
  EXPECT_EQ(count(core), 1u);
  EXPECT_TRUE(banner->hasAutoRefreshed());

  // After the hour the script is revalidated and not modified.
  clock.clock.advance(3600);
  RunLoop::main().runOnce(0);
  ASSERT_TRUE(test::pumpUntil([&] { return delegate->events.size() == 3; }));
  auto scripts = service.requestsTo(core);
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[1].headers.count("If-Modified-Since"), 1u);
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"receive", "receive", "receive"}));

  // A tap on the creative, a while after it was shown: the landing page in the in-app browser.
  clock.clock.advance(1);
  ui::ViewCompositor& input = window->compositor();
  EXPECT_TRUE(input.handleInputEvent(window->view(), touch(Type::TouchBegan, 200, 290)));
  EXPECT_TRUE(input.handleInputEvent(window->view(), touch(Type::TouchEnded, 200, 290)));
  ASSERT_TRUE(test::pumpUntil([&] { return root->presentedViewController() != nullptr; }, 3))
      << "touched=" << page->touched() << " state=" << banner->adObject()->state()
      << " url=" << page->content().currentURL();
  auto* browser = dynamic_cast<ADKBrowserController*>(root->presentedViewController());
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(test::pumpUntil([&] { return count("/clk") == 1 && count("/landing") == 1; }, 4))
      << count("/clk") << " " << count("/landing");
  auto landing = service.requestsTo("/landing");
  EXPECT_EQ(landing[0].params["seq"], "3");
  EXPECT_EQ(landing[0].headers["Referer"], "127.0.0.1");
  ASSERT_TRUE(test::pumpUntil([&] { return !browser->webView()->isLoading(); }));
  EXPECT_EQ(browser->webView()
                ->content()
                .page()
                ->document()
                .textContent(browser->webView()->content().page()->document().body())
                .find("Landing page"),
            0u);
  browser->relinquishScreen();
}

}  // namespace
}  // namespace cb
