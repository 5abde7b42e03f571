// The beads and the story's quests by name. The save data keeps their
// numbers (the selected bead, the selected quest); every screen, mode and
// manager that tells one from another says which by these names.
#pragma once

#include <cstdint>

namespace cb {

// The beads, by their place in the bead record.
enum TrovBead : uint32_t {
  kTrovBeadNone = 0,       // no ability
  kTrovBeadStraight = 1,   // flies straight while held
  kTrovBeadHeadlight = 2,  // a light switched by the left half
  kTrovBeadMicro = 3,      // shrinks the wings
  kTrovBeadCrush = 4,      // crushes every pillar and monster in sight
  kTrovBeadDelay = 5,      // slows the cave
  kTrovBeadGhost = 6,      // passes through pillars
  kTrovBeadDragon = 7,     // the dragon's fire
};

// The story's quests, by their place in the story record.
enum TrovQuestIndex : uint32_t {
  kTrovQuestLetsGo = 0,
  kTrovQuestRegularCave = 1,
  kTrovQuestDarkCave = 2,
  kTrovQuestNarrowCave = 3,
  kTrovQuestBlockedCave = 4,
  kTrovQuestBrokenWings = 5,
  kTrovQuestCaptureTheBats = 6,
  kTrovQuestGlaringCave = 7,
  kTrovQuestNastyDragon = 8,  // the boss, with no level files
};

}  // namespace cb
