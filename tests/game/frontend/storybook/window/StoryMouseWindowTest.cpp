// The desktop's mouse breaks and unrolls a cookie: SDL mouse events of a real
// window on a virtual X display go through the window's pointer translation
// (the right button holds a second finger still) into the view's touch path.
// The frames themselves are drawn headless.
#include <SDL.h>

#include "platform/gl/Surface.h"
#include "tests/game/frontend/storybook/StoryBookFixture.h"

namespace cb::test {
namespace {

class StoryMouseWindowTest : public StoryBookTest {
 public:
  void SetUp() override {
    StoryBookTest::SetUp();
    platform::SurfaceOptions o;  // 480 x 320 points, one pixel each
    std::string error;
    // One thread holds one API's context at a time: the window's GL (GLX)
    // waits until the test's headless one (EGL) is let go.
    director_->view()->surface()->context().clearCurrent();
    window_ = platform::createWindowSurface(o, &error);
    ASSERT_TRUE(window_) << error;
    window_->context().clearCurrent();
    director_->view()->surface()->context().makeCurrent();
    pump();  // the window's own first events
  }
  void TearDown() override {
    director_->view()->surface()->context().clearCurrent();
    window_.reset();
    director_->view()->surface()->context().makeCurrent();
    StoryBookTest::TearDown();
  }

  // Hands SDL's queue to the view the way the executable does, then a frame.
  void pump() {
    std::vector<platform::InputEvent> events, touches;
    window_->pollEvents(events);
    for (const platform::InputEvent& e : events)
      if (e.type == platform::InputEvent::Type::TouchBegan || e.type == platform::InputEvent::Type::TouchMoved ||
          e.type == platform::InputEvent::Type::TouchEnded || e.type == platform::InputEvent::Type::TouchCancelled)
        touches.push_back(e);
    if (!touches.empty()) director_->view()->handleInputEvents(touches);
    frames(1);
  }
  // A button of the mouse at a point of the game (y up).
  void button(Uint8 which, bool down, CGPoint at) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = which;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = static_cast<Sint32>(at.x);
    e.button.y = static_cast<Sint32>(320 - at.y);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    pump();
  }
  void motion(CGPoint at) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = static_cast<Sint32>(at.x);
    e.motion.y = static_cast<Sint32>(320 - at.y);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    pump();
  }

  std::unique_ptr<platform::Surface> window_;
};

TEST_F(StoryMouseWindowTest, TheRightButtonHoldsOneHalfWhileTheLeftPullsTheOtherAndThenUnrolls) {
  story()->selectedIndex = 1;  // a cookie that holds the hint
  TrovStoryHint* screen = TrovStoryHint::node();
  ASSERT_NE(screen, nullptr);
  director_->runningScene()->addChild(screen);
  frames(1);
  TrovStoryHintCookieManager* m = screen->mCookieManager();
  TrovStoryCookiePiece* left = m->mLeftPiece();
  const CGPoint L = onBody(left), R = onBody(m->mRightPiece());

  // The right button holds the right half; the left button pulls the left
  // half away from it.
  button(SDL_BUTTON_RIGHT, true, R);
  motion(L);
  button(SDL_BUTTON_LEFT, true, L);
  motion({L.x - 1, L.y});
  motion({L.x - 80, L.y});
  ASSERT_TRUE(left->mDidBroken()) << "the mouse did not break the cookie";
  EXPECT_TRUE(m->mRightPiece()->mDidBroken());
  button(SDL_BUTTON_LEFT, false, {L.x - 80, L.y});
  button(SDL_BUTTON_RIGHT, false, {L.x - 80, L.y});

  // The right button holds the left half; the left button pulls the roll.
  const CGPoint half = onBody(left);
  const CGPoint roll = {rollOnScreen(left).x, half.y};
  motion(half);
  button(SDL_BUTTON_RIGHT, true, half);
  motion(roll);
  button(SDL_BUTTON_LEFT, true, roll);
  motion({roll.x + 1, roll.y});
  motion({roll.x + 150, roll.y});
  EXPECT_FLOAT_EQ(left->mCurrentDistance(), 149);
  motion({roll.x + 320, roll.y});
  EXPECT_FLOAT_EQ(left->mCurrentDistance(), 270);
  EXPECT_TRUE(left->mOpened());
  EXPECT_TRUE(left->mFinished());
  EXPECT_TRUE(story()->story[1].hintOpened);
  button(SDL_BUTTON_LEFT, false, {roll.x + 320, roll.y});
  button(SDL_BUTTON_RIGHT, false, {roll.x + 320, roll.y});
  EXPECT_FALSE(left->mDidTouched());
  EXPECT_FALSE(left->mPaperRoll()->mDidTouched());
}

}  // namespace
}  // namespace cb::test
