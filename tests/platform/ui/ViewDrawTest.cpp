// Views drawn over a running scene, read back from the headless framebuffer.
#include <gtest/gtest.h>

#include <array>

#include "engine/scene/CCLayer.h"
#include "engine/scene/CCScene.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewCompositor.h"
#include "platform/ui/ViewDrawer.h"
#include "tests/support/DirectorFixture.h"

using namespace cb;
using namespace cb::ui;
using cb::test::PixelNear;

namespace {

using Pixel = std::array<uint8_t, 4>;
constexpr Pixel kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

class ViewsOverScene : public cb::test::DirectorTest, public testing::WithParamInterface<float> {
 protected:
  void SetUp() override {
    DirectorTest::SetUp();
    scale = GetParam();
    attachView(kWidth, kHeight, scale);
    director_->setProjection(kCCDirectorProjection2D);
    CCScene* scene = CCScene::node();
    scene->addChild(CCLayerColor::layerWithColor(ccc4(255, 0, 0, 255)));
    director_->runWithScene(scene);
    root = WindowView::windowViewWithFrame(CGRectMake(0, 0, kWidth, kHeight));
    director_->setOverlayDrawer([this](const CGSize& size, float s) { compositor.draw(root, size, s, 0); });
    director_->startAnimation();
  }
  void TearDown() override {
    root = nullptr;
    DirectorTest::TearDown();
  }
  // The pixel under a point given in view points (origin top left).
  Pixel at(float x, float y) { return pixel(static_cast<int>(x * scale), static_cast<int>((kHeight - y) * scale)); }

  static constexpr float kWidth = 160, kHeight = 120;
  float scale = 1;
  Ref<WindowView> root;
  ViewCompositor compositor;
};

}  // namespace

TEST_P(ViewsOverScene, AColouredViewCoversTheSceneOnlyWhereItLies) {
  View* v = View::viewWithFrame(CGRectMake(10, 20, 40, 30));
  v->setBackgroundColor(Color::rgba(0, 1, 0));
  root->addSubview(v);
  stepFrames(2);  // the second frame proves the engine still draws after the views
  EXPECT_TRUE(PixelNear(at(30, 35), kGreen));
  EXPECT_TRUE(PixelNear(at(11, 21), kGreen));
  EXPECT_TRUE(PixelNear(at(49, 49), kGreen));
  EXPECT_TRUE(PixelNear(at(9, 35), kRed));
  EXPECT_TRUE(PixelNear(at(30, 51), kRed));
  EXPECT_TRUE(PixelNear(at(100, 100), kRed));
}

TEST_P(ViewsOverScene, AlphaHiddenAndTransformsAsTheEyeSeesThem) {
  View* half = View::viewWithFrame(CGRectMake(0, 0, 20, 20));
  half->setBackgroundColor(Color::rgba(0, 0, 1));
  half->setAlpha(0.5f);
  root->addSubview(half);
  View* hidden = View::viewWithFrame(CGRectMake(30, 0, 20, 20));
  hidden->setBackgroundColor(Color::rgba(0, 1, 0));
  hidden->setHidden(true);
  root->addSubview(hidden);
  // 20x20 at centre (100, 60), scaled 2x: covers 80..120 x 40..80.
  View* big = View::viewWithFrame(CGRectMake(90, 50, 20, 20));
  big->setBackgroundColor(Color::rgba(0, 1, 0));
  big->setTransform(CGAffineTransformMakeScale(2, 2));
  root->addSubview(big);
  // A child is drawn at its parent's alpha too, over what the parent drew.
  View* child = View::viewWithFrame(CGRectMake(5, 5, 10, 10));
  child->setBackgroundColor(Color::rgba(1, 1, 1));
  half->addSubview(child);
  stepFrames(1);
  EXPECT_TRUE(PixelNear(at(2, 2), {128, 0, 128, 255}));         // half blue over red
  EXPECT_TRUE(PixelNear(at(10, 10), {191, 128, 191, 255}, 3));  // white at 0.5 over the above
  EXPECT_TRUE(PixelNear(at(40, 10), kRed));
  EXPECT_TRUE(PixelNear(at(82, 42), kGreen));
  EXPECT_TRUE(PixelNear(at(118, 78), kGreen));
  EXPECT_TRUE(PixelNear(at(78, 60), kRed));
}

TEST_P(ViewsOverScene, ATextureIsDrawnUprightAndStretchedOverTheView) {
  // 2x2 pixels, rows top to bottom: red green / blue white.
  const uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  ViewTexture* t = ViewTexture::textureWithPixels(pixels, 2, 2);
  ASSERT_NE(t, nullptr);
  View* v = View::viewWithFrame(CGRectMake(40, 20, 40, 40));
  v->setBackgroundImage(t);
  root->addSubview(v);
  stepFrames(1);
  // Each quarter shows one texel. Linear filtering half a pixel off the
  // texel's centre mixes in up to 1/40 of each neighbour across and down
  // (up to 13 levels).
  constexpr int kFilterTolerance = 13;
  EXPECT_TRUE(PixelNear(at(50, 30), kRed, kFilterTolerance));
  EXPECT_TRUE(PixelNear(at(70, 30), kGreen, kFilterTolerance));
  EXPECT_TRUE(PixelNear(at(50, 50), kBlue, kFilterTolerance));
  EXPECT_TRUE(PixelNear(at(70, 50), kWhite, kFilterTolerance));
}

TEST_P(ViewsOverScene, ClippingCutsSubviewsAtTheBounds) {
  View* box = View::viewWithFrame(CGRectMake(20, 20, 40, 40));
  box->setClipsToBounds(true);
  View* wide = View::viewWithFrame(CGRectMake(-20, 10, 100, 10));
  wide->setBackgroundColor(Color::rgba(0, 0, 1));
  box->addSubview(wide);
  root->addSubview(box);
  View* after = View::viewWithFrame(CGRectMake(100, 20, 10, 10));  // drawn after the clip is undone
  after->setBackgroundColor(Color::rgba(0, 1, 0));
  root->addSubview(after);
  stepFrames(1);
  EXPECT_TRUE(PixelNear(at(40, 35), kBlue));
  EXPECT_TRUE(PixelNear(at(15, 35), kRed));
  EXPECT_TRUE(PixelNear(at(65, 35), kRed));
  EXPECT_TRUE(PixelNear(at(105, 25), kGreen));
}

INSTANTIATE_TEST_SUITE_P(Scales, ViewsOverScene, testing::Values(1.0f, 2.0f));
