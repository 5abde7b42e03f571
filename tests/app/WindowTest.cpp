// A real window on a virtual X display: the picture scaled into any window
// size with black bars, pointer clicks mapped back to the game's points,
// desktop full screen, and the keyboard driving a stage. Input arrives as the
// X server's own (XTest), read back through the window's event queue.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/host/GameKeys.h"
#include "app/host/Host.h"
#include "engine/scene/CCScene.h"
#include "game/frontend/TrovLounge.h"
#include "game/frontend/TrovMainButtons.h"
#include "game/modes/TrovAutopilotGame.h"
#include "game/modes/TrovGameArcade.h"
#include "game/world/TrovGameUIPause.h"
#include "game/world/TrovWingsNode.h"
#include "platform/gl/Surface.h"
#include "tests/app/XDisplay.h"
#include "tests/game/frontend/FrontendFixture.h"

namespace cb::test {
namespace {

using platform::InputEvent;
using Type = InputEvent::Type;

// How long a wait for the X server or the window manager may go on: polls of
// kPollMs each. Generous: the machine may be loaded.
constexpr int kPolls = 500;
constexpr int kPollMs = 10;

// Polls the surface until `done` holds for what arrived (or the polls run out).
std::vector<InputEvent> pollUntil(platform::Surface& surface,
                                  const std::function<bool(const std::vector<InputEvent>&)>& done) {
  std::vector<InputEvent> events;
  for (int i = 0; i < kPolls && !done(events); ++i) {
    surface.pollEvents(events);
    if (!done(events)) SDL_WaitEventTimeout(nullptr, kPollMs);
  }
  return events;
}

bool hasType(const std::vector<InputEvent>& events, Type type) {
  for (const InputEvent& e : events)
    if (e.type == type) return true;
  return false;
}

// Brings the window to a size (no window manager runs unless started).
void resizeWindow(SDL_Window* window, XWindow& x, int w, int h) {
  SDL_SetWindowPosition(window, 0, 0);
  SDL_SetWindowSize(window, w, h);
  int cw = 0, ch = 0;
  for (int i = 0; i < kPolls; ++i) {
    SDL_PumpEvents();
    x.size(&cw, &ch);
    if (cw == w && ch == h) return;
    SDL_Delay(kPollMs);
  }
}

// Gives the window the keyboard before the test's clicks. SDL drops a click
// that comes within moments of the window gaining focus, as the click that
// brought it; these cases are about where clicks land, and a fast machine
// clicks that soon, so SDL is told to pass such a click on.
void focusForClicks(platform::Surface& surface, XWindow& x) {
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  x.focus();
  pollUntil(surface, [](const auto& e) { return hasType(e, Type::FocusGained); });
}

// The four quarters of the picture in distinct colours, so that a flip or a
// crop shows: top left red, top right green, bottom left blue, bottom right white.
constexpr uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kWhite = 0xffffff, kBlack = 0;

class Picture {
 public:
  explicit Picture(platform::Surface& s) : surface_(s) {
    glGenFramebuffers(1, &fb_);
    glGenRenderbuffers(1, &rb_);
    glBindFramebuffer(GL_FRAMEBUFFER, fb_);
    surface_.allocateColorStorage(rb_, &w_, &h_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb_);
  }
  ~Picture() {
    glDeleteFramebuffers(1, &fb_);
    glDeleteRenderbuffers(1, &rb_);
  }
  int width() const { return w_; }
  int height() const { return h_; }
  void present() {
    glBindFramebuffer(GL_FRAMEBUFFER, fb_);
    glEnable(GL_SCISSOR_TEST);
    struct Quarter {
      int x, y;
      uint32_t colour;
    };
    // GL rows count from the bottom.
    const Quarter quarters[] = {{0, h_ / 2, kRed}, {w_ / 2, h_ / 2, kGreen}, {0, 0, kBlue}, {w_ / 2, 0, kWhite}};
    for (const Quarter& q : quarters) {
      glScissor(q.x, q.y, w_ / 2, h_ / 2);
      glClearColor(((q.colour >> 16) & 255) / 255.0f, ((q.colour >> 8) & 255) / 255.0f, (q.colour & 255) / 255.0f, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    surface_.present(fb_, rb_);
  }

 private:
  platform::Surface& surface_;
  GLuint fb_ = 0, rb_ = 0;
  int w_ = 0, h_ = 0;
};

std::unique_ptr<platform::Surface> openWindow(bool fullscreen = false) {
  platform::SurfaceOptions o;
  o.fullscreen = fullscreen;
  o.vsync = false;
  std::string error;
  auto s = platform::createWindowSurface(o, &error);
  EXPECT_TRUE(s) << error;
  return s;
}

SDL_Window* sdlWindow() { return SDL_GL_GetCurrentWindow(); }

// Colours after scaling may differ a little from the pure ones.
bool near(uint32_t a, uint32_t b) {
  constexpr int kTolerance = 8;  // linear filtering between equal pixels keeps them, rounding aside
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > kTolerance)
      return false;
  return true;
}

TEST(Window, ThePictureIsScaledIntoTheWindowWithBlackBars) {
  struct Row {
    int windowW, windowH;
    // Where a 480 x 320 picture must appear: as large as fits at 3:2, centred.
    int x, y, w, h;
  };
  const Row rows[] = {
      {1280, 720, 100, 0, 1080, 720},    // 2.25 times, bars left and right
      {1920, 1080, 150, 0, 1620, 1080},  // 3.375 times
      {800, 1000, 0, 233, 800, 533},     // a tall window: bars above and below
  };
  auto surface = openWindow();
  ASSERT_TRUE(surface);
  XWindow x(sdlWindow());
  ASSERT_TRUE(x.valid());
  Picture picture(*surface);
  EXPECT_EQ(picture.width(), 480) << "the game keeps its own size";
  EXPECT_EQ(picture.height(), 320);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.windowW) + "x" + std::to_string(row.windowH));
    resizeWindow(sdlWindow(), x, row.windowW, row.windowH);
    // The first frame after a resize may still be the old size's.
    picture.present();
    picture.present();
    const XWindow::Image shot = x.image();
    ASSERT_EQ(shot.width, row.windowW);
    ASSERT_EQ(shot.height, row.windowH);
    // The picture's extent: every pixel outside is black, its edges are not.
    int minX = shot.width, minY = shot.height, maxX = -1, maxY = -1;
    for (int py = 0; py < shot.height; ++py)
      for (int px = 0; px < shot.width; ++px)
        if (shot.at(px, py) != kBlack) {
          minX = std::min(minX, px);
          maxX = std::max(maxX, px);
          minY = std::min(minY, py);
          maxY = std::max(maxY, py);
        }
    EXPECT_EQ(minX, row.x);
    EXPECT_EQ(minY, row.y);
    EXPECT_EQ(maxX - minX + 1, row.w);
    EXPECT_EQ(maxY - minY + 1, row.h);
    // Inside, every pixel is painted and the quarters sit the right way up.
    int unpainted = 0;
    for (int py = row.y; py < row.y + row.h; ++py)
      for (int px = row.x; px < row.x + row.w; ++px) unpainted += shot.at(px, py) == kBlack;
    EXPECT_EQ(unpainted, 0);
    EXPECT_TRUE(near(shot.at(row.x + row.w / 4, row.y + row.h / 4), kRed));
    EXPECT_TRUE(near(shot.at(row.x + row.w * 3 / 4, row.y + row.h / 4), kGreen));
    EXPECT_TRUE(near(shot.at(row.x + row.w / 4, row.y + row.h * 3 / 4), kBlue));
    EXPECT_TRUE(near(shot.at(row.x + row.w * 3 / 4, row.y + row.h * 3 / 4), kWhite));
  }
}

