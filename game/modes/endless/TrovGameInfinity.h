// The endless run: the cave of a world scrolls on without gate, sky or tree,
// with pillars, the world's one monster and eggs in place of gold. Each egg
// pays for one use of the bead's ability, the cave speeds up every 1000 m,
// and the run ends only with a crash; the distance is the score. The world
// classes only name their world: its reactions, scrape pace and dust are its
// row in TrovWorld, which the game layer plays.
#pragma once

#include <cstdint>

#include "game/foundation/TrovData.h"
#include "game/world/TrovGame.h"
#include "game/world/TrovItem.h"
#include "game/world/TrovPillar.h"

namespace cb {

class TrovGameInfinity : public TrovGame {
  CB_OBJECT(TrovGameInfinity)
 public:
  static constexpr uint32_t kEggs = 10;
  static constexpr uint32_t kPillars = 10;
  // A speed-up comes once this many metres have been flown since the last.
  static constexpr float kBalanceDistance = 1000;

  static CCScene* scene() { return sceneWith<TrovGameInfinity>(); }
  static TrovGameInfinity* node() { return createAutoreleased<TrovGameInfinity>(); }
  // Registers the five worlds' scenes under "TrovGameInfinity<World>".
  static void registerScenes();

  bool init() override;
  void createGameUIFail() override;
  void retryFromTrovGameUIFail(TrovGameUIFail* overlay) override;
  void genLevel() override;
  void tick(float dt) override;
  void step(float dt) override;
  virtual void stepForInfinityBalance(float dt);
  void stepForGenPillar(float dt) override;
  void genMobWithNextX(float x, float flip, float height) override;
  void genGoldsWithNextX(float x, float flip, float height) override;
  void activateGoldWithPosition(CGPoint p) override;
  virtual void stepForEgg(float dt, float delta);
  void stepForAbility(float dt) override;
  float scrollTimeRatio() const override;
  void cutNumberOfEgg();
  void checkAbilityByEgg();
  void activeAbility();
  void deactiveAbility();
  void activeAbilityFromTrovGameUIWithTouchedPosition(CGPoint p) override;
  void fireAbility() override;
  void endAbilityFromTrovAbility(TrovAbility* ability) override;
  // The ability's own charging arms nothing here: eggs do.
  void readyToFireAbilityFromTrovAbility(TrovAbility* /*ability*/) override {}
  void createMob() override;
  void createEggs();
  // A pillar's wind ends the endless run at the hit (see the .cpp).
  void wingsBlownByPillar(TrovPillar* pillar) override;

  CCArray* mEggs() const { return mEggs_.get(); }
  void setMEggs(CCArray* eggs) { mEggs_ = Ref<CCArray>(eggs); }
  float mElapsedForBalancing() const { return mElapsedForBalancing_; }
  float mSpeedForBalancing() const { return mSpeedForBalancing_; }

 protected:
  // Plays the world of `mapType`, then builds the endless stage.
  bool initWithWorld(uint32_t mapType);

 private:
  // The stage's time runs this much faster at the current speed-up level.
  double balanceFactor() const;
  uint32_t eggCount() const;

  Ref<CCArray> mEggs_;
  float mElapsedForBalancing_ = 0;
  float mSpeedForBalancing_ = 0;
};

// One endless class per world, started by class name from the map type.
#define CB_INFINITY_WORLD(Name, MapType)                       \
  class Name : public TrovGameInfinity {                       \
    CB_OBJECT(Name)                                            \
   public:                                                     \
    static CCScene* scene() { return sceneWith<Name>(); }      \
    static Name* node() { return createAutoreleased<Name>(); } \
    bool init() override { return initWithWorld(MapType); }    \
  };

CB_INFINITY_WORLD(TrovGameInfinityRed, kTrovMapRed)
CB_INFINITY_WORLD(TrovGameInfinityIce, kTrovMapIce)
CB_INFINITY_WORLD(TrovGameInfinityForest, kTrovMapForest)
CB_INFINITY_WORLD(TrovGameInfinityFire, kTrovMapFire)
CB_INFINITY_WORLD(TrovGameInfinityMachine, kTrovMapMachine)

#undef CB_INFINITY_WORLD

}  // namespace cb
