// The pilot at work on a real stage: what it reads of the game layer, and the
// one finger it puts on the right half of the view.
#pragma once

#include <vector>

#include "game/modes/TrovAutopilot.h"
#include "platform/gl/Surface.h"

namespace cb {

class CCNode;
class TrovGame;

// The stage as the pilot sees it after the last frame.
TrovAutopilotView trovAutopilotViewOfGame(TrovGame* game);
// A story stage's bubbles shut the wings in: added as obstacles to fly round
// (nothing on other stages).
void trovAddStoryBubbles(TrovGame* game, TrovAutopilotView& view);
// The game layer of a scene (a direct child), or nullptr.
TrovGame* trovGameInScene(CCNode* scene);

// How a run stands, from the overlay it shows.
enum class TrovRunOutcome { Running, Landed, Crashed };
TrovRunOutcome trovRunOutcome(TrovGame* game);

// Flies a stage through touches: before each frame, the events that bring
// the fly finger to where the pilot wants it (none when it is already there).
class TrovAutopilotFinger {
 public:
  static constexpr intptr_t kTouchId = 0x6f1;

  // Whether the finger should be down during the coming frame: for the
  // take-off, then while the pilot wants lift; never once the run has ended.
  bool wantsDown(TrovGame* game);
  // `viewSize` in points; the finger sits in the middle of the right half
  // (view coordinates, origin top left).
  std::vector<platform::InputEvent> eventsForFrame(TrovGame* game, CGSize viewSize);
  // The finger leaves the view (before the pilot gives the view up).
  std::vector<platform::InputEvent> liftEvents(CGSize viewSize);
  bool isDown() const { return down_; }
  TrovAutopilot& pilot() { return pilot_; }

 private:
  std::vector<platform::InputEvent> eventsTo(bool down, CGSize viewSize);

  TrovAutopilot pilot_;
  bool down_ = false;
};

}  // namespace cb