TEST(Window, AClickReachesTheGamePointUnderIt) {
  struct Row {
    int windowW, windowH;
    int clickX, clickY;  // in the window
    float gameX, gameY;  // the game's point there, origin top left
  };
  const Row rows[] = {
      // 1280 x 720: the picture is 1080 x 720 from x = 100, 2.25 pixels a point.
      {1280, 720, 100, 0, 0, 0},
      {1280, 720, 640, 360, 240, 160},
      {1280, 720, 1090, 675, 440, 300},
      // On a bar: the nearest edge of the picture.
      {1280, 720, 20, 360, 0, 160},
      {1280, 720, 1250, 90, 480, 40},
      // 1920 x 1080: 1620 x 1080 from x = 150, 3.375 pixels a point.
      {1920, 1080, 150 + 1215, 540, 360, 160},
      {1920, 1080, 150 + 270, 135, 80, 40},
  };
  auto surface = openWindow();
  ASSERT_TRUE(surface);
  XWindow x(sdlWindow());
  ASSERT_TRUE(x.valid());
  focusForClicks(*surface, x);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.clickX) + "," + std::to_string(row.clickY) + " in " + std::to_string(row.windowW) +
                 "x" + std::to_string(row.windowH));
    resizeWindow(sdlWindow(), x, row.windowW, row.windowH);
    x.button(true, row.clickX, row.clickY);
    x.button(false, row.clickX, row.clickY);
    const auto events = pollUntil(*surface, [](const auto& e) { return hasType(e, Type::TouchEnded); });
    const InputEvent* began = nullptr;
    for (const InputEvent& e : events)
      if (e.type == Type::TouchBegan) began = &e;
    ASSERT_NE(began, nullptr);
    // Within a window pixel's size in points.
    EXPECT_NEAR(began->x, row.gameX, 0.5f);
    EXPECT_NEAR(began->y, row.gameY, 0.5f);
  }
}

