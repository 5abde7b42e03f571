// The player's view over a running scene: each picture uploaded and drawn
// in the view's bounds, read back from the headless framebuffer frame by
// frame as the director's clock moves the movie.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "engine/scene/CCLayer.h"
#include "engine/scene/CCScene.h"
#include "platform/media/MovieView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewCompositor.h"
#include "tests/platform/media/MovieHarness.h"
#include "tests/support/DirectorFixture.h"

namespace cb {
namespace {

using Pixel = std::array<uint8_t, 4>;
// The colour of the layer that fills the scene, seen wherever no view draws; compared with
// PixelNear's default tolerance.
constexpr Pixel kSceneGrey{128, 128, 128, 255};
// Opaque black, which the view paints where it shows no picture; compared with tolerance 0.
constexpr Pixel kBlack{0, 0, 0, 255};

// Runs under the director fixture with the scale as test parameter, so each test draws at that
// many framebuffer pixels per view point.
class MovieViewTest : public test::DirectorTest, public testing::WithParamInterface<float> {
 protected:
  // The scale is read before attachView, which takes it, and the scene, root view and overlay
  // drawer are all in place before startAnimation draws a frame.
  void SetUp() override {
    DirectorTest::SetUp();
    WallClock::setCurrent(&wall_);  // the player's loop follows the frames' time
    scale = GetParam();
    attachView(kWidth, kHeight, scale);
    director_->setProjection(kCCDirectorProjection2D);
    CCScene* scene = CCScene::node();
    scene->addChild(CCLayerColor::layerWithColor(ccc4(128, 128, 128, 255)));
    director_->runWithScene(scene);
    root = ui::WindowView::windowViewWithFrame(CGRectMake(0, 0, kWidth, kHeight));
    // Each frame the compositor draws the root view tree over the scene, at that frame's size and
    // scale.
    director_->setOverlayDrawer([this](const CGSize& size, float s) { compositor.draw(root, size, s); });
    director_->startAnimation();
  }
  void TearDown() override {
    // The root view is dropped and the main loop run once before the clock is unset and the
    // director torn down.
    root = nullptr;
    RunLoop::main().runOnce(0);
    WallClock::setCurrent(nullptr);
    DirectorTest::TearDown();
  }
  // The pixel under a point in view points (origin top left).
  Pixel at(float x, float y) { return pixel(static_cast<int>(x * scale), static_cast<int>((kHeight - y) * scale)); }

  // The root view's size in points; attachView gets the same size with the scale.
  static constexpr float kWidth = 160, kHeight = 120;
  float scale = 1;
  Ref<ui::WindowView> root;
  ui::ViewCompositor compositor;
};

// Returns the first of the eight clip colours within kColourTolerance on each of red, green and
// blue, ignoring alpha, or -1 when none matches.
int paletteIndexOf(const Pixel& p) {
  for (int i = 0; i < 8; ++i) {
    const test::Rgb& c = test::kClipPalette[i];
    if (std::abs(p[0] - c.r) <= test::kColourTolerance && std::abs(p[1] - c.g) <= test::kColourTolerance &&
        std::abs(p[2] - c.b) <= test::kColourTolerance) {
      return i;
    }
  }
  return -1;
}

TEST_P(MovieViewTest, ThePicturesAreDrawnInOrderFittedIntoTheView) {
  Ref<MoviePlayer> player(MoviePlayer::playerWithContentURL(CB_MOVIE_CLIP));
  test::MovieEvents events(player);
  MovieView* view = player->view();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(player->view(), view) << "one view per player";
  // 64 x 48 fitted into 120 x 60 at 1.25: 80 x 60, centred, black bars beside it.
  view->setFrame(CGRectMake(20, 10, 120, 60));
  root->addSubview(view);
  player->play();

  std::vector<int> seen;
  // At most 200 frames, ending early once a finish reason has been delivered.
  for (int frame = 0; frame < 200 && events.finishReasons.empty(); ++frame) {
    // The picture for the next display frame is decoded before the clock moves, so a slow decoder
    // cannot leave a frame showing an older picture.
    ASSERT_TRUE(
        player->waitUntilBuffered(player->currentPlaybackTime() + test::kDisplayFrame, test::kDecodeWaitSeconds));
    const bool pictureUp = player->currentFrame() != nullptr;  // drawn by the next frame
    stepFrames(1);
    // Runs queued main-loop work, such as the finish notification that ends the loop.
    RunLoop::main().runOnce(0);
    if (!pictureUp) continue;
    // The view spans x 20 to 140 and y 10 to 70 of the root, and the picture spans x 40 to 120. So
    // (80, 40) is inside the picture, (30, 40) and (130, 40) fall in the bars, and (10, 5) is
    // outside the view. At scale 2, at(80, 40) reads framebuffer pixel (160, 160).
    const int index = paletteIndexOf(at(80, 40));
    ASSERT_GE(index, 0) << "frame " << frame;
    // Only changes are recorded, so a picture held for several display frames counts once. Since i
    // % 8 never equals (i + 1) % 8, the expected list has no repeats that could collapse.
    if (seen.empty() || seen.back() != index) seen.push_back(index);
    EXPECT_EQ(view->pictureRect(), CGRectMake(20, 0, 80, 60));
    EXPECT_TRUE(test::PixelNear(at(30, 40), kBlack, 0)) << "bar left of the picture";
    EXPECT_TRUE(test::PixelNear(at(130, 40), kBlack, 0)) << "bar right of the picture";
    EXPECT_TRUE(test::PixelNear(at(10, 5), kSceneGrey)) << "the scene outside the view";
  }
  // One more frame after the end, so the last check reads a freshly drawn frame.
  stepFrames(1);
  std::vector<int> expected;
  for (int i = 0; i < test::kClipFrames; ++i) expected.push_back(i % 8);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(events.finishReasons, (std::vector<int>{static_cast<int>(MovieFinishReason::PlaybackEnded)}));
  EXPECT_EQ(paletteIndexOf(at(80, 40)), (test::kClipFrames - 1) % 8) << "the last picture stays";
}

TEST_P(MovieViewTest, AViewOutlivingItsPlayerDrawsNothingButItsBackground) {
  Ref<MoviePlayer> player(MoviePlayer::playerWithContentURL(CB_MOVIE_CLIP));
  Ref<MovieView> view(player->view());
  view->setFrame(CGRectMake(20, 10, 120, 60));
  root->addSubview(view);
  player->play();
  ASSERT_TRUE(player->waitUntilBuffered(test::kDisplayFrame, test::kDecodeWaitSeconds));
  stepFrames(1);
  RunLoop::main().runOnce(0);
  stepFrames(1);
  // After two frames, the clip's first picture (palette index 0) is on screen.
  EXPECT_EQ(paletteIndexOf(at(80, 40)), 0);
  player = nullptr;
  AutoreleasePool::drainCurrent();  // as after every frame: the last references go
  // Once its last reference is gone, the player is no longer attached to the view.
  EXPECT_EQ(view->player(), nullptr);
  stepFrames(1);
  // With no player, the view paints only its black background where the picture was.
  EXPECT_TRUE(test::PixelNear(at(80, 40), kBlack, 0));
}

// Every test runs at scale 1 and at scale 2, so the fitted rectangle and at()'s conversion are
// both checked at two densities.
INSTANTIATE_TEST_SUITE_P(Scales, MovieViewTest, testing::Values(1.0f, 2.0f));

}  // namespace
}  // namespace cb
