// The pilot on a story stage: the arcade pilot's view of the stage (the
// broken wings' double pace included), with the bubbles, the bat to fly into, and a second finger that
// holds the Micro bead's shrink through a nearly closed gate.
#pragma once

#include <algorithm>

#include "game/modes/TrovAutopilotGame.h"
#include "game/modes/story/TrovGameStory.h"
#include "game/modes/story/TrovGameUIStoryReward.h"
#include "tests/support/TouchScript.h"

namespace cb::test {

inline constexpr int kStoryFlyFinger = 1;
inline constexpr int kStoryAbilityFinger = 2;
inline constexpr int kStoryPopFinger = 3;
inline const CGPoint kStoryFlyPoint = {360, 160};
inline const CGPoint kStoryAbilityPoint = {100, 160};

inline TrovAutopilotView storyPilotView(TrovGameStory* g) {
  TrovAutopilotView v = trovAutopilotViewOfGame(g);
  trovAddStoryBubbles(g, v);
  if (auto* ice = dynamic_cast<TrovGameStoryIce*>(g)) {
    TrovMobBat* bat = ice->mBat();
    if (bat && bat->visible() && !bat->mDidCatched() && !bat->mDidRunaway()) {
      // Advice only: be level with the bat as it passes.
      TrovAutopilotObstacle toBat;
      toBat.rect = CGRectMake(bat->position().x - 40, 0, 80, 0);
      toBat.vx = bat->mScrollX();
      toBat.hard = false;
      toBat.lo = std::max(20.0f, bat->position().y - 6);
      toBat.hi = std::min(v.height - 20, bat->position().y + 6);
      v.obstacles.push_back(toBat);
    }
  }
  return v;
}

// How a story run stands: the reward panel also follows a landing.
inline TrovRunOutcome storyOutcome(TrovGameStory* g) {
  if (g && g->children())
    for (Object* o : *g->children())
      if (dynamic_cast<TrovGameUIStoryReward*>(o)) return TrovRunOutcome::Landed;
  return trovRunOutcome(g);
}

// Flies a story stage until an overlay opens or `maxFrames` pass; the
// touches go into `script` (frame 0 the first flown frame) and through the
// view. `step` runs one frame with the script's touches of that frame.
template <class StepFrame>
TrovRunOutcome flyStory(TrovGameStory* g, int maxFrames, TouchScript* script, StepFrame&& step) {
  TrovAutopilot pilot;
  bool down = false, ability = false;
  int nextPop = 0;
  auto* machine = dynamic_cast<TrovGameStoryMachine*>(g);
  for (int f = 0; f < maxFrames && storyOutcome(g) == TrovRunOutcome::Running; ++f) {
    bool want = false;
    if (!g->mDidEventOccured() && !g->mDidPause()) want = !g->mDidGameBegan() || pilot.fly(storyPilotView(g));
    if (want != down) {
      if (want) script->down(f, kStoryFlyFinger, kStoryFlyPoint);
      else script->up(f, kStoryFlyFinger, kStoryFlyPoint);
      down = want;
    }
    // Shrunk through the closed gate of the narrow cave: the finger stays
    // on the left half from shortly before the gate until it is behind.
    if (machine && machine->mIsNarrowCave() && g->mAbility() && g->mGate()) {
      const float gateX = g->mGate()->position().x;
      const float wingsX = g->mWings()->position().x;
      const bool near = g->mDidGameBegan() && !g->mDidEventOccured() && gateX - wingsX < 200 && gateX - wingsX > -80;
      const bool hold = near && (g->mAbility()->mIsRunning() || g->mAbility()->mIsFireAvailable());
      if (hold != ability) {
        if (hold) script->down(f, kStoryAbilityFinger, kStoryAbilityPoint);
        else script->up(f, kStoryAbilityFinger, kStoryAbilityPoint);
        ability = hold;
      }
    }
    // Shut in a bubble after all: a tap on it (the left half) sets the wings free.
    if (f >= nextPop && g->mWings()->mDidLockUpInBubble() && !g->mDidRunEnded() && g->mBubbles()) {
      for (Object* o : *g->mBubbles()) {
        auto* b = static_cast<TrovBubble*>(o);
        if (!b->visible() || !b->mIsLockUp()) continue;
        const CGPoint at = CGPointMake(CGRectGetMidX(b->hitRect()), CGRectGetMidY(b->hitRect()));
        script->tap(static_cast<unsigned>(f), kStoryPopFinger, at);
        nextPop = f + 2;
        break;
      }
    }
    step(script, f);
  }
  return storyOutcome(g);
}

}  // namespace cb::test
