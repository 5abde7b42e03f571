// The frame's logic (scheduler, action manager, node visit) must not allocate
// in steady state. This program counts every operator new while armed.
#include <gtest/gtest.h>

#include "engine/scene/CCAction.h"
#include "engine/actions/CCActionEase.h"
#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/scene/CCDirector.h"
#include "engine/scene/CCNode.h"
#include "engine/scene/CCScene.h"
#include "engine/scene/CCScheduler.h"
#include "tests/engine/actions/ActionProbe.h"
#include "tests/support/CountingNew.h"

using namespace cb;

namespace {

// Counts per-frame updates and timer ticks, so the test can check that the scheduler really drove
// the nodes while allocations were being counted.
struct Busy : CCNode {
  CB_OBJECT(Busy)
 public:
  int updates = 0, ticks = 0;
  void update(float) override { ++updates; }
  void tick(float) { ++ticks; }
};

// Moves its target a little on every step.
struct Drift : CCActionInterval {
  // Moves its target to (t, t). The cast assumes the target is a node.
  CB_OBJECT(Drift)
 public:
  void update(float t) override {
    auto* node = static_cast<CCNode*>(target_);
    node->setPosition(CGPointMake(t, t));
  }
};

}  // namespace

// 20 nodes spread over z orders -1..1 and update priorities -2..2, each also ticking every 0.05 s
// and running an endless Drift. This covers sorted children, several priority lists and interval
// timers.
TEST(Allocation, SteadyFramesAllocateNothing) {
  CCDirector* director = CCDirector::sharedDirector();
  CCScene* scene = CCScene::node();
  Busy* first = nullptr;
  for (int i = 0; i < 20; ++i) {
    Busy* node = createAutoreleased<Busy>();
    scene->addChild(node, i % 3 - 1);
    node->scheduleUpdateWithPriority(i % 5 - 2);
    node->schedule(CB_SEL(Busy, tick), 0.05f);
    Ref<Drift> drift = adopt(new Drift());
    drift->initWithDuration(0.5f);
    node->runAction(CCRepeatForever::actionWithAction(drift));
    if (!first) first = node;
  }
  scene->onEnter();
  // Warm up: first ticks, the matrix stacks and the child sort.
  for (int i = 0; i < 5; ++i) {
    director->scheduler()->update(1.0f / 60);
    scene->visit();
  }

  // Arms the counting operator new only after five warm-up frames, so one-time growth of stacks
  // and sort buffers is not counted.
  counting = true;
  for (int i = 0; i < 1000; ++i) {
    director->scheduler()->update(1.0f / 60);
    scene->visit();
  }
  counting = false;

  EXPECT_EQ(allocations.load(), 0);
  // 5 warm-up frames plus 1000 counted frames, with one update per scheduler step.
  EXPECT_EQ(first->updates, 1005);
  // 1000 frames at 1/60 s is about 16.7 s. At a 0.05 s interval that is about 333 ticks, so 300
  // leaves room for rounding in the timer.
  EXPECT_GT(first->ticks, 300);
  scene->onExit();
  scene->cleanup();
}

namespace {

// A probe that does not keep a history of its frames.
struct QuietProbe : test::Probe {
  // The base Probe appends every frame to a vector, and that growth would count as an allocation.
  CB_OBJECT(QuietProbe)
 public:
  void setDisplayFrame(Object* frame) override { frame_ = frame; }
};

// Folds left into nested pairs, so {a, b, c} becomes Sequence(Sequence(a, b), c). A single action
// is returned as it is.
CCActionInterval* chain(std::initializer_list<CCFiniteTimeAction*> actions) {
  CCFiniteTimeAction* result = nullptr;
  for (CCFiniteTimeAction* a : actions) result = result ? CCSequence::actionOne(result, a) : a;
  return static_cast<CCActionInterval*>(result);
}

}  // namespace

