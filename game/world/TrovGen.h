// How a stage is laid out: its length, speed and pillar ranges from the
// player's level, and the rules that place one pillar after another. The
// game layer owns one record and draws every random number from the game's
// seedable stream, so a seed repeats a stage.
#pragma once

#include <cstdint>

namespace cb {

struct TrovGenRange {
  uint32_t min = 0;
  uint32_t max = 0;
};

// The offsets of consecutive escapes: one cycle per run, shared by all of
// its monsters.
struct TrovEscapeCycle {
  unsigned index = 0;
  // The next offset; the cycle moves on.
  float next();
};

struct TrovGen {
  float speedRatio = 0;
  float distance = 0;  // points up to the gate
  TrovGenRange pillarHeight;
  TrovGenRange pillarInterval;
  uint32_t sameCount = 0;   // same-side pillars in a row outside an alternation run
  uint32_t crossCount = 0;  // pillars left in the current alternation run
  float prevX = 0;          // the last pillar, in screen points
  float prevHeight = 0;
  bool prevFlip = false;  // true: it hangs from the ceiling
};

// The pillar genPillar lays next: side, height and x.
struct TrovNextPillar {
  float x = 0;
  float height = 0;
  bool flip = false;
};

// Where a coin may go between two pillars: `band` points high from `base`.
struct TrovGoldBand {
  float band = 0;
  float base = 0;
};

class TrovGenRules {
 public:
  static constexpr float kScreenHeight = 320;  // the fixed height the gap rule uses
  static constexpr float kSpeedRatioCap = 3.0f;
  static constexpr uint32_t kPillarHeightCap = 240;

  static float speedRatioForLevel(uint32_t level);
  static uint32_t maxPillarHeightForLevel(uint32_t level);
  // Fills speed, distance and ranges for `level` (at least 1), drawing the
  // distance's two random parts.
  static void fillForLevel(TrovGen& gen, uint32_t level);
  // Decides the next pillar from the record (side, then height, then gap),
  // updating the same-side and alternation counters; prevX, prevHeight and
  // prevFlip are left for the caller, which still needs them.
  static TrovNextPillar nextPillar(TrovGen& gen);
  // The coin band between the last pillar and the next one.
  static TrovGoldBand goldBand(float prevHeight, bool prevFlip, float height, bool flip, float winHeight);
};

}  // namespace cb
