/*
 * Turns the live game layer into the pilot's view, and the pilot's decision into touch events.
 * trovAutopilotViewOfGame reads the wings, then the pillars, monsters, gate parts and tree, with
 * each scroll speed scaled by the game's time ratio. trovAddStoryBubbles adds bubbles on story
 * stages. TrovAutopilotFinger::wantsDown builds that view each frame and asks the pilot. eventsTo
 * emits a touch only when the wanted state differs from the remembered down_. trovRunOutcome reads
 * how the run stands from the overlay child the game layer shows.
 */
#include "game/modes/TrovAutopilotGame.h"

#include <algorithm>

#include "engine/scene/CCDirector.h"
#include "game/modes/story/TrovGameStory.h"
#include "game/modes/story/TrovGameUIStoryReward.h"
#include "game/world/TrovBubble.h"
#include "game/world/TrovGame.h"
#include "game/world/TrovGate.h"
#include "game/world/TrovMob.h"
#include "game/world/TrovOutside.h"
#include "game/world/TrovPillar.h"
#include "game/world/TrovSkewerTree.h"

namespace cb {

namespace {
// Monsters bob up and down, never more than 4 points from where they turned.
constexpr float kMobWave = 4.5f;
// Keeps the body this far from the gate's lips.
constexpr float kGateMargin = 4;
}  // namespace

void trovAddStoryBubbles(TrovGame* game, TrovAutopilotView& v) {
  // Only story layers have bubbles to add; any other game layer leaves the view as it is.
  CCArray* bubbles = dynamic_cast<TrovGameStory*>(game) ? game->mBubbles() : nullptr;
  if (!bubbles) return;
  const float ratio = game->scrollTimeRatio();
  for (Object* o : *bubbles) {
    auto* b = static_cast<TrovBubble*>(o);
    if (!b->visible() || b->mIsPop() || b->mIsLockUp()) continue;
    TrovAutopilotObstacle ob;
    const CGRect r = b->hitRect();
    // The hit rect is padded by 2 points on every side, so a 20x20 bubble becomes a 24x24 obstacle
    // around the same centre.
    ob.rect = CGRectMake(r.origin.x - 2, r.origin.y - 2, r.size.width + 4, r.size.height + 4);
    ob.vx = b->mScrollX() * ratio;
    v.obstacles.push_back(ob);
  }
}

TrovAutopilotView trovAutopilotViewOfGame(TrovGame* game) {
  TrovAutopilotView v;
  v.height = CCDirector::sharedDirector()->winSize().height;
  if (!game) return v;
  TrovWings* wings = game->mWings();
  if (!wings) return v;
  v.wings = wings->physics();
  v.wings.y = wings->position().y;
  v.wingsX = wings->position().x;
  v.wingsScale = wings->scale();
  v.wingsMicro = wings->mAbilityMicro();
  // Scrolling objects move by the game's scaled delta (slowed while the
  // Delay bead runs).
  const float ratio = game->scrollTimeRatio();
  if (CCArray* pillars = game->mPillars()) {
    for (Object* o : *pillars) {
      auto* p = trovPooled<TrovPillar>(o);
      if (!p || !p->visible() || p->mDidCrushed()) continue;
      v.obstacles.push_back(TrovAutopilotObstacle::pillar(p->hitRect(), p->mScrollX() * ratio, v.height));
    }
  }
  if (CCArray* mobs = game->mMobs()) {
    for (Object* o : *mobs) {
      auto* m = trovPooled<TrovMob>(o);
      if (!m || !m->visible() || m->mDidCrushed()) continue;
      TrovAutopilotObstacle ob;
      const CGRect r = m->hitRect();
      // The rect grows by kMobWave above and below, so a 30-point monster becomes 39 points tall
      // and covers its bob. Its drift stays 0.
      ob.rect = CGRectMake(r.origin.x, r.origin.y - kMobWave, r.size.width, r.size.height + 2 * kMobWave);
      ob.vx = m->mScrollX() * ratio;
      v.obstacles.push_back(ob);
    }
  }
  bool gateAhead = false;
  if (TrovGate* gate = game->mGate(); gate && gate->visible()) {
    const float vx = gate->mScrollX() * ratio;
    float right = CGRectGetMaxX(gate->validRect());
    // The gate's hit rects are hard obstacles. `right` tracks the rightmost edge over validRect
    // and all of them.
    for (uint32_t i = 0; i < gate->mHitCount(); ++i) {
      TrovAutopilotObstacle ob;
      ob.rect = gate->locationRect(gate->mHitRect(i));
      ob.vx = vx;
      right = std::max(right, CGRectGetMaxX(ob.rect));
      v.obstacles.push_back(ob);
    }
    // lo ends as the highest top of a bottom lip and hi as the lowest bottom of a top lip. They
    // start at the floor and the window height.
    float lo = 0, hi = v.height;
    for (uint32_t i = 0; i < gate->mDustCount(); ++i) {
      for (const CGRect& lip : {gate->mDustRectTop(i), gate->mDustRectBottom(i)}) {
        TrovAutopilotObstacle ob;
        ob.rect = gate->locationRect(lip);
        ob.vx = vx;
        ob.hard = false;
        v.obstacles.push_back(ob);
      }
      lo = std::max(lo, CGRectGetMaxY(gate->locationRect(gate->mDustRectBottom(i))));
      hi = std::min(hi, CGRectGetMinY(gate->locationRect(gate->mDustRectTop(i))));
    }
    // The passage, as advice only: a flat band across the gate's width.
    TrovAutopilotObstacle passage;
    const CGRect valid = gate->validRect();
    passage.rect = CGRectMake(valid.origin.x, 0, valid.size.width, 0);
    passage.vx = vx;
    passage.hard = false;
    // Example: lo 100 and hi 200 give the band 114 to 188. Lips less than 22 points apart give lo
    // > hi, and no advice is added.
    passage.lo = lo + 10 + kGateMargin;
    passage.hi = hi - 8 - kGateMargin;
    if (passage.lo <= passage.hi) v.obstacles.push_back(passage);
    // The gate counts as ahead until its rightmost edge is more than 12 points left of the wings'
    // x.
    gateAhead = right >= v.wingsX - 12;
  }
  if (TrovSkewerTree* tree = game->mSkewerTree(); tree && tree->visible()) {
    v.hasTree = true;
    v.treeHitRect = tree->hitRect();
    v.treeStabRect = tree->stabRect();
    v.treeVx = tree->mScrollX() * ratio;
  }
  // Landing needs all of these: the gate passed or absent, a visible tree, and the outside fully
  // displayed.
  v.landing = !gateAhead && v.hasTree && game->mOutside() && game->mOutside()->mDidFullDisplayed();
  return v;
}

TrovGame* trovGameInScene(CCNode* scene) {
  if (!scene || !scene->children()) return nullptr;
  // The first TrovGame among the direct children is returned; deeper nodes are not searched.
  for (Object* o : *scene->children())
    if (auto* g = dynamic_cast<TrovGame*>(o)) return g;
  return nullptr;
}

TrovRunOutcome trovRunOutcome(TrovGame* game) {
  if (!game || !game->children()) return TrovRunOutcome::Running;
  for (Object* o : *game->children()) {
    // A story stage's first clear opens the reward panel before the success.
    if (dynamic_cast<TrovGameUISuccess*>(o) || dynamic_cast<TrovGameUIStoryReward*>(o)) return TrovRunOutcome::Landed;
    if (dynamic_cast<TrovGameUIFail*>(o)) return TrovRunOutcome::Crashed;
  }
  return TrovRunOutcome::Running;
}

bool TrovAutopilotFinger::wantsDown(TrovGame* game) {
  // Returning false here also makes eventsForFrame lift a finger that is still down once the run
  // ends or pauses.
  if (!game || game->mDidEventOccured() || game->mDidPause()) return false;
  // The first touch takes off; from then on the pilot decides.
  if (!game->mDidGameBegan()) return true;
  TrovAutopilotView view = trovAutopilotViewOfGame(game);
  trovAddStoryBubbles(game, view);
  return pilot_.fly(view);
}

std::vector<platform::InputEvent> TrovAutopilotFinger::eventsForFrame(TrovGame* game, CGSize size) {
  return eventsTo(wantsDown(game), size);
}

std::vector<platform::InputEvent> TrovAutopilotFinger::liftEvents(CGSize size) { return eventsTo(false, size); }

std::vector<platform::InputEvent> TrovAutopilotFinger::eventsTo(bool want, CGSize size) {
  std::vector<platform::InputEvent> events;
  // down_ changes only when an event is emitted, so each TouchBegan is paired with one TouchEnded.
  if (want == down_) return events;
  platform::InputEvent e;
  e.type = want ? platform::InputEvent::Type::TouchBegan : platform::InputEvent::Type::TouchEnded;
  e.touchId = kTouchId;
  // Example: a 480x320 view puts the finger at (360, 160).
  e.x = size.width * 0.75f;
  e.y = size.height * 0.5f;
  events.push_back(e);
  down_ = want;
  return events;
}

}  // namespace cb
