// The arcade run: one generated stage of a world with coins and the world's
// one monster, ending at the gate and the skewer tree. The world classes
// only name their world: its reactions, scrape pace and dust are its row in
// TrovWorld, which the game layer plays.
#pragma once

#include <cstdint>

#include "game/foundation/TrovData.h"
#include "game/world/TrovGame.h"

namespace cb {

class TrovGameArcade : public TrovGame {
  CB_OBJECT(TrovGameArcade)
 public:
  static constexpr uint32_t kGolds = 100;
  static constexpr uint32_t kStars = 0;
  static constexpr uint32_t kPillars = 10;

  static CCScene* scene() { return sceneWith<TrovGameArcade>(); }
  static TrovGameArcade* node() { return createAutoreleased<TrovGameArcade>(); }
  // Registers the five worlds' scenes under "TrovGame<World>".
  static void registerScenes();

  bool init() override;
  void createMob() override;

 protected:
  // Plays the world of `mapType`, then builds the arcade stage.
  bool initWithWorld(uint32_t mapType);
};

// One arcade class per world, started by class name from the map type.
#define CB_ARCADE_WORLD(Name, MapType)                         \
  class Name : public TrovGameArcade {                         \
    CB_OBJECT(Name)                                            \
   public:                                                     \
    static CCScene* scene() { return sceneWith<Name>(); }      \
    static Name* node() { return createAutoreleased<Name>(); } \
    bool init() override { return initWithWorld(MapType); }    \
  };

CB_ARCADE_WORLD(TrovGameRed, kTrovMapRed)
CB_ARCADE_WORLD(TrovGameIce, kTrovMapIce)
CB_ARCADE_WORLD(TrovGameForest, kTrovMapForest)
CB_ARCADE_WORLD(TrovGameFire, kTrovMapFire)
CB_ARCADE_WORLD(TrovGameMachine, kTrovMapMachine)

#undef CB_ARCADE_WORLD

}  // namespace cb
