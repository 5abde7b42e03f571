/*
 * Routes every input event through one chain: the brightness keys, Escape to a presented screen,
 * the game keys, then touches to the alert overlay, the views over the scene, the navigation
 * controller while the director is hidden, and the GL view last. Before each frame it also moves
 * the two test pilots' fingers and, while a presented view covers a stopped director, draws those
 * views itself. The pilots' fingers go through `route` like the player's, so anything over the
 * scene catches them too.
 */
#include "app/host/GameLoop.h"

#include <cstdio>

#include "engine/gl/CCGLView.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/AppController.h"
#include "game/foundation/TrovGameServiceScreen.h"
#include "game/modes/story/TrovGameEnding.h"
#include "game/modes/story/TrovGameStoryBoss.h"
#include "game/world/TrovGame.h"
#include "game/world/TrovGameUI.h"
#include "platform/app/AlertView.h"
#include "platform/app/Application.h"
#include "platform/app/Screen.h"
#include "platform/app/ViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/gl/GL.h"

namespace cb::host {

using Type = platform::InputEvent::Type;

// The keys' touches go straight to the GL view and skip `route`; `sceneInFront` already makes sure
// nothing is over the scene when they are made.
GameLoop::GameLoop(CCGLView* view, AppController* game)
    : view_(view),
      game_(game),
      keys_([this](const platform::InputEvent& e) { view_->handleInputEvents({e}); },
            [this] { return sceneInFront(); }) {}

// The keyboard's fingers reach the scene only when nothing is over it.
bool GameLoop::sceneInFront() const {
  // Without a game (the engine's demo), the keys never act.
  if (!game_) return false;
  app::Window* w = app::Application::shared().keyWindow();
  // With no key window, no modal counts as present.
  return game_->isDirectorVisible() && !app::AlertCenter::shared().topAlert() && (!w || w->view()->modalCount() == 0);
}

void GameLoop::route(const platform::InputEvent& e) {
  // Only key-down is taken here; the key-up of these keys falls through the chain to the GL view.
  if (e.type == Type::KeyDown && (e.key == kKeyDarker || e.key == kKeyBrighter)) {
    app::Screen& screen = app::Screen::main();
    // The step is signed: '[' lowers the brightness by 0.05 and ']' raises it. The new level is
    // printed with two decimals.
    const double now = screen.stepBrightness(e.key == kKeyDarker ? -kBrightnessStep : kBrightnessStep);
    std::printf("cinderbramble: brightness %.2f (%s)\n", now, screen.brightnessProvider()->describe().c_str());
    std::fflush(stdout);
    return;
  }
  // Escape belongs to a presented screen while one is up (it closes the guide).
  if (e.type == Type::KeyDown && e.key == platform::kKeyEscape)
    if (app::Window* w = app::Application::shared().keyWindow(); w && w->handleEscapeKey()) return;
  // `handleKey` claims each game key even when it does nothing, so such keys never reach the view.
  if (keys_.handleKey(e)) return;
  const bool touch = e.type == Type::TouchBegan || e.type == Type::TouchMoved || e.type == Type::TouchEnded ||
                     e.type == Type::TouchCancelled;
  // Events other than touches, and every event when there is no game, go straight to the view.
  if (touch && game_) {
    if (TrovOverlay::handleAlertInput(e)) return;
    // Then the views over the scene: what they take never reaches the game.
    if (app::Window* w = app::Application::shared().keyWindow(); w && w->handleViewInput(e)) return;
    // While the director is hidden, the presented controller takes the touch and the GL view gets
    // nothing.
    if (!game_->isDirectorVisible()) {
      game_->navController()->handleInputEvent(e);
      return;
    }
  }
  view_->handleInputEvents({e});
}

void GameLoop::flyPilot(bool endless) {
  endless_ = endless;
  pilot_ = std::make_unique<PilotFlight>(CCDirector::sharedDirector()->winSize(),
                                         [this](const platform::InputEvent& e) { route(e); });
}

void GameLoop::flyBoss() {
  bossPilot_ = std::make_unique<BossPilot>(CCDirector::sharedDirector()->winSize(),
                                           [this](const platform::InputEvent& e) { route(e); });
}

// Once the fight is over, this only waits for the ending stage. It pauses the director under its
// own label, and the `isPausedBy` check keeps it to one pause and one line of output.
void GameLoop::flyBossFrame() {
  if (!bossPilot_ || !game_ || !game_->isDirectorVisible()) return;
  CCDirector* director = CCDirector::sharedDirector();
  TrovGame* stage = trovGameInScene(director->runningScene());
  if (bossOver_) {
    if (dynamic_cast<TrovGameEnding*>(stage) && !director->isPausedBy("boss pilot")) {
      director->pause("boss pilot");
      std::printf("cinderbramble: the ending waits after %u frames\n", director->totalFrames());
      std::fflush(stdout);
    }
    return;
  }
  auto* boss = dynamic_cast<TrovGameStoryBoss*>(stage);
  if (!boss) return;
  const TrovRunOutcome outcome = bossPilot_->beforeFrame(boss);
  // Only a cleared dragon or a finished run ends the fight.
  if (!boss->mDidBossCleared() && outcome == TrovRunOutcome::Running) return;
  bossOver_ = true;
  // Both fingers are lifted so that no held touch outlives the fight.
  bossPilot_->lift();
  std::printf("cinderbramble: the test pilot %s after %u frames\n",
              boss->mDidBossCleared() ? "beat the dragon" : "crashed", director->totalFrames());
  std::fflush(stdout);
}

// The test pilot's finger, put down and lifted like the player's.
void GameLoop::flyFrame() {
  // `stage` may be null between scenes; the pilot is still asked, and the result is printed only
  // when `justEnded` reports it.
  if (!pilot_ || !game_ || !game_->isDirectorVisible()) return;
  CCDirector* director = CCDirector::sharedDirector();
  TrovGame* stage = trovGameInScene(director->runningScene());
  const TrovRunOutcome outcome = pilot_->beforeFrame(stage);
  if (!pilot_->justEnded(stage)) return;
  std::printf("cinderbramble: the test pilot %s after %u frames\n",
              outcome == TrovRunOutcome::Landed ? "landed on the skewer" : "crashed", director->totalFrames());
  if (endless_ && stage && stage->mUI())
    std::printf("cinderbramble: the endless run flew %.0f m\n", static_cast<double>(stage->mUI()->mRemainDistance()));
  std::fflush(stdout);
}

// A full-screen controller may stop the director's frames (the scene stands
// still under it); the views presented over it still draw, alone, at the
// frame rate.
void GameLoop::drawViewsAlone() {
  app::Application& application = app::Application::shared();
  CCDirector* director = CCDirector::sharedDirector();
  app::Window* w = application.keyWindow();
  // This draws only while the director's own frames are stopped and the application is not in the
  // background.
  if (!w || director->isAnimating() || application.state() == app::ApplicationState::Background) return;
  if (w->view()->modalCount() == 0 || !view_->context()) return;
  const double now = WallClock::current().now();
  if (now < nextViewsFrame_) return;
  // The next draw is timed from now, not from the missed target. After a stall, a 1/60 s interval
  // gives one draw, not a burst of draws to catch up.
  nextViewsFrame_ = now + director->animationInterval();
  view_->context()->makeCurrent();
  glClear(GL_COLOR_BUFFER_BIT);
  w->drawViews(director->winSize(), director->contentScaleFactor());
  view_->swapBuffers();
}

void GameLoop::beforeFrame() {
  // The fingers go down before the views are drawn and before the frame runs, so the frame sees
  // them.
  flyFrame();
  flyBossFrame();
  drawViewsAlone();
}

Host::Loop GameLoop::loop(int frames, bool stats) {
  Host::Loop loop;
  loop.frames = frames;
  loop.stats = stats;
  loop.input = [this](const platform::InputEvent& e) { route(e); };
  loop.beforeFrame = [this] { beforeFrame(); };
  return loop;
}

}  // namespace cb::host
