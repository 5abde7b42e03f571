// Views drawn over a running scene, read back from the headless framebuffer.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/render/CCSprite.h"
#include "engine/render/CCTexture2D.h"
#include "engine/scene/CCLayer.h"
#include "engine/touch/CCTouchDispatcher.h"
#include "platform/app/ViewController.h"
#include "engine/scene/CCScene.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewCompositor.h"
#include "platform/ui/ViewDrawer.h"
#include "tests/support/DirectorFixture.h"
#include "tests/support/FakeClocks.h"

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
    // A blue sprite 40 points square centred at (120, 60) from the bottom
    // left: view points 100..140 across and 40..80 down.
    std::vector<uint8_t> blue(4 * 4 * 4, 0);
    for (size_t i = 0; i < blue.size(); i += 4) blue[i + 2] = blue[i + 3] = 255;
    CCTexture2D* texture = createAutoreleased<CCTexture2D>([&](CCTexture2D* t) {
      return t->initWithData(blue.data(), kCCTexture2DPixelFormat_RGBA8888, 4, 4, CGSizeMake(4, 4));
    });
    CCSprite* sprite = CCSprite::spriteWithTexture(texture);
    sprite->setScale(40 / sprite->contentSize().width);
    sprite->setPosition(CGPointMake(120, 60));
    scene->addChild(sprite);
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

TEST_P(ViewsOverScene, ACornerRadiusRoundsOnlyTheBackgroundsCorners) {
  struct Box {
    CGRect frame;
    float radius;
  } boxes[] = {
      {CGRectMake(10, 10, 60, 60), 10},   // the store's spinner box
      {CGRectMake(80, 90, 20, 20), 100},  // beyond half the side: a circle of that side
  };
  for (const Box& b : boxes) {
    View* v = View::viewWithFrame(b.frame);
    v->setBackgroundColor(Color::rgba(0, 1, 0));
    v->setCornerRadius(b.radius);
    root->addSubview(v);
  }
  stepFrames(2);
  struct Row {
    float x, y;
    Pixel expected;
  } rows[] = {
      // Outside the arcs at the four corners of the box.
      {11, 11, kRed},
      {69, 11, kRed},
      {11, 69, kRed},
      {69, 69, kRed},
      // Inside the arcs, and along the straight edges up to the bounds.
      {14, 14, kGreen},
      {66, 66, kGreen},
      {40, 10.5f, kGreen},
      {10.5f, 40, kGreen},
      {69.5f, 40, kGreen},
      {40, 40, kGreen},
      // The disc: its centre and the middle of its top edge; not its corners.
      {90, 100, kGreen},
      {90, 91, kGreen},
      {80.5f, 90.5f, kRed},
      {99.5f, 109.5f, kRed},
  };
  for (const Row& r : rows) EXPECT_TRUE(PixelNear(at(r.x, r.y), r.expected)) << r.x << "," << r.y;
}

