// A pilot for tests, benchmarks and the headless demo: from what the stage
// shows now (the wings' motion, the obstacles and their scroll, the tree) it
// decides frame by frame whether the fly finger is down. It never reads the
// random stream and it knows the wings' physics exactly, so a seeded run flown
// by it repeats frame for frame. Nothing in the game's own input reaches it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/ccTypes.h"
#include "game/world/TrovWings.h"

namespace cb {

// A rectangle that moves left by `vx` points per second (and up by `vy`).
struct TrovAutopilotObstacle {
  CGRect rect = CGRectZero;
  float vx = 0;
  float vy = 0;
  // Hard obstacles end the run on contact; soft ones only slow the wings
  // (the gate's lips) and are merely avoided.
  bool hard = true;
  // Monsters bob up and down: their rectangle grows by this much a second of
  // look-ahead.
  float drift = 0;
  // Where the wings should pass it (the free band beside a pillar, the gate's
  // passage); lo > hi means it gives no advice.
  float lo = 1, hi = 0;

  // A pillar's hit line (on the floor when it starts at the bottom), with
  // the band beside it that keeps the wings' body clear by `margin`.
  static TrovAutopilotObstacle pillar(const CGRect& hitRect, float vx, float windowHeight, float margin = 6);
};

// What the pilot reads of the stage in one frame.
struct TrovAutopilotView {
  TrovWingsPhysics wings;  // the motion as it is now
  float wingsX = 50;
  float wingsScale = 1;
  bool wingsMicro = false;
  float height = 320;  // the window's
  float dt = 1.0f / 60;
  std::vector<TrovAutopilotObstacle> obstacles;
  // The tree at the end of the stage, once it matters.
  bool hasTree = false;
  CGRect treeHitRect = CGRectZero, treeStabRect = CGRectZero;
  float treeVx = 0;
  // The gate is behind the wings: nothing is left but the tree.
  bool landing = false;
  // The altitude held when no obstacle advises one (negative: the middle).
  float cruiseAltitude = -1;
};

class TrovAutopilot {
 public:
  // Look-ahead of the cruise search: blocks of frames with one decision each.
  static constexpr int kBlockFrames = 5;
  static constexpr int kBlocks = 9;
  // The floor and the ceiling clamp the wings this far from the edge.
  static constexpr float kEdge = 10;
  // A drop must start this much above the tree's stab zone to count.
  static constexpr float kStabClearance = 10;
  // The altitude above the stab zone held while waiting for the drop.
  static constexpr float kHoverAboveTree = 34;

  // Whether the fly finger should be down during the coming frame.
  bool fly(const TrovAutopilotView& view);

  // What the last decision was based on (for tests and the demo's log).
  enum class Mode : uint8_t { Cruise, Hover, Drop };
  Mode mode() const { return mode_; }
  // The drop planned in the last frame will stab the tree (it is released).
  bool dropPlanned() const { return mode_ == Mode::Drop; }

  // One frame of the wings as the game runs it: the lift follows the finger,
  // the physics step, then the floor and ceiling clamp.
  static void stepWings(TrovWingsPhysics& w, bool fly, float dt, float height);
  // The outcome of a drop with the finger up from now on: +1 a stab, -1 a
  // bump or a miss, 0 undecided within `frames`.
  static int dropOutcome(const TrovAutopilotView& view, TrovWingsPhysics w, int frames, int startFrame = 0);

 private:
  struct Search;
  bool cruise(const TrovAutopilotView& view, float targetY);
  // The hover rule: a damped pull toward `target`.
  static bool hover(const TrovWingsPhysics& w, float target);
  bool planDrop(const TrovAutopilotView& view, float target);

  Mode mode_ = Mode::Cruise;
};

}  // namespace cb
