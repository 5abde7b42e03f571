/*
 * Checks the instant actions: visibility, flip and place actions, and the call actions that send a
 * selector to an object or run a block. The tests cover when the effect happens, isDone right
 * after start, reverses, delivery of arguments by originals and copies, retention of what a call
 * holds, and the description string. Two more cases are driven through the shared director's
 * action manager to show how a node's lifetime interacts with a callback. As in the other action
 * tests, the fixture drains the autorelease pool and then expects no Probe to remain alive.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/scene/CCActionManager.h"
#include "engine/scene/CCDirector.h"
#include "tests/engine/actions/ActionProbe.h"

using namespace cb;
using namespace cb::test;

namespace {

// Receives the call actions' messages and remembers what they carried.
struct Callee : Object {
  CB_OBJECT(Callee)
 public:
  // Counts calls to ping, so a test can require exactly one call.
  int pings = 0;
  std::vector<CCNode*> nodes;
  std::vector<void*> data;
  std::vector<Object*> objects;
  // An optional hook run inside withNode, which lets a test act from within the callback itself.
  std::function<void(CCNode*)> onNode;

  void ping() { ++pings; }
  // Records the node before running the hook, so the record exists even if the hook removes the
  // node.
  void withNode(CCNode* node) {
    nodes.push_back(node);
    if (onNode) onNode(node);
  }
  // Stores node and data in two parallel vectors, one entry per call.
  void withNodeAndData(CCNode* node, void* d) {
    nodes.push_back(node);
    data.push_back(d);
  }
  void withObject(Object* object) { objects.push_back(object); }
};

class InstantActionTest : public testing::Test {
 protected:
  void TearDown() override {
    AutoreleasePool::drainCurrent();
    EXPECT_EQ(Probe::alive, 0);
  }
};

}  // namespace

// For each instant action and for dt 0 and 0.5, the test checks three things. The duration is 0.
// Start alone leaves the target unchanged, though isDone is already true. The following step
// applies the effect.
TEST_F(InstantActionTest, EffectHappensOnceOnTheStepNotOnStart) {
  struct Case {
    const char* what;
    std::function<CCFiniteTimeAction*()> build;
    std::function<void(Probe*)> setup;
    // Each case has a builder, a setup that puts the probe in the state the action will change,
    // and a check that the effect is visible.
    std::function<bool(Probe*)> done;  // the effect is visible
  } cases[] = {
      {"CCShow", [] { return CCShow::action(); }, [](Probe* p) { p->setVisible(false); },
       [](Probe* p) { return p->visible(); }},
      {"CCHide", [] { return CCHide::action(); }, [](Probe*) {}, [](Probe* p) { return !p->visible(); }},
      {"CCToggleVisibility", [] { return CCToggleVisibility::action(); }, [](Probe*) {},
       [](Probe* p) { return !p->visible(); }},
      {"CCFlipX", [] { return CCFlipX::actionWithFlipX(true); }, [](Probe*) {}, [](Probe* p) { return p->flipX(); }},
      {"CCFlipY", [] { return CCFlipY::actionWithFlipY(true); }, [](Probe*) {}, [](Probe* p) { return p->flipY(); }},
      {"CCPlace", [] { return CCPlace::actionWithPosition(CGPointMake(3, 4)); }, [](Probe*) {},
       [](Probe* p) { return p->position() == CGPointMake(3, 4); }},
  };
  for (const Case& c : cases) {
    // A dt of 0 must still apply the effect, because an instant action does its work on its single
    // step whatever time passes.
    for (float dt : {0.0f, 0.5f}) {
      Probe* p = Probe::make();
      // Every probe starts visible so that hide and toggle have something to change. The show
      // case's setup turns it invisible first.
      p->setVisible(true);
      c.setup(p);
      CCFiniteTimeAction* action = c.build();
      ASSERT_NE(action, nullptr) << c.what;
      EXPECT_EQ(action->duration(), 0) << c.what;
      action->startWithTarget(p);
      EXPECT_FALSE(c.done(p)) << c.what << ": start alone does nothing";
      // Done right after start, yet the effect still waits for the step. A runner that stops on
      // isDone before stepping would skip the effect.
      EXPECT_TRUE(action->isDone()) << c.what;
      action->step(dt);
      EXPECT_TRUE(c.done(p)) << c.what << " with dt " << dt;
      // Without a target, or with one that is no node, nothing happens.
      runToEnd(autoreleased(action->copy()), nullptr);
      // A plain Object is a target that is no node, the other case the run must survive beside a
      // null target.
      Ref<Object> plain = adopt(new Object());
      runToEnd(autoreleased(action->copy()), plain);
    }
  }
  std::vector<std::string> log;
  // A recorder started on no target and stepped once with dt 0 must run exactly once.
  InstantRecorder* once = InstantRecorder::make("i", &log);
  once->startWithTarget(nullptr);
  once->step(0);
  EXPECT_EQ(countOf(log, "i run"), 1);
}

// Show and hide reverse to each other, and toggle reverses to itself.
TEST_F(InstantActionTest, Reverses) {
  EXPECT_STREQ(CCShow::action()->reverse()->className(), "CCHide");
  EXPECT_STREQ(CCHide::action()->reverse()->className(), "CCShow");
  EXPECT_STREQ(CCToggleVisibility::action()->reverse()->className(), "CCToggleVisibility");

  // The probe starts at `flip` and the reverse of a flip to `flip` must leave it at the opposite
  // value. This is checked for both starting values on both axes.
  for (bool flip : {true, false}) {
    Probe* p = Probe::make();
    p->setFlipX(flip);
    p->setFlipY(flip);
    runToEnd(CCFlipX::actionWithFlipX(flip)->reverse(), p);
    runToEnd(CCFlipY::actionWithFlipY(flip)->reverse(), p);
    EXPECT_EQ(p->flipX(), !flip);
    EXPECT_EQ(p->flipY(), !flip);
  }

  // The reverse of a place is a new CCPlace to the same position, not the same object and not a
  // move back.
  CCPlace* place = CCPlace::actionWithPosition(CGPointMake(8, 9));
  CCActionInstant* back = place->reverse();
  ASSERT_NE(back, nullptr);
  EXPECT_NE(back, place);
  EXPECT_STREQ(back->className(), "CCPlace");
  Probe* p = Probe::make();
  runToEnd(back, p);
  EXPECT_EQ(p->position(), CGPointMake(8, 9));
}

// Each call action runs once on `runner`, and its callback must receive the right node, data
// pointer or object, with no extra calls. The same check is repeated on a copy made before the
// original ran.
TEST_F(InstantActionTest, CallActionsDeliverTheirArguments) {
  Ref<Callee> callee = adopt(new Callee());
  Probe* runner = Probe::make();
  Ref<Object> object = adopt(new Object());
  // Only the address of this int matters: it is the data pointer the ND variant must pass on
  // unchanged.
  int data = 0;
  std::vector<CCNode*> blockNodes;
  std::vector<Object*> blockObjects;
  int blockCalls = 0;

  struct Case {
    const char* what;
    CCActionInstant* action;
    std::function<bool()> delivered;  // exactly one call with the right argument
  } cases[] = {
      {"CCCallFunc", CCCallFunc::actionWithTarget(callee, CB_SEL(Callee, ping)), [&] { return callee->pings == 1; }},
      {"CCCallFuncN passes the running node, not the callback object",
       CCCallFuncN::actionWithTarget(callee, CB_SEL(Callee, withNode)),
       [&] { return callee->nodes == std::vector<CCNode*>{runner}; }},
      {"CCCallFuncND passes the data pointer unchanged",
       CCCallFuncND::actionWithTarget(callee, CB_SEL(Callee, withNodeAndData), &data),
       [&] { return callee->nodes == std::vector<CCNode*>{runner} && callee->data == std::vector<void*>{&data}; }},
      {"CCCallFuncND with NULL data", CCCallFuncND::actionWithTarget(callee, CB_SEL(Callee, withNodeAndData), nullptr),
       [&] { return callee->data == std::vector<void*>{nullptr}; }},
      {"CCCallFuncO", CCCallFuncO::actionWithTarget(callee, CB_SEL(Callee, withObject), object),
       [&] { return callee->objects == std::vector<Object*>{object}; }},
      {"CCCallBlock", CCCallBlock::actionWithBlock([&] { ++blockCalls; }), [&] { return blockCalls == 1; }},
      {"CCCallBlockN", CCCallBlockN::actionWithBlock([&](CCNode* n) { blockNodes.push_back(n); }),
       [&] { return blockNodes == std::vector<CCNode*>{runner}; }},
      {"CCCallBlockO", CCCallBlockO::actionWithBlock([&](Object* o) { blockObjects.push_back(o); }, object),
       [&] { return blockObjects == std::vector<Object*>{object}; }},
  };
  // Clears every record between runs, so the single-call checks see only the current action.
  auto reset = [&] {
    callee->pings = 0;
    callee->nodes.clear();
    callee->data.clear();
    callee->objects.clear();
    blockNodes.clear();
    blockObjects.clear();
    blockCalls = 0;
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.action, nullptr) << c.what;
    // The action itself, then a copy made before it ran.
    Ref<CCActionInstant> copy = adopt(c.action->copy());
    // The original runs first and then the copy. reset keeps their records apart, and the class
    // name must match.
    for (CCActionInstant* a : {c.action, copy.get()}) {
      reset();
      // `runner` is the node the N and ND variants must pass, as opposed to the callee that
      // receives the message.
      a->startWithTarget(runner);
      // A step of 0 is enough: instant actions act on their one step.
      a->step(0);
      EXPECT_TRUE(c.delivered()) << c.what << (a == copy ? " (copy)" : "");
      EXPECT_STREQ(a->className(), c.action->className());
    }
  }
  // A call without a callback object or a selector calls nothing.
  reset();
  // A null callback object, a null selector and a null block each run to the end without calling
  // anything. Only the ping count is checked.
  runToEnd(CCCallFunc::actionWithTarget(nullptr, CB_SEL(Callee, ping)), runner);
  runToEnd(CCCallFunc::actionWithTarget(callee, nullptr), runner);
  runToEnd(CCCallBlock::actionWithBlock(nullptr), runner);
  EXPECT_EQ(callee->pings, 0);
}

// The call and the block each retain what they will call or pass. Their Refs, built without adopt,
// keep them alive once the pool is drained. The expected counts are callee 2 (its own Ref plus the
// call) and object 3 (its own Ref plus the call and the block). Both fall back to 1 when the Refs
// leave the scope.
TEST_F(InstantActionTest, CallActionsKeepWhatTheyCallAlive) {
  Ref<Callee> callee = adopt(new Callee());
  Ref<Object> object = adopt(new Object());
  {
    Ref<CCCallFuncO> call(CCCallFuncO::actionWithTarget(callee, CB_SEL(Callee, withObject), object));
    Ref<CCCallBlockO> block(CCCallBlockO::actionWithBlock([](Object*) {}, object));
    // Draining drops the pool's holds on the two actions, so the counts reflect only the Refs and
    // what the actions keep.
    AutoreleasePool::drainCurrent();
    EXPECT_EQ(callee->retainCount(), 2u);
    EXPECT_EQ(object->retainCount(), 3u);
    call->execute();  // execute can be sent directly
    EXPECT_EQ(callee->objects, std::vector<Object*>{object});
  }
  EXPECT_EQ(callee->retainCount(), 1u);
  EXPECT_EQ(object->retainCount(), 1u);
}

TEST_F(InstantActionTest, DescriptionNamesTheSelector) {
  Ref<Callee> callee = adopt(new Callee());
  CCCallFunc* call = CCCallFunc::actionWithTarget(callee, CB_SEL(Callee, ping));
  call->setTag(4);
  char expected[128];
  // The expected text embeds the action's own address with %p, so it can only be built from this
  // instance.
  std::snprintf(expected, sizeof expected, "<CCCallFunc = %p | Tag = 4 | selector = ping>", static_cast<void*>(call));
  EXPECT_EQ(call->description(), expected);
  // The node-passing variant also names its selector in its description.
  EXPECT_NE(CCCallFuncN::actionWithTarget(callee, CB_SEL(Callee, withNode))->description().find("selector = withNode"),
            std::string::npos);
}

// A callback that removes its own node with cleanup runs while the node is
// still alive; the node goes when the frame is over.
TEST_F(InstantActionTest, CallbackRemovingItsNodeRunsWithTheNodeAlive) {
  // Actions run through the shared director's action manager. Updating it by hand below advances
  // every action it runs.
  CCActionManager* manager = CCDirector::sharedDirector()->actionManager();
  Ref<CCNode> parent = adopt(new CCNode());
  parent->init();
  // The parent is entered before the child is added, so the child joins a running parent.
  parent->onEnter();
  Ref<Callee> callee = adopt(new Callee());
  bool sawNodeAlive = false;
  // The hook removes the node with cleanup from inside its own callback and then reads it. Reading
  // it is only valid while something still holds the node.
  callee->onNode = [&](CCNode* node) {
    node->removeFromParentAndCleanup(true);
    // Read the node after its parent let go of it: ASan would report a freed node.
    sawNodeAlive = Probe::alive == 1 && node->position() == CGPointMake(30, 0);
  };
  {
    Probe* node = Probe::make();
    parent->addChild(node);
    node->runAction(CCSequence::actions({CCMoveBy::actionWithDuration(0.5f, CGPointMake(30, 0)),
                                         CCCallFuncN::actionWithTarget(callee, CB_SEL(Callee, withNode)),
                                         CCMoveBy::actionWithDuration(0.5f, CGPointMake(30, 0))}));
  }
  AutoreleasePool::drainCurrent();
  ASSERT_EQ(Probe::alive, 1);
  // Ticks at 1/60 s until the callback fires, about 30 ticks after the first 0.5 s move, with a
  // cap of 40 so a missing call cannot loop forever.
  for (int i = 0; i < 40 && callee->nodes.empty(); ++i) manager->update(1.0f / 60);
  ASSERT_EQ(callee->nodes.size(), 1u);
  EXPECT_TRUE(sawNodeAlive);
  // Once the manager's update returns, nothing holds the node any more and it is gone.
  EXPECT_EQ(Probe::alive, 0) << "freed at the end of its turn";
  // children() can be null when no child was ever kept, so a null counts as zero.
  EXPECT_EQ(parent->children() ? parent->children()->count() : 0u, 0u);
  parent->onExit();
  parent->cleanup();
}

// A call whose callback object is its own node holds the node until it finishes.
TEST_F(InstantActionTest, ACallOnItsOwnNodeHoldsItUntilDone) {
  CCActionManager* manager = CCDirector::sharedDirector()->actionManager();
  Ref<Probe> node = adopt(new Probe());
  node->init();
  node->onEnter();
  // The baseline is read after onEnter and before any action runs.
  const uint32_t before = node->retainCount();
  // After a 0.1 s delay, the call sends cleanup to its own node. That node is also the action's
  // target.
  node->runAction(CCSequence::actionOne(CCDelayTime::actionWithDuration(0.1f),
                                        CCCallFunc::actionWithTarget(node, CB_SEL(Probe, cleanup))));
  AutoreleasePool::drainCurrent();
  // While the sequence runs, the node's count is above the baseline: the call holds it.
  EXPECT_GT(node->retainCount(), before);
  // About six ticks cover the 0.1 s delay. The cap of 20 stops the loop if the actions never
  // finish.
  for (int i = 0; i < 20 && node->numberOfRunningActions() > 0; ++i) manager->update(1.0f / 60);
  EXPECT_EQ(node->numberOfRunningActions(), 0u);
  // Once the actions are done, the count is back to the baseline, so the call released what it
  // held.
  EXPECT_EQ(node->retainCount(), before);
  node->onExit();
}
