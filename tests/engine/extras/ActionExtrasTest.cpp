/*
 * Tests the extra actions by starting each one on a bare node and calling update or step by hand,
 * then reading the node's position, scale, opacity or camera. It covers cardinal and Catmull-Rom
 * splines and their control-point arrays, following a node inside optional world bounds, speed
 * scaling, tweening a property looked up by name, and orbiting the camera. The fixture attaches a
 * 480 x 320 view, and the follow expectations are worked out from that window size.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/extras/CCActionCamera.h"
#include "engine/extras/CCActionExtras.h"
#include "engine/scene/CCCamera.h"
#include "engine/scene/CCDirector.h"
#include "engine/scene/CCLayer.h"
#include "tests/engine/extras/ExtrasSupport.h"

using namespace cb;

namespace {

CCPointArray* points(std::initializer_list<CGPoint> list) {
  CCPointArray* a = CCPointArray::arrayWithCapacity(4);
  for (CGPoint p : list) a->addControlPoint(p);
  return a;
}

void expectPoint(CGPoint actual, CGPoint expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4);
  EXPECT_NEAR(actual.y, expected.y, 1e-4);
}

class ActionExtras : public test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    attachView(480, 320);
  }
};

TEST_F(ActionExtras, SplineTableAtChosenTimes) {
  const CGPoint P[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  CCPointArray* path = points({P[0], P[1], P[2], P[3]});
  CCNode* node = CCNode::node();
  struct Row {
    float tension;
    float t;
    int a, b, c, d;  // the control points used
    float local;
  };
  // The rows fit one step of 1/4 per control point. For t = 0.375, 4 * t = 1.5, so p = 1 with
  // local 0.5 and neighbours 0..3. For t = 0.8 it is 3.2, so p = 3 with local 0.2, and indices
  // past the end clamp to 3.
  const Row rows[] = {
      {0.5f, 0, 0, 0, 1, 2, 0},       // index -1 clamps to 0
      {0.5f, 0.375f, 0, 1, 2, 3, 0.5f},
      {0.5f, 0.8f, 2, 3, 3, 3, 0.2f},
      {0.5f, 1, 2, 3, 3, 3, 1},       // t = 1 takes the last point as p
      {1, 0.25f, 0, 1, 2, 3, 0},      // tension 1: Hermite weights only, through P1
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.t);
    Ref<CCCardinalSplineTo> spline(CCCardinalSplineTo::actionWithDuration(2, path, row.tension));
    spline->startWithTarget(node);
    spline->update(row.t);
    // The expected point comes from the same free function on the listed points, so the table
    // checks which points and local time the action picks, not the curve formula.
    expectPoint(node->position(), ccCardinalSplineAt(P[row.a], P[row.b], P[row.c], P[row.d], row.tension, row.local));
  }
  // With tension 1 the curve runs through the inner pair: local 0 lands on P1 and local 1 on P2.
  expectPoint(ccCardinalSplineAt(P[0], P[1], P[2], P[3], 1, 0), P[1]);
  expectPoint(ccCardinalSplineAt(P[0], P[1], P[2], P[3], 1, 1), P[2]);
  EXPECT_EQ(CCCardinalSplineTo::actionWithDuration(1, CCPointArray::arrayWithCapacity(1), 0), nullptr);
}

TEST_F(ActionExtras, RelativeSplinesAndTheirReverse) {
  CCNode* node = CCNode::node();
  node->setPosition(CGPointMake(5, 5));
  Ref<CCCatmullRomBy> by(CCCatmullRomBy::actionWithDuration(1, points({{0, 0}, {10, 0}, {10, 10}})));
  EXPECT_FLOAT_EQ(by->tension(), 0.5f);
  by->startWithTarget(node);
  by->update(1);
  // By-splines are relative to the start, so the last point (10, 10) plus the start (5, 5) ends at
  // (15, 15).
  expectPoint(node->position(), CGPointMake(15, 15));
  Ref<CCCardinalSplineBy> back(static_cast<CCCardinalSplineBy*>(by->reverse()));
  ASSERT_NE(back.get(), nullptr);
  EXPECT_TRUE(back->isKindOf<CCCatmullRomBy>());
  // The reverse lists the points backwards, each minus the old last point. (10, 10), (10, 0), (0,
  // 0) become (0, 0), (0, -10), (-10, -10), which brings the node from (15, 15) back to (5, 5).
  const std::vector<CGPoint> expected = {{0, 0}, {0, -10}, {-10, -10}};
  ASSERT_EQ(back->points()->count(), 3u);
  for (size_t i = 0; i < 3; ++i) expectPoint(back->points()->controlPoints()[i], expected[i]);
  back->startWithTarget(node);
  back->update(1);
  expectPoint(node->position(), CGPointMake(5, 5));
}

TEST_F(ActionExtras, PointArrayEditsAndClamps) {
  CCPointArray* a = points({{1, 1}, {2, 2}, {3, 3}});
  expectPoint(a->getControlPointAtIndex(-4), CGPointMake(1, 1));
  expectPoint(a->getControlPointAtIndex(9), CGPointMake(3, 3));
  // Trace: [1, 2, 3] becomes [0, 1, 2, 3], then [0, 1, 2, 9], then [0, 2, 9].
  a->insertControlPoint(CGPointMake(0, 0), 0);
  a->replaceControlPoint(CGPointMake(9, 9), 3);
  a->removeControlPointAtIndex(1);
  EXPECT_EQ(a->count(), 3u);
  expectPoint(a->reverse()->getControlPointAtIndex(0), CGPointMake(9, 9));
  // reverse() leaves a untouched and reverseInline changes a alone, so the copy taken here still
  // starts at (0, 0).
  Ref<CCPointArray> c = adopt(a->copy());
  a->reverseInline();
  expectPoint(a->getControlPointAtIndex(0), CGPointMake(9, 9));
  expectPoint(c->getControlPointAtIndex(0), CGPointMake(0, 0));
}

TEST_F(ActionExtras, FollowTable) {
  CCNode* followed = CCNode::node();
  followed->setPosition(CGPointMake(100, 50));
  struct Row {
    bool bounded;
    CGRect world;
    CGPoint expected;
    bool covered;
  };
  // The followed node sits at (100, 50) and the window centre at (240, 160), so without bounds the
  // target moves by (140, 110). The 200-wide world is centred by (480 - 200) / 2 = 140. Its y, and
  // both axes of the 2000-wide world, are held at 0 so the world's bottom and left edges stay on
  // the window's.
  const Row rows[] = {
      {false, {}, {140, 110}, false},
      {true, CGRectMake(0, 0, 480, 320), {0, 0}, true},                // the window exactly: never moves
      {true, CGRectMake(0, 0, 200, 1000), {140, 0}, false},            // narrower: centred across
      {true, CGRectMake(0, 0, 2000, 1000), {0, 0}, false},             // clamped at the left and bottom edges
  };
  for (const Row& row : rows) {
    CCNode* target = CCNode::node();
    Ref<CCFollow> follow(row.bounded ? CCFollow::actionWithTarget(followed, row.world)
                                     : CCFollow::actionWithTarget(followed));
    EXPECT_EQ(follow->boundaryFullyCovered(), row.covered);
    follow->startWithTarget(target);
    follow->step(1.0f / 60);
    expectPoint(target->position(), row.expected);
  }
  Ref<CCFollow> f(CCFollow::actionWithTarget(followed, CGRectMake(0, 0, 200, 1000)));
  EXPECT_FLOAT_EQ(f->leftBoundary(), 140);
  EXPECT_FLOAT_EQ(f->rightBoundary(), 140);
  EXPECT_TRUE(f->isDone());  // the followed node is not running
  f->setTag(4);
  // The copy keeps the tag but reports no boundary set.
  Ref<CCFollow> copy = adopt(f->copy());
  EXPECT_EQ(copy->tag(), 4);
  EXPECT_FALSE(copy->boundarySet());
}

TEST_F(ActionExtras, SpeedRunsItsInnerActionFaster) {
  CCNode* node = CCNode::node();
  Ref<CCSpeed> speed(CCSpeed::actionWithAction(CCMoveBy::actionWithDuration(1, CGPointMake(60, 0)), 2));
  speed->startWithTarget(node);
  int steps = 0;
  while (!speed->isDone() && steps < 100) {
    speed->step(1.0f / 60);
    ++steps;
  }
  // Speed 2 turns the 1 s move into 0.5 s, which is 30 frames of 1/60 s; the tolerance covers
  // float accumulation.
  EXPECT_NEAR(steps, 31, 1);  // half a second, plus the starting step
  expectPoint(node->position(), CGPointMake(60, 0));
  Ref<CCSpeed> back(speed->reverse());
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(back->speed(), 2);
}

TEST_F(ActionExtras, TweenDrivesANamedProperty) {
  CCLayerColor* layer = CCLayerColor::layerWithColor(ccc4(0, 0, 0, 255));
  Ref<CCActionTween> tween(CCActionTween::actionWithDuration(1, "scale", 10, 20));
  tween->startWithTarget(layer);
  tween->update(0.5f);
  EXPECT_FLOAT_EQ(layer->scale(), 15);
  // The reverse runs from 20 back to 10, so at time 0 it reads 20.
  Ref<CCActionInterval> back(tween->reverse());
  back->startWithTarget(layer);
  back->update(0);
  EXPECT_FLOAT_EQ(layer->scale(), 20);
  Ref<CCActionTween> opacity(CCActionTween::actionWithDuration(1, "opacity", 0, 255));
  opacity->startWithTarget(layer);
  opacity->update(0.5f);
  // Halfway to 255 is 127.5 and the byte reads 127, so the fraction is dropped.
  EXPECT_EQ(layer->opacity(), 127);
  // The setter's return value is what setValue reports: true only when the target is a node.
  CCFloatProperties::registerProperty("zOrder", [](Object* t, float v) {
    auto* n = dynamic_cast<CCNode*>(t);
    if (n) n->setZOrder(static_cast<int>(v));
    return n != nullptr;
  });
  EXPECT_TRUE(CCFloatProperties::setValue(layer, "zOrder", 3));
  EXPECT_EQ(layer->zOrder(), 3);
  // An unregistered name, or a registered one on an object that is not a node, makes setValue
  // return false.
  EXPECT_FALSE(CCFloatProperties::setValue(layer, "nonsense", 1));
  Ref<Object> plain = adopt(new Object());
  EXPECT_FALSE(CCFloatProperties::setValue(plain.get(), "scale", 1));
}

TEST_F(ActionExtras, OrbitCameraAndCamera) {
  CCNode* node = CCNode::node();
  CCCamera* camera = node->camera();
  EXPECT_FALSE(camera->dirty());
  Ref<CCOrbitCamera> orbit(CCOrbitCamera::actionWithDuration(1, 1, 0, 0, 90, 0, 0));
  orbit->startWithTarget(node);
  orbit->update(1);  // eye turned a quarter round onto the x axis
  float x = 0, y = 0, z = 0;
  camera->eyeX(&x, &y, &z);
  // A quarter turn puts the eye on the x axis at the camera's eye distance, so x equals getZEye()
  // and z drops to 0.
  EXPECT_NEAR(x, CCCamera::getZEye(), 1e-9);
  EXPECT_NEAR(z, 0, 1e-9);
  EXPECT_TRUE(camera->dirty());
  float radius = 0, zenith = 0, azimuth = 0;
  orbit->sphericalRadius(&radius, &zenith, &azimuth);
  EXPECT_NEAR(radius, 1, 1e-4);
  EXPECT_NEAR(zenith, 3.14159265f / 2, 1e-4);
  EXPECT_NEAR(azimuth, 0, 1e-4);
  Ref<CCActionInterval> back(orbit->reverse());
  EXPECT_TRUE(back->isKindOf<CCReverseTime>());
}

}  // namespace
