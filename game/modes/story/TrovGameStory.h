// The story stages: a stage of one world whose speed, length and every
// object come from its level file instead of the random generation, stars
// instead of coins, and after a clear the quest's reward and the story's own
// result panel. The five world classes add each quest's gimmick; what the
// worlds themselves do on contact is their row in TrovWorld.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/render/CCParticleSystemQuad.h"
#include "engine/scene/CCLayer.h"
#include "game/foundation/AppController.h"
#include "game/foundation/TrovBeadsAndQuests.h"
#include "game/foundation/TrovData.h"
#include "game/modes/story/TrovGameUIStoryReward.h"
#include "game/modes/story/TrovStoryLevel.h"
#include "game/world/TrovGame.h"
#include "game/world/TrovMob.h"

namespace cb {

class TrovGameUIStorySuccess;

class TrovGameStory : public TrovGame, public TrovGameUIStoryRewardDelegate {
  CB_OBJECT(TrovGameStory)
 public:
  static constexpr uint32_t kMobs = 10;
  static constexpr uint32_t kBatsToCatch = 3;
  // The window width the first column of the pool tables is for.
  static constexpr float kNarrowWidth = 480;

  // Registers the five worlds' scenes under "TrovGameStory<World>", the
  // boss's and the ending's. A stage whose level cannot be read is never
  // shown: the menu comes instead.
  static void registerScenes();

  ~TrovGameStory() override;
  bool init() override;
  void genLevel() override;
  void checkToGeneratingPillar() override;
  void stepForGenPillar(float dt) override;
  void createMob() override;
  void createGameUISuccess() override;
  void tick(float dt) override;

  // Reads the selected stage's level into mMetaData; false (and one line on
  // stderr) when it cannot.
  bool createMetaData();
  void createGameUIStoryReward();
  void createGameUIStorySuccess();
  void doneFromTrovGameUIStoryReward(TrovGameUIStoryReward* panel) override;

  const TrovStoryMetaData* mMetaData() const { return mMetaData_.get(); }
  // The quest and stage this layer plays (from the save data at init).
  unsigned quest() const { return quest_; }
  unsigned exIndex() const { return exIndex_; }

  // The pool sizes of a world's story stages: the first of each pair on a
  // window 480 wide, the second otherwise.
  struct Pools {
    uint32_t pillars[2], stars[2], bubbles[2];
  };
  static const Pools* poolsOfWorld(uint32_t mapType);

 protected:
  // Plays `mapType`'s world with its pools.
  bool initWithWorld(uint32_t mapType);
  static bool isNarrowWindow();
  // The stage's story entry, nullptr without save data.
  TrovStoryEntry* storyEntry() const;
  // The save's selected quest and stage.
  static void selectedStage(unsigned* quest, unsigned* exIndex);

  std::unique_ptr<TrovStoryMetaData> mMetaData_;
  unsigned quest_ = 0;
  unsigned exIndex_ = 0;
};

// "Dark Cave": black but for the headlight, with ghosts that put it out.
class TrovGameStoryRed : public TrovGameStory {
  CB_OBJECT(TrovGameStoryRed)
 public:
  static constexpr unsigned kGhosts = 3;
  static constexpr GLubyte kDimmed = 216;
  static CCScene* scene() { return sceneWith<TrovGameStoryRed>(); }
  static TrovGameStoryRed* node() { return createAutoreleased<TrovGameStoryRed>(); }

  bool init() override;
  void reset() override;
  void tick(float dt) override;
  void activeAbilityFromTrovGameUIWithTouchedPosition(CGPoint p) override;
  void activateEventWithPosition(CGPoint p) override;
  void stepForModeObjects(float dt, float delta) override;
  // The dark cave scrapes with its first cave sound only.
  void stepForScratchSound(float dt) override;

  void checkBlackLayer();
  void stepForGhost(float dt, float delta);
  CCLayerColor* mBlackLayerForHeadlight() const { return mBlackLayerForHeadlight_.get(); }
  CCArray* mGhost() const { return mGhost_.get(); }

 private:
  Ref<CCLayerColor> mBlackLayerForHeadlight_;
  Ref<CCArray> mGhost_;
};

// "Regular Cave" and "Broken Wings": every pillar burns; a level event
// breaks the wings and the stage runs at double speed for a while.
class TrovGameStoryFire : public TrovGameStory {
  CB_OBJECT(TrovGameStoryFire)
 public:
  static constexpr float kWarning = 1.0f;  // s of breaking before the break
  static constexpr float kBreak = 5.0f;    // s broken
  static constexpr float kBrokenPace = 2.0f;
  static constexpr float kCrackleInterval = 0.3f;
  enum BrokenStep : uint32_t { kIdle = 0, kBreaking = 1, kBroken = 2, kRepaired = 3 };

