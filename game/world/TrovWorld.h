// The five cave worlds, each described once: its numbers (scrape pace, dust,
// what moves before the first touch and after the end) and which of the
// game layer's named reactions a contact triggers. Every mode that plays a
// world reads its row here instead of defining the world again.
#pragma once

#include <cstdint>

#include "engine/base/ccTypes.h"

namespace cb {

// Dust colours of one surface (start, start variance, end).
struct TrovDustColours {
  ccColor4F start, startVar, end;
};

// What a contact does to the wings. `Die` is the plain crash.
enum class TrovReaction : uint8_t {
  Die,     // the dead look and a shake
  Freeze,  // frozen turned toward the contact
  Drill,   // broken apart turned toward the contact
  Burn,    // burned, the flames shown above the wings
  Wind,    // blown out of the cave without ending the run
};

// What still moves once the run has ended (the stage no longer scrolls).
enum class TrovEndedRun : uint8_t {
  Plain,   // wings, ability, pillars, monsters, then coins
  Flames,  // ability, the flames when shown (else the wings), monsters, coins
  Coins,   // wings, ability, pillars, coins before monsters
};

struct TrovWorld {
  uint32_t mapType;
  const char* name;
  float caveScratchDelay;
  // Two cave-scrape sounds chosen by a fair coin instead of the first only.
  bool alternatingScrapes;
  TrovDustColours caveDust;
  // Before the first touch: the background's frames, the pillars' frames
  // (pillars first when both).
  bool idleBackground;
  bool idlePillarFrames;
  TrovReaction pillarContact;
  TrovReaction gateContact;
  // A fall onto the cave floor; a fall under the sky is always the plain one.
  TrovReaction caveFall;
  TrovEndedRun endedRun;
  // The background's statues follow the wings with their eyes.
  bool watchingEyes;
};

constexpr uint32_t kTrovWorldCount = 5;

// The dust of the sky's clouds, the same in every world.
extern const TrovDustColours kTrovCloudDust;

// The row of `mapType` (0 Red, 1 Ice, 2 Forest, 3 Fire, 4 Machine), or
// nullptr for anything else.
const TrovWorld* trovWorld(uint32_t mapType);

}  // namespace cb
