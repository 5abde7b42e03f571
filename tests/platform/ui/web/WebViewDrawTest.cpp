// The web view as a view: a page with a background colour and a picture
// drawn over a running scene and read back at scale 1 and 2, and a finger
// on a link of the page offered to the delegate as a link click.
#include <gtest/gtest.h>

#include <array>

#include "engine/scene/CCLayer.h"
#include "engine/scene/CCScene.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewCompositor.h"
#include "platform/ui/web/WebView.h"
#include "tests/platform/ui/web/WebFixtures.h"
#include "tests/support/DirectorFixture.h"

using namespace cb;
using namespace cb::ui;
using cb::test::PixelNear;

namespace {

using Pixel = std::array<uint8_t, 4>;
// RGBA bytes, compared with PixelNear against pixels read back.
constexpr Pixel kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kYellow{255, 255, 0, 255};
constexpr int kLinkClicked = 0;

// Parameterised on the backing scale, so each test runs at 1 and at 2.
class WebViewOverScene : public cb::test::DirectorTest, public testing::WithParamInterface<float> {
 protected:
  void SetUp() override {
    DirectorTest::SetUp();
    scale = GetParam();
    attachView(kWidth, kHeight, scale);
    director_->setProjection(kCCDirectorProjection2D);
    CCScene* scene = CCScene::node();
    // A red layer fills the scene, so any pixel outside the web view reads red.
    scene->addChild(CCLayerColor::layerWithColor(ccc4(255, 0, 0, 255)));
    director_->runWithScene(scene);
    root = WindowView::windowViewWithFrame(CGRectMake(0, 0, kWidth, kHeight));
    // Each frame, the compositor draws the view tree over the finished scene at the frame's size
    // and scale.
    director_->setOverlayDrawer([this](const CGSize& size, float s) { compositor.draw(root, size, s, 0); });
    director_->startAnimation();

    handler = std::make_shared<test::TableHandler>();
    handler->bodies["http://ads.example/pic.png"] = test::solidPNG(3, 2, 255, 255, 0);
    loader.registerProtocol(handler);
    // The view spans x 20 to 120 and y 10 to 70 in window points.
    web = WebView::webViewWithFrame(CGRectMake(20, 10, 100, 60));
    web->content().setLoader(&loader);
    web->setDelegate(&delegate);
    root->addSubview(web);
  }
  void TearDown() override {
    // The views are released before the director is torn down.
    root = nullptr;
    web = nullptr;
    DirectorTest::TearDown();
  }
  void load(const std::string& html) {
    web->loadHTMLString(html, "http://ads.example/page.html");
    ASSERT_TRUE(test::runUntil([&] { return delegate.ended(); }));
    ASSERT_EQ(delegate.events.back(), "finish");
  }
  // The pixel under a point given in window points (origin top left).
  Pixel at(float x, float y) { return pixel(static_cast<int>(x * scale), static_cast<int>((kHeight - y) * scale)); }

  static constexpr float kWidth = 160, kHeight = 120;
  float scale = 1;
  Ref<WindowView> root;
  ViewCompositor compositor;
  WebLoader loader;
  std::shared_ptr<test::TableHandler> handler;
  Ref<test::RecordingDelegate> delegateObject = adopt(new test::RecordingDelegate());
  test::RecordingDelegate& delegate = *delegateObject;
  Ref<WebView> web;
};

platform::InputEvent touch(platform::InputEvent::Type type, float x, float y) {
  platform::InputEvent e;
  e.type = type;
  e.x = x;
  e.y = y;
  e.touchId = 1;
  return e;
}

}  // namespace

TEST_P(WebViewOverScene, PageBackgroundAndPictureAreDrawnWhereTheViewLies) {
  load("<body style='margin:0; background-color:#0000ff'><img src='pic.png' width='30' height='20'></body>");
  stepFrames(2);
  struct Probe {
    float x, y;  // window points
    Pixel colour;
  };
  // The picture, 30 by 20 points, sits at the view's top left, over x 20 to 50 and y 10 to 30. So
  // (49,29) is yellow, (51,20) and (30,31) are the blue page, and (19,40) and (60,71), just
  // outside the view, are the red scene.
  const Probe probes[] = {
      {21, 11, kYellow}, {49, 29, kYellow}, {51, 20, kBlue}, {30, 31, kBlue}, {119, 69, kBlue},
      {19, 40, kRed},    {121, 40, kRed},   {60, 9, kRed},   {60, 71, kRed},
  };
  for (const auto& p : probes) EXPECT_TRUE(PixelNear(at(p.x, p.y), p.colour)) << p.x << "," << p.y;
  // A change made by script shows in the next frame.
  web->stringByEvaluatingJavaScript("document.body.style.backgroundColor = 'lime';");
  stepFrames(1);
  // 'lime' is 0,255,0, which is kGreen. The picture above it is still yellow.
  EXPECT_TRUE(PixelNear(at(100, 50), kGreen));
  EXPECT_TRUE(PixelNear(at(21, 11), kYellow));
}

TEST_P(WebViewOverScene, AFingerOnALinkIsALinkClickAndNeverReachesTheScene) {
  load("<body style='margin:0'><a href='http://ads.example/go'><img src='pic.png' width='40' height='30'></a></body>");
  // The delegate refuses this URL, so the click is offered but never followed.
  delegate.answers = {{"http://ads.example/go", false}};
  using Type = platform::InputEvent::Type;
  // (30,20) lies on the 40 by 30 linked picture (x 20 to 60, y 10 to 40). A true return means the
  // compositor took the event, so the scene does not get it.
  EXPECT_TRUE(compositor.handleInputEvent(root, touch(Type::TouchBegan, 30, 20)));
  EXPECT_TRUE(compositor.handleInputEvent(root, touch(Type::TouchEnded, 31, 21)));
  // The offer can arrive later on the loop; the wait is not asserted because the next line checks
  // for it.
  test::runUntil([&] { return delegate.offered("http://ads.example/go"); }, 1);
  WebNavigationType type{};
  WebRequest request;
  ASSERT_TRUE(delegate.offered("http://ads.example/go", &type, &request));
  EXPECT_EQ(static_cast<int>(type), kLinkClicked);
  // The Referer is the page's base URL from load.
  EXPECT_EQ(request.header("Referer"), "http://ads.example/page.html");
  // A finger that slides away is no tap.
  delegate.offers.clear();
  EXPECT_TRUE(compositor.handleInputEvent(root, touch(Type::TouchBegan, 30, 20)));
  // y 45 is below the link's bottom edge at 40. The touch ends back on the link, yet no offer is
  // made.
  EXPECT_TRUE(compositor.handleInputEvent(root, touch(Type::TouchMoved, 30, 45)));
  EXPECT_TRUE(compositor.handleInputEvent(root, touch(Type::TouchEnded, 30, 20)));
  EXPECT_TRUE(delegate.offers.empty());
}

INSTANTIATE_TEST_SUITE_P(Scales, WebViewOverScene, testing::Values(1.0f, 2.0f));
