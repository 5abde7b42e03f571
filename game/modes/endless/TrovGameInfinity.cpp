#include "game/modes/endless/TrovGameInfinity.h"

#include <cmath>

#include "game/foundation/TrovBeadsAndQuests.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovGameCenter.h"
#include "game/foundation/TrovSceneRegistry.h"
#include "game/foundation/TrovSound.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/world/TrovGate.h"
#include "game/world/TrovGold.h"
#include "game/world/TrovOutside.h"
#include "game/world/TrovPillar.h"
#include "game/world/TrovSkewerTree.h"

namespace cb {

namespace {

TrovGameData* gameData() {
  TrovDataManager* dm = TrovDataManager::dm();
  return dm ? dm->gameData() : nullptr;
}

// Beads whose ability ends on its own and is then re-armed by an egg (the
// crusher re-arms as it fires; the headlight has no run time).
bool reArmsAtTheEnd(uint32_t bead) {
  return bead == kTrovBeadStraight || bead == kTrovBeadMicro || bead == kTrovBeadDelay || bead == kTrovBeadGhost ||
         bead == kTrovBeadDragon;
}

constexpr uint32_t kEggChanceOutOf = 21;  // an egg with one pillar in 21
constexpr float kStartSpeedRatio = 2.0f;
constexpr TrovGenRange kStartHeights = {50, 220};
constexpr TrovGenRange kStartIntervals = {100, 200};

}  // namespace

void TrovGameInfinity::registerScenes() {
  TrovSceneRegistry::registerScene("TrovGameInfinityRed", [] { return TrovGameInfinityRed::scene(); });
  TrovSceneRegistry::registerScene("TrovGameInfinityIce", [] { return TrovGameInfinityIce::scene(); });
  TrovSceneRegistry::registerScene("TrovGameInfinityForest", [] { return TrovGameInfinityForest::scene(); });
  TrovSceneRegistry::registerScene("TrovGameInfinityFire", [] { return TrovGameInfinityFire::scene(); });
  TrovSceneRegistry::registerScene("TrovGameInfinityMachine", [] { return TrovGameInfinityMachine::scene(); });
}

bool TrovGameInfinity::initWithWorld(uint32_t mapType) {
  useWorld(trovWorld(mapType));
  return TrovGameInfinity::init();
}

// Only the stage's own parts: no gate, sky, tree, coins, stars or bubbles,
// and no ability tutorial.
bool TrovGameInfinity::init() {
  if (!initWithoutObject()) return false;
  prepareGameMedia();
  if (mWorld_) mScratchSound_Cave_.delay = mWorld_->caveScratchDelay;
  mScratchSound_Cloud_.delay = 0.1f;
  mScratchSound_Gate_.delay = 0.3f;
  setMNumberOfGold(0);
  setMNumberOfStar(0);
  setMNumberOfPillar(kPillars);
  createBackground();
  createUI();
  createEggs();
  createWings();
  createDustParticle();
  createScratchParticle();
  createMob();
  createPillar();
  createSunlight();
  createAbility();
  reset();
  if (TrovSoundManager* s = sound()) s->playBackgroundMusicWithLoop(true);
  return true;
}

void TrovGameInfinity::createEggs() {
  CCArray* body = trovFramesNamed("Egg_Body%d.png", 0, 11);
  CCArray* effect = trovFramesNamed("Egg_Effect%d.png", 0, 9);
  mEggs_ = Ref<CCArray>(CCArray::arrayWithCapacity(kEggs));
  for (uint32_t i = 0; i < kEggs; ++i) {
    TrovEgg* egg = TrovEgg::eggWithFrames(body, effect);
    if (!egg) continue;
    addChild(egg);
    mEggs_->addObject(egg);
  }
  if (mUI_) mUI_->createEggIcon();
}

void TrovGameInfinity::createMob() {
  TrovGame::createMob();
  addMobOfWorld();
}

uint32_t TrovGameInfinity::eggCount() const { return mUI_ ? mUI_->mAcquiredItem() : 0; }

// ---------------------------------------------------------------- a run

void TrovGameInfinity::genLevel() {
  mSpeedForBalancing_ = 0;
  mElapsedForBalancing_ = 0;
  mGen_.speedRatio = kStartSpeedRatio;
  mGen_.distance = 0;
  mGen_.pillarHeight = kStartHeights;
  mGen_.pillarInterval = kStartIntervals;
  resetWithSpeedRatio(mGen_.speedRatio, mGen_.distance);
  forEachPooled<TrovEgg>(mEggs_.get(), [&](TrovEgg* e) { e->resetWithSpeedRatio(mGen_.speedRatio); });
  TrovGameData* g = gameData();
  if (mUI_) {
    mUI_->setMAcquiredItem(g ? g->infinity.egg : 0);
    mUI_->updateGoldLabel();
  }
  if (eggCount() == 0) deactiveAbility();
}

double TrovGameInfinity::balanceFactor() const { return 1.0 + 0.5 * static_cast<double>(mSpeedForBalancing_); }

float TrovGameInfinity::scrollTimeRatio() const {
  return static_cast<float>(static_cast<double>(TrovGame::scrollTimeRatio()) * balanceFactor());
}

void TrovGameInfinity::tick(float dt) {
  const bool ended = mDidEventOccured_;
  TrovGame::tick(dt);
  if (ended) forEachVisible<TrovEgg>(mEggs_.get(), [dt](TrovEgg* e) { e->stepForChangeFrames(dt); });
}

// The cave, its objects and the distance run on the scaled time; the wings
// keep their own physics time.
void TrovGameInfinity::step(float dt) {
  const float slowed = mAbility_ ? dt * mAbility_->mDelayRatio() : dt;
  const float dt2 = static_cast<float>(static_cast<double>(slowed) * balanceFactor());
  stepForInfinityBalance(dt2);
  stepBackground(dt2);
  if (mUI_) mUI_->step(dt2);
  stepForSunlight(dt2);
  stepForEgg(dt, dt2);
  stepForMob(dt, dt2);
  // One outcome per frame: a monster may have ended the run already.
  if (mDidRunEnded_) return;
  if (stepForPillar(dt, dt2)) return;
  if (mWings_) mWings_->step(dt);
  stepForAbility(dt);
  stepForScratch(dt);
}

void TrovGameInfinity::stepForInfinityBalance(float dt) {
  if (!mUI_) return;
  if (TrovGameCenter* gc = TrovGameCenter::gc()) gc->achieve_Infinity(mUI_->mRemainDistance());
  mElapsedForBalancing_ += -mUI_->mScrollX() * dt;
  if (!(mElapsedForBalancing_ > kBalanceDistance)) return;
  // The overshoot is dropped: the next speed-up counts from 0.
  mElapsedForBalancing_ = 0;
  mSpeedForBalancing_ = static_cast<float>(static_cast<double>(mSpeedForBalancing_) + 0.05);
  mGen_.pillarInterval.min = static_cast<uint32_t>(mSpeedForBalancing_ * 80 + 100);
  mGen_.pillarInterval.max = mGen_.pillarInterval.min + 100;
  mGen_.pillarHeight.max = static_cast<uint32_t>(mSpeedForBalancing_ * 15 + 220);
  mGen_.pillarHeight.min = mGen_.pillarHeight.max - 170;
}

// Pillars are laid for as long as the run lasts.
void TrovGameInfinity::stepForGenPillar(float dt) {
  if (mPillars_ && mPillars_->count() > 0) {
    mGen_.prevX += static_cast<TrovPillar*>(mPillars_->objectAtIndex(0))->mScrollX() * dt;
  }
  checkToGeneratingPillar();
}

void TrovGameInfinity::genMobWithNextX(float x, float /*flip*/, float /*height*/) {
  const float flown = mUI_ ? mUI_->mRemainDistance() : 0;
  if (!(flown > mNextRegenMobDistance_)) return;
  if (TrovCommonUtil::randBool()) activateMobWithPosition(mobPositionForNextX(x));
  mNextRegenMobDistance_ += static_cast<float>(TrovCommonUtil::randWithMinValue(1000, 2000));
}

void TrovGameInfinity::genGoldsWithNextX(float x, float flip, float height) {
  if (TrovCommonUtil::randWithMinValue(0, kEggChanceOutOf - 1) != 0) return;
  activateGoldWithPosition(goldPositionForNextX(x, flip, height));
}

// An egg instead of a gold; with every egg of the pool on screen, none.
void TrovGameInfinity::activateGoldWithPosition(CGPoint p) {
  if (TrovEgg* egg = firstFree<TrovEgg>(mEggs_.get())) egg->activateWithPosition(p);
}

void TrovGameInfinity::stepForEgg(float dt, float delta) {
  const CGRect wingsRect = mWings_ ? mWings_->hitRect() : CGRectZero;
  forEachVisible<TrovEgg>(mEggs_.get(), [&](TrovEgg* egg) {
    egg->step(dt, delta);
    if (egg->mDidObtained() || !mWings_ || !isHitWithRect(wingsRect, egg->hitRect())) return;
    if (TrovSoundManager* s = sound()) s->itemEarned();
    egg->obtain();
    if (TrovGameData* g = gameData()) g->infinity.egg += 1;
    if (mUI_) {
      mUI_->setMAcquiredItem(mUI_->mAcquiredItem() + 1);
      mUI_->updateGoldLabel();
    }
    // A running ability keeps its gauge until it ends; without a bead the
    // egg is only counted.
    if ((mAbility_ && !mAbility_->mIsRunning()) || (!mAbility_ && mHeadlight_)) activeAbility();
  });
}

// ---------------------------------------------------------------- the egg economy

void TrovGameInfinity::activeAbility() {
  if (mUI_) {
    if (mUI_->mGage() && mUI_->mGage()->mVisibleRatio() != 1.0f) mUI_->readyToFireAbility();
    mUI_->setGage(1.0f);
  }
  if (mAbility_) {
    mAbility_->setMIsRunning(false);
    mAbility_->setMIsFireAvailable(true);
  }
}

void TrovGameInfinity::deactiveAbility() {
  if (mUI_) mUI_->setGage(0);
}

void TrovGameInfinity::checkAbilityByEgg() {
  if (eggCount() > 0) {
    activeAbility();
  } else {
    deactiveAbility();
  }
}

void TrovGameInfinity::cutNumberOfEgg() {
  if (!mUI_ || mUI_->mAcquiredItem() == 0) return;
  mUI_->setMAcquiredItem(mUI_->mAcquiredItem() - 1);
  if (TrovGameData* g = gameData()) g->infinity.egg = mUI_->mAcquiredItem();
  mUI_->updateGoldLabel();
}

void TrovGameInfinity::activeAbilityFromTrovGameUIWithTouchedPosition(CGPoint /*p*/) {
  if (mDidPause_ || mDidEventOccured_) return;
  TrovSoundManager* s = sound();
  if (eggCount() == 0) {
    if (s) s->ignore();
    return;
  }
  if (mHeadlight_) {
    if (s) s->beginAbility();
    // Switching the light on costs an egg; off is free.
    if (!mHeadlight_->isOn()) cutNumberOfEgg();
    const bool on = !mHeadlight_->isOn();
    mHeadlight_->setOn(on, true);
    if (mWings_) mWings_->setFlash(on);
    return;
  }
  if (mDidGameBegan_ && savedBead() != 0) {
    if (!mAbility_) return;
    // The egg is spent before the ability is asked: a touch while it still
    // runs costs an egg and is refused (the game's economy).
    cutNumberOfEgg();
    fireAbility();
    return;
  }
  if (s) s->ignore();
}

void TrovGameInfinity::fireAbility() {
  if (!mAbility_) return;
  const bool fires = mAbility_->mIsFireAvailable();
  TrovGame::fireAbility();
  // The crusher is over as it fires: the next egg arms it at once.
  if (fires && savedBead() == kTrovBeadCrush) checkAbilityByEgg();
}

void TrovGameInfinity::stepForAbility(float dt) {
  if (mAbility_) {
    mAbility_->step(dt);
    if (mWings_) mAbility_->setPosition(plus(mWings_->position(), mAbility_->mAbilityOffset()));
    if (mAbility_->mIsRunning() && mUI_) mUI_->setGage(mAbility_->charge());
  } else if (mHeadlight_ && mHeadlight_->isOn() && mWings_) {
    mHeadlight_->setPos(mWings_->position(), mWings_->rotation());
  }
}

void TrovGameInfinity::endAbilityFromTrovAbility(TrovAbility* /*ability*/) {
  const uint32_t bead = savedBead();
  if (!reArmsAtTheEnd(bead)) return;
  endAbilityOfBead();
  checkAbilityByEgg();
}

// ---------------------------------------------------------------- the end of a run

// A Forest pillar's wind carries the wings out of the cave; with no tree to
// pass, nothing else would end the run, so it ends at the hit: the distance
// is the one flown up to the pillar and the fail screen opens as after any
// crash.
void TrovGameInfinity::wingsBlownByPillar(TrovPillar* pillar) {
  TrovGame::wingsBlownByPillar(pillar);
  gameOver();
}

void TrovGameInfinity::createGameUIFail() {
  const float distance = mUI_ ? mUI_->mRemainDistance() : 0;
  const uint32_t metres = distance > 0 ? static_cast<uint32_t>(std::trunc(distance)) : 0;
  TrovDataManager* dm = TrovDataManager::dm();
  if (dm) {
    TrovGameData* g = dm->gameData();
    // Only a longer run breaks the record; an equal one changes nothing.
    const bool broken = distance > static_cast<float>(g->infinity.recordHigh);
    if (broken) {
      g->infinity.recordHigh = metres;
      if (TrovGameCenter* gc = TrovGameCenter::gc()) gc->leader_Infinity_Distance(metres);
    }
    dm->tempData()->infinityDistance = metres;
    dm->tempData()->infinityRecordBroken = broken;
  }
  TrovGame::createGameUIFail();
}

void TrovGameInfinity::retryFromTrovGameUIFail(TrovGameUIFail* overlay) {
  TrovGame::retryFromTrovGameUIFail(overlay);
  TrovSoundManager* s = sound();
  if (s && !s->isBackgroundMusicPlaying()) s->playBackgroundMusicWithLoop(true);
}

}  // namespace cb