// Every family of actions, looping through their restarts, steps without
// allocating.
TEST(Allocation, RunningIntervalActionsAllocateNothing) {
  CCDirector* director = CCDirector::sharedDirector();
  Ref<CCScene> scene(CCScene::node());
  QuietProbe* nodes[8];
  for (int i = 0; i < 8; ++i) {
    nodes[i] = createAutoreleased<QuietProbe>();
    scene->addChild(nodes[i], i);
  }
  int calls = 0;

  // The same move is used once eased and once reversed inside one script.
  CCActionInterval* move = CCMoveBy::actionWithDuration(0.7f, CGPointMake(40, 10));
  CCActionInterval* scripts[] = {
      chain({CCEaseInOut::actionWithAction(move, 2), CCEaseBounceOut::actionWithAction(move->reverse())}),
      CCSpawn::actionOne(CCRotateBy::actionWithDuration(1.3f, 90),
                         chain({CCScaleTo::actionWithDuration(0.4f, 2), CCScaleTo::actionWithDuration(0.3f, 1)})),
      chain({CCFadeOut::actionWithDuration(0.3f), CCFadeIn::actionWithDuration(0.3f),
             CCTintBy::actionWithDuration(0.2f, 30, -30, 5), CCTintTo::actionWithDuration(0.2f, 1, 2, 3)}),
      CCRepeat::actionWithAction(CCJumpBy::actionWithDuration(0.25f, CGPointMake(5, 0), 10, 2), 3),
      chain({CCBezierBy::actionWithDuration(0.5f, ccBezierConfig{CGPointMake(9, 9), CGPointMake(0, 5), CGPointMake(5, 0)}),
             CCBlink::actionWithDuration(0.4f, 3), CCSkewBy::actionWithDuration(0.2f, 10, 5),
             CCPlace::actionWithPosition(CGPointMake(1, 1)), CCShow::action(), CCFlipX::actionWithFlipX(true),
             CCCallFunc::actionWithTarget(nodes[0], CB_SEL(CCNode, sortAllChildren)),
             CCCallBlock::actionWithBlock([&calls] { ++calls; }), CCHide::action(), CCToggleVisibility::action()}),
      chain({CCDelayTime::actionWithDuration(0.2f), CCScaleBy::actionWithDuration(0.3f, 1.5f, 0.5f)}),
      chain({CCEaseElasticInOut::actionWithAction(CCRotateTo::actionWithDuration(0.3f, 200)),
             CCEaseBackIn::actionWithAction(CCSkewTo::actionWithDuration(0.3f, 40, -40)),
             CCReverseTime::actionWithAction(CCMoveBy::actionWithDuration(0.2f, CGPointMake(3, 3))),
             CCTargetedAction::actionWithTarget(nodes[0], CCFadeTo::actionWithDuration(0.2f, 90)),
             CCRepeat::actionWithAction(CCCallBlockN::actionWithBlock([&calls](CCNode*) { ++calls; }), 3)}),
      CCEaseExponentialIn::actionWithAction(CCBezierTo::actionWithDuration(
          0.6f, ccBezierConfig{CGPointMake(50, 0), CGPointMake(0, 50), CGPointMake(50, 50)})),
  };
  // Every script loops, so each one passes through the restart of its sequences, repeats and eases
  // while counting is on.
  for (int i = 0; i < 8; ++i) nodes[i]->runAction(CCRepeatForever::actionWithAction(scripts[i]));
  scene->onEnter();
  for (int i = 0; i < 5; ++i) director->scheduler()->update(1.0f / 60);
  // Frees the autoreleased temporaries from building the actions and warming up, before counting
  // starts.
  AutoreleasePool::drainCurrent();

  // Reset because the counter keeps the total from earlier tests in this program.
  allocations = 0;
  counting = true;
  for (int i = 0; i < 1000; ++i) director->scheduler()->update(1.0f / 60);
  counting = false;

  EXPECT_EQ(allocations.load(), 0);
  EXPECT_GT(calls, 40) << "the calls inside the loops kept firing";
  scene->onExit();
  scene->cleanup();
}

// Nodes whose actions end and are run again (a blow every few frames): the
// manager reuses the records it made for them, so nothing is allocated.
TEST(Allocation, ActionsEndingAndStartingAgainAllocateNothing) {
  CCDirector* director = CCDirector::sharedDirector();
  Ref<CCScene> scene(CCScene::node());
  constexpr int kNodes = 6;
  QuietProbe* nodes[kNodes];
  // Holds each action between runs, so the same object is run again rather than a new one built.
  Ref<CCAction> kept[kNodes];
  int restarts = 0;
  for (int i = 0; i < kNodes; ++i) {
    nodes[i] = createAutoreleased<QuietProbe>();
    scene->addChild(nodes[i], i);
    // Each ends on its own frame, some with their target's last call.
    kept[i] = Ref<CCAction>(
        chain({CCMoveBy::actionWithDuration(0.05f * (i + 1), CGPointMake(1, 0)), CCCallBlock::actionWithBlock([] {})}));
  }
  scene->onEnter();
  auto frame = [&] {
    for (int i = 0; i < kNodes; ++i) {
      // A node with no running action has just finished, and it is restarted with its kept action.
      if (nodes[i]->numberOfRunningActions() > 0) continue;
      nodes[i]->runAction(kept[i].get());
      ++restarts;
    }
    director->scheduler()->update(1.0f / 60);
  };
  for (int i = 0; i < 60; ++i) frame();
  // Sixty frames first, so that every node has ended and restarted at least once before counting
  // is armed.
  AutoreleasePool::drainCurrent();

  // Only restarts made while counting was on are checked below.
  restarts = 0;
  allocations = 0;
  counting = true;
  for (int i = 0; i < 600; ++i) frame();
  counting = false;

  EXPECT_EQ(allocations.load(), 0);
  EXPECT_GT(restarts, 300) << "the records came and went throughout";
  scene->onExit();
  scene->cleanup();
}
