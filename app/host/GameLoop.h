// What the host's loop does for the launched game: every key and pointer goes
// one way (the brightness keys, the game keys while the scene is in front,
// then touches to the top alert, the views over the scene, a presented
// screen, the director's view last), the test pilot's finger goes the same
// way, and the views presented over a stopped director still draw. The
// executable runs on it and the menu's end-to-end test sends its fingers and
// keys through it.
#pragma once

#include <memory>

#include "app/host/BossPilot.h"
#include "app/host/GameKeys.h"
#include "app/host/Host.h"
#include "app/host/StageHost.h"

namespace cb {

class AppController;

namespace host {

class GameLoop {
 public:
  // Desktop keys for the screen brightness (the "Glaring Cave" puzzle asks
  // the player to lower it).
  static constexpr int kKeyDarker = '[';
  static constexpr int kKeyBrighter = ']';
  static constexpr double kBrightnessStep = 0.05;

  // `game`: the launched application object; nullptr (the engine's demo)
  // sends every event to the view.
  GameLoop(CCGLView* view, AppController* game);

  void route(const platform::InputEvent& event);
  // The test pilot flies the stage the game starts in (or the endless run)
  // and says on stdout how it ended.
  void flyPilot(bool endless);
  // The boss pilot fights the dragon the game starts with; once it is over,
  // the ending waits, paused, so that nothing more is booked meanwhile.
  void flyBoss();
  // The pilot's finger and the views drawn alone, before each frame.
  void beforeFrame();
  // The host's loop over this game.
  Host::Loop loop(int frames, bool stats);

 private:
  bool sceneInFront() const;
  void flyFrame();
  void flyBossFrame();
  void drawViewsAlone();

  CCGLView* view_;
  AppController* game_;
  GameKeys keys_;
  std::unique_ptr<PilotFlight> pilot_;
  std::unique_ptr<BossPilot> bossPilot_;
  bool bossOver_ = false;
  bool endless_ = false;
  double nextViewsFrame_ = 0;
};

}  // namespace host
}  // namespace cb
