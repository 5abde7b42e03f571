// Collisions and outcomes of the game layer: each kind of stage object is
// moved and tested against the wings, and a contact becomes its outcome
// (collected, shut in a bubble, crushed, killed, landed).
#include <algorithm>

#include "engine/actions/CCActionEase.h"
#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/render/CCParticleSystemQuad.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovHelpHand.h"
#include "game/foundation/TrovSound.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/world/TrovBG.h"
#include "game/world/TrovBubble.h"
#include "game/world/TrovGame.h"
#include "game/world/TrovGate.h"
#include "game/world/TrovGold.h"
#include "game/world/TrovHelp.h"
#include "game/world/TrovMob.h"
#include "game/world/TrovOutside.h"
#include "game/world/TrovPillar.h"
#include "game/world/TrovSkewerTree.h"

namespace cb {

// Strict overlap test: rectangles that only share an edge do not hit. For example, (0,0,10,10) and
// (10,0,5,5) fail because 10 < 10 is false. A zero rectangle hits only a rectangle that strictly
// straddles its origin point.
bool TrovGame::isHitWithRect(const CGRect& a, const CGRect& b) {
  return a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width &&
         a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
}

// ---------------------------------------------------------------- collectibles

void TrovGame::stepForGold(float dt, float delta) {
  // Read once before the loop, so every coin this frame is tested against the wings' rectangle as
  // it was at the start of the pass.
  const CGRect wingsRect = mWings_ ? mWings_->hitRect() : CGRectZero;
  TrovSoundManager* s = sound();
  forEachVisible<TrovGold>(mGolds_.get(), [&](TrovGold* gold) {
    gold->step(dt, delta);
    // The coin is stepped before the test, so a collected coin still moves and animates but cannot
    // be counted a second time.
    if (gold->mDidObtained() || !isHitWithRect(wingsRect, gold->hitRect())) return;
    // Each coin adds mAddingGold_ to the acquired count, whereas each star adds exactly 1.
    if (mUI_) mUI_->setMAcquiredItem(mUI_->mAcquiredItem() + mAddingGold_);
    if (s) s->itemEarned();
    if (mUI_) mUI_->updateGoldLabel();
    gold->obtain();
  });
}

namespace {
// Shared by both star steps: only the way a star advances differs (stepOne), and the contact
// handling is identical.
template <class Step>
void stepStars(CCArray* stars, TrovWings* wings, TrovGameUI* ui, Step&& stepOne) {
  const CGRect wingsRect = wings ? wings->hitRect() : CGRectZero;
  TrovSoundManager* s = sound();
  if (!stars) return;
  for (Object* o : *stars) {
    auto* star = trovPooled<TrovStar>(o);
    if (!star || !star->visible()) continue;
    stepOne(star);
    // The call is qualified because this helper sits outside the class.
    if (star->mDidObtained() || !TrovGame::isHitWithRect(wingsRect, star->hitRect())) continue;
    if (s) s->itemEarned();
    star->obtain();
    if (ui) {
      ui->setMAcquiredItem(ui->mAcquiredItem() + 1);
      ui->updateStarLabel();
    }
  }
}
}  // namespace

void TrovGame::stepForStar(float dt, float delta) {
  stepStars(mStars_.get(), mWings_.get(), mUI_.get(), [&](TrovStar* star) { star->step(dt, delta); });
}

// Only the star frames advance here; delta is not used.
void TrovGame::stepForStarOnlyChangeFrames(float dt, float /*delta*/) {
  stepStars(mStars_.get(), mWings_.get(), mUI_.get(), [&](TrovStar* star) { star->stepForChangeFrames(dt); });
}

void TrovGame::stepForBubble(float dt, float delta) {
  const CGRect wingsRect = mWings_ ? mWings_->hitRect() : CGRectZero;
  forEachVisible<TrovBubble>(mBubbles_.get(), [&](TrovBubble* bubble) {
    bubble->step(dt, delta, this);
    // No capture while the wings are already in a bubble or have the ghost ability.
    if (!mWings_ || mWings_->mDidLockUpInBubble() || mWings_->mAbilityGhost()) return;
    // Setting mDidEventOccured_ (done just below) makes every later bubble in this same pass
    // return here, so at most one bubble takes the wings.
    if (bubble->mIsLockUp() || bubble->mIsPop() || mDidEventOccured_) return;
    if (!isHitWithRect(wingsRect, bubble->hitRect())) return;
    // Scrolling stops; tick animates the bubble holding the wings.
    mDidEventOccured_ = true;
    if (TrovSoundManager* s = sound()) s->bubbleLockUp();
    // Sent to z-order 0, but only when the bubble is a direct child of this layer.
    if (bubble->parent() == this) reorderChild(bubble, 0);
    bubble->lockUpWithWings(this);
    mWings_->setLockUpInBubble(true);
    if (TrovHelpHand* hand = mHelpHand()) {
      // The help hand is placed at a fixed offset of (-19,-37) from the wings.
      hand->setPosition(plus(mWings_->position(), CGPointMake(-19, -37)));
      hand->setVisible(true);
      hand->unTapWithAni();
    }
    if (mAbility_) mAbility_->stopAbility();
  });
}

// ---------------------------------------------------------------- obstacles

void TrovGame::stepForMob(float dt, float delta) {
  forEachVisible<TrovMob>(mMobs_.get(), [&](TrovMob* mob) {
    mob->step(dt, delta);
    // After the run ended the others only move: one outcome per run.
    if (mDidRunEnded_ || mob->mDidCrushed() || !mWings_ || mWings_->mAbilityGhost()) return;
    // Unlike coins, the wings' rectangle is read fresh for each mob.
    if (!isHitWithRect(mWings_->hitRect(), mob->hitRect())) return;
    // With the dragon ability the mob is crushed and the run goes on; otherwise the contact leads
    // to death.
    if (mWings_->mAbilityDragon()) {
      mob->crush();
    } else {
      wingsBumpedToMobWithHitRect(mob->hitRect());
    }
  });
}

CGRect TrovGame::wingsPillarRect() const { return mWings_ ? mWings_->hitRect() : CGRectZero; }

// Returns true when a pillar contact stops this frame's pillar pass. The remaining pillars are not
// stepped and generation is skipped. Dragon crushes do not stop the pass.
bool TrovGame::stepForPillar(float dt, float delta) {
  // With no pillars this returns before generation runs.
  if (mNumberOfPillar_ == 0 || !mPillars_) return false;
  const CGRect wingsRect = wingsPillarRect();
  const bool ghost = mWings_ && mWings_->mAbilityGhost();
  TrovSoundManager* s = sound();
  for (Object* o : *mPillars_) {
    auto* pillar = trovPooled<TrovPillar>(o);
    if (!pillar || !pillar->visible()) continue;
    pillar->step(dt, delta);
    // With the ghost ability, pillars are still stepped but never hit.
    if (ghost || pillar->mDidCrushed() || !mWings_ || !isHitWithRect(wingsRect, pillar->hitRect())) continue;
    if (mWings_->mAbilityDragon()) {
      if (s) s->beginAbility();
      pillar->crush();
      continue;
    }
    if (s) s->bumpToPillar();
    // In a Wind world the wings are blown away instead. That path does not set mDidRunEnded_
    // itself.
    if (mWorld_ && mWorld_->pillarContact == TrovReaction::Wind) {
      wingsBlownByPillar(pillar);
    } else {
      wingsBumpedToPillarWithHitRect(pillar->hitRect());
    }
    return true;
  }
  // Reached only when no pillar stopped the pass. The time argument passed is delta, not dt.
  stepForGenPillar(delta);
  return false;
}

void TrovGame::stepForSunlight(float dt) {
  if (!mSunlight_ || !mSunlight_->visible()) return;
  mSunlight_->step(dt);
  const CGPoint p = mSunlight_->position();
  // Nothing else happens until the sunlight's x plus its width falls below 0.
  if (p.x + mSunlight_->contentSize().width >= 0) return;
  // Within the last 1000 of remaining distance it is hidden for good, because invisible sunlight
  // is no longer stepped. Otherwise it wraps to the right edge plus 0–300, keeping its y.
  if (mUI_ && mUI_->mRemainDistance() <= 1000) {
    mSunlight_->setVisible(false);
  } else {
    mSunlight_->setPosition(
        CGPointMake(winSize().width + static_cast<float>(TrovCommonUtil::randWithMinValue(0, 300)), p.y));
  }
}

// Returns true when the skewer tree ended the run this frame.
bool TrovGame::stepForSkewerTree(float dt) {
  if (!mSkewerTree_) return false;
  mSkewerTree_->step(dt);
  TrovSoundManager* s = sound();
  // Once the tree has scrolled past -300 the wings missed it, which counts as a fall with a zero
  // rectangle. This check runs even with the ghost ability.
  if (mSkewerTree_->position().x + mSkewerTree_->contentSize().width < -300) {
    if (s) s->gameOver();
    wingsFalledWithHitRect(CGRectZero);
    return true;
  }
  if (!mWings_ || mWings_->mAbilityGhost()) return false;
  // The body is tested before the stab tip, so a frame touching both is a death.
  if (isHitWithRect(mWings_->hitRect(), mSkewerTree_->hitRect())) {
    if (s) s->bumpToSkewerTree();
    wingsBumpedToSkewerTree();
    mSkewerTree_->stopShiny();
    return true;
  }
  const CGRect tip = mSkewerTree_->stabRect();
  // The stab counts only if the wings' highest recorded height clears the tip's top by more than
  // kStabMargin. For example, a tip top of 200 needs a record above 200 + kStabMargin.
  if (isHitWithRect(mWings_->stabRect(), tip) &&
      mWings_->physics().mHeightHighRecord > tip.origin.y + tip.size.height + kStabMargin) {
    if (s) s->stab();
    wingsSucceed();
    return true;
  }
  return false;
}

void TrovGame::stepForGate(float dt) {
  if (!mGate_ || !mWings_ || mWings_->mAbilityGhost()) return;
  CGRect zone = CGRectZero;
  // The hit zone fills zone with the rectangle that is passed on to the contact reaction.
  if (mGate_->isHitZoneWithWings(this, &zone)) {
    if (TrovSoundManager* s = sound()) s->bumpToGate();
    wingsBumpedToGateWithHitRect(zone);
    return;
  }
  CGPoint at = CGPointZero;
  if (mGate_->isHitDustZoneWithWings(this, &at)) {
    // They slide along the gate.
    mWings_->physics().mLinearVelocity = 0;
    // Plays once elapsed exceeds delay, then restarts from 0. With dt 0.1 and delay 0.25 it plays
    // on the third frame (0.3 > 0.25).
    mScratchSound_Gate_.elapsed += dt;
    if (mScratchSound_Gate_.elapsed > mScratchSound_Gate_.delay) {
      mScratchSound_Gate_.elapsed = 0;
      if (TrovSoundManager* s = sound()) s->scratchGate();
    }
    // Restarted only when not already active, so while sliding the dust stays where it first
    // started.
    if (mDustParticle_ && !mDustParticle_->active()) {
      mDustParticle_->setPosition(at);
      mDustParticle_->resetSystem();
    }
    return;
  }
  // Out of both zones, any running dust is stopped.
  if (mDustParticle_ && mDustParticle_->active()) mDustParticle_->stopSystem();
}

// ---------------------------------------------------------------- ceiling and floor

void TrovGame::stepForScratch(float dt) {
  if (!mWings_) return;
  const float h = winSize().height;
  const CGPoint p = mWings_->position();
  // Below the floor margin the wings are clamped to it; the branch below clamps at the ceiling.
  if (p.y < kScrapeMargin) {
    mWings_->setPosition(CGPointMake(p.x, kScrapeMargin));
    mScratchElapsed_ += dt;
    stepForScratchSound(dt);
    stepForScratchParticle(CGPointMake(47, 0), CGPointMake(-200, -300), 140, CGPointMake(45, 0));
    // false marks the floor, true the ceiling.
    stepForScratchBalance(false);
  } else if (p.y > h - kScrapeMargin) {
    mWings_->setPosition(CGPointMake(p.x, h - kScrapeMargin));
    mScratchElapsed_ += dt;
    stepForScratchSound(dt);
    stepForScratchParticle(CGPointMake(47, h), CGPointMake(-100, -400), 180, CGPointMake(45, h));
    stepForScratchBalance(true);
  } else {
    // The sound timers go back to kUntouched only when the scratch particle was running.
    if (mScratchParticle_ && mScratchParticle_->active()) {
      mScratchParticle_->stopSystem();
      mScratchSound_Cave_.elapsed = kUntouched;
      mScratchSound_Cloud_.elapsed = kUntouched;
    }
    if (mDustParticle_ && mDustParticle_->active()) mDustParticle_->stopSystem();
    // Free of the surface: the scrape is interrupted, whatever the particles
    // (a world without them still counts scraping without a break).
    mScratchElapsed_ = 0;
  }
}

void TrovGame::stepForScratchSound(float dt) {
  TrovSoundManager* s = sound();
  // Outside, once fully displayed, the cloud sound plays on its own timer instead of the cave
  // sounds.
  if (mOutside_ && mOutside_->mDidFullDisplayed()) {
    mScratchSound_Cloud_.elapsed += dt;
    if (mScratchSound_Cloud_.elapsed > mScratchSound_Cloud_.delay) {
      mScratchSound_Cloud_.elapsed = 0;
      if (s) s->scratchCloud();
    }
    return;
  }
  mScratchSound_Cave_.elapsed += dt;
  if (mScratchSound_Cave_.elapsed <= mScratchSound_Cave_.delay) return;
  mScratchSound_Cave_.elapsed = 0;
  // The coin is tossed whether or not a sound can play: the stream stays
  // the same with and without sound.
  const bool second = mWorld_ && mWorld_->alternatingScrapes && !TrovCommonUtil::randBool();
  if (!s) return;
  if (second) {
    s->scratchCave2();
  } else {
    s->scratchCave1();
  }
}

// While dust is active nothing is restarted. Particles therefore only start afresh after the dust
// has stopped.
void TrovGame::stepForScratchParticle(CGPoint p, CGPoint gravity, float angle, CGPoint dustPos) {
  if (mDustParticle_ && mDustParticle_->active()) return;
  // Outside, the dust type is switched and the scratch particle is left alone.
  if (mOutside_ && mOutside_->mDidFullDisplayed()) {
    changeDustParticleType(true);
  } else if (mScratchParticle_) {
    mScratchParticle_->setPosition(p);
    mScratchParticle_->setGravity(gravity);
    mScratchParticle_->setAngle(angle);
    mScratchParticle_->resetSystem();
  }
  if (mDustParticle_) {
    mDustParticle_->setPosition(dustPos);
    mDustParticle_->resetSystem();
  }
}

void TrovGame::stepForScratchBalance(bool ceiling) {
  // Nothing ends before kPressingScrapeTime of unbroken scraping.
  if (!mWings_ || mScratchElapsed_ < kPressingScrapeTime) return;
  const bool flying = mWings_->mIsFlying();
  // Pressing into the surface kills sooner than scraping while moving away.
  const bool pressing = ceiling ? flying : !flying;
  // Moving away from the surface needs more than kLeavingScrapeTime. At the ceiling, pressing
  // means flying; at the floor, it means not flying.
  if (!pressing && !(mScratchElapsed_ > kLeavingScrapeTime)) return;
  if (TrovSoundManager* s = sound()) {
    if (mOutside_ && mOutside_->mDidFullDisplayed()) {
      s->gameOver();
    } else {
      s->bumpToGround();
    }
  }
  const CGPoint w = mWings_->position();
  // An 8x10 rectangle just above the wings at the ceiling and just below them at the floor. For
  // example, wings at (100,5) on the floor give (97,-5,8,10).
  wingsFalledWithHitRect(CGRectMake(w.x - 3, ceiling ? w.y : w.y - 10, 8, 10));
}

// ---------------------------------------------------------------- outcomes

void TrovGame::gameOver() {
  // One outcome per run, however many contacts a frame has.
  if (mDidRunEnded_) return;
  mDidRunEnded_ = true;
  if (mUI_) mUI_->setIsTouchEnabled(false);
  // This also blocks any further bubble capture.
  mDidEventOccured_ = true;
  if (mAbility_) mAbility_->stopAbility();
  if (mScratchParticle_) mScratchParticle_->stopSystem();
  if (mDustParticle_) mDustParticle_->stopSystem();
  const uint32_t map = mMapType();
  // The headlight is switched off, and the wings' flash with it, only in the ice, fire and machine
  // maps.
  if (mHeadlight_ && (map == kTrovMapIce || map == kTrovMapFire || map == kTrovMapMachine)) {
    mHeadlight_->setOn(false, false);
    if (mWings_) mWings_->setFlash(false);
  }
  openOverlayAfterDelay(PendingOverlay::Fail, kFailOverlayDelay);
}

// Scans the layer's children so that only one fail overlay is ever created.
void TrovGame::openFailOverlayOnce() {
  if (CCArray* kids = children()) {
    for (Object* o : *kids)
      if (dynamic_cast<TrovGameUIFail*>(o)) return;
  }
  createGameUIFail();
}

void TrovGame::wingsSucceed() {
  // Guarded like gameOver, so a run ends once, whether by success or failure.
  if (mDidRunEnded_ || !mWings_) return;
  mDidRunEnded_ = true;
  if (mUI_) mUI_->setIsTouchEnabled(false);
  mDidEventOccured_ = true;
  mWings_->setMDidSucceed(true);
  CGRect treeRect = CGRectZero;
  CGPoint treeAt = CGPointZero;
  float treeHeight = 0;
  if (mSkewerTree_) {
    treeRect = mSkewerTree_->hitRect();
    treeAt = mSkewerTree_->position();
    treeHeight = mSkewerTree_->contentSize().height;
    if (mSkewerTreeCover_) {
      mSkewerTreeCover_->setPosition(treeAt);
      mSkewerTreeCover_->setVisible(true);
    }
    mSkewerTree_->stopShiny();
  }
  // A higher drop drives the wings onto the skewer faster and deeper.
  const float top = treeRect.origin.y + treeRect.size.height;
  // r measures how far the record height rose above the tree top, out of 320. For example, top 200
  // and record 260 give 60/120 = 0.5. Values below 0.1, or NaN when top is 320, become 0.1; values
  // above 1 become 1.
  float r = (mWings_->physics().mHeightHighRecord - top) / (320 - top);
  if (!(r >= 0.1f)) r = 0.1f;
  if (r > 1) r = 1;
  const CGPoint w = mWings_->position();
  // With r = 0.5 the sequence waits 0.03 s, then drops 22 in 0.2 s, pauses 0.2 s, and falls to y =
  // -50 over y1/480*0.1 + 1 s.
  const float y1 = w.y - 14 - 16 * r;
  mWings_->runAction(CCSequence::actions(
      {CCDelayTime::actionWithDuration(0.005f / r + 0.02f),
       CCEaseOut::actionWithAction(CCMoveTo::actionWithDuration(0.05f / r + 0.1f, CGPointMake(w.x, y1)), 2),
       CCDelayTime::actionWithDuration(0.2f),
       CCEaseIn::actionWithAction(CCMoveTo::actionWithDuration((y1 / 480) * 0.1f + 1.0f, CGPointMake(w.x, -50)), 3)}));
  if (mStabParticle_) {
    // The particle sits at the tree's horizontal middle and its top (position y plus content
    // height). Its speed runs from 220 to 400 (300 at r = 0.5).
    mStabParticle_->setPosition(CGPointMake(CGRectGetMidX(treeRect), treeAt.y + treeHeight));
    mStabParticle_->setSpeed(200 * r + 200);
    mStabParticle_->resetSystem();
  }
  openOverlayAfterDelay(PendingOverlay::Success, kSuccessOverlayDelay);
}

// Moves the layer 5 left, then 5 right, then back to (0,0) over 0.06 s. It ends at the origin
// wherever the layer started.
void TrovGame::shake() {
  runAction(CCSequence::actions({CCMoveTo::actionWithDuration(0.02f, CGPointMake(-5, 0)),
                                 CCMoveTo::actionWithDuration(0.02f, CGPointMake(5, 0)),
                                 CCMoveTo::actionWithDuration(0.02f, CGPointMake(0, 0))}));
}

void TrovGame::wingsFalledWithHitRect(CGRect rect) {
  if (mDidRunEnded_) return;
  // The world's caveFall reaction applies only in the cave, meaning no outside or outside not
  // fully displayed, and never with a shake.
  const bool inCave = !mOutside_ || !mOutside_->mDidFullDisplayed();
  if (inCave && mWorld_ && reactToContact(mWorld_->caveFall, rect, false)) return;
  gameOver();
  if (mWings_) mWings_->bumpedDie();
}

void TrovGame::dieWithShake() {
  if (mDidRunEnded_) return;
  // gameOver comes first; it sets mDidRunEnded_, so the guards elsewhere skip later contacts.
  gameOver();
  if (mWings_) mWings_->bumpedDie();
  shake();
}

void TrovGame::wingsBumpedToSkewerTree() { dieWithShake(); }
void TrovGame::wingsBumpedToPillarWithHitRect(CGRect rect) {
  if (mWorld_ && reactToContact(mWorld_->pillarContact, rect, true)) return;
  dieWithShake();
}

void TrovGame::wingsBumpedToGateWithHitRect(CGRect rect) {
  if (mWorld_ && reactToContact(mWorld_->gateContact, rect, true)) return;
  dieWithShake();
}

// ---------------------------------------------------------------- the worlds' reactions

bool TrovGame::reactToContact(TrovReaction reaction, CGRect rect, bool withShake) {
  // Only Freeze, Drill and Burn are handled here. Any other reaction returns false and the caller
  // uses its default death.
  if (reaction != TrovReaction::Freeze && reaction != TrovReaction::Drill && reaction != TrovReaction::Burn) {
    return false;
  }
  // Returns true after the run ended so that the caller does not die a second time.
  if (mDidRunEnded_) return true;
  gameOver();
  if (withShake) shake();
  if (reaction == TrovReaction::Freeze) {
    wingsFreezed(rect);
  } else if (reaction == TrovReaction::Drill) {
    wingsBroken(rect);
  } else {
    wingsBurned();
  }
  return true;
}

// Takes the angle from the wings to the middle of the overlap, then turns it by +90 when the wings
// are left of that point (or level with it) and by -90 otherwise.
float TrovGame::contactAngle(CGPoint wings, const CGRect& wingsHitRect, const CGRect& r) {
  const CGRect c = CGRectIntersection(wingsHitRect, r);
  const CGPoint m = CGPointMake(CGRectGetMidX(c), CGRectGetMidY(c));
  float a = TrovCommonUtil::angleBetweenPoints(wings, m);
  if (wings.x <= m.x) {
    a += 90;
  } else {
    a -= 90;
  }
  return a;
}

float TrovGame::wingsFreezed(CGRect rect) {
  if (!mWings_) return 0;
  const float a = contactAngle(mWings_->position(), mWings_->hitRect(), rect);
  mWings_->bumpedToIce(a);
  return a;
}

float TrovGame::wingsBroken(CGRect rect) {
  if (!mWings_) return 0;
  const float a = contactAngle(mWings_->position(), mWings_->hitRect(), rect);
  // The angle is only returned; the drill bump takes none.
  mWings_->bumpedToDrill();
  return a;
}

void TrovGame::wingsBurned() {
  if (!mWings_) return;
  mWings_->bumpedToFire();
  // The burning sprite is optional; the fire bump happens either way.
  if (!mBurnning_) return;
  const CGPoint p = mWings_->position();
  mBurnning_->setPosition(CGPointMake(p.x, p.y + kBurnOffsetY));
  mBurnning_->setVisible(true);
}

// Touch is disabled and a running ability stopped. The wings are then blown using the pillar's
// flip and the screen height.
void TrovGame::wingsBlownByPillar(TrovPillar* pillar) {
  if (mUI_) mUI_->setIsTouchEnabled(false);
  if (mAbility_ && mAbility_->mIsRunning()) mAbility_->stopAbility();
  if (mWings_ && pillar) mWings_->bumpedToWind(pillar->isFlip(), winSize().height);
  shake();
}

void TrovGame::wingsBumpedToMobWithHitRect(CGRect /*rect*/) {
  if (mDidRunEnded_) return;
  if (TrovSoundManager* s = sound()) s->bumpToMob();
  dieWithShake();
}

}  // namespace cb
