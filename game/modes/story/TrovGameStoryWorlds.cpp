// The gimmicks of the five story worlds: darkness and ghosts, broken wings,
// the bat, the narrow cave's gate and the glare.
#include <cmath>

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/render/CCParticleSystemQuad.h"
#include "engine/render/CCTextureCache.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/TrovBeadsAndQuests.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovQuests.h"
#include "game/foundation/TrovSound.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/modes/story/TrovGameStory.h"
#include "game/world/TrovBubble.h"
#include "game/world/TrovGate.h"
#include "game/world/TrovOutside.h"
#include "game/world/TrovPillar.h"
#include "game/world/TrovSkewerTree.h"

namespace cb {

namespace {

// Z orders for the darkness layer. It sits at kBlackZ while the headlight is off and drops to
// kDimmedBlackZ, one step lower, while the headlight is on. The ghosts are also added at kBlackZ.
constexpr int kBlackZ = 3, kDimmedBlackZ = 2;

// Straight-line distance between two points, for example (0,0) to (3,4) gives 5. The bat's flee
// checks use it.
float distanceBetween(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// ---------------------------------------------------------------- Red

bool TrovGameStoryRed::init() {
  if (!initWithWorld(kTrovMapRed)) return false;
  // Only the dark cave quest builds the darkness and the ghost pool. Other Red stages return here
  // with no black layer, so later code treats a null mBlackLayerForHeadlight_ as "not the dark
  // stage".
  if (quest_ != kTrovQuestDarkCave) return true;
  const CGSize win = winSize();
  // The layer is 10 points wider than the window and is placed at x = -5, so it overhangs 5 points
  // on each side. A 480-wide window gets a layer spanning -5 to 485.
  mBlackLayerForHeadlight_ =
      Ref<CCLayerColor>(CCLayerColor::layerWithColor(ccc4(0, 0, 0, 255), win.width + 10, win.height));
  if (mBlackLayerForHeadlight_) {
    mBlackLayerForHeadlight_->setPosition(CGPointMake(-5, 0));
    addChild(mBlackLayerForHeadlight_.get(), kBlackZ);
  }
  // The ghost pool is created once, and every ghost is added to the scene up front. Events then
  // take the first free ghost rather than creating new ones.
  mGhost_ = Ref<CCArray>(CCArray::arrayWithCapacity(kGhosts));
  for (unsigned i = 0; i < kGhosts; ++i) {
    TrovMobGhost* ghost = TrovMobGhost::node();
    // A ghost that fails to create is skipped, so the pool can hold fewer than kGhosts.
    if (!ghost) continue;
    ghost->resetWithSpeedRatio(mGen_.speedRatio);
    addChild(ghost, kBlackZ);
    mGhost_->addObject(ghost);
  }
  // Sets the initial darkness from the headlight's current state. The sunlight is hidden for the
  // whole stage.
  checkBlackLayer();
  if (mSunlight_) mSunlight_->setVisible(false);
  return true;
}

void TrovGameStoryRed::reset() {
  TrovGameStory::reset();
  // The base reset runs for every Red stage. The darkness and ghost re-arming only apply when the
  // black layer exists.
  if (!mBlackLayerForHeadlight_) return;
  checkBlackLayer();
  if (mSunlight_) mSunlight_->setVisible(false);
  forEachPooled<TrovMobGhost>(mGhost_.get(), [&](TrovMobGhost* g) { g->resetWithSpeedRatio(mGen_.speedRatio); });
}

void TrovGameStoryRed::tick(float dt) {
  // Samples the event flag before the base tick runs. If the base tick changes the flag, the
  // ghosts only react to that change on the next frame.
  const bool ended = mDidEventOccured_;
  TrovGameStory::tick(dt);
  if (ended) stepForGhost(dt, dt);
}

void TrovGameStoryRed::activeAbilityFromTrovGameUIWithTouchedPosition(CGPoint p) {
  TrovGameStory::activeAbilityFromTrovGameUIWithTouchedPosition(p);
  // Using an ability can change the headlight, so the darkness is re-evaluated afterwards.
  if (mBlackLayerForHeadlight_) checkBlackLayer();
}

void TrovGameStoryRed::activateEventWithPosition(CGPoint p) {
  // If every ghost in the pool is already busy, the event is dropped.
  if (TrovMobGhost* ghost = firstFree<TrovMobGhost>(mGhost_.get())) ghost->activateWithPosition(p);
}

void TrovGameStoryRed::stepForModeObjects(float dt, float delta) { stepForGhost(dt, delta); }

// Once the outside view is fully shown, the base scratch sound takes over. Until then a separate
// cave timer runs.
void TrovGameStoryRed::stepForScratchSound(float dt) {
  if (mOutside_ && mOutside_->mDidFullDisplayed()) {
    TrovGameStory::stepForScratchSound(dt);
    return;
  }
  mScratchSound_Cave_.elapsed += dt;
  // The timer accumulates dt and plays the cave scratch only once it passes the delay, then
  // restarts from 0. With a delay of 0.5 and dt of 0.2, elapsed goes 0.2, 0.4, 0.6 and the sound
  // plays on the third frame.
  if (mScratchSound_Cave_.elapsed <= mScratchSound_Cave_.delay) return;
  mScratchSound_Cave_.elapsed = 0;
  if (TrovSoundManager* s = sound()) s->scratchCave1();
}

// With the headlight on, the layer moves to the lower z, becomes translucent at kDimmed, and the
// wings go to z 0. With it off, the layer returns to kBlackZ at full opacity. The gate is moved to
// z 0 in both cases.
void TrovGameStoryRed::checkBlackLayer() {
  CCLayerColor* black = mBlackLayerForHeadlight_.get();
  if (!black) return;
  if (mHeadlight_ && mHeadlight_->isOn()) {
    reorderChild(black, kDimmedBlackZ);
    black->setOpacity(kDimmed);
    if (mWings_) reorderChild(mWings_.get(), 0);
  } else {
    reorderChild(black, kBlackZ);
    black->setOpacity(255);
  }
  if (mGate_) reorderChild(mGate_.get(), 0);
}

// Each visible ghost steps first, then is tested against the wings. A crushed ghost is skipped,
// and so is every ghost while the wings have the ghost ability. The dragon ability crushes a ghost
// on contact; otherwise the hit puts out the headlight and flash and restores full darkness.
void TrovGameStoryRed::stepForGhost(float dt, float /*delta*/) {
  if (!mGhost_ || !mWings_) return;
  forEachVisible<TrovMobGhost>(mGhost_.get(), [&](TrovMobGhost* ghost) {
    ghost->step(dt, *this);
    if (ghost->mDidCrushed() || mWings_->mAbilityGhost()) return;
    if (!isHitWithRect(mWings_->hitRect(), ghost->hitRect())) return;
    if (mWings_->mAbilityDragon()) {
      ghost->crush();
      return;
    }
    if (TrovSoundManager* s = sound()) s->ghostAction();
    if (mHeadlight_) mHeadlight_->setOn(false, false);
    mWings_->setFlash(false);
    checkBlackLayer();
    // One strike per ghost.
    ghost->setMDidCrushed(true);
  });
}

// ---------------------------------------------------------------- Fire

bool TrovGameStoryFire::isBrokenWingsStage(unsigned quest, unsigned exIndex) {
  // Broken-wing behaviour applies only to the broken wings quest at extra indices 0, 3, 7, 9 and
  // 10. For example, index 3 breaks and index 4 does not.
  return quest == kTrovQuestBrokenWings &&
         (exIndex == 0 || exIndex == 3 || exIndex == 7 || exIndex == 9 || exIndex == 10);
}

bool TrovGameStoryFire::init() {
  if (!initWithWorld(kTrovMapFire)) return false;
  // The result is cached, so pause, resume and retry can test the flag without looking up the
  // stage again.
  brokenStage_ = isBrokenWingsStage(quest_, exIndex_);
  if (brokenStage_) {
    if (mUI_) mUI_->createRepairIcon();
    createSmokeParticle();
  }
  // mBrokenDelta_ equal to 1.0 means the wings are whole. It changes to kBrokenPace only during
  // the broken phase.
  mBrokenDelta_ = 1.0f;
  return true;
}

void TrovGameStoryFire::createSmokeParticle() {
  // Builds a 100-particle smoke emitter. It is stopped straight after creation and only started by
  // a breaking event.
  CCParticleSystemQuad* p = CCParticleSystemQuad::particleWithTotalParticles(100);
  if (!p) return;
  TrovImageManager* im = TrovImageManager::im();
  // The converted file name is used when the image manager exists; otherwise the plain name is
  // passed to the texture cache.
  const std::string texture = im ? im->convertFileName("Particle_Broken.png") : "Particle_Broken.png";
  if (CCTexture2D* tex = CCTextureCache::sharedTextureCache()->addImage(texture)) p->setTexture(tex);
  p->setEmitterMode(kCCParticleModeGravity);
  p->setEmissionRate(333.33f);
  p->setAngle(180);
  p->setAngleVar(12);
  p->setBlendFunc(ccBlendFunc{1, 771});
  // A duration of -1 makes the emitter run until stopSystem is called.
  p->setDuration(-1);
  p->setStartColor(ccColor4F{1, 1, 1, 0.1f});
  p->setStartColorVar(ccColor4F{0, 0, 0, 0.1f});
  p->setEndColor(ccColor4F{0.73f, 0.73f, 0.73f, 0.32f});
  p->setEndColorVar(ccColor4F{0, 0, 0, 0});
  p->setStartSize(10);
  p->setStartSizeVar(2);
  p->setEndSize(16.17f);
  p->setEndSizeVar(0);
  p->setGravity(CGPointMake(-50, 0));
  p->setRadialAccel(0);
  p->setRadialAccelVar(0);
  p->setTangentialAccel(0);
  p->setTangentialAccelVar(0);
  p->setSpeed(200);
  p->setSpeedVar(10);
  p->setLife(0.3f);
  p->setLifeVar(0.2f);
  p->setStartSpin(0);
  p->setStartSpinVar(0);
  p->setEndSpin(0);
  p->setEndSpinVar(236.44f);
  // This is only the starting position. While a break is in progress, stepForBroken moves the
  // smoke to 8 points left of the wings every frame.
  p->setPosition(CGPointMake(221, 110));
  p->setPosVar(CGPointMake(0, 0));
  addChild(p);
  p->stopSystem();
  mSmokeParticle_ = Ref<CCParticleSystem>(p);
}

// Returns the break sequence to idle with whole wings and no smoke. Both reset and retry call it.
void TrovGameStoryFire::resetBroken() {
  mBrokenDelta_ = 1.0f;
  mBrokenElapsed_ = 0;
  mBrokenStep_ = kIdle;
  if (mSmokeParticle_) mSmokeParticle_->stopSystem();
}

void TrovGameStoryFire::reset() {
  TrovGameStory::reset();
  if (mBurnning_) mBurnning_->reset();
  resetBroken();
}

void TrovGameStoryFire::retryFromTrovGameUIFail(TrovGameUIFail* overlay) {
  TrovGameStory::retryFromTrovGameUIFail(overlay);
  if (mBurnning_) mBurnning_->reset();
  // A retry from the exit does not reset the stage: the break goes too.
  resetBroken();
  // The repair icon exists only on broken stages, so only they reset it.
  if (brokenStage_ && mUI_) mUI_->resetRepairIcon();
}

void TrovGameStoryFire::pause() {
  if (brokenStage_) {
    // The smoke and repair icon are paused before the base pause. On resume they restart before
    // the base resume.
    if (mSmokeParticle_) mSmokeParticle_->pauseSchedulerAndActions();
    if (mUI_) mUI_->pauseRepairIcon();
  }
  TrovGameStory::pause();
}

void TrovGameStoryFire::resume() {
  if (brokenStage_) {
    if (mSmokeParticle_) mSmokeParticle_->resumeSchedulerAndActions();
    if (mUI_) mUI_->resumeRepairIcon();
  }
  TrovGameStory::resume();
}

void TrovGameStoryFire::tick(float dt) {
  const bool ended = mDidEventOccured_;
  TrovGameStory::tick(dt);
  // The break sequence keeps advancing here after the event flag was set. In step it advances only
  // while the run has not ended.
  if (ended && mBrokenStep_ != kIdle) stepForBroken(dt);
}

void TrovGameStoryFire::step(float dt) {
  TrovGameStory::step(dt);
  if (!mDidRunEnded_ && mBrokenStep_ != kIdle) stepForBroken(dt);
}

void TrovGameStoryFire::gameOver() {
  // Stops the smoke before the base game-over handling runs.
  if (mSmokeParticle_) mSmokeParticle_->stopSystem();
  TrovGameStory::gameOver();
}

void TrovGameStoryFire::activateEventWithPosition(CGPoint /*p*/) {
  // Ignored while broken; during the warning it starts the warning over.
  if (mBrokenDelta_ != 1.0f) return;
  // Starts the warning phase with a sound, a blinking icon, fresh smoke and shaking wings. The
  // crackle timer starts at 2.0 instead of 0, so the first crackle comes two seconds earlier than
  // a full interval.
  if (TrovSoundManager* s = sound()) s->subSound1(1.0f);
  if (mUI_) mUI_->blinkRepairIcon();
  if (mSmokeParticle_) mSmokeParticle_->resetSystem();
  mBrokenElapsed_ = 0;
  mSoundElapsed_ = 2.0f;
  mSoundVolumn_ = 0.6f;
  if (mWings_) mWings_->shake(false);
  mBrokenStep_ = kBreaking;
}

// The sequence moves from kBreaking to kBroken once kWarning has elapsed, then to kRepaired once
// kBreak has elapsed. kRepaired still moves the smoke each frame but plays no crackles, and
// because the delta is back to 1.0, a new event can start another break.
void TrovGameStoryFire::stepForBroken(float d) {
  mBrokenElapsed_ += d;
  if (mSmokeParticle_ && mWings_) mSmokeParticle_->setPosition(plus(mWings_->position(), CGPointMake(-8, 0)));
  TrovSoundManager* s = sound();
  if (mBrokenStep_ == kBreaking) {
    if (mBrokenElapsed_ >= kWarning) {
      if (s) s->subSound3(1.0f);
      if (mWings_) mWings_->shake(true);
      mBrokenElapsed_ = 0;
      mBrokenDelta_ = kBrokenPace;
      mBrokenStep_ = kBroken;
      mSoundVolumn_ = 0.2f;
      // The frame on which the wings break skips that frame's crackle. Crackles then play at
      // volume 0.2 instead of the warning's 0.6.
      return;
    }
  } else if (mBrokenStep_ == kBroken) {
    if (mBrokenElapsed_ >= kBreak) {
      if (s) s->subSound4(1.0f);
      if (mSmokeParticle_) mSmokeParticle_->stopSystem();
      if (mUI_) mUI_->fadeOutRepairIcon();
      mBrokenDelta_ = 1.0f;
      mBrokenStep_ = kRepaired;
    }
  } else {
    return;
  }
  // Crackles play only during the warning and broken phases, each time the timer exceeds
  // kCrackleInterval.
  mSoundElapsed_ += d;
  if (mSoundElapsed_ > kCrackleInterval) {
    if (s) s->subSound2(mSoundVolumn_);
    mSoundElapsed_ = 0;
  }
}

// ---------------------------------------------------------------- Ice

bool TrovGameStoryIce::init() {
  if (!initWithWorld(kTrovMapIce)) return false;
  // The bat and its glow are only built on capture-the-bats stages of the bat quest. If the bat
  // fails to create, the stage runs without one.
  if (quest_ != kTrovBatQuest || !TrovDataManager::isStoryOfCaptureTheBatsAtIndex(exIndex_)) return true;
  mBat_ = Ref<TrovMobBat>(TrovMobBat::node());
  if (!mBat_) return true;
  mBat_->setPosition(CGPointMake(200, 80));
  mBat_->setVisible(false);
  addChild(mBat_.get());
  mArea_ = Ref<CCSprite>(CCSprite::spriteWithSpriteFrameName("Bat_Area.png"));
  if (mArea_) {
    mArea_->setBlendFunc(ccBlendFunc{GL_ONE, GL_ONE});
    mArea_->setPosition(mBat_->position());
    mArea_->setVisible(false);
    addChild(mArea_.get());
  }
  // The speed ratio comes from the first pillar's scroll divided by the UI scroll speed. A pillar
  // scrolling at twice kScrollSpeed gives 2. Without pillars, the generator's ratio is used.
  float ratio = mGen_.speedRatio;
  if (mPillars_ && mPillars_->count() > 0)
    ratio = static_cast<TrovPillar*>(mPillars_->objectAtIndex(0))->mScrollX() / TrovGameUI::kScrollSpeed;
  mBat_->resetWithSpeedRatio(ratio);
  if (mUI_) mUI_->createBatIcon();
  return true;
}

void TrovGameStoryIce::resetBat() {
  if (!mBat_) return;
  // resetBat uses the generator's ratio, not the pillar-derived one used at init. It also cancels
  // any blinking or shrinking and hides the glow.
  mBat_->resetWithSpeedRatio(mGen_.speedRatio);
  if (mArea_) {
    mArea_->stopAllActions();
    mArea_->setOpacity(255);
    mArea_->setVisible(false);
  }
}

void TrovGameStoryIce::reset() {
  TrovGameStory::reset();
  resetBat();
  // On the extra star stage, every reset places a star kExtraStarAboveGate above the gate.
  if (quest_ == kTrovBatQuest && exIndex_ == kExtraStarStage && mGate_)
    activateStarWithPosition(plus(mGate_->position(), CGPointMake(0, kExtraStarAboveGate)));
}

void TrovGameStoryIce::retryFromTrovGameUIFail(TrovGameUIFail* overlay) {
  TrovGameStory::retryFromTrovGameUIFail(overlay);
  resetBat();
}

void TrovGameStoryIce::tick(float dt) {
  const bool ended = mDidEventOccured_;
  TrovGameStory::tick(dt);
  if (ended && mBat_ && mBat_->visible()) stepBatForChangeFrames(dt);
}

void TrovGameStoryIce::activateEventWithPosition(CGPoint p) {
  if (!mBat_) return;
  // Cancels leftover actions, such as the shrink to scale 0 after a catch, and restores full
  // scale. This lets a reused bat and glow appear at full size.
  mBat_->stopAllActions();
  mBat_->activateWithPosition(p);
  mBat_->setScale(1.0f);
  if (mArea_) {
    mArea_->stopAllActions();
    mArea_->setPosition(p);
    mArea_->setVisible(true);
    mArea_->setOpacity(255);
    mArea_->setScale(1.0f);
  }
}

void TrovGameStoryIce::fireAbility() {
  // Reads whether firing is available before the base call acts on it. The crush bead only scares
  // the bat and bursts visible bubbles when the fire actually happened.
  const bool fires = mAbility_ && mAbility_->mIsFireAvailable();
  TrovGameStory::fireAbility();
  if (!fires || savedBead() != kTrovBeadCrush) return;
  if (mBat_ && mBat_->visible()) batRunAway();
  forEachVisible<TrovBubble>(mBubbles_.get(), [&](TrovBubble* b) { b->crushWithWings(this); });
}

bool TrovGameStoryIce::stepForPillar(float dt, float delta) {
  // When the base pillar step returns true, this returns true at once and the bat is not stepped
  // that frame.
  if (TrovGameStory::stepForPillar(dt, delta)) return true;
  if (mBat_ && mBat_->visible()) stepForBat(dt, delta);
  return false;
}

void TrovGameStoryIce::areaFollowsBat() {
  if (!mArea_ || !mBat_) return;
  mArea_->setVisible(mBat_->visible());
  // After the catch fade brings the glow to opacity 0, it stops following and stops spinning.
  // Otherwise it turns 3 degrees per call.
  if (mArea_->opacity() == 0) return;
  mArea_->setPosition(mBat_->position());
  mArea_->setRotation(mArea_->rotation() + 3);
}

// Returns the bat's hit rect merged with the scaled glow. A 40x40 glow at scale 1 centred at
// (200,80) adds the rect (180,60,40,40).
CGRect TrovGameStoryIce::batCatchRect() const {
  if (!mBat_) return CGRectZero;
  CGRect r = mBat_->hitRect();
  // The glow around the bat is where it is caught: the bat alone is too
  // small to reach before it would flee.
  if (mArea_ && mArea_->visible() && mArea_->opacity() > 0) {
    const CGSize s = mArea_->contentSize();
    const float w = s.width * mArea_->scale(), h = s.height * mArea_->scale();
    const CGPoint c = mArea_->position();
    r = CGRectUnion(r, CGRectMake(c.x - w / 2, c.y - h / 2, w, h));
  }
  return r;
}

void TrovGameStoryIce::stepForBat(float dt, float delta) {
  if (!mBat_ || !mWings_) return;
  mBat_->step(dt, delta);
  if (mBat_->mDidCatched()) mBat_->setPosition(mWings_->position());
  areaFollowsBat();
  // A caught bat rides with the wings. The catch and flee tests are skipped once the bat is caught
  // or fled, and while the wings have the ghost ability.
  if (mBat_->mDidCatched() || mBat_->mDidRunaway() || mWings_->mAbilityGhost()) return;
  if (isHitWithRect(mWings_->hitRect(), batCatchRect())) {
    if (TrovSoundManager* s = sound()) s->subSound1(1.0f);
    mBat_->catched();
    if (mUI_) mUI_->batCatched();
    // The bat shrinks to 0 over 0.1 s before its flaps stop. The glow shrinks and fades together,
    // which leaves it at opacity 0.
    mBat_->runAction(CCSequence::actions({CCScaleTo::actionWithDuration(0.1f, 0),
                                          CCCallFunc::actionWithTarget(mBat_.get(), CB_SEL(TrovMobBat, stopFlaps))}));
    if (mArea_) {
      mArea_->runAction(
          CCSpawn::actions({CCScaleTo::actionWithDuration(0.1f, 0), CCFadeOut::actionWithDuration(0.1f)}));
    }
    return;
  }
  const float d = distanceBetween(mWings_->position(), mBat_->position());
  const bool lit = mHeadlight_ && mHeadlight_->isOn();
  // The bat always flees inside kFleeDistance. While the headlight is on, it also flees inside
  // kFleeDistanceInLight.
  if (d < kFleeDistance || (d < kFleeDistanceInLight && lit)) batRunAway();
}

void TrovGameStoryIce::stepBatForChangeFrames(float dt) {
  if (!mBat_ || !mWings_) return;
  mBat_->stepForChangeFrame(dt);
  if (mBat_->mDidCatched()) {
    mBat_->setPosition(mWings_->position());
  } else if (!mBat_->mDidRunaway() && distanceBetween(mWings_->position(), mBat_->position()) < kFleeDistance) {
    batRunAway();
  }
  areaFollowsBat();
}

void TrovGameStoryIce::batRunAway() {
  if (!mBat_ || !mWings_) return;
  if (TrovSoundManager* s = sound()) s->subSound2(1.0f);
  mBat_->runawayWithWingsPosition(mWings_->position());
  if (!mArea_) return;
  // The glow blinks five times, each fade out and in lasting 0.2 s, so about one second in total.
  // After that the bat's flaps stop.
  auto* blink = CCSequence::actions({CCFadeOut::actionWithDuration(0.1f), CCFadeIn::actionWithDuration(0.1f)});
  mArea_->runAction(CCSequence::actions({CCRepeat::actionWithAction(blink, 5),
                                         CCCallFunc::actionWithTarget(mBat_.get(), CB_SEL(TrovMobBat, stopFlaps))}));
}

// ---------------------------------------------------------------- Machine

bool TrovGameStoryMachine::closedGateStage() const {
  return quest_ == kTrovQuestNarrowCave && exIndex_ == kClosedGateStage;
}

bool TrovGameStoryMachine::init() {
  unsigned quest = 0, exIndex = 0;
  // Reads the selected stage directly, so mIsNarrowCave_ is set before initWithWorld runs.
  selectedStage(&quest, &exIndex);
  mIsNarrowCave_ = quest == kTrovQuestNarrowCave;
  return initWithWorld(kTrovMapMachine);
}

void TrovGameStoryMachine::reset() {
  // On the closed gate stage, the gate gets no random position and kClosedInterval before the base
  // reset runs. A retry from failure sets the usual values before its own base call.
  if (closedGateStage()) {
    if (auto* gate = dynamic_cast<TrovGateMachine*>(mGate_.get())) {
      gate->setMRandPosValue(0);
      gate->setMInterval(kClosedInterval);
    }
  }
  TrovGameStory::reset();
}

void TrovGameStoryMachine::retryFromTrovGameUIFail(TrovGameUIFail* overlay) {
  if (closedGateStage()) {
    if (auto* gate = dynamic_cast<TrovGateMachine*>(mGate_.get())) {
      gate->setMRandPosValue(kUsualRandPos);
      gate->setMInterval(kUsualInterval);
    }
  }
  TrovGameStory::retryFromTrovGameUIFail(overlay);
}

CGRect TrovGameStoryMachine::wingsPillarRect() const {
  CGRect r = TrovGameStory::wingsPillarRect();
  // In the narrow cave with the micro ability, the pillar hit rect shrinks by kMicroInset on every
  // side. A 30x20 rect with an inset of 4 becomes 22x12.
  if (mIsNarrowCave_ && mWings_ && mWings_->mAbilityMicro()) r = CGRectInset(r, kMicroInset, kMicroInset);
  return r;
}

// ---------------------------------------------------------------- Forest

bool TrovGameStoryForest::init() {
  if (!initWithWorld(kTrovMapForest)) return false;
  // Only the first stage of the glaring quest gets the glare. It sets the backlight check flag and
  // tags this layer with TrovGlaringLayer::kTag.
  if (quest_ != kTrovGlaringQuest || exIndex_ != 0) return true;
  if (TrovDataManager* dm = TrovDataManager::dm()) dm->gameData()->backlight.check = true;
  setTag(TrovGlaringLayer::kTag);
  mGlaringSprite_ = Ref<CCSprite>(CCSprite::spriteWithSpriteFrameName("SpriteColor.png"));
  if (mGlaringSprite_) {
    const CGSize win = winSize();
    mGlaringSprite_->setPosition(CGPointMake(win.width / 2, win.height / 2));
    mGlaringSprite_->setBlendFunc(ccBlendFunc{GL_ONE, GL_ONE});
    // The glare is additive, scaled by kGlareScale, and drawn at z 4.
    mGlaringSprite_->setScale(kGlareScale);
    addChild(mGlaringSprite_.get(), 4);
  }
  return true;
}

void TrovGameStoryForest::removeGlaringSprite() {
  // The backlight flag is cleared even when there is no visible glare. The sound and the
  // fade-then-hide run only if the sprite is still visible.
  if (TrovDataManager* dm = TrovDataManager::dm()) dm->gameData()->backlight.check = false;
  if (!mGlaringSprite_ || !mGlaringSprite_->visible()) return;
  if (TrovSoundManager* s = sound()) s->subSound1(1.0f);
  mGlaringSprite_->runAction(CCSequence::actions({CCFadeOut::actionWithDuration(kGlareFade), CCHide::action()}));
}

}  // namespace cb