TEST(Window, TheRightButtonsSecondFingerLandsOnItsGamePointToo) {
  auto surface = openWindow();
  ASSERT_TRUE(surface);
  XWindow x(sdlWindow());
  ASSERT_TRUE(x.valid());
  focusForClicks(*surface, x);
  // 1920 x 1080: 1620 x 1080 from x = 150, 3.375 pixels a point.
  resizeWindow(sdlWindow(), x, 1920, 1080);
  x.button(true, 150 + 1215, 540, 3);  // held on the right half: (360, 160)
  x.button(true, 150 + 270, 135, 1);   // and a tap on the left half: (80, 40)
  x.button(false, 150 + 270, 135, 1);
  x.button(false, 150 + 270, 135, 3);
  const auto events = pollUntil(*surface, [](const auto& e) {
    int ended = 0;
    for (const InputEvent& ev : e) ended += ev.type == Type::TouchEnded;
    return ended == 2;
  });
  std::vector<const InputEvent*> began;
  for (const InputEvent& e : events)
    if (e.type == Type::TouchBegan) began.push_back(&e);
  ASSERT_EQ(began.size(), 2u);
  EXPECT_NE(began[0]->touchId, began[1]->touchId) << "two fingers";
  EXPECT_NEAR(began[0]->x, 360, 0.5f);
  EXPECT_NEAR(began[0]->y, 160, 0.5f);
  EXPECT_NEAR(began[1]->x, 80, 0.5f);
  EXPECT_NEAR(began[1]->y, 40, 0.5f);
}

bool waitForSize(XWindow& x, platform::Surface& surface, int w, int h) {
  std::vector<InputEvent> ignored;
  int cw = 0, ch = 0;
  for (int i = 0; i < kPolls; ++i) {
    surface.pollEvents(ignored);
    x.size(&cw, &ch);
    if (cw == w && ch == h) return true;
    SDL_Delay(kPollMs);
  }
  ADD_FAILURE() << "the window is " << cw << "x" << ch << ", not " << w << "x" << h;
  return false;
}

