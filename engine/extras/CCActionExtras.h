// Further actions: a speed wrapper, a follow action that keeps a node in
// view, spline paths over point arrays, and a tween of any float property
// registered by name.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/actions/CCActionInterval.h"
#include "engine/scene/CCNode.h"
#include "platform/foundation/Geometry.h"

namespace cb {

// Runs another action faster or slower.
class CCSpeed : public CCAction {
  CB_OBJECT(CCSpeed)
 public:
  static CCSpeed* actionWithAction(CCActionInterval* action, float speed);
  bool initWithAction(CCActionInterval* action, float speed);
  CCSpeed* copy() const override;
  void startWithTarget(Object* target) override;
  void stop() override;
  void step(float dt) override;
  bool isDone() const override;
  CCSpeed* reverse() const;
  float speed() const { return speed_; }
  void setSpeed(float speed) { speed_ = speed; }
  CCActionInterval* innerAction() const { return innerAction_.get(); }
  void setInnerAction(CCActionInterval* action);

 private:
  Ref<CCActionInterval> innerAction_;
  float speed_ = 0;
};

// Moves its target so that the followed node stays in the middle of the
// window, optionally kept within a world rectangle.
class CCFollow : public CCAction {
  CB_OBJECT(CCFollow)
 public:
  static CCFollow* actionWithTarget(CCNode* followedNode);
  static CCFollow* actionWithTarget(CCNode* followedNode, const CGRect& worldBoundary);
  bool initWithTarget(CCNode* followedNode);
  bool initWithTarget(CCNode* followedNode, const CGRect& worldBoundary);
  // A fresh follow action carrying only the tag.
  CCFollow* copy() const override;
  void step(float dt) override;
  bool isDone() const override;
  void stop() override;
  bool boundarySet() const { return boundarySet_; }
  void setBoundarySet(bool set) { boundarySet_ = set; }
  bool boundaryFullyCovered() const { return boundaryFullyCovered_; }
  float leftBoundary() const { return leftBoundary_; }
  float rightBoundary() const { return rightBoundary_; }
  float topBoundary() const { return topBoundary_; }
  float bottomBoundary() const { return bottomBoundary_; }

 private:
  Ref<CCNode> followedNode_;
  bool boundarySet_ = false;
  bool boundaryFullyCovered_ = false;
  CGPoint halfScreenSize_;
  CGPoint fullScreenSize_;
  float leftBoundary_ = 0, rightBoundary_ = 0, topBoundary_ = 0, bottomBoundary_ = 0;
};

// Control points of a spline; reads outside the ends give the end points.
class CCPointArray : public Object {
  CB_OBJECT(CCPointArray)
 public:
  static CCPointArray* arrayWithCapacity(unsigned capacity);
  bool init() override;  // capacity 50
  bool initWithCapacity(unsigned capacity);
  CCPointArray* copy() const override;

  void addControlPoint(CGPoint point);
  void insertControlPoint(CGPoint point, unsigned index);
  void replaceControlPoint(CGPoint point, unsigned index);
  void removeControlPointAtIndex(unsigned index);
  // The index is clamped into the points there are.
  CGPoint getControlPointAtIndex(long index) const;
  unsigned count() const { return static_cast<unsigned>(controlPoints_.size()); }
  // A new array of the points in reverse order (autoreleased).
  CCPointArray* reverse() const;
  void reverseInline();
  const std::vector<CGPoint>& controlPoints() const { return controlPoints_; }
  void setControlPoints(std::vector<CGPoint> points) { controlPoints_ = std::move(points); }

 private:
  std::vector<CGPoint> controlPoints_;
};

// The point on a cardinal spline through p1 and p2 at local time t.
CGPoint ccCardinalSplineAt(CGPoint p0, CGPoint p1, CGPoint p2, CGPoint p3, float tension, float t);

class CCCardinalSplineTo : public CCActionInterval {
  CB_OBJECT(CCCardinalSplineTo)
 public:
  static CCCardinalSplineTo* actionWithDuration(float duration, CCPointArray* points, float tension);
  virtual bool initWithDuration(float duration, CCPointArray* points, float tension);
  CCCardinalSplineTo* copy() const override;
  void startWithTarget(Object* target) override;
  void update(float t) override;
  CCActionInterval* reverse() const override;
  virtual void updatePosition(CGPoint position);
  CCPointArray* points() const { return points_.get(); }
  void setPoints(CCPointArray* points);
  float tension() const { return tension_; }

 protected:
  Ref<CCPointArray> points_;
  float deltaT_ = 0;
  float tension_ = 0;
};

// The same path relative to where the target is when it starts.
class CCCardinalSplineBy : public CCCardinalSplineTo {
  CB_OBJECT(CCCardinalSplineBy)
 public:
  static CCCardinalSplineBy* actionWithDuration(float duration, CCPointArray* points, float tension);
  CCCardinalSplineBy* copy() const override;
  void startWithTarget(Object* target) override;
  void updatePosition(CGPoint position) override;
  CCActionInterval* reverse() const override;

 protected:
  CGPoint startPosition_;
};

class CCCatmullRomTo : public CCCardinalSplineTo {
  CB_OBJECT(CCCatmullRomTo)
 public:
  static CCCatmullRomTo* actionWithDuration(float duration, CCPointArray* points);
  bool initWithDuration(float duration, CCPointArray* points);
  using CCCardinalSplineTo::initWithDuration;
  CCCatmullRomTo* copy() const override;
};

class CCCatmullRomBy : public CCCardinalSplineBy {
  CB_OBJECT(CCCatmullRomBy)
 public:
  static CCCatmullRomBy* actionWithDuration(float duration, CCPointArray* points);
  bool initWithDuration(float duration, CCPointArray* points);
  using CCCardinalSplineBy::initWithDuration;
  CCCatmullRomBy* copy() const override;
};

// Float properties that tweens can set by name. Nodes come with their
// transform and colour properties; other classes register their own.
class CCFloatProperties {
 public:
  using Setter = std::function<bool(Object* target, float value)>;
  // Replaces any earlier setter of the key.
  static void registerProperty(const std::string& key, Setter setter);
  // False (and nothing set) for an unknown key or a target that lacks it.
  static bool setValue(Object* target, const std::string& key, float value);
};

// Drives a float property from one value to another.
class CCActionTween : public CCActionInterval {
  CB_OBJECT(CCActionTween)
 public:
  static CCActionTween* actionWithDuration(float duration, const std::string& key, float from, float to);
  bool initWithDuration(float duration, const std::string& key, float from, float to);
  CCActionTween* copy() const override;
  void startWithTarget(Object* target) override;
  void update(float t) override;
  CCActionInterval* reverse() const override;
  const std::string& key() const { return key_; }

 private:
  std::string key_;
  float from_ = 0, to_ = 0, delta_ = 0;
  bool warned_ = false;  // an unknown property is reported once per run
};

}  // namespace cb
