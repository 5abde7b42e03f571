// A scripted scene of nodes, actions of every family and timers that add and
// remove nodes, stepped 600 frames at 1/60 s through the director's
// scheduler. The state of every frame is folded into one hash: any change in
// action timing, float arithmetic or node bookkeeping changes it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/actions/CCActionEase.h"
#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/scene/CCDirector.h"
#include "engine/scene/CCScene.h"
#include "engine/scene/CCScheduler.h"
#include "tests/engine/actions/ActionProbe.h"

using namespace cb;
using namespace cb::test;

namespace {

// 600 frames at 1/60 s, 10 s of scene time in all.
constexpr int kFrames = 600;
constexpr float kFrameTime = 1.0f / 60;
// All falling nodes share this tag, so cull finds one of them by tag.
constexpr int kSpawnTag = 99;

// FNV-1a over the bit patterns of the folded values.
struct StateHash {
  // The standard 64-bit FNV offset basis, and the multiplier below is the FNV prime.
  uint64_t value = 1469598103934665603ull;
  // Folds the four bytes low byte first, each XORed in and then multiplied.
  void add(uint32_t bits) {
    for (int i = 0; i < 4; ++i) {
      value ^= (bits >> (8 * i)) & 0xFF;
      value *= 1099511628211ull;
    }
  }
  void add(float f) {
    uint32_t bits;
    // Hashes the bit pattern rather than the value, so any difference in float results, even in
    // the last bit, changes the hash.
    std::memcpy(&bits, &f, sizeof bits);
    add(bits);
  }
  // Walks the tree depth first in child order. The child count is folded before the children so
  // that the shape of the tree also counts.
  void addNode(CCNode* node) {
    add(node->position().x);
    add(node->position().y);
    add(node->rotationX());
    add(node->rotationY());
    add(node->scaleX());
    add(node->scaleY());
    add(node->skewX());
    add(node->skewY());
    add(uint32_t(node->visible()));
    // Only nodes with colour and opacity add them. The colour is packed as r<<16 | g<<8 | b.
    if (auto* rgba = dynamic_cast<CCRGBAProtocol*>(node)) {
      add(uint32_t(rgba->opacity()));
      add(uint32_t(rgba->color().r) << 16 | uint32_t(rgba->color().g) << 8 | rgba->color().b);
    }
    CCArray* children = node->children();
    const uint32_t count = children ? children->count() : 0;
    add(count);
    for (uint32_t i = 0; i < count; ++i) addNode(static_cast<CCNode*>(children->objectAtIndex(i)));
  }
};

// Owns the timers: drops falling nodes, culls the oldest, grows a cluster.
struct Stage : CCNode {
  CB_OBJECT(Stage)
 public:
  int spawned = 0;
  int culled = 0;
  int pulses = 0;
  CCNode* cluster = nullptr;