TEST(Window, F11AndTheSettingSwitchDesktopFullScreen) {
  WindowManager wm;
  ASSERT_TRUE(wm.started());
  ASSERT_TRUE(wm.waitReady(kPolls, kPollMs));
  SDL_Rect screen{};
  {
    // The setting: the window opens at the monitor's size.
    auto surface = openWindow(true);
    ASSERT_TRUE(surface);
    ASSERT_EQ(SDL_GetDisplayBounds(0, &screen), 0);
    XWindow x(sdlWindow());
    EXPECT_TRUE(surface->isFullscreen());
    EXPECT_TRUE(waitForSize(x, *surface, screen.w, screen.h));
  }
  // F11 in the host's loop, both ways.
  host::HostOptions o;
  o.kind = host::HostOptions::Kind::Window;
  o.manualFrames = true;
  o.surface.vsync = false;
  std::string error;
  auto h = host::Host::open(o, &error);
  ASSERT_TRUE(h) << error;
  h->attachDirector();
  h->director()->runWithScene(CCScene::node());
  h->director()->startAnimation();
  XWindow x(sdlWindow());
  ASSERT_TRUE(x.valid());
  platform::Surface& surface = *h->view()->surface();
  const struct {
    bool fullscreen;
    int w, h;
  } steps[] = {{true, screen.w, screen.h}, {false, 480, 320}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.fullscreen ? "into full screen" : "back to a window");
    x.focus();
    x.key(XKey::F11, true);
    x.key(XKey::F11, false);
    host::Host::Loop loop;
    for (int i = 0; i < kPolls && surface.isFullscreen() != step.fullscreen; ++i) {
      loop.frames = static_cast<int>(h->director()->totalFrames()) + 1;
      h->run(loop);
      SDL_WaitEventTimeout(nullptr, kPollMs);
    }
    EXPECT_EQ(surface.isFullscreen(), step.fullscreen);
    EXPECT_TRUE(waitForSize(x, surface, step.w, step.h));
    EXPECT_EQ(h->view()->surfaceSize().width, 480) << "the game keeps its size";
  }
  h->shutdown();
}

// The keyboard on a stage: keys read from a real window, the stage on the
// test director.
class WindowKeysTest : public FrontendTest {
 protected:
  void SetUp() override {
    FrontendTest::SetUp();
    // One thread holds one API's context at a time: the window's GL (GLX)
    // waits until the test's headless one (EGL) is let go.
    director_->view()->context()->clearCurrent();
    input_ = openWindow();
    ASSERT_TRUE(input_);
    x_ = std::make_unique<XWindow>(sdlWindow());
    ASSERT_TRUE(x_->valid());
    x_->focus();
    input_->context().clearCurrent();
    director_->view()->context()->makeCurrent();  // the stage draws on the test's context
  }
  void TearDown() override {
    keys_.reset();
    x_.reset();
    input_.reset();
    FrontendTest::TearDown();
  }

  TrovGame* startStage(uint32_t bead) {
    beads()->selectedIndex = bead;
    beads()->bead[bead].didUsed = true;  // its first use would show a tutorial first
    TrovGameArcade::registerScenes();
    game()->gameMode = 4;
    game()->mapType = 0;
    director_->replaceScene(TrovSceneRegistry::sceneNamed("TrovGameRed"));
    frames(2);
    keys_ = std::make_unique<host::GameKeys>([this](const InputEvent& e) { director_->view()->handleInputEvents({e}); },
                                             [] { return true; });
    return trovGameInScene(director_->runningScene());
  }

  // A key pressed or released on the X server, read from the window, handed
  // to the keys, then a frame.
  void key(XKey sym, bool down) {
    x_->key(sym, down);
    const Type want = down ? Type::KeyDown : Type::KeyUp;
    const auto events = pollUntil(*input_, [&](const auto& e) { return hasType(e, want); });
    bool seen = false;
    for (const InputEvent& e : events)
      if (e.type == Type::KeyDown || e.type == Type::KeyUp) seen = keys_->handleKey(e) || seen;
    EXPECT_TRUE(seen) << "no game key arrived for " << keyName(sym);
    frames(1);
  }

  std::unique_ptr<platform::Surface> input_;
  std::unique_ptr<XWindow> x_;
  std::unique_ptr<host::GameKeys> keys_;
};

TEST_F(WindowKeysTest, SpaceOrUpHeldFlies) {
  for (XKey fly : {XKey::Space, XKey::Up}) {
    SCOPED_TRACE(keyName(fly));
    TrovGame* stage = startStage(0);
    ASSERT_NE(stage, nullptr);
    key(fly, true);
    frames(10);
    EXPECT_TRUE(stage->mDidGameBegan());
    EXPECT_TRUE(stage->mUI()->mIsRightTouched());
    EXPECT_TRUE(stage->mWings()->mIsFlying()) << "held for ten frames";
    key(fly, false);
    EXPECT_FALSE(stage->mUI()->mIsRightTouched());
    EXPECT_FALSE(stage->mWings()->mIsFlying());
  }
}

