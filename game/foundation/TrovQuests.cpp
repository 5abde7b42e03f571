/*
 * Fills the quest table in story order: each row gives a quest's save title, the scene class that
 * plays it and its world.
 */
#include "game/foundation/TrovQuests.h"

namespace cb {

// The Forest, Fire and Ice scene classes each play two quests, told apart by title.
const TrovQuest kTrovQuests[kTrovStoryCount] = {
    {"Let's Go!", "TrovGameStoryForest", kTrovMapForest},  {"Regular Cave", "TrovGameStoryFire", kTrovMapFire},
    {"Dark Cave", "TrovGameStoryRed", kTrovMapRed},        {"Narrow Cave", "TrovGameStoryMachine", kTrovMapMachine},
    {"Blocked Cave", "TrovGameStoryIce", kTrovMapIce},     {"Broken Wings", "TrovGameStoryFire", kTrovMapFire},
    {"Capture The Bats", "TrovGameStoryIce", kTrovMapIce}, {"Glaring Cave", "TrovGameStoryForest", kTrovMapForest},
    {"Nasty Dragon", "TrovGameStoryBoss", kTrovMapRed},
};

}  // namespace cb
