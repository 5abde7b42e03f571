#include "app/host/BossPilot.h"

#include <algorithm>
#include <cmath>

#include "game/modes/TrovAutopilotGame.h"
#include "game/modes/story/TrovDragon.h"
#include "game/modes/story/TrovGameStoryBoss.h"
#include "game/world/TrovAbility.h"
#include "game/world/TrovMob.h"
#include "game/world/TrovWingsNode.h"

namespace cb::host {

namespace {

constexpr float kFrame = 1.0f / 60;
// Monsters bob up and down, never more than 4 points from where they turned.
constexpr float kMobWave = 4.5f;
// Monsters still right of this when the wings come near flee from them.
constexpr float kFleeFromX = 50;
// The dragon strikes, or is struck, within this distance of its chest (8
// points left of its position); stunned, it shakes by 2 points.
constexpr float kContactRadius = 60;
constexpr float kChestX = -8;
constexpr float kShake = 3;
// The beam fires 1.8 s into a laser wind-up and is fully open 0.25 s later
// (a few frames earlier here, to be safe), 12 points high at the mouth.
constexpr int kBeamOpenFrames = 108 + 15 - 4;
constexpr float kBeamHalfHeight = 6;
constexpr float kBeamMargin = 3;
// How the band is swept in (points a second) and how long it stays.
constexpr float kBeamSweep = 2000;
constexpr float kBeamSweepSeconds = 1.5f;
// The wings' body reaches this far left of their position.
constexpr float kWingsReach = 10;
// 2.0 s of dizziness; a dive must land this many frames before its end.
constexpr int kStunFrames = 120;
constexpr int kDiveSpareFrames = 15;
// The tumble's way is known once it has moved this far.
constexpr float kTumbleSeen = 2;
// While the dragon tumbles to one edge, the wings wait this far from the other.
constexpr float kStandOff = 20;

CGPoint chestOf(TrovDragon* d) { return CGPointMake(d->position().x + kChestX, d->position().y); }

float distance(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

TrovRunOutcome BossPilot::beforeFrame(TrovGameStoryBoss* stage) {
  bool fly = false, ability = false;
  if (stage && stage->mWings() && stage->mDragon()) {
    watchDragon(stage);
    const float H = size_.height;
    if (!stage->mDidGameBegan()) {
      fly = true;  // the take-off
    } else if (!stage->mDidEventOccured() && !stage->mDidPause()) {
      switch (phase_) {
        case Phase::Cycle: fly = cruise(stage, H / 2); break;
        case Phase::Tumble:
          fly = cruise(stage, tumbleDirection_ < 0 ? H - kStandOff : tumbleDirection_ > 0 ? kStandOff : H / 2);
          break;
        case Phase::Stunned: {
          TrovAbility* a = stage->mAbility();
          ability = a && (a->mIsRunning() || a->mIsFireAvailable());
          const bool low = stage->mDragon()->position().y <= H / 2;
          fly = stage->mWings()->mAbilityDragon() || diving_ ? dive(stage)
                                                             : cruise(stage, low ? H - kStandOff : kStandOff);
          break;
        }
      }
    }
  }
  touch(kAbilityTouchId, size_.width * 0.25f, ability, abilityDown_);
  touch(kFlyTouchId, size_.width * 0.75f, fly, flyDown_);
  ++frame_;
  return trovRunOutcome(stage);
}

void BossPilot::lift() {
  touch(kAbilityTouchId, size_.width * 0.25f, false, abilityDown_);
  touch(kFlyTouchId, size_.width * 0.75f, false, flyDown_);
}

void BossPilot::touch(intptr_t id, float x, bool down, bool& held) {
  if (down == held) return;
  platform::InputEvent e;
  e.type = down ? platform::InputEvent::Type::TouchBegan : platform::InputEvent::Type::TouchEnded;
  e.touchId = id;
  e.x = x;
  e.y = size_.height * 0.5f;
  held = down;
  route_(e);
}

void BossPilot::watchDragon(TrovGameStoryBoss* stage) {
  TrovDragon* d = stage->mDragon();
  const uint32_t step = d->mStep();
  if (step != lastDragonStep_) {
    if (lastDragonStep_ == TrovDragon::kStandBy && step == TrovDragon::kBusy) {
      windUpFrame_ = frame_;
      laserWindUp_ = d->mLaserCount() > 0;  // a throw wind-up starts the count again
    }
    if (lastDragonStep_ == TrovDragon::kEggReturning && step == TrovDragon::kBusy) {
      phase_ = Phase::Tumble;
      tumbleStartY_ = d->position().y;
      tumbleDirection_ = d->mIsStunUp() ? 1 : 0;
    }
    if (lastDragonStep_ == TrovDragon::kStunned) phase_ = Phase::Cycle;
    if (step == TrovDragon::kStunned) {
      phase_ = Phase::Stunned;
      stunFrame_ = frame_;
      turned_ = diving_ = false;
    }
    lastDragonStep_ = step;
  }
  // A dive has struck when the stun ends before its time, or the fight ends.
  if (diving_ && (phase_ != Phase::Stunned || stage->mDidBossCleared())) {
    if (stage->mDidBossCleared() || frame_ - stunFrame_ < kStunFrames - kDiveSpareFrames / 2) ++hits_;
    diving_ = false;
  }
  if (phase_ == Phase::Tumble && tumbleDirection_ == 0) {
    const float dy = d->position().y - tumbleStartY_;
    if (std::fabs(dy) > kTumbleSeen) tumbleDirection_ = dy > 0 ? 1 : -1;
  }
}

TrovAutopilotView BossPilot::viewOf(TrovGameStoryBoss* stage) {
  // The thrown monsters, as on any stage.
  TrovAutopilotView v = trovAutopilotViewOfGame(stage);
  const float ratio = stage->scrollTimeRatio();
  // Before the dragon comes, the monsters of the prelude and the walls; in
  // the walls of an earned fight they flee before they reach the wings, and
  // a fleeing one goes on the way it was seen going.
  std::unordered_map<const TrovMob*, CGPoint>& seen = seenMobPositions_;
  seen.clear();  // keeps its buckets: no allocation on most frames
  if (stage->mStep() <= TrovGameStoryBoss::kSliding && stage->mEventMobs()) {
    const bool fleeing = stage->mStep() == TrovGameStoryBoss::kWalls && stage->mDidStoryPassed();
    for (Object* o : *stage->mEventMobs()) {
      auto* m = static_cast<TrovMob*>(o);
      if (!m->visible() || m->mDidCrushed()) continue;
      const CGPoint p = m->position();
      seen[m] = p;
      TrovAutopilotObstacle ob;
      const CGRect r = m->hitRect();
      ob.rect = CGRectMake(r.origin.x, r.origin.y - kMobWave, r.size.width, r.size.height + 2 * kMobWave);
      if (m->mIsEscaping()) {
        auto last = lastMobPositions_.find(m);
        if (last != lastMobPositions_.end()) {
          ob.vx = (p.x - last->second.x) / kFrame;
          ob.vy = (p.y - last->second.y) / kFrame;
        }
      } else {
        if (fleeing && p.x > kFleeFromX) continue;
        ob.vx = m->mScrollX() * ratio;
      }
      v.obstacles.push_back(ob);
    }
  }
  lastMobPositions_.swap(seen);
  // The beam's line, from a laser wind-up until it has closed. Before it
  // opens it is a band sweeping in from the right that reaches the wings
  // when the beam does, so that the look-ahead meets it then and not before.
  TrovDragon* d = stage->mDragon();
  TrovDragonLaser* laser = stage->mLaser();
  const uint32_t step = d->mStep();
  const bool windingUp =
      laserWindUp_ && phase_ == Phase::Cycle && (step == TrovDragon::kBusy || step == TrovDragon::kLaser);
  if (laser && (windingUp || laser->scaleY() > 0)) {
    const float opensIn = laser->scaleY() > 0 ? 0 : std::max(0, windUpFrame_ + kBeamOpenFrames - frame_) * kFrame;
    TrovAutopilotObstacle beam;
    const CGPoint mouth = laser->position();
    const float half = kBeamHalfHeight + kBeamMargin;
    const float left = v.wingsX - kWingsReach + kBeamSweep * opensIn;
    beam.rect = CGRectMake(left, mouth.y - half, kBeamSweep * kBeamSweepSeconds, 2 * half);
    beam.vx = -kBeamSweep;
    v.obstacles.push_back(beam);
  }
  return v;
}

bool BossPilot::cruise(TrovGameStoryBoss* stage, float altitude) {
  TrovAutopilotView v = viewOf(stage);
  v.cruiseAltitude = altitude;
  return autopilot_.fly(v);
}

bool BossPilot::dive(TrovGameStoryBoss* stage) {
  const float H = size_.height;
  TrovWings* wings = stage->mWings();
  TrovWingsPhysics w = wings->physics();
  w.y = wings->position().y;
  // Onto a low dragon from the ceiling with the finger up; onto a high one
  // from the floor with it down.
  const bool low = stage->mDragon()->position().y <= H / 2;
  if (!turned_) {
    const bool atEdge = low ? w.y >= H - TrovAutopilot::kEdge - 0.5f : w.y <= TrovAutopilot::kEdge + 0.5f;
    if (!atEdge) return low;
    turned_ = true;
  }
  if (!diving_) {
    // Too late to land it while the dragon is dizzy: wait at the edge.
    if (!diveArrivesInTime(stage, w, !low)) return low;
    diving_ = true;
  }
  return !low;
}

bool BossPilot::diveArrivesInTime(TrovGameStoryBoss* stage, const TrovWingsPhysics& wings, bool fly) const {
  const CGPoint chest = chestOf(stage->mDragon());
  const float x = stage->mWings()->position().x;
  const int left = kStunFrames - (frame_ - stunFrame_) - kDiveSpareFrames;
  TrovWingsPhysics w = wings;
  for (int k = 0; k < left; ++k) {
    TrovAutopilot::stepWings(w, fly, kFrame, size_.height);
    if (distance(chest, CGPointMake(x, w.y)) < kContactRadius - kShake) return true;
  }
  return false;
}

}  // namespace cb::host