TEST_F(WindowKeysTest, BothFlyKeysHeldFlyUntilTheLastIsReleased) {
  TrovGame* stage = startStage(0);
  ASSERT_NE(stage, nullptr);
  key(XKey::Space, true);
  key(XKey::Up, true);
  key(XKey::Space, false);
  EXPECT_TRUE(stage->mWings()->mIsFlying());
  key(XKey::Up, false);
  EXPECT_FALSE(stage->mWings()->mIsFlying());
}

TEST_F(WindowKeysTest, AResizedWindowKeepsTheHeldKeyFlying) {
  TrovGame* stage = startStage(0);
  ASSERT_NE(stage, nullptr);
  key(XKey::Space, true);
  const unsigned before = director_->totalFrames();
  resizeWindow(sdlWindow(), *x_, 1280, 720);
  std::vector<InputEvent> events;
  input_->pollEvents(events);
  for (const InputEvent& e : events) keys_->handleKey(e);
  frames(30);
  EXPECT_EQ(director_->totalFrames(), before + 30);
  EXPECT_TRUE(stage->mWings()->mIsFlying()) << "the resize lost the held key";
  resizeWindow(sdlWindow(), *x_, 1920, 1080);
  key(XKey::Space, false);
  EXPECT_FALSE(stage->mWings()->mIsFlying());
}

TEST_F(WindowKeysTest, XFiresTheBeadsAbility) {
  // Bead 1 flies straight while its ability runs.
  TrovGame* stage = startStage(1);
  ASSERT_NE(stage, nullptr);
  key(XKey::Space, true);  // the run begins with the first flight
  frames(5);
  ASSERT_TRUE(stage->mDidGameBegan());
  stage->mAbility()->setMIsFireAvailable(true);
  key(XKey::X, true);
  EXPECT_TRUE(stage->mUI()->mIsLeftTouched());
  EXPECT_TRUE(stage->mWings()->mAbilityStraight()) << "the ability fired";
  EXPECT_TRUE(stage->mUI()->mIsRightTouched()) << "flying goes on beside it";
  key(XKey::X, false);
  key(XKey::Space, false);
  EXPECT_FALSE(stage->mUI()->mIsLeftTouched());
}

TEST_F(WindowKeysTest, EscapeAndPPauseAndEscapeResumes) {
  for (XKey pauseKey : {XKey::Escape, XKey::P}) {
    SCOPED_TRACE(keyName(pauseKey));
    TrovGame* stage = startStage(0);
    ASSERT_NE(stage, nullptr);
    key(XKey::Space, true);
    key(XKey::Space, false);
    key(pauseKey, true);
    key(pauseKey, false);
    EXPECT_TRUE(stage->mDidPause());
    bool overlay = false;
    for (Object* o : *stage->children()) overlay = overlay || dynamic_cast<TrovGameUIPause*>(o);
    EXPECT_TRUE(overlay) << "the pause overlay is open";
    // Space does nothing while paused.
    key(XKey::Space, true);
    EXPECT_FALSE(stage->mWings()->mIsFlying());
    key(XKey::Space, false);
    key(XKey::Escape, true);
    key(XKey::Escape, false);
    frames(200);  // the count-down before play goes on
    EXPECT_FALSE(stage->mDidPause());
  }
}

TEST_F(WindowKeysTest, EscapeGoesBackFromTheLounge) {
  keys_ = std::make_unique<host::GameKeys>([this](const InputEvent& e) { director_->view()->handleInputEvents({e}); },
                                           [] { return true; });
  TrovMain* hub = openHub();
  ASSERT_NE(hub, nullptr);
  auto* buttons = dynamic_cast<TrovMainButtons*>(hub->panel());
  ASSERT_NE(buttons, nullptr);
  hub->arcadeFromTrovMainButtons(buttons);
  frames(2);
  ASSERT_NE(dynamic_cast<TrovLounge*>(hub->panel()), nullptr);
  key(XKey::Escape, true);
  key(XKey::Escape, false);
  frames(60);
  EXPECT_EQ(dynamic_cast<TrovLounge*>(hub->panel()), nullptr) << "still in the lounge";
}

}  // namespace
}  // namespace cb::test
