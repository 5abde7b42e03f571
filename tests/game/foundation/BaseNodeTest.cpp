// Base nodes: touch registration follows the node into and out of the
// running scene, exactly once; positions in the node's terms; the overlay.
#include <gtest/gtest.h>

#include "engine/gl/CCGLView.h"
#include "engine/touch/CCTouchHandler.h"
#include "game/foundation/TrovNode.h"
#include "tests/game/foundation/GameFixture.h"

namespace cb {
namespace {

// Node tests run against the fixture's director and scene, so touch registration goes through its
// real dispatcher.
class BaseNodeTest : public test::GameTest {
 protected:
  CCTouchDispatcher* dispatcher() { return director_->touchDispatcher(); }
  // Registrations of `o` with the dispatcher, once pending changes are applied.
  bool registered(Object* o) {
    // Each call advances one frame, so repeated checks also advance the scene.
    stepFrames(1);
    return dispatcher()->findHandler(o) != nullptr;
  }
};

// The cases are the same for all three node kinds. Only the node that asked for touch registers on
// entering the scene, and removing it unregisters it.
TEST_F(BaseNodeTest, RegistrationLivesFromEnterToExit) {
  AutoreleasePool pool;
  struct Case {
    const char* name;
    // The lambdas capture nothing, so they convert to this plain function pointer.
    CCNode* (*make)(bool touch);
  } cases[] = {
      {"layer",
       [](bool touch) -> CCNode* {
         TrovLayer* l = TrovLayer::node();
         if (touch) l->enableTouchOnEnter();
         return l;
       }},
      {"color layer",
       [](bool touch) -> CCNode* {
         TrovLayerColor* l = TrovLayerColor::node();
         if (touch) l->enableTouchOnEnter();
         return l;
       }},
      {"sprite",
       [](bool touch) -> CCNode* {
         TrovSprite* s = TrovSprite::node();
         if (touch) s->enableTouchOnEnter();
         return s;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCNode* plain = c.make(false);
    CCNode* touchy = c.make(true);
    scene_->addChild(plain);
    scene_->addChild(touchy);
    EXPECT_FALSE(registered(plain));
    EXPECT_TRUE(registered(touchy));
    touchy->removeFromParentAndCleanup(true);  // cleanup, then onExit
    EXPECT_FALSE(registered(touchy));
    // The flag is spent: entering again does not register.
    scene_->addChild(touchy);
    EXPECT_FALSE(registered(touchy));
    touchy->removeFromParentAndCleanup(true);
    plain->removeFromParentAndCleanup(true);
  }
}

// A manual onExit clears both the on-enter flag and touch enabling, and unregisters the layer.
// onEnter is then called again so the removal below exits an entered node.
TEST_F(BaseNodeTest, LayersAlsoRegisterAsStandardHandlersAndLeaveCleanly) {
  AutoreleasePool pool;
  TrovLayer* layer = TrovLayer::node();
  layer->enableTouchOnEnter();
  scene_->addChild(layer);
  EXPECT_TRUE(layer->isTouchEnabled());
  EXPECT_TRUE(registered(layer));
  layer->onExit();
  EXPECT_FALSE(layer->isTouchEnabledOnEnter());
  EXPECT_FALSE(layer->isTouchEnabled());
  EXPECT_FALSE(registered(layer));
  layer->onEnter();  // back for the removal below
  layer->removeFromParentAndCleanup(true);
  EXPECT_FALSE(registered(layer));
}

// The view's multi-touch switch follows the layer: on when it enters and off when it leaves. The
// layer's own flag is cleared after it leaves.
TEST_F(BaseNodeTest, MultiTouchFollowsTheNode) {
  AutoreleasePool pool;
  CCGLView* view = director_->view();
  EXPECT_FALSE(view->isMultipleTouchEnabled());
  TrovLayer* hud = TrovLayer::node();
  hud->enableMultiTouchOnEnter();
  scene_->addChild(hud);
  EXPECT_TRUE(view->isMultipleTouchEnabled());
  hud->removeFromParentAndCleanup(true);
  EXPECT_FALSE(view->isMultipleTouchEnabled());
  EXPECT_FALSE(hud->isMultiTouchEnabledOnEnter());
}

// A touchable sprite that records what it got.
struct Claimer : TrovSprite {
  CB_OBJECT(Claimer)
 public:
  int began = 0;
  // This claims every touch, so a claimer asked earlier swallows the touch before later handlers
  // see it.
  bool ccTouchBegan(CCTouch*, CCTouchEvent*) override {
    ++began;
    return true;
  }
};

// The plain sprite is asked first but does not claim, so the touch reaches the claimer below it. A
// later claimer, asked first, then swallows the next tap.
TEST_F(BaseNodeTest, ASpriteThatDoesNotOverrideClaimsNothing) {
  AutoreleasePool pool;
  TrovSprite* plain = TrovSprite::node();
  plain->enableTouchOnEnter();
  Claimer* below = createAutoreleased<Claimer>();
  below->enableTouchOnEnter();
  scene_->addChild(below);
  scene_->addChild(plain);  // registered later: asked first at equal priority
  stepFrames(1);
  tap(CGPointMake(10, 10), CGPointMake(10, 10));
  EXPECT_EQ(below->began, 1) << "the plain sprite let the touch through";

  // The first that claims swallows: a second claimer never sees it.
  Claimer* top = createAutoreleased<Claimer>();
  top->enableTouchOnEnter();
  scene_->addChild(top);
  stepFrames(1);
  tap(CGPointMake(10, 10), CGPointMake(10, 10));
  EXPECT_EQ(top->began, 1);
  EXPECT_EQ(below->began, 1);
}

TEST_F(BaseNodeTest, PointsInTheNodesTerms) {
  AutoreleasePool pool;
  TrovLayerColor* node = TrovLayerColor::node();
  node->setPosition(CGPointMake(100, 50));
  node->setScale(3);
  node->setAnchorPoint(CGPointMake(0.2f, 0.7f));
  // The result (30, 30) is the location minus the position (130 - 100, 80 - 50), so here neither
  // the scale of 3 nor the anchor changes it.
  CGPoint p = node->myPointAtLocationPoint(CGPointMake(130, 80));
  EXPECT_FLOAT_EQ(p.x, 30);
  EXPECT_FLOAT_EQ(p.y, 30);

  // Before any move the moved offset is zero. convertToUI turns the GL point into the UI
  // coordinates a touch holds, so the move from (40, 60) to (45, 52) reads back as (5, -8).
  Ref<CCTouch> t(touchAt(CGPointMake(40, 60)));
  CGPoint still = node->movedPointAtTouch(t);
  EXPECT_FLOAT_EQ(still.x, 0);
  EXPECT_FLOAT_EQ(still.y, 0);
  t->update(director_->convertToUI(CGPointMake(45, 52)), CCTouchPhase::Moved, 0);
  CGPoint moved = node->movedPointAtTouch(t);
  EXPECT_FLOAT_EQ(moved.x, 5);
  EXPECT_FLOAT_EQ(moved.y, -8);
  CGPoint where = node->locationPointAtTouch(t);
  EXPECT_FLOAT_EQ(where.x, 45);
  EXPECT_FLOAT_EQ(where.y, 52);
}

// An overlay delegate that only counts how often the overlay asks it to draw.
struct CountingOverlay : TrovNode {
  CB_OBJECT(CountingOverlay)
 public:
  int draws = 0;
  void drawFromTrovDebugDraw(TrovDebugDraw*) override { ++draws; }
};

TEST_F(BaseNodeTest, TheOverlayDrawsAboveOrdinaryChildren) {
  AutoreleasePool pool;
  CountingOverlay* node = createAutoreleased<CountingOverlay>();
  // A child at z 999 is the highest ordinary child, so it shows that the overlay goes above it.
  node->addChild(CCNode::node(), 999);
  scene_->addChild(node);
  stepFrames(1);
  EXPECT_EQ(node->draws, 0) << "no overlay without addDebugDraw";
  node->addDebugDraw();
  CCNode* last = static_cast<CCNode*>(node->children()->lastObject());
  // The overlay is added last, at z 1000, with the node as its delegate, so it draws once per
  // frame after the ordinary children.
  EXPECT_EQ(last->zOrder(), 1000);
  EXPECT_EQ(static_cast<TrovDebugDraw*>(last)->delegate(), node);
  stepFrames(2);
  EXPECT_EQ(node->draws, 2);
  // The colour layer's marker draws through the real primitives.
  TrovLayerColor* marker = TrovLayerColor::node();
  marker->addDebugDraw();
  scene_->addChild(marker);
  stepFrames(1);
}

}  // namespace
}  // namespace cb
