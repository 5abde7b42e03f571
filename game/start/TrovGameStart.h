// The game's one start: every mode's scenes, the menu's panels, the ad layer
// and mediation, the social hooks, the application object's launch and the
// payment queue, in one place that the executable, the tests and the
// benchmarks share. A new mode or service is registered here.
//
// It sits above the modes, the front end and the ad SDK (none of which may
// see the others' headers), so the start is a folder of its own over them.
#pragma once

#include <cstdint>

#include "game/foundation/AppController.h"
#include "platform/foundation/Object.h"

namespace cb {

class CCGLView;

// Where the start leads instead of the intro (demos).
struct TrovStartOptions {
  int flyWorld = -1;       // a world (0-4) whose arcade stage starts at once, or -1 for the intro
  uint32_t flyLevel = 0;   // saved as the player's level first; 0 keeps the saved one
  bool flyEndless = false;  // an endless run of that world instead
  int story = -1;           // else a story quest (0-7) whose stage starts at once
  unsigned storyStage = 0;  // its extended stage
  bool boss = false;        // else the dragon's fight
  bool guide = false;       // else the story guide screen over the intro
};

class TrovGameStart {
 public:
  // What the game registers with the layers below it; again replaces.
  static void registerGame();
  // Undoes registerGame and what the start added at launch (tests that start
  // the game several times).
  static void unregisterGame();
  // registerGame, the launch on `view`, purchases left unfinished by an
  // earlier launch, then the stage the options ask for. nullptr when the
  // game could not start.
  static Ref<AppController> start(CCGLView* view, const TrovStartOptions& options = {});
};

}  // namespace cb
