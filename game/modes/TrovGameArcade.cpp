#include "game/modes/TrovGameArcade.h"

#include <cmath>
#include <string>

#include "game/foundation/AppController.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovData.h"
#include "game/foundation/TrovSceneRegistry.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/world/TrovItem.h"

namespace cb {

const TrovDustColours TrovGameArcade::kCloudDust = {
    {0.9f, 0.94f, 1.0f, 1.0f}, {0, 0, 0.19f, 0.45f}, {0.82f, 0.87f, 1.0f, 0}};
const TrovDustColours TrovGameRed::kCaveDust = {
    {0.93f, 0.43f, 0.38f, 1.0f}, {0.1f, 0, 0, 0.45f}, {0.18f, 0.08f, 0.07f, 0}};
const TrovDustColours TrovGameIce::kCaveDust = {
    {0.8f, 1.0f, 1.0f, 1.0f}, {0, 0, 0.1f, 0.45f}, {0.47f, 0.83f, 0.89f, 0}};
const TrovDustColours TrovGameForest::kCaveDust = {
    {0.79f, 0.81f, 0.44f, 1.0f}, {0, 0.1f, 0, 0.45f}, {0.63f, 0.71f, 0.45f, 0}};
const TrovDustColours TrovGameFire::kCaveDust = {
    {1.0f, 0.51f, 0.29f, 1.0f}, {0.1f, 0, 0, 0.45f}, {0.18f, 0.08f, 0.07f, 0}};
const TrovDustColours TrovGameMachine::kCaveDust = {
    {0.7f, 0.63f, 0.72f, 1.0f}, {0, 0, 0, 1.0f}, {0.37f, 0.37f, 0.45f, 0}};

// ---- the arcade stage ----------------------------------------------------------

void TrovGameArcade::registerScenes() {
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
  if (!TrovGame::init()) return false;
  // The sound manager picks the arcade music from the saved mode.
  if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->playBackgroundMusicWithLoop(true);
  return true;
}

bool TrovGameArcade::initWithCaveScratchDelay(float delay) {
  mScratchSound_Cave().delay = delay;
  return TrovGameArcade::init();
}

void TrovGameArcade::createMob() {
  TrovGame::createMob();
  const uint32_t mapType = savedMapType();
  if (mapType > kTrovMapMachine || !mMobs()) return;
  TrovMob* mob = trovMobForWorld(mapType, true);
  if (!mob) return;
  addChild(mob);
  mMobs()->addObject(mob);
}

float TrovGameArcade::contactAngle(CGPoint wings, const CGRect& wingsHitRect, const CGRect& r) {
  const CGRect c = CGRectIntersection(wingsHitRect, r);
  const CGPoint m = CGPointMake(CGRectGetMidX(c), CGRectGetMidY(c));
  float a = TrovCommonUtil::angleBetweenPoints(wings, m);
  if (wings.x <= m.x) a += 90;
  else a -= 90;
  return a;
}

void TrovGameArcade::setDustColours(const TrovDustColours& colours) {
  CCParticleSystem* dust = mDustParticle();
  if (!dust) return;
  dust->setStartColor(colours.start);
  dust->setStartColorVar(colours.startVar);
  dust->setEndColor(colours.end);
}

void TrovGameArcade::changeDustWithCaveColours(bool outside, const TrovDustColours& cave) {
  setDustColours(outside ? kCloudDust : cave);
}

void TrovGameArcade::stepVisiblePillarFrames(float dt) {
  forEachVisible<TrovPillar>(mPillars(), [dt](TrovPillar* p) { p->stepForChangeFrames(dt); });
}

void TrovGameArcade::stepSkewerTreeCover() {
  TrovSkewerTreeCover* cover = mSkewerTreeCover();
  TrovWings* wings = mWings();
  if (!cover || !wings || !cover->visible()) return;
  const float h = cover->contentSize().height;
  if (h <= 0) return;
  cover->setVisibleRatio((cover->position().y + 70 - wings->position().y) / h);
}

void TrovGameArcade::stepEndedRun(float dt, EndedRun kind, TrovWingsBurnning* burning) {
  TrovWings* wings = mWings();
  if (kind == EndedRun::Fire) {
    stepForAbility(dt);
    if (burning && burning->visible()) burning->step(dt);
    else if (wings) wings->step(dt);
  } else {
    if (wings) wings->step(dt);
    stepForAbility(dt);
    if (kind == EndedRun::Forest && wings)
      if (auto* bg = dynamic_cast<TrovBGForest*>(mBG())) bg->calcMoaiEye(wings->position());
  }
  forEachVisible<TrovPillar>(mPillars(), [dt](TrovPillar* p) {
    if (p->mDidCrushed()) p->stepForCrush(dt);
    else p->stepForChangeFrames(dt);
  });
  auto mobs = [&] { forEachVisible<TrovMob>(mMobs(), [dt](TrovMob* m) { m->step(dt, dt); }); };
  auto golds = [&] { forEachVisible<TrovGold>(mGolds(), [dt](TrovGold* g) { g->stepForChangeFrames(dt); }); };
  if (kind == EndedRun::Fire) {
    mobs();
    golds();
  } else {
    golds();
    mobs();
  }
  stepSkewerTreeCover();
}

// ---- Red -------------------------------------------------------------------------

void TrovGameRed::tick(float dt) {
  if (!mDidGameBegan() && !mDidEventOccured()) {
    if (mBG()) mBG()->stepForChangeFrames(dt);
    return;
  }
  TrovGame::tick(dt);
}

void TrovGameRed::stepForScratchSound(float dt) {
  const bool outside = mOutside() && mOutside()->mDidFullDisplayed();
  TrovScratchSound& s = outside ? mScratchSound_Cloud() : mScratchSound_Cave();
  s.elapsed += dt;
  if (s.elapsed <= s.delay) return;
  s.elapsed = 0;
  TrovSoundManager* sm = TrovSoundManager::sm();
  if (outside) {
    if (sm) sm->scratchCloud();
  } else {
    // The coin is tossed whether or not a sound can play: the stream stays
    // the same with and without sound.
    const bool first = TrovCommonUtil::randBool();
    if (sm) {
      if (first) sm->scratchCave1();
      else sm->scratchCave2();
    }
  }
}

// ---- Ice -------------------------------------------------------------------------

void TrovGameIce::tick(float dt) {
  // A still cave until the first touch.
  if (!mDidGameBegan() && !mDidEventOccured()) return;
  TrovGame::tick(dt);
}

float TrovGameIce::wingsFreezed(CGRect rect) {
  TrovWings* wings = mWings();
  if (!wings) return 0;
  const float a = contactAngle(wings->position(), wings->hitRect(), rect);
  wings->bumpedToIce(a);
  return a;
}

void TrovGameIce::wingsBumpedToPillarWithHitRect(CGRect rect) {
  gameOver();
  shake();
  wingsFreezed(rect);
}

void TrovGameIce::wingsBumpedToGateWithHitRect(CGRect rect) {
  gameOver();
  shake();
  wingsFreezed(rect);
}

void TrovGameIce::wingsFalledWithHitRect(CGRect rect) {
  if (mOutside() && mOutside()->mDidFullDisplayed()) {
    TrovGame::wingsFalledWithHitRect(rect);
    return;
  }
  gameOver();
  wingsFreezed(rect);
}

// ---- Forest ----------------------------------------------------------------------

void TrovGameForest::tick(float dt) {
  if (mDidEventOccured()) {
    stepEndedRun(dt, EndedRun::Forest);
    return;
  }
  if (!mDidGameBegan()) {
    stepVisiblePillarFrames(dt);
    return;
  }
  step(dt);
}

void TrovGameForest::step(float dt) {
  const float d2 = mAbility() ? dt * mAbility()->mDelayRatio() : dt;
  TrovWings* wings = mWings();
  const CGRect wingsRect = wings ? wings->hitRect() : CGRectZero;
  const CGPoint wingsPos = wings ? wings->position() : CGPointZero;
  if (!mOutside() || !mOutside()->mDidFullDisplayed()) {
    if (auto* bg = dynamic_cast<TrovBGForest*>(mBG())) bg->step(d2, wingsPos);
    else if (mBG()) mBG()->step(d2);
    if (mUI()) mUI()->step(d2);
    stepForSunlight(d2);
    stepForGold(dt, d2);
    stepForMob(dt, d2);
    // A monster may have ended the run already: one outcome per frame.
    if (mDidRunEnded()) return;
    if (stepForPillar(dt, d2)) return;
  }
  if (wings) wings->step(dt);
  if (mOutside()) mOutside()->step(d2);
  stepForAbility(dt);
  if (mDidRunEnded()) return;
  if (stepForSkewerTree(d2)) return;
  if (mGate() && mGate()->visible()) mGate()->step(d2);
  if (mGate() && isHitWithRect(wingsRect, mGate()->validRect())) stepForGate(dt);
  else stepForScratch(dt);
}

bool TrovGameForest::stepForPillar(float dt, float delta) {
  if (mNumberOfPillar() == 0) return false;
  TrovWings* wings = mWings();
  if (!mPillars()) return false;
  const CGRect wingsRect = wings ? wings->hitRect() : CGRectZero;
  for (Object* o : *mPillars()) {
    auto* pillar = trovPooled<TrovPillar>(o);
    if (!pillar || !pillar->visible()) continue;
    pillar->step(dt, delta);
    if (!wings || wings->mAbilityGhost() || pillar->mDidCrushed()) continue;
    if (!isHitWithRect(wingsRect, pillar->hitRect())) continue;
    TrovSoundManager* sm = TrovSoundManager::sm();
    if (wings->mAbilityDragon()) {
      if (sm) sm->beginAbility();
      pillar->crush();
      continue;
    }
    if (sm) sm->bumpToPillar();
    if (mUI()) mUI()->setIsTouchEnabled(false);
    if (mAbility() && mAbility()->mIsRunning()) mAbility()->stopAbility();
    wings->bumpedToWind(pillar->isFlip(), winSize().height);
    shake();
    return true;
  }
  stepForGenPillar(delta);
  return false;
}

// ---- Fire ------------------------------------------------------------------------

void TrovGameFire::tick(float dt) {
  if (mDidEventOccured()) {
    stepEndedRun(dt, EndedRun::Fire, mBurnning_.get());
    return;
  }
  if (!mDidGameBegan()) {
    stepVisiblePillarFrames(dt);
    return;
  }
  step(dt);
}

void TrovGameFire::createWings() {
  TrovGame::createWings();
  TrovWingsBurnning* burning =
      TrovWingsBurnning::spriteWithFrames(trovFramesNamed("Burnning%d.png", 0, kBurnFrames - 1));
  if (!burning) return;
  burning->reset();
  addChild(burning);
  setMBurnning(burning);
}

void TrovGameFire::reset() {
  TrovGame::reset();
  if (mBurnning_) mBurnning_->reset();
}

void TrovGameFire::wingsBumpedToPillarWithHitRect(CGRect) {
  gameOver();
  shake();
  TrovWings* wings = mWings();
  if (!wings) return;
  wings->bumpedToFire();
  if (mBurnning_) {
    const CGPoint p = wings->position();
    mBurnning_->setPosition(CGPointMake(p.x, p.y + kBurnOffsetY));
    mBurnning_->setVisible(true);
  }
}

// ---- Machine ---------------------------------------------------------------------

void TrovGameMachine::tick(float dt) {
  if (mDidEventOccured()) {
    stepEndedRun(dt, EndedRun::Machine);
    return;
  }
  if (!mDidGameBegan()) {
    stepVisiblePillarFrames(dt);
    if (mBG()) mBG()->stepForChangeFrames(dt);
    return;
  }
  step(dt);
}

float TrovGameMachine::wingsBroken(CGRect rect) {
  TrovWings* wings = mWings();
  if (!wings) return 0;
  const float a = contactAngle(wings->position(), wings->hitRect(), rect);
  wings->bumpedToDrill();
  return a;
}

void TrovGameMachine::wingsBumpedToPillarWithHitRect(CGRect rect) {
  gameOver();
  shake();
  wingsBroken(rect);
}

}  // namespace cb
