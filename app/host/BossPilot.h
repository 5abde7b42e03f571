// The test pilot's two fingers on the dragon's stage, as a player's would be:
// the fly finger on the right half keeps the wings clear of the monsters and
// of the dragon's beam; once the dragon lies stunned, the ability finger on
// the left half fires the bead and the wings dive onto the dragon from the far
// edge of the screen, so that the hit lands with the height it gained.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "app/host/StageHost.h"
#include "game/modes/TrovAutopilot.h"

namespace cb {

class TrovGameStoryBoss;
class TrovMob;

namespace host {

class BossPilot {
 public:
  using Route = PilotFlight::Route;
  static constexpr intptr_t kFlyTouchId = TrovAutopilotFinger::kTouchId;
  static constexpr intptr_t kAbilityTouchId = TrovAutopilotFinger::kTouchId + 1;

  BossPilot(CGSize viewSize, Route route) : size_(viewSize), route_(std::move(route)) {}

  // Before a frame: both fingers where the pilot wants them; returns how the
  // run stands.
  TrovRunOutcome beforeFrame(TrovGameStoryBoss* stage);
  // Both fingers leave the view.
  void lift();

  // Dives that reached the stunned dragon.
  int hits() const { return hits_; }
  // The ability finger is down.
  bool abilityHeld() const { return abilityDown_; }

 private:
  // What the pilot makes of the dragon's cycle.
  enum class Phase : uint8_t { Cycle, Tumble, Stunned };

  void watchDragon(TrovGameStoryBoss* stage);
  TrovAutopilotView viewOf(TrovGameStoryBoss* stage);
  bool cruise(TrovGameStoryBoss* stage, float altitude);
  bool dive(TrovGameStoryBoss* stage);
  bool diveArrivesInTime(TrovGameStoryBoss* stage, const TrovWingsPhysics& wings, bool fly) const;
  void touch(intptr_t id, float x, bool down, bool& held);

  CGSize size_;
  Route route_;
  TrovAutopilot autopilot_;
  bool flyDown_ = false, abilityDown_ = false;
  int frame_ = 0;
  int hits_ = 0;

  Phase phase_ = Phase::Cycle;
  uint32_t lastDragonStep_ = 0;
  // The dragon's last wind-up: its first frame, and whether a laser follows.
  int windUpFrame_ = -1;
  bool laserWindUp_ = false;
  // The tumble after the egg: where it started, and which way it goes
  // (+1 up, -1 down, 0 not yet seen).
  float tumbleStartY_ = 0;
  int tumbleDirection_ = 0;
  int stunFrame_ = 0;
  // The dive: the wings have reached the far edge and turned.
  bool turned_ = false;
  bool diving_ = false;
  // Where each monster was a frame ago (a fleeing monster's motion).
  std::unordered_map<const TrovMob*, CGPoint> lastMobPositions_;
  std::unordered_map<const TrovMob*, CGPoint> seenMobPositions_;  // this frame's, built in place
};

}  // namespace host
}  // namespace cb
