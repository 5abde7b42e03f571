// The last quest's stage, played against the clock of its music: a prelude of
// single monsters, then walls of seven; a player who has earned the fight then
// meets the dragon, the cave slides away and the fight begins. Beating the
// dragon whites the screen out into the ending.
#pragma once

#include <cstdint>

#include "game/modes/story/TrovDragon.h"
#include "game/world/TrovGame.h"

namespace cb {

// A fresh bead ability for the run, or the headlight put back on the wings.
void trovResetAbilityOnWings(TrovGame* game);

class TrovGameStoryBoss : public TrovGame, public TrovDragonDelegate {
  CB_OBJECT(TrovGameStoryBoss)
 public:
  // The phases of the stage.
  enum Step : uint32_t { kPrelude = 0, kWalls = 1, kArriving = 2, kSliding = 3, kFight = 4 };
  // Music times, in seconds.
  static constexpr float kPreludeEnd = 11.0f;
  static constexpr float kFirstWall = 13.5f;
  static constexpr float kUnearnedEnd = 14.8f;
  static constexpr float kLastEarnedWall = 20.0f;
  static constexpr float kAppearance = 21.3f;
  static constexpr float kLoopEnd = 126.7f;
  static constexpr float kLoopStart = 21.74f;
  static constexpr float kPreludeInterval = 0.8f;
  static constexpr float kWallInterval = 0.28f;
  static constexpr float kDamageCap = 0.37f;
  static constexpr int kPatterns = 5;
  static constexpr int kWallSize = 7;

  static CCScene* scene() { return sceneWith<TrovGameStoryBoss>(); }
  static TrovGameStoryBoss* node() { return createAutoreleased<TrovGameStoryBoss>(); }
  // Registers this stage and the ending under their class names.
  static void registerScenes();

  // The walls' pattern counter, shared by every boss layer of the process.
  static uint32_t patternCounter();
  static void resetPatternCounter();
  // The offset of monster `i` of wall pattern `pattern`.
  static CGPoint patternOffset(int pattern, int i);
  // The damage of a hit on the dragon: 0.2 plus 0.2 times the height the
  // dive gained as a share of the screen, capped.
  static float damageForDive(float gainedHeight, float screenHeight);
  // The dust's colours in the cave and (outside) under the sky.
  static TrovDustColours dustColours(bool outside);

  ~TrovGameStoryBoss() override;

  bool init() override;
  void reset() override;
  void tick(float dt) override;
  void step(float dt) override;
  void stepForMob(float dt, float delta) override;
  void gameOver() override;
  void beginGame() override;
  void resume() override;
  void pauseFromTrovGameUI() override;
  void activeAbilityFromTrovGameUIWithTouchedPosition(CGPoint p) override;
  void createMob() override;
  void changeDustParticleType(bool outside) override;
  void drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) override;

  void stepForDragon(float dt);
  void stepForDragonFight(float dt);
  void activateEventMobWithPosition(CGPoint p);
  void regenPatternedMob();
  void shakeWithUp(bool up);
  void clearBoss();
  void replaceEndingSecne();
  void createLaser();

  void dragonAppearancedFromTrovDragon() override;
  void fireLaserFromTrovDragon() override;
  void stopLaserFromTrovDragon() override;
  void fireMobFromTrovDragon() override;
  void hitWithMobFromTrovDragonWithPosition(CGPoint p) override;

  TrovDragon* mDragon() const { return mDragon_.get(); }
  CCSprite* mLaserLight() const { return mLaserLight_.get(); }
  TrovDragonLaser* mLaser() const { return mLaser_.get(); }
  TrovDragonHitEffect* mHitEffect() const { return mHitEffect_.get(); }
  CCArray* mEventMobs() const { return mEventMobs_.get(); }
  CCSprite* mWhiteSprite() const { return mWhiteSprite_.get(); }
  bool mDidBossCleared() const { return mDidBossCleared_; }
  float mMusicVolumn() const { return mMusicVolumn_; }
  bool mDidStoryPassed() const { return mDidStoryPassed_; }
  void setMDidStoryPassed(bool passed) { mDidStoryPassed_ = passed; }
  bool mAvailableAbility() const { return mAvailableAbility_; }
  bool mDidAppearanceDragon() const { return mDidAppearanceDragon_; }
  uint32_t mStep() const { return mStep_; }
  float mElapsedForStep() const { return mElapsedForStep_; }
  float mLimitedEscapeX() const { return mLimitedEscapeX_; }

 private:
  void appearAfterRetry();
  void createEventMobs();
  void setParticleSpeeds(float scratch, float dust);

  Ref<TrovDragon> mDragon_;
  Ref<CCSprite> mLaserLight_;
  Ref<TrovDragonLaser> mLaser_;
  Ref<TrovDragonHitEffect> mHitEffect_;
  Ref<CCArray> mEventMobs_;
  Ref<CCSprite> mWhiteSprite_;
  bool mDidBossCleared_ = false;
  float mMusicVolumn_ = 1.0f;
  bool mDidStoryPassed_ = false;
  bool mAvailableAbility_ = false;
  bool mDidAppearanceDragon_ = false;
  uint32_t mStep_ = kPrelude;
  float mElapsedForStep_ = 0;
  float mLimitedEscapeX_ = 70;
};

}  // namespace cb
