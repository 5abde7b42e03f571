// Stage generation of the game layer: the level's record, pillars laid one
// by one beyond the right edge, a monster and a coin with each, and the
// closing coin pattern after the last pillar.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/render/CCParticleSystemQuad.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovHelpHand.h"
#include "game/world/TrovBG.h"
#include "game/world/TrovBubble.h"
#include "game/world/TrovGame.h"
#include "game/world/TrovGate.h"
#include "game/world/TrovGenRandom.h"
#include "game/world/TrovGold.h"
#include "game/world/TrovHelp.h"
#include "game/world/TrovMob.h"
#include "game/world/TrovOutside.h"
#include "game/world/TrovPillar.h"
#include "game/world/TrovSkewerTree.h"

namespace cb {

// Reads the saved level. A stored 0 becomes 1 and is saved; without a data manager the level is 1.
void TrovGame::genLevel() {
  uint32_t level = 1;
  if (TrovDataManager* dm = TrovDataManager::dm()) {
    TrovGameData* data = dm->gameData();
    if (data->level == 0) {
      data->level = 1;
      dm->save();
    }
    level = data->level;
  }
  // The rules fill mGen_ first, and the reset then uses its speed ratio and distance.
  TrovGenRules::fillForLevel(mGen_, level);
  resetWithSpeedRatio(mGen_.speedRatio, mGen_.distance);
}

void TrovGame::resetWithSpeedRatio(float ratio, float distance) {
  if (mUI_) mUI_->setMRemainDistance(distance);
  if (mOutside_) mOutside_->setMVirtualDistance(distance);
  // The gate stands 50 beyond the run's distance, and the skewer tree a further random 500–600
  // beyond it.
  if (mGate_) mGate_->setPosition(CGPointMake(distance + 50, 0));
  if (mSkewerTree_) mSkewerTree_->setPosition(CGPointMake(distance + 50 + static_cast<float>(rnd(500, 600)), 0));
  forEachPooled<TrovPillar>(mPillars_.get(), [&](TrovPillar* p) { p->resetWithSpeedRatio(ratio); });
  forEachPooled<TrovGold>(mGolds_.get(), [&](TrovGold* g) { g->resetWithSpeedRatio(ratio); });
  forEachPooled<TrovStar>(mStars_.get(), [&](TrovStar* s) { s->resetWithSpeedRatio(ratio); });
  forEachPooled<TrovBubble>(mBubbles_.get(), [&](TrovBubble* b) { b->resetWithSpeedRatio(ratio); });
  forEachPooled<TrovMob>(mMobs_.get(), [&](TrovMob* m) { m->resetWithSpeedRatio(ratio); });
  if (TrovHelpHand* hand = mHelpHand()) hand->reset();
  // The scratch particle's speed scales with the ratio (110 at ratio 1).
  if (mScratchParticle_) mScratchParticle_->setSpeed(ratio * 110);
  if (mUI_) mUI_->resetWithSpeedRatio(ratio);
  if (mBG_) mBG_->resetWithSpeedRatio(ratio);
  if (mSunlight_) mSunlight_->resetWithSpeedRatio(ratio);
  if (mOutside_) mOutside_->resetWithSpeedRatio(ratio);
  if (mGate_) mGate_->resetWithSpeedRatio(ratio);
  if (mSkewerTree_) mSkewerTree_->resetWithSpeedRatio(ratio);
  if (mSkewerTreeCover_) mSkewerTreeCover_->reset();
  if (mWings_) mWings_->reset();
  // The headlight is reset, and the wings' flash matched to it, only when there is no ability.
  if (mAbility_) {
    mAbility_->reset();
  } else if (mHeadlight_) {
    mHeadlight_->reset();
    if (mWings_) {
      mHeadlight_->setPos(mWings_->position(), mWings_->rotation());
      mWings_->setFlash(mHeadlight_->isOn());
    }
  }
}

void TrovGame::checkToGeneratingPillar() {
  const float width = winSize().width;
  // Lays pillars until the last one's x reaches the screen width.
  while (mGen_.prevX < width) {
    const float before = mGen_.prevX;
    genPillar();
    // A gap is never negative, but an overriding genPillar might not move on.
    if (!(mGen_.prevX > before)) break;
  }
}

// mGen_.prev* still describe the previous pillar while the mob and coin are placed; they are
// updated only afterwards.
void TrovGame::genPillar() {
  const TrovNextPillar next = TrovGenRules::nextPillar(mGen_);
  const float flip = next.flip ? 1.0f : 0.0f;
  activatePillarWithPosition(CGPointMake(next.x, next.height), next.flip);
  genMobWithNextX(next.x, flip, next.height);
  genGoldsWithNextX(next.x, flip, next.height);
  mGen_.prevHeight = next.height;
  mGen_.prevFlip = next.flip;
  mGen_.prevX = next.x;
}

void TrovGame::genMobWithNextX(float x, float /*flip*/, float /*height*/) {
  // Distance travelled so far; without a UI it is 0.
  const float travelled = mGen_.distance - (mUI_ ? mUI_->mRemainDistance() : mGen_.distance);
  if (!(travelled > mNextRegenMobDistance_)) return;
  if (TrovCommonUtil::randBool()) activateMobWithPosition(mobPositionForNextX(x));
  // Whether or not a monster came, the next one is considered further on.
  mNextRegenMobDistance_ += static_cast<float>(rnd(500, 800));
}

// y spans 60 to 60 below the top, and top is at least 60 so short screens keep the range valid. x
// is the gap plus 1.5 screen widths plus 50. For example, a gap of 200 on a 480-wide screen gives
// 970.
CGPoint TrovGame::mobPositionForNextX(float x) {
  const CGSize win = winSize();
  const float top = std::max(60.0f, win.height - 60);
  const float y = static_cast<float>(rnd(60, static_cast<uint32_t>(top)));
  return CGPointMake((x - mGen_.prevX) + win.width * 1.5f + 50, y);
}

void TrovGame::genGoldsWithNextX(float x, float flip, float height) {
  if (!TrovCommonUtil::randBool()) return;
  activateGoldWithPosition(goldPositionForNextX(x, flip, height));
}

// The coin falls within the middle 60% of the gap and of the band. For example, a gap of 200 gives
// mx 40 and a 120-wide range starting at win.width + 40.
CGPoint TrovGame::goldPositionForNextX(float x, float flip, float height) {
  const CGSize win = winSize();
  const float gap = x - mGen_.prevX;
  const float mx = 0.2f * gap;
  const TrovGoldBand g = TrovGenRules::goldBand(mGen_.prevHeight, mGen_.prevFlip, height, flip != 0, win.height);
  const float my = 0.2f * g.band;
  const CGPoint r = randPositionAtSize(CGSizeMake(gap - 2 * mx, g.band - 2 * my));
  return CGPointMake(win.width + mx + r.x, my + r.y + g.base);
}

CGPoint TrovGame::randPositionAtSize(CGSize size) {
  // Non-positive extents give 0; larger ones are floored and capped at the uint32_t maximum.
  auto below = [](float extent) -> uint32_t {
    if (!(extent > 0)) return 0;
    return extent >= 4294967295.0f ? 4294967295u : static_cast<uint32_t>(std::floor(extent));
  };
  const float x = static_cast<float>(rnd(0, below(size.width)));
  const float y = static_cast<float>(rnd(0, below(size.height)));
  return CGPointMake(x, y);
}

// When every pooled coin is in use, nothing is activated; the other activate methods work the same
// way.
void TrovGame::activateGoldWithPosition(CGPoint p) {
  if (TrovGold* gold = firstFree<TrovGold>(mGolds_.get())) gold->activateWithPosition(p);
}

void TrovGame::activateStarWithPosition(CGPoint p) {
  if (TrovStar* star = firstFree<TrovStar>(mStars_.get())) star->activateWithPosition(p);
}

void TrovGame::activateBubbleWithPosition(CGPoint p) {
  if (TrovBubble* bubble = firstFree<TrovBubble>(mBubbles_.get())) bubble->activateWithPosition(p);
}

void TrovGame::activateMobWithPosition(CGPoint p) {
  if (TrovMob* mob = firstFree<TrovMob>(mMobs_.get())) mob->activateWithPosition(p);
}

void TrovGame::activatePillarWithPosition(CGPoint p, bool flip) {
  if (TrovPillar* pillar = firstFree<TrovPillar>(mPillars_.get())) pillar->activateWithPosX(p.x, flip, p.y);
}

void TrovGame::stepForGenPillar(float dt) {
  // Pillars are generated while the remaining distance exceeds the screen width plus 620.
  const float limit = winSize().width + 1100 - 480;
  const float remain = mUI_ ? mUI_->mRemainDistance() : 0;
  if (remain > limit) {
    if (mPillars_ && mPillars_->count() > 0) {
      // prevX is shifted by the first pooled pillar's mScrollX times dt, so the last pillar's x
      // follows the scroll.
      if (TrovPillar* first = trovPooled<TrovPillar>(mPillars_->objectAtIndex(0)))
        mGen_.prevX += first->mScrollX() * dt;
    }
    checkToGeneratingPillar();
    return;
  }
  // The closing pattern is laid only once per run.
  if (mDidShowedGoldsPatterns_) return;
  mDidShowedGoldsPatterns_ = true;
  // An empty table lays nothing (and draws nothing from the stream).
  if (mGoldsPatterns_.empty()) return;
  // One pattern is chosen at random and laid at a random height of 100–220, starting 80 beyond the
  // last pillar.
  const uint32_t i = rnd(0, static_cast<uint32_t>(mGoldsPatterns_.size() - 1));
  const float y0 = static_cast<float>(rnd(100, 220));
  for (const CGPoint& q : mGoldsPatterns_[i].points)
    activateGoldWithPosition(CGPointMake(mGen_.prevX + 80 + q.x, y0 + q.y));
}

}  // namespace cb