  // x runs over 0, 20, …, 120 and z over 0..2 as spawned grows. Each node falls with a bounce
  // while fading over 1.5 s, then vanish removes it.
  void spawn(float) {
    Probe* p = Probe::make();
    p->setPosition(CGPointMake(20.0f * float(spawned % 7), 300));
    addChild(p, spawned % 3, kSpawnTag);
    ++spawned;
    p->runAction(CCSequence::actions(
        {CCSpawn::actionOne(
             CCEaseBounceOut::actionWithAction(CCMoveBy::actionWithDuration(1.2f, CGPointMake(0, -250))),
             CCFadeOut::actionWithDuration(1.5f)),
         CCCallFuncN::actionWithTarget(this, CB_SEL(Stage, vanish))}));
  }
  void vanish(CCNode* node) { node->removeFromParentAndCleanup(true); }
  // Does nothing and counts nothing when no tagged node is left.
  void cull(float) {
    if (CCNode* oldest = getChildByTag(kSpawnTag)) {
      oldest->removeFromParentAndCleanup(true);
      ++culled;
    }
  }
  // Needs `cluster` to be set before the first firing. runScript sets it before the timer is
  // scheduled.
  void grow(float) {
    Probe* leaf = Probe::make();
    leaf->setScale(0.5f);
    cluster->addChild(leaf);
    leaf->runAction(CCRepeatForever::actionWithAction(CCSequence::actionOne(
        CCEaseElasticInOut::actionWithAction(CCRotateBy::actionWithDuration(0.6f, 45), 0),
        CCEaseExponentialInOut::actionWithAction(CCMoveBy::actionWithDuration(0.4f, CGPointMake(3, 1))))));
  }
};

Probe* fixedNode(CCNode* parent, float x, float y) {
  Probe* p = Probe::make();
  p->setPosition(CGPointMake(x, y));
  parent->addChild(p);
  return p;
}

ccBezierConfig curve() {
  ccBezierConfig c;
  c.controlPoint_1 = CGPointMake(0, 120);
  c.controlPoint_2 = CGPointMake(160, 120);
  c.endPosition = CGPointMake(160, 0);
  return c;
}

// Builds the scene, runs it and returns the folded hash.
uint64_t runScript() {
  CCScheduler* scheduler = CCDirector::sharedDirector()->scheduler();
  Ref<CCScene> scene(CCScene::node());
  Ref<Stage> stage = adopt(new Stage());
  stage->init();
  scene->addChild(stage);

  Probe* pendulum = fixedNode(stage, 10, 10);
  pendulum->runAction(CCRepeatForever::actionWithAction(
      CCSequence::actionOne(CCEaseInOut::actionWithAction(CCMoveBy::actionWithDuration(1, CGPointMake(80, 0)), 2),
                            CCEaseInOut::actionWithAction(CCMoveBy::actionWithDuration(1, CGPointMake(-80, 0)), 2))));

  Probe* spinner = fixedNode(stage, 100, 100);
  spinner->runAction(CCRepeatForever::actionWithAction(CCSpawn::actionOne(
      CCRotateBy::actionWithDuration(2, 360),
      CCSequence::actionOne(CCScaleTo::actionWithDuration(1, 1.5f), CCScaleTo::actionWithDuration(1, 0.75f)))));

  Probe* pulser = fixedNode(stage, 50, 150);
  pulser->runAction(CCSequence::actionOne(
      CCRepeat::actionWithAction(
          CCSequence::actionOne(CCFadeOut::actionWithDuration(0.5f), CCFadeIn::actionWithDuration(0.5f)), 4),
      CCTintBy::actionWithDuration(1.3f, 120, -40, 77)));

  Probe* jumper = fixedNode(stage, 0, 0);
  jumper->runAction(CCSequence::actions(
      {CCEaseBounceOut::actionWithAction(CCJumpBy::actionWithDuration(2, CGPointMake(50, 0), 40, 3)),
       CCEaseElasticOut::actionWithAction(CCMoveTo::actionWithDuration(1.5f, CGPointMake(200, 200)), 0.45f),
       CCDelayTime::actionWithDuration(0.5f),
       CCEaseBackInOut::actionWithAction(CCBezierTo::actionWithDuration(2, curve()))}));

  Probe* skewer = fixedNode(stage, 300, 40);
  CCActionInterval* lean = CCEaseSineInOut::actionWithAction(CCSkewBy::actionWithDuration(0.7f, 20, -10));
  // lean and its reverse run in one sequence, so the skew returns to where it started each cycle.
  skewer->runAction(CCRepeatForever::actionWithAction(CCSequence::actionOne(lean, lean->reverse())));

  Probe* blinker = fixedNode(stage, 220, 260);
  blinker->runAction(CCSequence::actions(
      {CCBlink::actionWithDuration(2, 5), CCShow::action(), CCRotateTo::actionWithDuration(1, 270),
       CCEaseExponentialInOut::actionWithAction(CCScaleBy::actionWithDuration(1, 2)), CCHide::action(),
       CCDelayTime::actionWithDuration(0.3f), CCToggleVisibility::action()}));

  Probe* painter = fixedNode(stage, 400, 400);
  painter->runAction(CCRepeat::actionWithAction(
      CCSequence::actions({CCEaseIn::actionWithAction(CCTintTo::actionWithDuration(0.4f, 255, 0, 128), 3),
                           CCEaseOut::actionWithAction(CCTintBy::actionWithDuration(0.4f, -100, 50, 20), 3),
                           CCPlace::actionWithPosition(CGPointMake(40, 40)),
                           CCEaseSineIn::actionWithAction(CCMoveBy::actionWithDuration(0.3f, CGPointMake(7, 3)))}),
      5));

  Probe* rewinder = fixedNode(stage, 500, 20);
  // The targeted skew acts on spinner, so spinner's state depends on two actions from two nodes.
  rewinder->runAction(CCSpawn::actionOne(
      CCReverseTime::actionWithAction(CCJumpTo::actionWithDuration(3, CGPointMake(10, 10), 30, 4)),
      CCTargetedAction::actionWithTarget(spinner, CCSkewTo::actionWithDuration(1.5f, 200, -30))));

  Probe* breather = fixedNode(stage, 600, 60);
  breather->runAction(CCRepeatForever::actionWithAction(CCSequence::actionOne(
      CCSequence::actionOne(CCFadeTo::actionWithDuration(0.3f, 60), CCFadeTo::actionWithDuration(0.3f, 200)),
      CCCallBlockN::actionWithBlock([stage = stage.get()](CCNode*) { ++stage->pulses; }))));

  stage->cluster = fixedNode(stage, 700, 300);
  stage->cluster->runAction(CCRepeatForever::actionWithAction(
      CCEaseBounceInOut::actionWithAction(CCRotateBy::actionWithDuration(1.1f, -60))));

  stage->schedule(CB_SEL(Stage, spawn), 0.5f);
  stage->schedule(CB_SEL(Stage, cull), 0.7f);
  // Repeat count 5 after a 1.0 s delay. The check below expects six leaves from this timer.
  stage->schedule(CB_SEL(Stage, grow), 0.8f, 5, 1.0f);
  scene->onEnter();

  StateHash hash;
  for (int frame = 0; frame < kFrames; ++frame) {
    scheduler->update(kFrameTime);
    // Drains once per frame, so removed nodes are freed at the same points as in the frame loop.
    AutoreleasePool::drainCurrent();  // as the frame loop does
    // Hashes after every frame, so differences in timing are caught even when the final state
    // comes out the same.
    hash.addNode(scene);
  }
  // The script really exercised its timers and callbacks.
  EXPECT_GT(stage->spawned, 15);
  EXPECT_GT(stage->culled, 5);
  EXPECT_GT(stage->pulses, 10);
  EXPECT_EQ(stage->cluster->children()->count(), 6u);
  // The counters are folded in too, so two runs that reach the same tree by different timers still
  // differ.
  hash.add(uint32_t(stage->spawned));
  hash.add(uint32_t(stage->culled));
  hash.add(uint32_t(stage->pulses));

  scene->onExit();
  scene->cleanup();
  return hash.value;
}

}  // namespace

TEST(Determinism, ScriptedSceneFoldsToAFixedHash) {
  const uint64_t first = runScript();
  AutoreleasePool::drainCurrent();
  // Zero live probes means the scene and its actions released every node they made.
  EXPECT_EQ(Probe::alive, 0) << "every node was freed with the scene";
  EXPECT_EQ(runScript(), first) << "a second run of the same script";
  AutoreleasePool::drainCurrent();
  // The run must also match a recorded value. On failure the actual hash is printed in hex.
  EXPECT_EQ(first, 0x72cc241f0ec730fcull) << std::hex << "0x" << first;
}
