// Tests against the local ad service on loopback: the service started, the
// SDK's hosts pointed at it, a key window with a root controller, and the
// banner under test taken down afterwards.
#pragma once

#include "AdService.h"
#include "ads/banner/ADKBannerView.h"
#include "tests/ads/WebFixture.h"

namespace cb::test {

class AdServiceTest : public AdsWebTest {
 protected:
  void SetUp() override {
    AdsWebTest::SetUp();
    ASSERT_TRUE(service.start());
    useServer(service.baseUrl());
    window = app::Window::windowWithFrame(CGRectMake(0, 0, 480, 320));
    window->makeKeyAndVisible();
    root = app::ViewController::controller();
  }
  void TearDown() override {
    if (root->presentedViewController()) root->dismissViewController(false);
    if (banner) banner->removeFromSuperview();
    banner = nullptr;
    drainMainLoop();
    AutoreleasePool::drainCurrent();
    service.stop();
    AdsWebTest::TearDown();
  }
  size_t count(const std::string& path) { return service.requestsTo(path).size(); }

  adservice::AdService service;
  Ref<app::Window> window;
  Ref<app::ViewController> root;
  Ref<ADKBannerView> banner;
};

}  // namespace cb::test