  static CCScene* scene() { return sceneWith<TrovGameStoryFire>(); }
  static TrovGameStoryFire* node() { return createAutoreleased<TrovGameStoryFire>(); }
  // The stages of "Broken Wings" that show the smoke and the repair icon.
  static bool isBrokenWingsStage(unsigned quest, unsigned exIndex);

  bool init() override;
  void reset() override;
  void tick(float dt) override;
  void step(float dt) override;
  void pause() override;
  void resume() override;
  void gameOver() override;
  void retryFromTrovGameUIFail(TrovGameUIFail* overlay) override;
  void activateEventWithPosition(CGPoint p) override;
  // Broken, the whole stage runs at double pace (the wings do not).
  float scrollTimeRatio() const override { return TrovGameStory::scrollTimeRatio() * mBrokenDelta_; }

  void stepForBroken(float dt);
  void createSmokeParticle();
  CCParticleSystem* mSmokeParticle() const { return mSmokeParticle_.get(); }
  uint32_t mBrokenStep() const { return mBrokenStep_; }
  float mBrokenDelta() const { return mBrokenDelta_; }
  float mBrokenElapsed() const { return mBrokenElapsed_; }
  float mSoundElapsed() const { return mSoundElapsed_; }
  float mSoundVolumn() const { return mSoundVolumn_; }

 private:
  void resetBroken();

  Ref<CCParticleSystem> mSmokeParticle_;
  uint32_t mBrokenStep_ = kIdle;
  float mBrokenDelta_ = 1.0f;
  float mBrokenElapsed_ = 0;
  float mSoundElapsed_ = 0;
  float mSoundVolumn_ = 0;
  bool brokenStage_ = false;
};

// "Blocked Cave" and "Capture The Bats": pillars and the gate freeze the
// wings; on the bat stages a bat must be caught before it flees.
class TrovGameStoryIce : public TrovGameStory {
  CB_OBJECT(TrovGameStoryIce)
 public:
  static constexpr float kFleeDistance = 75;
  static constexpr float kFleeDistanceInLight = 400;
  static constexpr float kExtraStarAboveGate = 30;
  static constexpr unsigned kExtraStarStage = 10;

  static CCScene* scene() { return sceneWith<TrovGameStoryIce>(); }
  static TrovGameStoryIce* node() { return createAutoreleased<TrovGameStoryIce>(); }

  bool init() override;
  void reset() override;
  void tick(float dt) override;
  void retryFromTrovGameUIFail(TrovGameUIFail* overlay) override;
  void activateEventWithPosition(CGPoint p) override;
  void fireAbility() override;
  // The pillars, then the bat when they did not end the run.
  bool stepForPillar(float dt, float delta) override;

  void stepForBat(float dt, float delta);
  void stepBatForChangeFrames(float dt);
  void batRunAway();
  // Where the wings catch the bat: the bat and the glow shown around it.
  CGRect batCatchRect() const;
  TrovMobBat* mBat() const { return mBat_.get(); }
  CCSprite* mArea() const { return mArea_.get(); }

 private:
  void resetBat();
  void areaFollowsBat();

  Ref<TrovMobBat> mBat_;
  Ref<CCSprite> mArea_;
};

// "Narrow Cave": drills; the shrunk wings slip through a little more, and
// one stage has a nearly closed gate.
class TrovGameStoryMachine : public TrovGameStory {
  CB_OBJECT(TrovGameStoryMachine)
 public:
  static constexpr unsigned kClosedGateStage = 8;
  static constexpr float kMicroInset = 2;
  static constexpr float kClosedInterval = 5.0f;
  static constexpr float kUsualRandPos = 40, kUsualInterval = 70;

  static CCScene* scene() { return sceneWith<TrovGameStoryMachine>(); }
  static TrovGameStoryMachine* node() { return createAutoreleased<TrovGameStoryMachine>(); }

  bool init() override;
  void reset() override;
  void retryFromTrovGameUIFail(TrovGameUIFail* overlay) override;
  CGRect wingsPillarRect() const override;
  bool mIsNarrowCave() const { return mIsNarrowCave_; }

 private:
  bool closedGateStage() const;
  bool mIsNarrowCave_ = false;
};

// "Let's Go!" and "Glaring Cave": wind columns, and on the main stage of
// "Glaring Cave" a glare that only a darker screen removes.
class TrovGameStoryForest : public TrovGameStory, public TrovGlaringLayer {
  CB_OBJECT(TrovGameStoryForest)
 public:
  static constexpr float kGlareFade = 1.4f;
  static constexpr float kGlareScale = 8.0f;
  static CCScene* scene() { return sceneWith<TrovGameStoryForest>(); }
  static TrovGameStoryForest* node() { return createAutoreleased<TrovGameStoryForest>(); }

  bool init() override;
  void removeGlaringSprite() override;
  CCSprite* mGlaringSprite() const { return mGlaringSprite_.get(); }

 private:
  Ref<CCSprite> mGlaringSprite_;
};

}  // namespace cb
