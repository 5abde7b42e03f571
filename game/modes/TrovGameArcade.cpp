/*
 * Registers the five worlds' arcade scenes by name and builds an arcade stage. A world class's
 * init picks its world through initWithWorld, then runs the shared arcade init. That init sets the
 * coin, star and pillar counts before TrovGame::init and starts the music after it.
 */
#include "game/modes/TrovGameArcade.h"

#include "game/foundation/TrovData.h"
#include "game/foundation/TrovSceneRegistry.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/world/TrovBG.h"
#include "game/world/TrovGate.h"
#include "game/world/TrovMob.h"
#include "game/world/TrovOutside.h"
#include "game/world/TrovPillar.h"
#include "game/world/TrovSkewerTree.h"

namespace cb {

void TrovGameArcade::registerScenes() {
  // Each name maps to a factory that builds a fresh scene of that world's class.
  TrovSceneRegistry::registerScene("TrovGameRed", [] { return TrovGameRed::scene(); });
  TrovSceneRegistry::registerScene("TrovGameIce", [] { return TrovGameIce::scene(); });
  TrovSceneRegistry::registerScene("TrovGameForest", [] { return TrovGameForest::scene(); });
  TrovSceneRegistry::registerScene("TrovGameFire", [] { return TrovGameFire::scene(); });
  TrovSceneRegistry::registerScene("TrovGameMachine", [] { return TrovGameMachine::scene(); });
}

bool TrovGameArcade::init() {
  setMNumberOfGold(kGolds);
  setMNumberOfStar(kStars);
  setMNumberOfPillar(kPillars);
  // When the base init fails, the music is not started.
  if (!TrovGame::init()) return false;
  // The sound manager picks the arcade music from the saved mode.
  if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->playBackgroundMusicWithLoop(true);
  return true;
}

bool TrovGameArcade::initWithWorld(uint32_t mapType) {
  // The world is set before init runs, so init builds the stage with that world.
  useWorld(trovWorld(mapType));
  return TrovGameArcade::init();
}

void TrovGameArcade::createMob() {
  // The base monsters are created first, then the world's own monster is added.
  TrovGame::createMob();
  addMobOfWorld();
}

}  // namespace cb
