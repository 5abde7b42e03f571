/*
 * Runs the boss stage in timed steps keyed to the music position: a prelude of stray eggs, then
 * walls of eggs in fixed patterns, then the dragon's appearance, a background slide, and the
 * fight. A player who has not passed the story only sees the walls until the music stops. A
 * stunned dragon takes damage from the wings' dive, and emptying the real health gauge clears the
 * boss. The dragon reports appearance, laser and thrown mobs through delegate calls that drive the
 * laser sprites and the mob pool. A win fades to white and replaces the scene with the ending,
 * which reuses this file's helpers for the wings' ability and dust colours.
 */
#include "game/modes/story/TrovGameStoryBoss.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/actions/CCActionEase.h"
#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/TrovAnalytics.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovGameCenter.h"
#include "game/foundation/TrovQuests.h"
#include "game/foundation/TrovSceneRegistry.h"
#include "game/foundation/TrovSound.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/modes/story/TrovGameEnding.h"
#include "game/world/TrovBG.h"
#include "game/world/TrovOutside.h"
#include "game/world/TrovSkewerTree.h"

namespace cb {

namespace {

// The counter is a function-local static shared by every boss layer and kept across resets, so the
// next wall pattern continues where the last run left off until resetPatternCounter is called.
uint32_t& sharedPatternCounter() {
  static uint32_t counter = 0;
  return counter;
}

// clang-format off
constexpr CGPoint kWallPatterns[TrovGameStoryBoss::kPatterns][TrovGameStoryBoss::kWallSize] = {
    {{9, -131}, {60, -114}, {26, -57}, {43, -2}, {0, 50}, {60, 78}, {8, 129}},
    {{51, -130}, {9, -81}, {64, -76}, {0, -19}, {43, 31}, {10, 97}, {35, 142}},
    {{60, -145}, {19, -101}, {64, -49}, {0, -5}, {3, 54}, {53, 88}, {10, 129}},
    {{51, -137}, {84, -107}, {28, -77}, {36, -17}, {0, 44}, {36, 93}, {28, 146}},
    {{69, -138}, {35, -86}, {70, -33}, {0, 16}, {54, 49}, {19, 93}, {53, 134}},
};
// clang-format on

constexpr float kNarrowWidth = 480;
// Egg pool sizes: 120 on a 480-wide window, 126 otherwise.
constexpr uint32_t kEventMobs = 126, kEventMobsNarrow = 120;
constexpr uint32_t kThrownMobs = 4;
constexpr float kParticleSpeed = 110;
// Offset from the dragon's position to its mouth, where the laser and its light are kept.
constexpr float kMouthX = -86, kMouthY = -6;
// The beam's hit zone is 12 tall, centred on the laser's y.
constexpr float kBeamHalfHeight = 6;
// The wings touch the dragon when their centre is closer than 60 to a point 8 left of the dragon's
// position.
constexpr float kContactRadius = 60;
constexpr float kBounceVelocity = 2000;
// Where the slide stops: tiles at −600, props at −800, and both particle speeds at 330.
constexpr float kSlideFinalTiles = -600, kSlideFinalProps = -800, kSlideFinalParticles = 330;

// A point (screen width + 10..80, 10..screen height - 10) where a monster enters.
CGPoint enteringPoint(CGSize win) {
  const float x = win.width + static_cast<float>(TrovCommonUtil::randWithMinValue(10, 80));
  const float y = static_cast<float>(TrovCommonUtil::randWithMinValue(10, static_cast<uint32_t>(win.height - 10)));
  return CGPointMake(x, y);
}

}  // namespace

// An ability takes precedence over a headlight. A headlight is reset, placed on the wings with
// their rotation, and the wings' flash is set to match whether the light is on.
void trovResetAbilityOnWings(TrovGame* game) {
  TrovWings* wings = game->mWings();
  if (TrovAbility* ability = game->mAbility()) {
    ability->reset();
  } else if (TrovHeadlight* light = game->mHeadlight()) {
    light->reset();
    if (wings) {
      light->setPos(wings->position(), wings->rotation());
      wings->setFlash(light->isOn());
    }
  }
}

void TrovGameStoryBoss::registerScenes() {
  TrovSceneRegistry::registerScene("TrovGameStoryBoss", [] { return TrovGameStoryBoss::scene(); });
  TrovSceneRegistry::registerScene("TrovGameEnding", [] { return TrovGameEnding::scene(); });
}

// These expose the shared counter so other code can read it or restart the patterns at 0.
uint32_t TrovGameStoryBoss::patternCounter() { return sharedPatternCounter(); }
void TrovGameStoryBoss::resetPatternCounter() { sharedPatternCounter() = 0; }

CGPoint TrovGameStoryBoss::patternOffset(int pattern, int i) {
  // An out-of-range pattern or index yields a zero offset instead of reading outside the table.
  if (pattern < 0 || pattern >= kPatterns || i < 0 || i >= kWallSize) return CGPointZero;
  return kWallPatterns[pattern][i];
}

// Damage grows with how far the dive covered relative to screen height, capped at kDamageCap. For
// a screen 320 high and a gain of 160, r is 0.5, giving 0.3 if the cap allows it. A non-positive
// height gives 0.2.
float TrovGameStoryBoss::damageForDive(float gained, float screenHeight) {
  const float r = screenHeight > 0 ? gained / screenHeight : 0;
  return std::min(0.2f + 0.2f * r, kDamageCap);
}

TrovGameStoryBoss::~TrovGameStoryBoss() {
  // Clears the delegate so a later call from the dragon cannot reach this layer after it is gone.
  if (mDragon_) mDragon_->setDelegate(nullptr);
}

// ---------------------------------------------------------------- creation

bool TrovGameStoryBoss::init() {
  buildInWorld(kTrovQuests[kTrovBossQuest].mapType);
  if (!initWithoutObject()) return false;
  prepareGameMedia();
  // Minimum gaps between repeats of each scratch sound.
  mScratchSound_Cloud_.delay = 0.1f;
  mScratchSound_Gate_.delay = 0.3f;
  mScratchSound_Cave_.delay = 0.1f;
  setMNumberOfGold(0);
  setMNumberOfStar(0);
  setMNumberOfPillar(0);
  if (TrovDataManager* dm = TrovDataManager::dm())
    mDidStoryPassed_ = dm->isSkewerHeightPassed() && dm->isAllMainStoryCleared();
  createBackground();
  createUI();
  // The health gauge must exist before the fight, because damage is cut from it.
  if (mUI_) mUI_->createHealthGage();
  createWings();
  createDustParticle();
  createScratchParticle();
  createMob();
  createSunlight();
  createAbility();
  createLaser();
  // reset runs last, after every object it touches has been created.
  reset();
  return true;
}

void TrovGameStoryBoss::createEventMobs() {
  const uint32_t count = winSize().width == kNarrowWidth ? kEventMobsNarrow : kEventMobs;
  mEventMobs_ = Ref<CCArray>(CCArray::arrayWithCapacity(count));
  for (uint32_t i = 0; i < count; ++i) {
    TrovMobEgg* mob = TrovMobEgg::mobWithParticle(false);
    // A failed egg is skipped, so the pool may hold fewer than count.
    if (!mob) continue;
    mob->setMIsMute(true);
    addChild(mob);
    mEventMobs_->addObject(mob);
  }
}

void TrovGameStoryBoss::createMob() {
  TrovGame::createMob();
  // The dragon sits at z −1, behind the other children, and receives this layer as its delegate.
  if (TrovDragon* dragon = TrovDragon::node()) {
    dragon->setDelegate(this);
    dragon->createEventMob();
    addChild(dragon, -1);
    mDragon_ = Ref<TrovDragon>(dragon);
  }
  createEventMobs();
  // Four eggs the dragon throws, kept in the ordinary mob pool that the fight step checks.
  for (uint32_t i = 0; i < kThrownMobs; ++i) {
    TrovMobEgg* mob = TrovMobEgg::mobWithParticle(true);
    if (!mob) continue;
    mob->setMIsMute(true);
    addChild(mob);
    mMobs_->addObject(mob);
  }
  if (TrovDragonHitEffect* effect = TrovDragonHitEffect::node()) {
    addChild(effect, 1);
    mHitEffect_ = Ref<TrovDragonHitEffect>(effect);
  }
  const CGSize win = winSize();
  // A sprite made from a missing frame is blank, never null: ask the sheets,
  // so that the victory takes its way without the fade.
  CCSpriteFrame* whiteFrame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("SpriteColor.png");
  if (CCSprite* white = whiteFrame ? CCSprite::spriteWithSpriteFrame(whiteFrame) : nullptr) {
    white->setPosition(CGPointMake(win.width / 2, win.height / 2));
    white->setBlendFunc(ccBlendFunc{GL_ONE, GL_ONE});
    white->setScale(8);
    white->setVisible(false);
    addChild(white, 4);
    mWhiteSprite_ = Ref<CCSprite>(white);
  }
}

void TrovGameStoryBoss::createLaser() {
  if (TrovDragonLaser* laser = TrovDragonLaser::spriteWithSpriteFrameName("Boss_Laser.png")) {
    laser->setBlendFunc(ccBlendFunc{GL_ONE, GL_ONE});
    laser->setAnchorPoint(CGPointMake(1.0f, 0.5f));
    addChild(laser, 1);
    // The anchor is at the right edge, so the laser extends left from the mouth as its x scale
    // grows.
    mLaser_ = Ref<TrovDragonLaser>(laser);
  }
  if (CCSprite* light = CCSprite::spriteWithSpriteFrameName("Boss_LaserLight.png")) {
    light->setBlendFunc(ccBlendFunc{GL_ONE, GL_ONE});
    addChild(light, 1);
    mLaserLight_ = Ref<CCSprite>(light);
  }
}

void TrovGameStoryBoss::changeDustParticleType(bool outside) { setDustColours(dustColours(outside)); }

// Reddish particles that fade to dark inside the cave, pale bluish ones outside. The ending uses
// this too.
TrovDustColours TrovGameStoryBoss::dustColours(bool outside) {
  TrovDustColours colours;
  if (!outside) {
    colours.start = ccColor4F{0.93f, 0.43f, 0.38f, 1.0f};
    colours.startVar = ccColor4F{0.1f, 0, 0, 0.45f};
    colours.end = ccColor4F{0.18f, 0.08f, 0.07f, 0};
  } else {
    colours.start = ccColor4F{0.9f, 0.94f, 1.0f, 1.0f};
    colours.startVar = ccColor4F{0, 0, 0.19f, 0.45f};
    colours.end = ccColor4F{0.82f, 0.87f, 1.0f, 0};
  }
  return colours;
}

void TrovGameStoryBoss::drawFromTrovDebugDraw(TrovDebugDraw*) {
  TrovDebugDraw::setLineWidth(1.0f);
  TrovDebugDraw::setColor(255, 0, 0, 255);
}

void TrovGameStoryBoss::setParticleSpeeds(float scratch, float dust) {
  if (mScratchParticle_) mScratchParticle_->setSpeed(scratch);
  if (mDustParticle_) mDustParticle_->setSpeed(dust);
}

// ---------------------------------------------------------------- states

void TrovGameStoryBoss::reset() {
  resetRun(false);
  if (mSunlight_) mSunlight_->setPosition(CGPointMake(360, 400));
  // Eggs in walls move at speed ratio 1, and thrown eggs at 2.
  forEachPooled<TrovMob>(mEventMobs_.get(), [](TrovMob* m) { m->resetWithSpeedRatio(1.0f); });
  forEachPooled<TrovMob>(mMobs_.get(), [](TrovMob* m) { m->resetWithSpeedRatio(2.0f); });
  setParticleSpeeds(kParticleSpeed, kParticleSpeed);
  if (mUI_) mUI_->resetWithSpeedRatio(1.0f);
  if (mBG_) mBG_->resetWithSpeedRatio(1.0f);
  if (mSunlight_) mSunlight_->resetWithSpeedRatio(1.0f);
  if (mWings_) mWings_->reset();
  trovResetAbilityOnWings(this);
  // The escape cycle and the escape limit of 70 restart, so fleeing starts near the wings again.
  mEscapeCycle_ = TrovEscapeCycle{};

  TrovSoundManager* s = sound();
  if (s) s->stopBackgroundMusic();
  // A fresh run starts at the prelude with the music at time 0.
  mStep_ = kPrelude;
  mElapsedForStep_ = 0;
  mLimitedEscapeX_ = 70;
  if (mDragon_) mDragon_->reset();
  if (mHitEffect_) mHitEffect_->reset();
  if (mLaser_) {
    mLaser_->reset();
    mLaser_->stopAllActions();
    // Scale 0 hides the laser, and its hit check needs a y scale of exactly 1.
    mLaser_->setScale(0);
  }
  if (mLaserLight_) {
    mLaserLight_->stopAllActions();
    mLaserLight_->setScale(0);
  }
  // Abilities stay locked until the dragon has appeared.
  mAvailableAbility_ = false;
  if (mWhiteSprite_) {
    mWhiteSprite_->stopAllActions();
    mWhiteSprite_->setVisible(false);
  }
  mDidBossCleared_ = false;
  mMusicVolumn_ = 1.0f;
  if (s) s->setBackgroundMusicVolumn(mMusicVolumn_);
  // A retry after the dragon came once skips the prelude.
  if (mDidAppearanceDragon_) {
    if (s) s->setCurrentTimeOfBackgroundMusic(kAppearance);
    mStep_ = kArriving;
  } else if (s) {
    s->setCurrentTimeOfBackgroundMusic(0);
  }
}

void TrovGameStoryBoss::beginGame() {
  if (!mDidAppearanceDragon_) {
    if (TrovSoundManager* s = sound()) s->playBackgroundMusicWithLoop(true);
  } else {
    // After a retry, the music is left as reset set it, and the dragon's appearance animation runs
    // one second after the start.
    runAction(CCSequence::actionOne(CCDelayTime::actionWithDuration(1.0f),
                                    CCCallFunc::actionWithTarget(this, CB_SEL(TrovGameStoryBoss, appearAfterRetry))));
  }
  TrovGame::beginGame();
}

void TrovGameStoryBoss::appearAfterRetry() {
  if (mDragon_) mDragon_->animationOfAppearance();
}

void TrovGameStoryBoss::gameOver() {
  // Once the run has ended, a second call (the clear or an earlier death) does nothing.
  if (mDidRunEnded_) return;
  if (TrovSoundManager* s = sound()) s->stopBackgroundMusic();
  if (mWings_) mWings_->setFlying(false);
  if (mDragon_) mDragon_->pause();
  TrovGame::gameOver();
}

void TrovGameStoryBoss::pauseFromTrovGameUI() {
  TrovGame::pauseFromTrovGameUI();
  // The base call can leave the game unpaused, in which case the eggs and dragon keep running.
  if (!mDidPause_) return;
  forEachPooled<TrovMob>(mEventMobs_.get(), [](TrovMob* m) { m->pauseSchedulerAndActions(); });
  if (mDragon_) mDragon_->pause();
}

void TrovGameStoryBoss::resume() {
  TrovGame::resume();
  if (mDragon_) mDragon_->resume();
  forEachPooled<TrovMob>(mEventMobs_.get(), [](TrovMob* m) { m->resumeSchedulerAndActions(); });
}

void TrovGameStoryBoss::activeAbilityFromTrovGameUIWithTouchedPosition(CGPoint p) {
  // Touches are ignored until dragonAppearancedFromTrovDragon enables abilities.
  if (mAvailableAbility_) TrovGame::activeAbilityFromTrovGameUIWithTouchedPosition(p);
}

// ---------------------------------------------------------------- frame

void TrovGameStoryBoss::tick(float dt) {
  if (!mDidGameBegan_) {
    // Before the start, only the background changes frames.
    if (mBG_) mBG_->stepForChangeFrames(dt);
    return;
  }
  if (mDidBossCleared_) {
    if (mUI_) mUI_->step(dt);
    if (mMusicVolumn_ > 0) {
      // After the clear, the music fades at 0.5 per second, so from 1 it is silent in 2 seconds.
      mMusicVolumn_ = std::max(mMusicVolumn_ - 0.5f * dt, 0.0f);
      if (TrovSoundManager* s = sound()) s->setBackgroundMusicVolumn(mMusicVolumn_);
    }
  }
  if (!mDidEventOccured_) {
    step(dt);
    return;
  }
  if (mWings_) mWings_->step(dt);
  stepForAbility(dt);
  if (mStep_ == kWalls && !mDidStoryPassed_) {
    // The walls keep coming behind the fail screen.
    mElapsedForStep_ += dt;
    if (mElapsedForStep_ >= kWallInterval) {
      mElapsedForStep_ = 0;
      regenPatternedMob();
    }
  }
  // After an event, the eggs keep moving but are no longer checked against the wings.
  forEachVisible<TrovMob>(mEventMobs_.get(), [dt](TrovMob* m) { m->step(dt, dt); });
}

void TrovGameStoryBoss::step(float dt) {
  // Scrolling things use the scaled time; the dragon, UI, wings and ability use raw dt.
  const float d2 = dt * scrollTimeRatio();
  stepForDragon(dt);
  if (mBG_) mBG_->step(d2);
  if (mUI_) mUI_->step(dt);
  stepForSunlight(d2);
  stepForMob(dt, d2);
  if (mWings_) mWings_->step(dt);
  stepForAbility(dt);
  stepForScratch(dt);
}

void TrovGameStoryBoss::stepForDragon(float dt) {
  if (mDragon_) {
    mDragon_->step(dt, mWings_.get());
    const CGPoint mouth = CGPointMake(mDragon_->position().x + kMouthX, mDragon_->position().y + kMouthY);
    if (mLaser_) mLaser_->setPosition(mouth);
    if (mLaserLight_) mLaserLight_->setPosition(mouth);
  }
  if (mLaser_) mLaser_->step(dt);
  TrovSoundManager* s = sound();
  float t = s ? s->currentTime() : 0;
  // Past kLoopEnd the music jumps back to kLoopStart, and t is set to match for this frame's
  // checks.
  if (t >= kLoopEnd && s) {
    s->setCurrentTimeOfBackgroundMusic(kLoopStart);
    t = kLoopStart;
  }
  const CGSize win = winSize();
  switch (mStep_) {
    case kPrelude:
      mElapsedForStep_ += dt;
      if (t < kPreludeEnd) {
        // During the prelude, one egg enters at a random point every kPreludeInterval.
        if (mElapsedForStep_ >= kPreludeInterval) {
          mElapsedForStep_ = 0;
          activateEventMobWithPosition(enteringPoint(win));
        }
      } else if (t >= kFirstWall) {
        regenPatternedMob();
        mElapsedForStep_ = 0;
        mStep_ = kWalls;
      }
      break;
    case kWalls:
      mElapsedForStep_ += dt;
      if (!mDidStoryPassed_) {
        if (mElapsedForStep_ >= kWallInterval) {
          mElapsedForStep_ = 0;
          regenPatternedMob();
        }
        // An unearned run stops the music at kUnearnedEnd and records that the boss mobs were
        // seen.
        if (s && s->isBackgroundMusicPlaying() && t >= kUnearnedEnd) {
          if (TrovDataManager* dm = TrovDataManager::dm()) dm->gameData()->didSeenBossMobs = true;
          s->stopBackgroundMusic();
        }
      } else {
        // An earned run stops sending walls at kLastEarnedWall. After kAppearance, the music
        // pauses while the dragon arrives, and the flag lets a retry skip ahead.
        if (t < kLastEarnedWall && mElapsedForStep_ >= kWallInterval) {
          mElapsedForStep_ = 0;
          regenPatternedMob();
        }
        if (t > kAppearance) {
          if (s) s->pauseBackgroundMusic();
          if (mDragon_) mDragon_->animationOfAppearance();
          mElapsedForStep_ = 0;
          mStep_ = kArriving;
          mDidAppearanceDragon_ = true;
        }
      }
      break;
    case kSliding:
      if (mBG_) {
        // The background slides left at 200 per second for tiles and 300 for props, while both
        // particle speeds rise by 60 per second.
        mBG_->setMTileScrollX(mBG_->mTileScrollX() - 200 * dt);
        mBG_->setMPropScrollX(mBG_->mPropScrollX() - 300 * dt);
      }
      setParticleSpeeds(mScratchParticle_ ? mScratchParticle_->speed() + 60 * dt : 0,
                        mDustParticle_ ? mDustParticle_->speed() + 60 * dt : 0);
      // Without a background the slide ends at once. Starting from a tile scroll of 0 it takes 3
      // seconds, and the particles then jump to 330.
      if (!mBG_ || mBG_->mTileScrollX() < kSlideFinalTiles) {
        if (mBG_) {
          mBG_->setMTileScrollX(kSlideFinalTiles);
          mBG_->setMPropScrollX(kSlideFinalProps);
        }
        setParticleSpeeds(kSlideFinalParticles, kSlideFinalParticles);
        mStep_ = kFight;
      }
      break;
    case kFight: stepForDragonFight(dt); break;
    default: break;
  }
}

void TrovGameStoryBoss::stepForMob(float dt, float d2) {
  if (!mWings_) return;
  const CGRect wings = mWings_->hitRect();
  // Steps up to kSliding move the wall eggs, and the fight moves only the thrown eggs.
  if (mStep_ <= kSliding) {
    const bool fleeing = mStep_ == kWalls && mDidStoryPassed_;
    forEachVisible<TrovMob>(mEventMobs_.get(), [&](TrovMob* m) {
      m->step(dt, d2);
      if (!m->visible()) return;
      const float x = m->position().x;
      // In an earned run, an egg between x 50 and the wings' x plus the limit flees instead of
      // hitting. Each flight pushes the limit 200·d2 further right.
      if (fleeing && !m->mIsEscaping() && x > 50 && x < mWings_->position().x + mLimitedEscapeX_) {
        m->escapeWithWingsPosition(mWings_->position(), mEscapeCycle_);
        mLimitedEscapeX_ += 200 * d2;
        return;
      }
      const CGRect r = m->hitRect();
      if (isHitWithRect(wings, r)) wingsBumpedToMobWithHitRect(r);
    });
    return;
  }
  forEachVisible<TrovMob>(mMobs_.get(), [&](TrovMob* m) {
    m->step(dt, d2);
    // Crushed eggs, and any egg while the wings have the ghost ability, cause no collision.
    if (!m->visible() || m->mDidCrushed() || mWings_->mAbilityGhost()) return;
    const CGRect r = m->hitRect();
    if (!isHitWithRect(wings, r)) return;
    if (mWings_->mAbilityDragon()) {
      m->crush();
    } else {
      wingsBumpedToMobWithHitRect(r);
    }
  });
}

void TrovGameStoryBoss::stepForDragonFight(float) {
  if (!mWings_ || !mDragon_ || mDidRunEnded_) return;
  const CGRect wings = mWings_->hitRect();
  // The beam hits only when fully open and the wings are not ghosted. The zone spans from the
  // screen's left edge to the mouth.
  if (mLaser_ && mLaser_->scaleY() == 1.0f && !mWings_->mAbilityGhost()) {
    const CGPoint beam = mLaser_->position();
    const CGRect zone = CGRectMake(0, beam.y - kBeamHalfHeight, beam.x, 2 * kBeamHalfHeight);
    if (isHitWithRect(wings, zone)) {
      if (TrovSoundManager* s = sound()) s->subSound6(1.0f);
      mWings_->deadFromLaser();
      gameOver();
      shake();
      return;
    }
  }
  const CGPoint d = mDragon_->position();
  const CGPoint w = mWings_->position();
  if (TrovCommonUtil::distanceBetweenPoints(CGPointMake(d.x - 8, d.y), w) >= kContactRadius) return;
  // Touching the dragon kills the wings unless the dragon is stunned.
  if (mDragon_->mStep() != TrovDragon::kStunned) {
    if (TrovSoundManager* s = sound()) s->bumpToMob();
    mWings_->bumpedDie();
    gameOver();
    return;
  }
  const float H = winSize().height;
  TrovWingsPhysics& physics = mWings_->physics();
  float gained = 0;
  // A dragon in the lower half sends the wings back with a positive velocity and measures the dive
  // from the highest height; in the upper half the sign and the record are reversed.
  if (d.y <= H / 2) {
    shakeWithUp(false);
    physics.mLinearVelocity = kBounceVelocity;
    gained = physics.mHeightHighRecord - w.y;
  } else {
    shakeWithUp(true);
    physics.mLinearVelocity = -kBounceVelocity;
    gained = w.y - physics.mHeightLowRecord;
  }
  const float damage = damageForDive(gained, H);
  TrovHealth* health = mUI_ ? mUI_->mHealthGage() : nullptr;
  if (mWings_->mAbilityDragon()) {
    // Only the dragon ability cuts real health, and a remainder of exactly 0 wins. Without the
    // ability, only the fake gauge drops.
    const float left = health ? health->cutTheReal(damage) : 0;
    if (left == 0) {
      clearBoss();
    } else {
      // Once remaining health is at most one dive's cap, the dragon is set to its stun-up mode
      // with 2 lasers and 8 mobs.
      if (left <= kDamageCap) {
        mDragon_->setMIsStunUp(true);
        mDragon_->setMLaserCountMax(2);
        mDragon_->setMMobCountMax(8);
      }
      mDragon_->animationOfDamage();
    }
  } else {
    if (health) health->cutTheFake(damage);
    mDragon_->animationOfDamage();
  }
  if (mHitEffect_) mHitEffect_->activateWithPosition(w);
}

void TrovGameStoryBoss::activateEventMobWithPosition(CGPoint p) {
  // When every egg is in use, the request is dropped.
  if (TrovMob* m = firstFree<TrovMob>(mEventMobs_.get())) m->activateWithPosition(p);
}

void TrovGameStoryBoss::regenPatternedMob() {
  const CGSize win = winSize();
  uint32_t& counter = sharedPatternCounter();
  for (int i = 0; i < kWallSize; ++i) {
    const CGPoint o = patternOffset(static_cast<int>(counter), i);
    // The wall's eggs enter 10 beyond the right edge, offset around the screen's vertical centre.
    // The counter then moves to the next pattern, wrapping after kPatterns.
    activateEventMobWithPosition(CGPointMake(win.width + 10 + o.x, win.height / 2 + o.y));
  }
  counter = (counter + 1) % kPatterns;
}

void TrovGameStoryBoss::shakeWithUp(bool up) {
  const float y = up ? 10 : -10;
  // The layer moves 10 one way and then the other for 0.02 seconds each, and returns to the
  // origin.
  runAction(CCSequence::actions({CCMoveTo::actionWithDuration(0.02f, CGPointMake(0, y)),
                                 CCMoveTo::actionWithDuration(0.02f, CGPointMake(0, -y)),
                                 CCMoveTo::actionWithDuration(0.02f, CGPointMake(0, 0))}));
}

// ---------------------------------------------------------------- the dragon's calls

void TrovGameStoryBoss::dragonAppearancedFromTrovDragon() {
  // Resumes the music paused at the appearance and starts the slide.
  if (TrovSoundManager* s = sound()) s->resumBackgroundMusic();
  mStep_ = kSliding;
  if (mAbility_) {
    // The ability starts uncharged and unable to fire.
    mAbility_->setMIsFireAvailable(false);
    mAbility_->setMChargingElapsed(0);
  }
  mAvailableAbility_ = true;
  if (mUI_) mUI_->enableGages();
}

void TrovGameStoryBoss::fireLaserFromTrovDragon() {
  if (mLaserLight_) {
    mLaserLight_->stopAllActions();
    mLaserLight_->setScale(0);
    mLaserLight_->setOpacity(255);
    // The light pops to full size, squashes to 0.7 high, and springs back.
    mLaserLight_->runAction(
        CCSequence::actions({CCScaleTo::actionWithDuration(0.1f, 1.0f), CCScaleTo::actionWithDuration(0.1f, 1.0f, 0.7f),
                             CCScaleTo::actionWithDuration(0.05f, 1.0f, 1.0f)}));
  }
  if (mLaser_) {
    mLaser_->stopAllActions();
    mLaser_->setScale(0);
    mLaser_->setOpacity(255);
    // The laser waits 0.1 seconds, opens to 0.1 high, then to full height. Its y scale reaches 1,
    // where it can hit, about 0.25 seconds after the call.
    mLaser_->runAction(
        CCSequence::actions({CCDelayTime::actionWithDuration(0.1f), CCScaleTo::actionWithDuration(0.1f, 1.0f, 0.1f),
                             CCScaleTo::actionWithDuration(0.05f, 1.0f, 1.0f)}));
  }
}

void TrovGameStoryBoss::stopLaserFromTrovDragon() {
  if (mLaserLight_) {
    mLaserLight_->runAction(CCSequence::actionOne(
        CCDelayTime::actionWithDuration(0.1f),
        CCSpawn::actionOne(CCScaleTo::actionWithDuration(0.2f, 0), CCFadeOut::actionWithDuration(0.2f))));
  }
  TrovDragon* dragon = mDragon_.get();
  if (mLaser_) {
    // The dragon's stop animation is called after the beam closes. Without a laser it is called
    // directly, so the dragon still hears of it.
    mLaser_->runAction(CCSequence::actionOne(
        CCSpawn::actionOne(CCScaleTo::actionWithDuration(0.1f, 1.0f, 0), CCFadeOut::actionWithDuration(0.1f)),
        CCCallFunc::actionWithTarget(dragon, CB_SEL(TrovDragon, animationOfStopLaser))));
  } else if (dragon) {
    dragon->animationOfStopLaser();
  }
}

void TrovGameStoryBoss::fireMobFromTrovDragon() {
  const CGSize win = winSize();
  activateMobWithPosition(enteringPoint(win));
}

void TrovGameStoryBoss::hitWithMobFromTrovDragonWithPosition(CGPoint p) {
  // A thrown egg hitting the dragon cuts 0.1 from the fake gauge only.
  if (mUI_ && mUI_->mHealthGage()) mUI_->mHealthGage()->cutTheFake(0.1f);
  if (mHitEffect_) mHitEffect_->activateWithPosition(p);
}

// ---------------------------------------------------------------- victory

void TrovGameStoryBoss::clearBoss() {
  if (mUI_) mUI_->setIsTouchEnabled(false);
  mDidBossCleared_ = true;
  mDidEventOccured_ = true;
  // These flags send tick to the event branch and block gameOver and the fight checks.
  mDidRunEnded_ = true;  // the one outcome of this run
  if (mDragon_) mDragon_->animationOfDead();
  if (mHitEffect_) mHitEffect_->setMDuration(1.0f);
  if (mWings_) {
    mWings_->setMDidSucceed(true);
    const CGPoint w = mWings_->position();
    // The wings drift 200 toward the far half of the screen over 3 seconds: upward and tilted −25
    // if low, downward and tilted 25 if high.
    const bool low = w.y < winSize().height / 2;
    mWings_->runAction(CCSpawn::actionOne(
        CCEaseSineOut::actionWithAction(CCMoveTo::actionWithDuration(3.0f, CGPointMake(w.x, w.y + (low ? 200 : -200)))),
        CCEaseElasticOut::actionWithAction(CCRotateTo::actionWithDuration(3.0f, low ? -25 : 25))));
  }
  if (mWhiteSprite_) {
    mWhiteSprite_->setOpacity(0);
    mWhiteSprite_->setVisible(true);
    // After a 1-second delay, a 1-second fade-in and a 1-second hold, the ending comes 3 seconds
    // after the clear. This matches the fallback's delay.
    mWhiteSprite_->runAction(
        CCSequence::actions({CCDelayTime::actionWithDuration(1.0f), CCFadeIn::actionWithDuration(1.0f),
                             CCDelayTime::actionWithDuration(1.0f),
                             CCCallFunc::actionWithTarget(this, CB_SEL(TrovGameStoryBoss, replaceEndingSecne))}));
  } else {
    // Without the white fade the ending still comes, at the same time.
    std::fprintf(stderr,
                 "cinderbramble: the victory's white fade cannot be built (a sprite frame it needs is missing); the "
                 "ending comes without it\n");
    runAction(CCSequence::actionOne(CCDelayTime::actionWithDuration(3.0f),
                                    CCCallFunc::actionWithTarget(this, CB_SEL(TrovGameStoryBoss, replaceEndingSecne))));
  }
  if (TrovGameCenter* gc = TrovGameCenter::gc()) gc->leader_Dragon_Hunters();
}

void TrovGameStoryBoss::replaceEndingSecne() {
  if (TrovDataManager* dm = TrovDataManager::dm()) {
    TrovStoryData* story = dm->storyData();
    // Marks the final quest's reward as sent and sets its stage back to 0, then switches the saved
    // mode to the ending before booking.
    if (story->selectedIndex < kTrovStoryCount) {
      story->story[story->selectedIndex].rewardSend = true;
      story->story[story->selectedIndex].exIndex = 0;
    }
    dm->gameData()->gameMode = kTrovGameModeEnding;
  }
  saveBookings();  // the last quest's reward is booked
  // Without the ending (its name said on stderr) the menu comes instead.
  CCScene* next = TrovSceneRegistry::sceneNamed("TrovGameEnding");
  if (!next) next = TrovSceneRegistry::sceneNamed("TrovMain");
  // The scene is replaced only when one could be built.
  if (next) CCDirector::sharedDirector()->replaceScene(next);
  if (TrovGameCenter* gc = TrovGameCenter::gc()) gc->achieve_Defeat_Dragon();
  if (TrovAnalytics* anal = TrovAnalytics::anal()) anal->storyCleared();
}

}  // namespace cb