TEST_P(ViewsOverScene, AViewOverASpriteHidesOnlyThePartItCovers) {
  View* v = View::viewWithFrame(CGRectMake(120, 50, 40, 20));
  v->setBackgroundColor(Color::rgba(0, 1, 0));
  root->addSubview(v);
  stepFrames(2);  // the sprite is drawn again after the views changed GL's state
  EXPECT_TRUE(PixelNear(at(130, 60), kGreen));
  EXPECT_TRUE(PixelNear(at(110, 60), kBlue));
  EXPECT_TRUE(PixelNear(at(130, 45), kBlue));
  EXPECT_TRUE(PixelNear(at(150, 60), kGreen));
  EXPECT_TRUE(PixelNear(at(150, 75), kRed));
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

// How many pixels in a rectangle of view points are (nearly) pure white.
int whitePixels(float x, float y, float w, float h, float scale, float viewHeight) {
  int px = static_cast<int>(x * scale), py = static_cast<int>((viewHeight - y - h) * scale);
  int pw = static_cast<int>(w * scale), ph = static_cast<int>(h * scale);
  std::vector<uint8_t> v = platform::readPixels(px, py, pw, ph);
  int n = 0;
  for (size_t i = 0; i < v.size(); i += 4)
    if (v[i] > 230 && v[i + 1] > 230 && v[i + 2] > 230) ++n;
  return n;
}

TEST_P(ViewsOverScene, ALabelDrawsItsTextWhereItsAlignmentPutsIt) {
  Label* left = Label::labelWithFrame(CGRectMake(0, 0, 160, 30));
  left->setText("HH");
  left->setTextColor(Color::white());
  left->setFont("Helvetica", 20);
  root->addSubview(left);
  Label* right = Label::labelWithFrame(CGRectMake(0, 30, 160, 30));
  right->setText("HH");
  right->setTextColor(Color::white());
  right->setFont("Helvetica", 20);
  right->setTextAlignment(TextAlignment::Right);
  root->addSubview(right);
  stepFrames(1);
  EXPECT_GT(whitePixels(0, 0, 80, 30, scale, kHeight), 20);
  EXPECT_EQ(whitePixels(80, 0, 80, 30, scale, kHeight), 0);
  EXPECT_EQ(whitePixels(0, 30, 80, 30, scale, kHeight), 0);
  EXPECT_GT(whitePixels(80, 30, 80, 30, scale, kHeight), 20);
  // The text sits in the middle of its height: nothing in the top and bottom fifths.
  EXPECT_EQ(whitePixels(0, 0, 160, 5, scale, kHeight), 0);
  EXPECT_EQ(whitePixels(0, 25, 160, 5, scale, kHeight), 0);
}

TEST_P(ViewsOverScene, TheSpinnersBrightestSpokeMovesWithTheClock) {
  test::ScopedManualClock clock(0.0);
  ActivityIndicatorView* spinner = ActivityIndicatorView::indicatorWithStyle(ActivityIndicatorStyle::WhiteLarge);
  spinner->setCenter(CGPointMake(40, 60));
  root->addSubview(spinner);
  spinner->startAnimating();  // at 0: the spoke at the top is the brightest
  std::vector<int> counts;
  for (double t : {0.0, 0.25}) {
    director_->setOverlayDrawer([this, t](const CGSize& size, float s) { compositor.draw(root, size, s, t); });
    stepFrames(1);
    counts.push_back(whitePixels(35, 42, 10, 8, scale, kHeight));  // above the centre
    counts.push_back(whitePixels(50, 55, 8, 10, scale, kHeight));  // right of it
  }
  EXPECT_GT(counts[0], 0);  // at first the top spoke is the bright one
  EXPECT_EQ(counts[1], 0);
  EXPECT_EQ(counts[2], 0);  // a quarter turn on, the one on the right
  EXPECT_GT(counts[3], 0);
  EXPECT_EQ(spinner->currentSpoke(), 3);
  spinner->stopAnimating();
  stepFrames(1);
  EXPECT_EQ(whitePixels(20, 40, 40, 40, scale, kHeight), 0);  // hidden when stopped
}

// The game's side of the touches: whatever reaches the director's dispatcher.
class GameFinger : public Object, public CCStandardTouchDelegate {
  CB_OBJECT(GameFinger)
 public:
  int began = 0, moved = 0, ended = 0;
  void ccTouchesBegan(Set*, CCTouchEvent*) override { ++began; }
  void ccTouchesMoved(Set*, CCTouchEvent*) override { ++moved; }
  void ccTouchesEnded(Set*, CCTouchEvent*) override { ++ended; }
};

TEST_P(ViewsOverScene, ATouchOnAViewNeverReachesTheGameAndOneBesideItDoes) {
  Ref<app::Window> window(app::Window::windowWithFrame(CGRectMake(0, 0, kWidth, kHeight)));
  View* banner = View::viewWithFrame(CGRectMake(0, 0, kWidth, 30));
  banner->setBackgroundColor(Color::rgba(0, 1, 0));
  window->view()->addContentView(banner);
  director_->setOverlayDrawer([&](const CGSize& size, float s) { window->drawViews(size, s); });
  Ref<GameFinger> finger = adopt(new GameFinger());
  GameFinger& game = *finger;
  director_->touchDispatcher()->addStandardDelegate(finger.get(), 0);
  // As the executable routes a touch: the views first, the GL view only with what they leave.
  auto send = [&](platform::InputEvent::Type type, float x, float y, intptr_t finger) {
    platform::InputEvent e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.touchId = finger;
    if (!window->handleViewInput(e)) director_->view()->handleInputEvents({e});
  };
  using Type = platform::InputEvent::Type;
  send(Type::TouchBegan, 20, 10, 1);  // on the banner
  send(Type::TouchMoved, 20, 80, 1);  // slides onto the stage
  send(Type::TouchEnded, 20, 80, 1);
  stepFrames(1);
  EXPECT_EQ(game.began + game.moved + game.ended, 0);
  send(Type::TouchBegan, 20, 80, 2);  // on the stage
  send(Type::TouchMoved, 20, 10, 2);  // slides under the banner: still the game's
  send(Type::TouchEnded, 20, 10, 2);
  stepFrames(1);
  EXPECT_EQ(game.began, 1);
  EXPECT_EQ(game.moved, 1);
  EXPECT_EQ(game.ended, 1);
  EXPECT_TRUE(PixelNear(at(20, 10), kGreen));  // and the banner is drawn over the scene
  director_->touchDispatcher()->removeDelegate(finger.get());
}

INSTANTIATE_TEST_SUITE_P(Scales, ViewsOverScene, testing::Values(1.0f, 2.0f));
