// The arcade run: one generated stage of a world with coins and the world's
// one monster, ending at the gate and the skewer tree. Each world class gives
// the cave its own reaction to a crash, its own scrape-sound pace and its own
// dust; what moves before the first touch and after the end differs too.
#pragma once

#include <cstdint>

#include "game/world/TrovGame.h"

namespace cb {

// Dust colours of one world (start, start variance, end).
struct TrovDustColours {
  ccColor4F start, startVar, end;
};

class TrovGameArcade : public TrovGame {
  CB_OBJECT(TrovGameArcade)
 public:
  static constexpr uint32_t kGolds = 100;
  static constexpr uint32_t kStars = 0;
  static constexpr uint32_t kPillars = 10;
  // The dust of the sky's clouds, the same in every world.
  static const TrovDustColours kCloudDust;

  static CCScene* scene() { return sceneWith<TrovGameArcade>(); }
  static TrovGameArcade* node() { return createAutoreleased<TrovGameArcade>(); }
  // Registers the five worlds' scenes under "TrovGame<World>".
  static void registerScenes();
  // The angle the wings turn to against a contact `r` (freeze and drill):
  // toward the contact's centre, a quarter turn further.
  static float contactAngle(CGPoint wings, const CGRect& wingsHitRect, const CGRect& r);

  bool init() override;
  void createMob() override;

 protected:
  // Sets the world's cave-scrape pace, then builds the arcade stage.
  bool initWithCaveScratchDelay(float delay);
  void setDustColours(const TrovDustColours& colours);
  // The cave's own dust, or the clouds' once outside.
  void changeDustWithCaveColours(bool outside, const TrovDustColours& cave);
  // What still moves once the run has ended, without scrolling.
  // Fire: the flames (when shown) move instead of the wings, monsters before
  // coins; Machine and Forest: coins before monsters, the Forest's statues
  // watching the wings.
  enum class EndedRun : uint8_t { Fire, Machine, Forest };
  void stepEndedRun(float dt, EndedRun kind, TrovWingsBurnning* burning = nullptr);
  void stepVisiblePillarFrames(float dt);
  // The tree's cover over wings that slide down into it.
  void stepSkewerTreeCover();
};

class TrovGameRed : public TrovGameArcade {
  CB_OBJECT(TrovGameRed)
 public:
  static constexpr float kCaveScratchDelay = 0.1f;
  static const TrovDustColours kCaveDust;
  static CCScene* scene() { return sceneWith<TrovGameRed>(); }
  static TrovGameRed* node() { return createAutoreleased<TrovGameRed>(); }
  bool init() override { return initWithCaveScratchDelay(kCaveScratchDelay); }
  void tick(float dt) override;
  void stepForScratchSound(float dt) override;
  void changeDustParticleType(bool outside) override { changeDustWithCaveColours(outside, kCaveDust); }
};

class TrovGameIce : public TrovGameArcade {
  CB_OBJECT(TrovGameIce)
 public:
  static constexpr float kCaveScratchDelay = 0.38f;
  static const TrovDustColours kCaveDust;
  static CCScene* scene() { return sceneWith<TrovGameIce>(); }
  static TrovGameIce* node() { return createAutoreleased<TrovGameIce>(); }
  bool init() override { return initWithCaveScratchDelay(kCaveScratchDelay); }
  void tick(float dt) override;
  void wingsBumpedToPillarWithHitRect(CGRect rect) override;
  void wingsBumpedToGateWithHitRect(CGRect rect) override;
  void wingsFalledWithHitRect(CGRect rect) override;
  void changeDustParticleType(bool outside) override { changeDustWithCaveColours(outside, kCaveDust); }
  // Freezes the wings turned against the contact; returns the angle.
  float wingsFreezed(CGRect rect);
};

class TrovGameForest : public TrovGameArcade {
  CB_OBJECT(TrovGameForest)
 public:
  static constexpr float kCaveScratchDelay = 2.0f;
  static const TrovDustColours kCaveDust;
  static CCScene* scene() { return sceneWith<TrovGameForest>(); }
  static TrovGameForest* node() { return createAutoreleased<TrovGameForest>(); }
  bool init() override { return initWithCaveScratchDelay(kCaveScratchDelay); }
  void tick(float dt) override;
  void step(float dt) override;
  // A pillar's wind blows the wings out of the cave; it does not end the
  // run by itself.
  bool stepForPillar(float dt, float delta) override;
  void changeDustParticleType(bool outside) override { changeDustWithCaveColours(outside, kCaveDust); }
};

class TrovGameFire : public TrovGameArcade {
  CB_OBJECT(TrovGameFire)
 public:
  static constexpr float kCaveScratchDelay = 0.1f;
  static constexpr float kBurnOffsetY = 16;
  static constexpr int kBurnFrames = 11;
  static const TrovDustColours kCaveDust;
  static CCScene* scene() { return sceneWith<TrovGameFire>(); }
  static TrovGameFire* node() { return createAutoreleased<TrovGameFire>(); }
  bool init() override { return initWithCaveScratchDelay(kCaveScratchDelay); }
  void tick(float dt) override;
  void createWings() override;
  void reset() override;
  void wingsBumpedToPillarWithHitRect(CGRect rect) override;
  void changeDustParticleType(bool outside) override { changeDustWithCaveColours(outside, kCaveDust); }

  TrovWingsBurnning* mBurnning() const { return mBurnning_.get(); }
  void setMBurnning(TrovWingsBurnning* b) { mBurnning_ = Ref<TrovWingsBurnning>(b); }

 private:
  Ref<TrovWingsBurnning> mBurnning_;
};

class TrovGameMachine : public TrovGameArcade {
  CB_OBJECT(TrovGameMachine)
 public:
  static constexpr float kCaveScratchDelay = 0.38f;
  static const TrovDustColours kCaveDust;
  static CCScene* scene() { return sceneWith<TrovGameMachine>(); }
  static TrovGameMachine* node() { return createAutoreleased<TrovGameMachine>(); }
  bool init() override { return initWithCaveScratchDelay(kCaveScratchDelay); }
  void tick(float dt) override;
  void wingsBumpedToPillarWithHitRect(CGRect rect) override;
  void changeDustParticleType(bool outside) override { changeDustWithCaveColours(outside, kCaveDust); }
  // Breaks the wings apart on the drill; returns the angle of the contact.
  float wingsBroken(CGRect rect);
};

}  // namespace cb
