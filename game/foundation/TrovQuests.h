// The quests of the story, one row each: the title its save entry starts
// with, the scene class that plays it and the world it is played in. The
// launchers, the menu and the tests all read this one table.
#pragma once

#include <cstdint>

#include "game/foundation/TrovBeadsAndQuests.h"
#include "game/foundation/TrovData.h"

namespace cb {

struct TrovQuest {
  const char* title;
  const char* sceneClass;
  uint32_t mapType;
};

// The dragon's quest: its own play layer, no level files.
inline constexpr unsigned kTrovBossQuest = kTrovQuestNastyDragon;
// The quest whose main stage holds the screen-brightness puzzle.
inline constexpr unsigned kTrovGlaringQuest = kTrovQuestGlaringCave;
// The quest whose bat stages count the caught bats.
inline constexpr unsigned kTrovBatQuest = kTrovQuestCaptureTheBats;

extern const TrovQuest kTrovQuests[kTrovStoryCount];

// The row of `index`, or nullptr past the last quest.
inline const TrovQuest* trovQuest(unsigned index) { return index < kTrovStoryCount ? &kTrovQuests[index] : nullptr; }

}  // namespace cb
