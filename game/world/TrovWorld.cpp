/*
 * Holds the one table of cave worlds and the cloud dust shared by all of them. trovWorld looks a
 * row up by its position in the table, so each row must sit at the index of its own map type.
 */
#include "game/world/TrovWorld.h"

#include "game/foundation/TrovData.h"

namespace cb {

// Defined here, outside the unnamed namespace, so the header's extern declaration links to this
// object.
const TrovDustColours kTrovCloudDust = {{0.9f, 0.94f, 1.0f, 1.0f}, {0, 0, 0.19f, 0.45f}, {0.82f, 0.87f, 1.0f, 0}};

namespace {

using R = TrovReaction;
using E = TrovEndedRun;

// clang-format off
const TrovWorld kWorlds[kTrovWorldCount] = {
    {kTrovMapRed, "Red", 0.1f, true,
     {{0.93f, 0.43f, 0.38f, 1.0f}, {0.1f, 0, 0, 0.45f}, {0.18f, 0.08f, 0.07f, 0}},
     true, false, R::Die, R::Die, R::Die, E::Plain, false},
    {kTrovMapIce, "Ice", 0.38f, false,
     {{0.8f, 1.0f, 1.0f, 1.0f}, {0, 0, 0.1f, 0.45f}, {0.47f, 0.83f, 0.89f, 0}},
     false, false, R::Freeze, R::Freeze, R::Freeze, E::Plain, false},
    {kTrovMapForest, "Forest", 2.0f, false,
     {{0.79f, 0.81f, 0.44f, 1.0f}, {0, 0.1f, 0, 0.45f}, {0.63f, 0.71f, 0.45f, 0}},
     false, true, R::Wind, R::Die, R::Die, E::Coins, true},
    {kTrovMapFire, "Fire", 0.1f, false,
     {{1.0f, 0.51f, 0.29f, 1.0f}, {0.1f, 0, 0, 0.45f}, {0.18f, 0.08f, 0.07f, 0}},
     false, true, R::Burn, R::Die, R::Die, E::Flames, false},
    {kTrovMapMachine, "Machine", 0.38f, false,
     {{0.7f, 0.63f, 0.72f, 1.0f}, {0, 0, 0, 1.0f}, {0.37f, 0.37f, 0.45f, 0}},
     true, true, R::Drill, R::Die, R::Die, E::Coins, false},
};
// clang-format on

}  // namespace

// One comparison covers every bad input because the type is unsigned. For example, 3 gives the
// Fire row, while 5 or any larger value gives nullptr.
const TrovWorld* trovWorld(uint32_t mapType) { return mapType < kTrovWorldCount ? &kWorlds[mapType] : nullptr; }

}  // namespace cb
