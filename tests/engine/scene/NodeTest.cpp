/*
 * Checks CCNode's transforms and dirty flag, space conversions, bounding box, and draw order by z
 * and arrival. It also checks life-cycle order, and how actions and timers wait for enter and stop
 * on exit or cleanup. Other tests cover children that leave the tree during exit or draw, switched
 * action managers and schedulers, the camera, the grid hooks, scenes and some director
 * conversions. LogNode and its subclasses append to the shared `eventLog`, which SetUp clears, and
 * count live instances in `alive`. TearDown drains the autorelease pool and expects every LogNode
 * freed, so a test fails if anything still holds a node. `frame()` steps only the shared
 * director's scheduler, and tests that reshape its projection restore the saved size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/actions/CCActionInterval.h"
#include "engine/scene/CCActionManager.h"
#include "engine/scene/CCCamera.h"
#include "engine/scene/CCDirector.h"
#include "engine/scene/CCNodeGrid.h"
#include "engine/scene/CCNode.h"
#include "engine/scene/CCScene.h"
#include "engine/scene/CCScheduler.h"
#include "engine/scene/CCTransitionScene.h"
#include "engine/gl/MatrixStack.h"
#include "engine/touch/CCTouch.h"

using namespace cb;

namespace {

// Transforms go through float trigonometry: cos(90 degrees) is not exactly 0.
constexpr float kTolerance = 1e-4f;

// Draw calls append bare names, while life-cycle calls append "name.event". Tests tell the two
// apart by the dot.
std::vector<std::string> eventLog;

// A node that logs its drawing and life cycle, and counts its instances.
struct LogNode : CCNode {
  CB_OBJECT(LogNode)
 public:
  // Raised in the constructor and lowered in the destructor. TearDown expects 0 once the pool is
  // drained.
  static int alive;
  LogNode() { ++alive; }
  ~LogNode() override { --alive; }
  // Autoreleased: the node is freed at the next drain unless a parent or a Ref holds it.
  static LogNode* named(const std::string& n) {
    LogNode* node = createAutoreleased<LogNode>();
    node->name = n;
    return node;
  }

  std::string name;
  // Set before the base handler runs, so these show whether the parent was already, or still,
  // running at that moment.
  bool parentRunningAtEnter = false, parentRunningAtExit = false;
  std::vector<float> ticks;

  void draw() override { eventLog.push_back(name); }
  void onEnter() override {
    parentRunningAtEnter = parent() && parent()->isRunning();
    eventLog.push_back(name + ".onEnter");
    CCNode::onEnter();
  }
  void onExit() override {
    parentRunningAtExit = parent() && parent()->isRunning();
    eventLog.push_back(name + ".onExit");
    CCNode::onExit();
  }
  void cleanup() override {
    eventLog.push_back(name + ".cleanup");
    CCNode::cleanup();
  }
  void tick(float dt) { ticks.push_back(dt); }
  // Exposes the protected dirty flag that `nodeToParentTransform()` clears.
  bool transformDirty() const { return isTransformDirty_; }
};
int LogNode::alive = 0;

// Logs its update instead of its drawing.
struct EarlyNode : LogNode {
  CB_OBJECT(EarlyNode)
 public:
  void update(float) override { eventLog.push_back("update"); }
};

// An interval action that records the progress it is given.
struct NodeProbe : CCActionInterval {
  CB_OBJECT(NodeProbe)
 public:
  static NodeProbe* make(float d) {
    return createAutoreleased<NodeProbe>([&](NodeProbe* p) { return p->initWithDuration(d); });
  }
  std::vector<float> seen;
  // Records each progress value. With duration 1 and 0.25 s frames, the first two are 0 and 0.25.
  void update(float t) override { seen.push_back(t); }
};

// Steps the shared director's scheduler, which also drives the action manager, with a default dt
// of 1/60.
void frame(float dt = 1.0f / 60) { CCDirector::sharedDirector()->scheduler()->update(dt); }

class NodeTest : public testing::Test {
 protected:
  void SetUp() override { eventLog.clear(); }
  void TearDown() override {
    // Drained first, so autoreleased nodes that nothing kept are freed before the count is
    // checked.
    AutoreleasePool::drainCurrent();
    EXPECT_EQ(LogNode::alive, 0) << "nothing kept a node";
  }
};

}  // namespace

TEST_F(NodeTest, NodeToParentTransformPlacesLocalPoints) {
  struct Case {
    const char* what;
    CGPoint anchor;
    CGSize size;
    CGPoint position;
    float scaleX, scaleY, rotationX, rotationY, skewX, skewY;
    bool ignoreAnchor;
    CGPoint local, expected;
  } cases[] = {
      {"anchor maps to position", {0.5f, 0.5f}, {100, 50}, {200, 100}, 2, 2, 90, 90, 0, 0, false, {50, 25}, {200, 100}},
      {"clockwise rotation", {0.5f, 0.5f}, {100, 50}, {200, 100}, 2, 2, 90, 90, 0, 0, false, {100, 25}, {200, 0}},
      {"ignore anchor", {0.5f, 0.5f}, {100, 50}, {10, 20}, 1, 1, 0, 0, 0, 0, true, {0, 0}, {10, 20}},
      {"ignore anchor, scaled about it", {0.5f, 0.5f}, {100, 50}, {10, 20}, 2, 2, 0, 0, 0, 0, true, {50, 25}, {60, 45}},
      {"scale per axis", {0, 0}, {10, 10}, {1, 1}, 2, 3, 0, 0, 0, 0, false, {1, 1}, {3, 4}},
      {"skew X", {0, 0}, {10, 10}, {0, 0}, 1, 1, 0, 0, 45, 0, false, {0, 10}, {10, 10}},
      {"skew Y around the anchor", {0.5f, 0.5f}, {10, 10}, {100, 100}, 1, 1, 0, 0, 0, 45, false, {10, 5}, {105, 105}},
      {"rotational skew", {0, 0}, {10, 10}, {0, 0}, 1, 1, 90, 0, 0, 0, false, {0, 1}, {1, 0}},
  };
  for (const Case& c : cases) {
    LogNode* n = LogNode::named(c.what);
    n->setAnchorPoint(c.anchor);
    n->setContentSize(c.size);
    n->setPosition(c.position);
    n->setScaleX(c.scaleX);
    n->setScaleY(c.scaleY);
    n->setRotationX(c.rotationX);
    n->setRotationY(c.rotationY);
    n->setSkewX(c.skewX);
    n->setSkewY(c.skewY);
    n->setIgnoreAnchorPointForPosition(c.ignoreAnchor);
    CGPoint p = CGPointApplyAffineTransform(c.local, n->nodeToParentTransform());
    EXPECT_NEAR(p.x, c.expected.x, kTolerance) << c.what;
    EXPECT_NEAR(p.y, c.expected.y, kTolerance) << c.what;
    // The inverse must carry the point back to where it started.
    CGPoint back = CGPointApplyAffineTransform(p, n->parentToNodeTransform());
    EXPECT_NEAR(back.x, c.local.x, kTolerance) << c.what;
    EXPECT_NEAR(back.y, c.local.y, kTolerance) << c.what;
  }
}

TEST_F(NodeTest, SettersMarkTheTransformDirtyOnlyOnChange) {
  LogNode* n = LogNode::named("n");
  n->setContentSize(CGSizeMake(100, 40));
  n->setAnchorPoint(CGPointMake(0.5f, 0.25f));
  // The anchor in points is the anchor times the size: (0.5 × 100, 0.25 × 40) = (50, 10).
  EXPECT_EQ(n->anchorPointInPoints(), CGPointMake(50, 10));
  n->setContentSize(CGSizeMake(10, 8));
  EXPECT_EQ(n->anchorPointInPoints(), CGPointMake(5, 2)) << "content size recomputes the anchor in points";

  struct {
    const char* what;
    void (*change)(LogNode*);
    bool dirty;
  } cases[] = {
      {"same anchor", [](LogNode* m) { m->setAnchorPoint(CGPointMake(0.5f, 0.25f)); }, false},
      {"same size", [](LogNode* m) { m->setContentSize(CGSizeMake(10, 8)); }, false},
      {"same ignore flag", [](LogNode* m) { m->setIgnoreAnchorPointForPosition(false); }, false},
      {"vertex z", [](LogNode* m) { m->setVertexZ(3); }, false},
      {"position", [](LogNode* m) { m->setPosition(CGPointMake(1, 1)); }, true},
      {"rotation", [](LogNode* m) { m->setRotation(1); }, true},
      {"skew", [](LogNode* m) { m->setSkewY(1); }, true},
      {"scale", [](LogNode* m) { m->setScale(2); }, true},
      {"new anchor", [](LogNode* m) { m->setAnchorPoint(CGPointMake(1, 1)); }, true},
  };
  for (auto& c : cases) {
    // Asking for the transform recomputes it and clears the flag, so each case starts clean.
    n->nodeToParentTransform();
    ASSERT_FALSE(n->transformDirty());
    c.change(n);
    EXPECT_EQ(n->transformDirty(), c.dirty) << c.what;
  }
  // `setRotation` and `setScale` set both axes, as the values left over from the cases show.
  EXPECT_EQ(n->rotationX(), 1);
  EXPECT_EQ(n->rotationY(), 1);
  EXPECT_EQ(n->scaleY(), 2);
}

TEST_F(NodeTest, ConversionsThroughAncestors) {
  LogNode* root = LogNode::named("root");
  LogNode* child = LogNode::named("child");
  root->setPosition(CGPointMake(100, 50));
  root->setScale(2);
  child->setPosition(CGPointMake(10, 10));
  child->setContentSize(CGSizeMake(20, 20));
  child->setAnchorPoint(CGPointMake(0.5f, 0.5f));
  root->addChild(child);

  // child's origin: anchor at (10, 10) in root, so origin at (0, 0) in root → (100, 50) in the world.
  EXPECT_EQ(child->convertToWorldSpace(CGPointZero), CGPointMake(100, 50));
  // World (120, 70) minus root's (100, 50), divided by root's scale of 2, is (10, 10) in root. The
  // child's origin sits at root (0, 0), so the local point is also (10, 10).
  EXPECT_EQ(child->convertToNodeSpace(CGPointMake(120, 70)), CGPointMake(10, 10));
  // The AR forms measure from the anchor in points, (10, 10), so the same point is (0, 0).
  EXPECT_EQ(child->convertToNodeSpaceAR(CGPointMake(120, 70)), CGPointMake(0, 0));
  EXPECT_EQ(child->convertToWorldSpaceAR(CGPointZero), CGPointMake(120, 70));

  CCDirector* director = CCDirector::sharedDirector();
  const CGSize saved = director->winSize();
  director->reshapeProjection(CGSizeMake(480, 320));
  // The view's origin is top left: (120, 250) in the view is (120, 70) in GL.
  EXPECT_EQ(child->convertTouchToNodeSpace(CGPointMake(120, 250)), CGPointMake(10, 10));
  EXPECT_EQ(child->convertTouchToNodeSpaceAR(CGPointMake(120, 250)), CGPointMake(0, 0));
  CCTouch* touch = CCTouch::touchWithLocation(CGPointMake(120, 250), 0);
  EXPECT_EQ(child->convertTouchToNodeSpace(touch), CGPointMake(10, 10));
  EXPECT_EQ(child->convertTouchToNodeSpaceAR(touch), CGPointMake(0, 0));
  EXPECT_EQ(director->convertTouchToGL(touch), CGPointMake(120, 70));
  // The reverse direction: child (10, 10) is world (120, 70), which is view (120, 320 − 70).
  EXPECT_EQ(child->convertToWindowSpace(CGPointMake(10, 10)), CGPointMake(120, 250));
  director->reshapeProjection(saved);
}

TEST_F(NodeTest, BoundingBoxHoldsTheRotatedContent) {
  LogNode* n = LogNode::named("n");
  n->setContentSize(CGSizeMake(10, 10));
  // Turned clockwise about its origin, corner (10, 0) goes to (7.07, −7.07) and (10, 10) to
  // (14.14, 0). That spans x 0..14.14 and y −7.07..7.07.
  n->setRotation(45);
  CGRect box = n->boundingBox();
  const float diag = 10 * std::sqrt(2.0f);
  EXPECT_NEAR(box.origin.x, 0, kTolerance);
  EXPECT_NEAR(box.origin.y, -diag / 2, kTolerance);
  EXPECT_NEAR(box.size.width, diag, kTolerance);
  EXPECT_NEAR(box.size.height, diag, kTolerance);
}

TEST_F(NodeTest, VisitDrawsByZThenArrival) {
  struct Case {
    const char* what;
    void (*build)(LogNode* parent);
    const char* expected;
  } cases[] = {
      {"same z in adding order",
       [](LogNode* p) {
         p->addChild(LogNode::named("a"));
         p->addChild(LogNode::named("b"));
       },
       "P a b"},
      {"negative z before the parent",
       [](LogNode* p) {
         p->addChild(LogNode::named("zero"), 0);
         p->addChild(LogNode::named("neg"), -1);
         p->addChild(LogNode::named("pos"), 2);
       },
       "neg P zero pos"},
      {"reordered to the same z goes last",
       [](LogNode* p) {
         LogNode* a = LogNode::named("a");
         p->addChild(a, 1);
         p->addChild(LogNode::named("b"), 1);
         // Setting the same z again gives `a` a new arrival, so `a` now sorts after `b`.
         a->setZOrder(1);
       },
       "P b a"},
      {"invisible hides its subtree",
       [](LogNode* p) {
         LogNode* hidden = LogNode::named("hidden");
         hidden->addChild(LogNode::named("under"));
         hidden->setVisible(false);
         // Neither the hidden node nor its child is drawn.
         p->addChild(hidden);
         p->addChild(LogNode::named("shown"));
       },
       "P shown"},
  };
  for (const Case& c : cases) {
    LogNode* parent = LogNode::named("P");
    c.build(parent);
    eventLog.clear();
    parent->visit();
    std::string got;
    for (auto& e : eventLog) got += (got.empty() ? "" : " ") + e;
    EXPECT_EQ(got, c.expected) << c.what;
  }
  const MatrixStack* mv = matrixStackForMode(kMatrixModeModelView);
  // Each visit pushes the model-view matrix and pops it again, so the stack keeps only its base
  // item.
  EXPECT_EQ(mv->itemCount, 1) << "every push was popped";
}

TEST_F(NodeTest, DrawnChildrenKeepTheirPlaceAmongLaterArrivals) {
  LogNode* parent = LogNode::named("P");
  LogNode* a = LogNode::named("a");
  LogNode* b = LogNode::named("b");
  LogNode* hidden = LogNode::named("hidden");
  parent->addChild(a);
  parent->addChild(b);
  parent->addChild(hidden);
  hidden->setVisible(false);
  const unsigned hiddenArrival = hidden->orderOfArrival();
  parent->visit();
  // The visit renumbered the children it drew, starting with `a` at 0.
  EXPECT_EQ(a->orderOfArrival(), 0u);
  EXPECT_EQ(hidden->orderOfArrival(), hiddenArrival) << "not visited, not reset";
  // The reorder gives `a` a fresh arrival. `b` keeps its earlier one, and `c`, added later, gets a
  // later one still.
  parent->reorderChild(a, 0);
  parent->addChild(LogNode::named("c"));
  eventLog.clear();
  parent->visit();
  EXPECT_EQ(eventLog, (std::vector<std::string>{"P", "b", "a", "c"}));
}

TEST_F(NodeTest, LifeCycleOrderAndDeferredEnter) {
  LogNode* root = LogNode::named("root");
  LogNode* child = LogNode::named("child");
  root->addChild(child);
  // Adding to a node that is not running only links the child.
  EXPECT_TRUE(eventLog.empty()) << "adding to a detached node defers onEnter";
  root->onEnter();
  EXPECT_EQ(eventLog, (std::vector<std::string>{"root.onEnter", "child.onEnter"}));
  // Children enter while their parent is not yet marked running.
  EXPECT_FALSE(child->parentRunningAtEnter) << "children enter before their parent runs";
  EXPECT_TRUE(root->isRunning() && child->isRunning());

  eventLog.clear();
  LogNode* late = LogNode::named("late");
  root->addChild(late);
  // A node added to a running parent is entered at once.
  EXPECT_EQ(eventLog, (std::vector<std::string>{"late.onEnter"})) << "adding to a running node enters at once";
  EXPECT_TRUE(late->isRunning());

  eventLog.clear();
  root->onExit();
  // Exit runs the parent's own handler first, then each child in order.
  EXPECT_EQ(eventLog, (std::vector<std::string>{"root.onExit", "child.onExit", "late.onExit"}));
  EXPECT_FALSE(child->parentRunningAtExit) << "the parent stops first";

  eventLog.clear();
  root->cleanup();
  EXPECT_EQ(eventLog, (std::vector<std::string>{"root.cleanup", "child.cleanup", "late.cleanup"}));
}

TEST_F(NodeTest, ActionsAndTimersWaitForEnter) {
  LogNode* node = LogNode::named("n");
  NodeProbe* action = NodeProbe::make(1.0f);
  node->runAction(action);
  node->schedule(CB_SEL(LogNode, tick));
  // `runAction` starts the action right away, but it stays paused until the node enters. The
  // scheduled tick waits too.
  EXPECT_EQ(action->target(), node) << "started at once";
  frame();
  frame();
  EXPECT_TRUE(action->seen.empty());
  EXPECT_TRUE(node->ticks.empty());

  node->onEnter();
  frame(0.25f);
  frame(0.25f);
  // After enter, the first update gives progress 0 and the next one 0.25.
  EXPECT_EQ(action->seen, (std::vector<float>{0.0f, 0.25f}));
  // Two frames after the enter produce a single tick.
  EXPECT_EQ(node->ticks.size(), 1u);
  // Cleanup before exit removes the action, so later frames add no progress.
  node->cleanup();
  node->onExit();
  frame();
  EXPECT_EQ(node->numberOfRunningActions(), 0u);
  EXPECT_EQ(action->seen.size(), 2u);
}

TEST_F(NodeTest, RemovingWithoutCleanupKeepsActionsForReAdding) {
  LogNode* parent = LogNode::named("P");
  LogNode* child = LogNode::named("c");
  parent->addChild(child);
  parent->onEnter();
  NodeProbe* action = NodeProbe::make(1.0f);
  child->runAction(action);
  frame(0.25f);
  frame(0.25f);

  {
    AutoreleasePool pool;
    Ref<LogNode> keep(child);
    parent->removeChild(child, false);
    frame(0.25f);
    // Removal without cleanup only exits the child, so the action is paused but kept.
    EXPECT_EQ(action->seen.size(), 2u) << "paused by onExit";
    parent->addChild(child);
  }
  frame(0.25f);
  // Re-adding to a running parent enters the child again, and the action resumes at 0.5 instead of
  // restarting.
  EXPECT_EQ(action->seen, (std::vector<float>{0.0f, 0.25f, 0.5f}));

  parent->removeChild(child, true);
  // With cleanup, removal also drops the child's actions.
  EXPECT_EQ(child->numberOfRunningActions(), 0u) << "cleanup removed it";
  parent->cleanup();
  parent->onExit();
}

TEST_F(NodeTest, ChildrenByTagAndRemoval) {
  LogNode* p = LogNode::named("P");
  LogNode* a = LogNode::named("a");
  LogNode* b = LogNode::named("b");
  LogNode* c = LogNode::named("c");
  p->addChild(a, 0, 7);
  p->addChild(b, 0, 7);
  p->addChild(c, 3, 9);
  // Tag 7 is shared by `a` and `b`. The first child added wins.
  EXPECT_EQ(p->getChildByTag(7), a);
  EXPECT_EQ(p->getChildByTag(42), nullptr);
  EXPECT_EQ(c->zOrder(), 3);

  // Quietly ignored: nil, a node with another parent, a foreign child.
  LogNode* other = LogNode::named("other");
  p->addChild(nullptr);
  // `a` already has a parent, so this add is ignored.
  other->addChild(a);
  EXPECT_EQ(a->parent(), p);
  EXPECT_EQ(other->children(), nullptr);
  p->removeChild(other, true);
  EXPECT_EQ(p->children()->count(), 3u);

  // Only the first match, `a`, goes. The lookup then finds `b`.
  p->removeChildByTag(7, true);
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_EQ(p->getChildByTag(7), b);
  b->removeFromParentAndCleanup(true);
  EXPECT_EQ(p->children()->count(), 1u);
  p->addChild(LogNode::named("d"));
  p->removeAllChildrenWithCleanup(true);
  EXPECT_EQ(p->children()->count(), 0u);
  EXPECT_EQ(c->parent(), nullptr);

  // A parent that goes first leaves no dangling parent link behind.
  Ref<LogNode> survivor(LogNode::named("s"));
  {
    AutoreleasePool pool;
    LogNode* shortLived = LogNode::named("short");
    // `shortLived` is freed when this pool drains. The Ref keeps `survivor` alive, and its parent
    // link must be cleared.
    shortLived->addChild(survivor);
  }
  EXPECT_EQ(survivor->parent(), nullptr);
}

namespace {

// A child that leaves its parent, once, as soon as it exits.
struct SelfRemover : LogNode {
  CB_OBJECT(SelfRemover)
 public:
  bool left = false;
  void onExit() override {
    LogNode::onExit();
    // `left` keeps a second exit from removing the node again.
    if (left) return;
    left = true;
    removeFromParentAndCleanup(true);
    // This is logged after the removal, so it only happens if the node is still alive at this
    // point.
    eventLog.push_back("still here");
  }
};

}  // namespace

TEST_F(NodeTest, AChildRemovingItselfDuringItsExitStaysAlive) {
  Ref<LogNode> p(LogNode::named("P"));
  SelfRemover* leaver;
  {
    AutoreleasePool pool;
    leaver = createAutoreleased<SelfRemover>();
    leaver->name = "leaver";
    p->addChild(leaver);
  }
  // The pool has drained, so without the parent's hold the node would be freed.
  EXPECT_EQ(leaver->retainCount(), 1u) << "only the parent holds it";
  p->onEnter();
  // The removal calls the child's exit, which removes the same child once more from inside that
  // call.
  p->removeChild(leaver, true);
  EXPECT_NE(std::find(eventLog.begin(), eventLog.end(), "still here"), eventLog.end());
  EXPECT_EQ(p->children()->count(), 0u);
  p->onExit();
}

namespace {

// A running parent with a self-remover, then a ticking sibling, then `more`.
LogNode* parentWithLeaverAndSibling(Ref<LogNode>& p, std::vector<std::string> more = {}) {
  // The pool drains at return, so only the parent holds the children after that. The caller's Ref
  // `p` holds the parent.
  AutoreleasePool pool;
  p = LogNode::named("P");
  SelfRemover* leaver = createAutoreleased<SelfRemover>();
  leaver->name = "leaver";
  p->addChild(leaver);
  LogNode* sibling = LogNode::named("sibling");
  p->addChild(sibling);
  for (const std::string& name : more) p->addChild(LogNode::named(name));
  // The sibling is scheduled after the enter, so it would tick on later frames unless exit or
  // cleanup stops it.
  p->onEnter();
  sibling->schedule(CB_SEL(LogNode, tick));
  return sibling;
}

}  // namespace

// A child that leaves on its own while all children are being removed must
// not make the walk skip its sibling: the sibling would keep running and keep
// a link to a parent that may be gone.
TEST_F(NodeTest, RemovingAllChildrenSurvivesAChildLeavingOnItsOwn) {
  Ref<LogNode> p;
  // The Ref keeps the sibling alive after the parent drops it, so its state can still be read.
  Ref<LogNode> sibling(parentWithLeaverAndSibling(p, {"last"}));
  p->removeAllChildrenWithCleanup(true);

  EXPECT_EQ(p->children()->count(), 0u);
  EXPECT_EQ(sibling->parent(), nullptr);
  EXPECT_FALSE(sibling->isRunning());
  EXPECT_NE(std::find(eventLog.begin(), eventLog.end(), "sibling.cleanup"), eventLog.end());
  // `last`, after the sibling, exits exactly once: no child is skipped or repeated.
  EXPECT_EQ(std::count(eventLog.begin(), eventLog.end(), "last.onExit"), 1);
  frame();
  frame();
  EXPECT_TRUE(sibling->ticks.empty()) << "cleanup unscheduled it";
  p->onExit();
}

// The same when the parent itself exits: the sibling after a child that
// leaves still exits, and so stops ticking.
TEST_F(NodeTest, ExitReachesEveryChildWhenOneLeavesOnItsOwn) {
  Ref<LogNode> p;
  LogNode* sibling = parentWithLeaverAndSibling(p);
  p->onExit();
  // The leaver removes itself with cleanup in the middle of the walk. The sibling after it still
  // gets its exit.
  EXPECT_EQ(eventLog, (std::vector<std::string>{"P.onEnter", "leaver.onEnter", "sibling.onEnter", "P.onExit",
                                                "leaver.onExit", "leaver.cleanup", "still here",
                                                "sibling.onExit"}));
  EXPECT_FALSE(sibling->isRunning());
  frame();
  frame();
  EXPECT_TRUE(sibling->ticks.empty()) << "paused by its exit";
  p->cleanup();
}

TEST_F(NodeTest, SwitchingManagersStopsWhatRanOnTheOldOnes) {
  LogNode* n = LogNode::named("n");
  n->onEnter();
  NodeProbe* action = NodeProbe::make(1.0f);
  n->runAction(action);
  n->schedule(CB_SEL(LogNode, tick));
  Ref<CCActionManager> manager = adopt(new CCActionManager());
  Ref<CCScheduler> scheduler = adopt(new CCScheduler());
  // Switching moves nothing across: the old manager no longer holds `n`'s action, and the old tick
  // stops.
  n->setActionManager(manager);
  n->setScheduler(scheduler);
  EXPECT_EQ(CCDirector::sharedDirector()->actionManager()->numberOfRunningActionsInTarget(n), 0u);
  frame();
  frame();
  EXPECT_TRUE(action->seen.empty());
  EXPECT_TRUE(n->ticks.empty());
  // The new scheduler drives what is scheduled from now on.
  n->schedule(CB_SEL(LogNode, tick));
  scheduler->update(0.1f);
  scheduler->update(0.1f);
  // As with the director's scheduler, two updates after scheduling give one tick.
  EXPECT_EQ(n->ticks.size(), 1u);
  // The shared director's managers are put back before the exit.
  n->setActionManager(CCDirector::sharedDirector()->actionManager());
  n->setScheduler(CCDirector::sharedDirector()->scheduler());
  n->onExit();
}

TEST_F(NodeTest, CameraIsMadeOnDemandAndMultipliedIn) {
  LogNode* n = LogNode::named("n");
  n->setPosition(CGPointMake(5, 0));
  CCCamera* cam = n->camera();
  // The camera is made on first request, and later requests return the same one.
  EXPECT_EQ(cam, n->camera());
  float x, y, z;
  cam->eyeX(&x, &y, &z);
  EXPECT_EQ(z, CCCamera::getZEye());
  EXPECT_FALSE(cam->dirty());

  matrixFreeAll();
  // `transform()` applies the node's transform, then the camera. A fresh camera adds nothing, so
  // only the x = 5 translation shows.
  n->transform();
  kmMat4 m;
  matrixGet(kMatrixModeModelView, &m);
  EXPECT_EQ(m.mat[12], 5);
  EXPECT_EQ(m.mat[14], 0) << "a fresh camera multiplies the identity";

  cam->setEyeX(0, 0, 10);
  EXPECT_TRUE(cam->dirty());
  matrixLoadIdentity();
  // A dirty camera builds its look-at from eye (0, 0, 10) toward the origin, which moves z by −10.
  // The flag is cleared afterwards.
  n->transform();
  matrixGet(kMatrixModeModelView, &m);
  EXPECT_FALSE(cam->dirty());
  EXPECT_NEAR(m.mat[12], 5, kTolerance);
  EXPECT_NEAR(m.mat[14], -10, kTolerance);
  EXPECT_NE(cam->description().find("center = (0.00,0.00,0.00)"), std::string::npos);
  matrixFreeAll();
}

TEST_F(NodeTest, ActiveGridWrapsTheSubtree) {
  struct LogGrid : CCNodeGrid {
    void beforeDraw() override { eventLog.push_back("before"); }
    void afterDraw(CCNode* target) override { eventLog.push_back("after " + static_cast<LogNode*>(target)->name); }
  };
  LogNode* p = LogNode::named("P");
  p->addChild(LogNode::named("c"));
  Ref<LogGrid> grid = adopt(new LogGrid());
  p->setGrid(grid);
  p->visit();
  EXPECT_EQ(eventLog, (std::vector<std::string>{"P", "c"})) << "an inactive grid changes nothing";
  grid->setActive(true);
  eventLog.clear();
  p->visit();
  // An active grid wraps the whole subtree: `beforeDraw` before the node's own draw, `afterDraw`
  // after its last child, with the node as target.
  EXPECT_EQ(eventLog, (std::vector<std::string>{"before", "P", "c", "after P"}));
}

namespace {

struct Leaver : LogNode {
  CB_OBJECT(Leaver)
 public:
  std::function<void(Leaver*)> whenDrawn;
  void draw() override {
    LogNode::draw();
    if (auto f = std::move(whenDrawn)) f(this);
    // Changing a member after the callback checks that the node is still alive, even if it left
    // the tree.
    name += "'";  // still alive after leaving
  }
};

}  // namespace

// A node may take itself, a sibling or its whole family out of the tree while
// it is drawn: what left is freed once the visit is over, never under it.
TEST_F(NodeTest, NodesLeavingWhileDrawnAreFreedAfterTheVisit) {
  const struct {
    const char* what;
    std::function<void(Leaver*)> leave;
    std::vector<std::string> drawn;
    int left;
  } rows[] = {
      // The sibling that slides into its place is drawn from the next frame.
      {"itself", [](Leaver* l) { l->removeFromParentAndCleanup(true); }, {"P", "leaver"}, 1},
      {"the sibling after it",
       [](Leaver* l) { l->parent()->removeChild(static_cast<CCNode*>(l->parent()->children()->lastObject()), true); },
       {"P", "leaver"}, 1},
      {"every child", [](Leaver* l) { l->parent()->removeAllChildrenWithCleanup(true); }, {"P", "leaver"}, 2},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    eventLog.clear();
    const int before = LogNode::alive;
    {
      Ref<LogNode> p(LogNode::named("P"));
      Leaver* leaver = createAutoreleased<Leaver>();
      leaver->name = "leaver";
      leaver->whenDrawn = r.leave;
      p->addChild(leaver);
      p->addChild(LogNode::named("b"));
      // Drained before the visit, so only `p` and its children hold the nodes.
      AutoreleasePool::drainCurrent();
      p->visit();
      std::vector<std::string> drawn;
      for (const std::string& e : eventLog)
        if (e.find('.') == std::string::npos) drawn.push_back(e);  // not the clean-up calls
      EXPECT_EQ(drawn, r.drawn);
      // P, the leaver and b make 3 new nodes. Those that left are already freed while `p` is still
      // in scope.
      EXPECT_EQ(LogNode::alive, before + 3 - r.left) << "freed once the visit ended";
    }
    // Clears anything autoreleased in this row before the next row counts `before`.
    AutoreleasePool::drainCurrent();
  }
}

TEST_F(NodeTest, ScenesFillTheWindow) {
  CCDirector* director = CCDirector::sharedDirector();
  const CGSize saved = director->winSize();
  director->reshapeProjection(CGSizeMake(480, 320));
  CCScene* scene = CCScene::node();
  // A new scene takes the window size.
  EXPECT_EQ(scene->contentSize(), CGSizeMake(480, 320));
  EXPECT_EQ(scene->anchorPoint(), CGPointMake(0.5f, 0.5f));
  EXPECT_TRUE(scene->ignoreAnchorPointForPosition());
  // The anchor is centred but ignored, so the scene's origin stays at its parent's origin.
  EXPECT_EQ(CGPointApplyAffineTransform(CGPointZero, scene->nodeToParentTransform()), CGPointZero);
  Ref<CCTransitionScene> transition = adopt(new CCTransitionScene());
  EXPECT_TRUE(transition->isKindOf<CCScene>());
  director->reshapeProjection(saved);
}

TEST_F(NodeTest, DirectorConversionsScaleAndActionsFirst) {
  CCDirector* director = CCDirector::sharedDirector();
  const CGSize saved = director->winSize();
  director->reshapeProjection(CGSizeMake(320, 480));
  CGPoint ui = director->convertToUI(CGPointMake(10.7f, 20.3f));
  EXPECT_FLOAT_EQ(ui.x, 10.7f);
  // Height 480: 480 − 20.3 = 459.7 comes back as 459, and x keeps its fraction.
  EXPECT_EQ(ui.y, 459);
  EXPECT_EQ(director->convertToGL(CGPointMake(1, 30)), CGPointMake(1, 450));
  director->setContentScaleFactor(2);
  // Scale 2 doubles the pixel size and sets the global factor. It is put back to 1 straight after.
  EXPECT_EQ(director->winSizeInPixels(), CGSizeMake(640, 960));
  EXPECT_EQ(globalContentScaleFactor, 2);
  director->setContentScaleFactor(1);
  EXPECT_NE(director->description().find("Size: 320 x 480"), std::string::npos) << director->description();

  // The action manager runs before the most urgent node update.
  struct Logging : CCActionInterval {
    void update(float) override { eventLog.push_back("action"); }
  };
  EarlyNode* early = createAutoreleased<EarlyNode>();
  early->onEnter();
  // Even at priority INT_MIN + 1, the node's update comes after the action manager's step.
  early->scheduleUpdateWithPriority(INT_MIN + 1);
  Ref<Logging> action = adopt(new Logging());
  action->initWithDuration(1);
  early->runAction(action);
  eventLog.clear();
  frame();
  EXPECT_EQ(eventLog, (std::vector<std::string>{"action", "update"}));
  // Cleanup before exit unschedules the update and drops the action from the shared director's
  // managers.
  early->cleanup();
  early->onExit();
  director->reshapeProjection(saved);
}

