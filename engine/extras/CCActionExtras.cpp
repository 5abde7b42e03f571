/*
 * Implements four groups of actions. CCSpeed forwards start, stop, step and isDone to an inner
 * interval action, and scales each step's dt by its speed. CCFollow moves its own target each step
 * so the followed node appears at the window centre, clamped to bounds worked out at init when a
 * world rectangle is given. The cardinal spline actions sample a CCPointArray four points at a
 * time with clamped indices, and the By variants add the target's start position. CCActionTween
 * writes interpolated values through a process-wide registry of setters keyed by name.
 */
#include "engine/extras/CCActionExtras.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "engine/actions/detail/ActionSupport.h"
#include "engine/base/PointMath.h"
#include "engine/scene/CCDirector.h"
#include "engine/scene/CCProtocols.h"

namespace cb {

// ---- speed ----------------------------------------------------------------------

CCSpeed* CCSpeed::actionWithAction(CCActionInterval* action, float speed) {
  return createAutoreleased<CCSpeed>([&](CCSpeed* a) { return a->initWithAction(action, speed); });
}

bool CCSpeed::initWithAction(CCActionInterval* action, float speed) {
  // A null inner action fails init, and setInnerAction ignores null too, so the forwarding methods
  // below rely on innerAction_ having been set by a successful init.
  if (!action || !CCAction::init()) return false;
  innerAction_ = Ref<CCActionInterval>(action);
  speed_ = speed;
  return true;
}

void CCSpeed::setInnerAction(CCActionInterval* action) {
  if (action) innerAction_ = Ref<CCActionInterval>(action);
}

CCSpeed* CCSpeed::copy() const {
  // The inner action is copied as well, so the copy and the original do not share inner step
  // state.
  Ref<CCActionInterval> inner = adopt(static_cast<CCActionInterval*>(innerAction_->copy()));
  return detail::newAction<CCSpeed>([&](CCSpeed* a) { return a->initWithAction(inner.get(), speed_); });
}

void CCSpeed::startWithTarget(Object* target) {
  CCAction::startWithTarget(target);
  innerAction_->startWithTarget(target);
}

void CCSpeed::stop() {
  // The inner action is stopped before the wrapper's own stop runs.
  innerAction_->stop();
  CCAction::stop();
}

// Speed scales the time given to the inner action, not its duration. With speed 2, a 1 s inner
// action finishes after 0.5 s of steps; with speed 0 it never advances.
void CCSpeed::step(float dt) { innerAction_->step(dt * speed_); }
bool CCSpeed::isDone() const { return innerAction_->isDone(); }

CCSpeed* CCSpeed::reverse() const {
  // The inner reverse must be an interval action; any other result, including null, makes this
  // return null.
  auto* back = dynamic_cast<CCActionInterval*>(innerAction_->reverse());
  return back ? actionWithAction(back, speed_) : nullptr;
}

// ---- follow ---------------------------------------------------------------------

CCFollow* CCFollow::actionWithTarget(CCNode* followedNode) {
  return createAutoreleased<CCFollow>([&](CCFollow* a) { return a->initWithTarget(followedNode); });
}

CCFollow* CCFollow::actionWithTarget(CCNode* followedNode, const CGRect& worldBoundary) {
  return createAutoreleased<CCFollow>([&](CCFollow* a) { return a->initWithTarget(followedNode, worldBoundary); });
}

bool CCFollow::initWithTarget(CCNode* followedNode) {
  if (!CCAction::init()) return false;
  followedNode_ = Ref<CCNode>(followedNode);
  boundarySet_ = false;
  boundaryFullyCovered_ = false;
  // The window size is read once at init, so a later reshape does not change the centre that step
  // uses.
  const CGSize win = CCDirector::sharedDirector()->winSize();
  fullScreenSize_ = CGPointMake(win.width, win.height);
  halfScreenSize_ = CGPointMake(win.width * 0.5f, win.height * 0.5f);
  return true;
}

bool CCFollow::initWithTarget(CCNode* followedNode, const CGRect& rect) {
  if (!initWithTarget(followedNode)) return false;
  boundarySet_ = true;
  // The bounds are limits on the target's position, which moves opposite to the followed node.
  // Example: world (0, 0, 1000, 800) in a 480 x 320 window gives left -520, right 0, top 0 and
  // bottom -480.
  leftBoundary_ = -((rect.origin.x + rect.size.width) - fullScreenSize_.x);
  rightBoundary_ = -rect.origin.x;
  topBoundary_ = -rect.origin.y;
  bottomBoundary_ = -((rect.origin.y + rect.size.height) - fullScreenSize_.y);
  // A world narrower (or lower) than the window centres the target on that axis.
  if (rightBoundary_ < leftBoundary_) rightBoundary_ = leftBoundary_ = (leftBoundary_ + rightBoundary_) / 2;
  if (topBoundary_ < bottomBoundary_) topBoundary_ = bottomBoundary_ = (topBoundary_ + bottomBoundary_) / 2;
  // When both axes have collapsed, step returns before setting any position, so the target is
  // never moved.
  if (topBoundary_ == bottomBoundary_ && leftBoundary_ == rightBoundary_) boundaryFullyCovered_ = true;
  return true;
}

CCFollow* CCFollow::copy() const {
  Ref<CCFollow> c = adopt(new CCFollow());
  // Only the tag carries over. The copy has no followed node, so its step does nothing and its
  // isDone stays false.
  if (!c->CCAction::init()) return nullptr;
  c->setTag(tag_);
  return c.detach();
}

void CCFollow::step(float) {
  CCNode* target = detail::nodeTarget(target_);
  if (!target || !followedNode_) return;
  const CGPoint followed = followedNode_->position();
  // Example: a 480 x 320 window (half 240, 160) and a followed node at (300, 100) give the target
  // position (-60, 60).
  const CGPoint pos = CGPointMake(halfScreenSize_.x - followed.x, halfScreenSize_.y - followed.y);
  if (!boundarySet_) {
    target->setPosition(pos);
    return;
  }
  if (boundaryFullyCovered_) return;
  // init keeps left <= right and bottom <= top, so each axis here is clamped between its two
  // bounds.
  target->setPosition(CGPointMake(clampFloat(pos.x, leftBoundary_, rightBoundary_),
                                  clampFloat(pos.y, bottomBoundary_, topBoundary_)));
}

// The action is done once the followed node stops running; without a followed node it never
// finishes on its own.
bool CCFollow::isDone() const { return followedNode_ && !followedNode_->isRunning(); }

void CCFollow::stop() {
  // The target is cleared first, so any later step finds no node and returns.
  target_ = nullptr;
  CCAction::stop();
}

// ---- point arrays ---------------------------------------------------------------

namespace {
// These capacities only reserve storage; either way the array starts with no points.
constexpr unsigned kDefaultPointCapacity = 50;
constexpr unsigned kCopyPointCapacity = 10;
}  // namespace

CCPointArray* CCPointArray::arrayWithCapacity(unsigned capacity) {
  return createAutoreleased<CCPointArray>([&](CCPointArray* a) { return a->initWithCapacity(capacity); });
}

bool CCPointArray::init() { return initWithCapacity(kDefaultPointCapacity); }

bool CCPointArray::initWithCapacity(unsigned capacity) {
  // Reinitialising drops every existing point.
  controlPoints_.clear();
  controlPoints_.reserve(capacity);
  return true;
}

CCPointArray* CCPointArray::copy() const {
  Ref<CCPointArray> c = adopt(new CCPointArray());
  c->initWithCapacity(kCopyPointCapacity);
  // The copy reserves 10, then takes the whole point list by assignment, so a point list of any
  // length is copied in full.
  c->controlPoints_ = controlPoints_;
  return c.detach();
}

void CCPointArray::addControlPoint(CGPoint point) { controlPoints_.push_back(point); }

void CCPointArray::insertControlPoint(CGPoint point, unsigned index) {
  // Indices past the end append: index 7 on 3 points inserts at position 3.
  controlPoints_.insert(controlPoints_.begin() + std::min<size_t>(index, controlPoints_.size()), point);
}

void CCPointArray::replaceControlPoint(CGPoint point, unsigned index) {
  // An index outside the points is ignored here and in removeControlPointAtIndex; neither grows
  // nor shrinks the array.
  if (index < controlPoints_.size()) controlPoints_[index] = point;
}

void CCPointArray::removeControlPointAtIndex(unsigned index) {
  if (index < controlPoints_.size()) controlPoints_.erase(controlPoints_.begin() + index);
}

CGPoint CCPointArray::getControlPointAtIndex(long index) const {
  // An empty array reads as the origin for every index.
  if (controlPoints_.empty()) return CGPointMake(0, 0);
  const long last = static_cast<long>(controlPoints_.size()) - 1;
  // Clamping lets the spline ask for p - 1 and p + 2 at the ends: with 4 points, index -1 reads
  // point 0 and index 5 reads point 3.
  return controlPoints_[static_cast<size_t>(std::clamp(index, 0L, last))];
}

CCPointArray* CCPointArray::reverse() const {
  Ref<CCPointArray> c = adopt(new CCPointArray());
  c->initWithCapacity(count());
  c->controlPoints_.assign(controlPoints_.rbegin(), controlPoints_.rend());
  return autoreleased(c.detach());
}

void CCPointArray::reverseInline() { std::reverse(controlPoints_.begin(), controlPoints_.end()); }

// ---- splines --------------------------------------------------------------------

CGPoint ccCardinalSplineAt(CGPoint p0, CGPoint p1, CGPoint p2, CGPoint p3, float tension, float t) {
  // The four weights sum to 1 for every t, so four equal points give that point back. At t = 0 the
  // weights are (0, 1, 0, 0) and at t = 1 they are (0, 0, 1, 0), so each segment runs from p1 to
  // p2. With tension 1, s is zero and the blend between p1 and p2 has zero slope at both ends.
  const float t2 = t * t;
  const float t3 = t2 * t;
  const float s = (1 - tension) / 2;
  const float b1 = s * ((-t3 + (2 * t2)) - t);
  const float b2 = s * (-t3 + t2) + (2 * t3 - 3 * t2 + 1);
  const float b3 = s * (t3 - 2 * t2 + t) + (-2 * t3 + 3 * t2);
  const float b4 = s * (t3 - t2);
  return CGPointMake(p0.x * b1 + p1.x * b2 + p2.x * b3 + p3.x * b4, p0.y * b1 + p1.y * b2 + p2.y * b3 + p3.y * b4);
}

CCCardinalSplineTo* CCCardinalSplineTo::actionWithDuration(float duration, CCPointArray* points, float tension) {
  return createAutoreleased<CCCardinalSplineTo>(
      [&](CCCardinalSplineTo* a) { return a->initWithDuration(duration, points, tension); });
}

bool CCCardinalSplineTo::initWithDuration(float duration, CCPointArray* points, float tension) {
  // A spline needs a point to run through.
  if (!points || points->count() == 0) return false;
  if (!CCActionInterval::initWithDuration(duration)) return false;
  points_ = Ref<CCPointArray>(points);
  tension_ = tension;
  return true;
}

void CCCardinalSplineTo::setPoints(CCPointArray* points) {
  // Null or empty arrays are ignored, which keeps the non-empty rule that init sets up.
  if (points && points->count() > 0) points_ = Ref<CCPointArray>(points);
}

CCCardinalSplineTo* CCCardinalSplineTo::copy() const {
  Ref<CCPointArray> points = adopt(points_->copy());
  return detail::newAction<CCCardinalSplineTo>(
      [&](CCCardinalSplineTo* a) { return a->initWithDuration(duration_, points.get(), tension_); });
}

void CCCardinalSplineTo::startWithTarget(Object* target) {
  CCActionInterval::startWithTarget(target);
  // Each control point gets an equal share of normalised time: 4 points give deltaT_ 0.25.
  deltaT_ = 1.0f / static_cast<float>(points_->count());
}

void CCCardinalSplineTo::update(float t) {
  long p;
  float lt;
  // At t = 1, p is the last index and lt is 1, so the blend ends on index p + 1, which clamps to
  // the last point.
  if (t == 1) {
    p = static_cast<long>(points_->count()) - 1;
    lt = 1;
  } else {
    // Example with 4 points: t = 0.6 gives p = 2 and lt = (0.6 - 0.5) / 0.25 = 0.4, a point
    // between points 2 and 3, with points 1 and 4 (clamped to 3) as neighbours.
    p = static_cast<long>(static_cast<unsigned>(t / deltaT_));
    lt = (t - deltaT_ * static_cast<float>(p)) / deltaT_;
  }
  const CGPoint pos =
      ccCardinalSplineAt(points_->getControlPointAtIndex(p - 1), points_->getControlPointAtIndex(p),
                         points_->getControlPointAtIndex(p + 1), points_->getControlPointAtIndex(p + 2), tension_, lt);
  // updatePosition is virtual so the By variants can offset the point before it is set.
  updatePosition(pos);
}

void CCCardinalSplineTo::updatePosition(CGPoint position) {
  if (CCNode* node = detail::nodeTarget(target_)) node->setPosition(position);
}

CCActionInterval* CCCardinalSplineTo::reverse() const {
  // The reversed action keeps this one's duration and tension and swaps in the points in reverse
  // order.
  CCPointArray* back = points_->reverse();
  Ref<CCCardinalSplineTo> a = adopt(static_cast<CCCardinalSplineTo*>(copy()));
  if (!a) return nullptr;
  a->setPoints(back);
  return autoreleased(a.detach());
}

CCCardinalSplineBy* CCCardinalSplineBy::actionWithDuration(float duration, CCPointArray* points, float tension) {
  return createAutoreleased<CCCardinalSplineBy>(
      [&](CCCardinalSplineBy* a) { return a->initWithDuration(duration, points, tension); });
}

CCCardinalSplineBy* CCCardinalSplineBy::copy() const {
  Ref<CCPointArray> points = adopt(points_->copy());
  return detail::newAction<CCCardinalSplineBy>(
      [&](CCCardinalSplineBy* a) { return a->initWithDuration(duration_, points.get(), tension_); });
}

void CCCardinalSplineBy::startWithTarget(Object* target) {
  // The base start computes deltaT_ first. The target's position then becomes the origin that
  // every spline point is added to; a target that is not a node uses (0, 0).
  CCCardinalSplineTo::startWithTarget(target);
  CCNode* node = detail::nodeTarget(target);
  startPosition_ = node ? node->position() : CGPointMake(0, 0);
}

void CCCardinalSplineBy::updatePosition(CGPoint position) {
  // Example: a start at (100, 50) and a spline point (10, -5) put the node at (110, 45).
  CCCardinalSplineTo::updatePosition(CGPointMake(position.x + startPosition_.x, position.y + startPosition_.y));
}

CCActionInterval* CCCardinalSplineBy::reverse() const {
  Ref<CCPointArray> copyConfig = adopt(points_->copy());
  // Example: points (0,0), (10,0), (10,10) become the steps (0,0), (10,0), (0,10), which are
  // reversed to (0,10), (10,0), (0,0). The last of these, the first original point, moves to the
  // front negated, giving (0,0), (0,10), (10,0). The running sum of the negated steps then gives
  // (0,0), (0,-10), (-10,-10), which walks the same path back from where the forward run ended.
  std::vector<CGPoint> pts = copyConfig->controlPoints();
  // Relative steps between neighbours, walked backwards, then summed up again.
  for (size_t i = pts.size() - 1; i >= 1; --i)
    pts[i] = CGPointMake(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
  std::reverse(pts.begin(), pts.end());
  CGPoint last = pts.back();
  pts.pop_back();
  pts.insert(pts.begin(), CGPointMake(-last.x, -last.y));
  for (size_t i = 1; i < pts.size(); ++i) {
    const CGPoint current = CGPointMake(-pts[i].x, -pts[i].y);
    pts[i] = CGPointMake(current.x + pts[i - 1].x, current.y + pts[i - 1].y);
  }
  copyConfig->setControlPoints(std::move(pts));
  // The reverse keeps this action's duration and tension; only its points are replaced.
  Ref<CCCardinalSplineBy> a = adopt(static_cast<CCCardinalSplineBy*>(copy()));
  if (!a) return nullptr;
  a->setPoints(copyConfig.get());
  return autoreleased(a.detach());
}

namespace {
// The Catmull-Rom actions are cardinal splines with this tension, which makes s in
// ccCardinalSplineAt 0.25.
constexpr float kCatmullRomTension = 0.5f;
}  // namespace

CCCatmullRomTo* CCCatmullRomTo::actionWithDuration(float duration, CCPointArray* points) {
  return createAutoreleased<CCCatmullRomTo>([&](CCCatmullRomTo* a) { return a->initWithDuration(duration, points); });
}

bool CCCatmullRomTo::initWithDuration(float duration, CCPointArray* points) {
  return CCCardinalSplineTo::initWithDuration(duration, points, kCatmullRomTension);
}

CCCatmullRomTo* CCCatmullRomTo::copy() const {
  Ref<CCPointArray> points = adopt(points_->copy());
  // Copies are rebuilt through the two-argument init, so they get this fixed tension whatever
  // tension this instance was initialised with.
  return detail::newAction<CCCatmullRomTo>(
      [&](CCCatmullRomTo* a) { return a->initWithDuration(duration_, points.get()); });
}

CCCatmullRomBy* CCCatmullRomBy::actionWithDuration(float duration, CCPointArray* points) {
  return createAutoreleased<CCCatmullRomBy>([&](CCCatmullRomBy* a) { return a->initWithDuration(duration, points); });
}

bool CCCatmullRomBy::initWithDuration(float duration, CCPointArray* points) {
  return CCCardinalSplineBy::initWithDuration(duration, points, kCatmullRomTension);
}

CCCatmullRomBy* CCCatmullRomBy::copy() const {
  Ref<CCPointArray> points = adopt(points_->copy());
  return detail::newAction<CCCatmullRomBy>(
      [&](CCCatmullRomBy* a) { return a->initWithDuration(duration_, points.get()); });
}

// ---- float properties and the tween -----------------------------------------------

namespace {

using Setter = CCFloatProperties::Setter;

// Wraps a setter that takes only nodes: a target that is not a CCNode gives false and is not
// touched, and setValue passes that false on.
template <class F>
Setter onNode(F&& set) {
  return [set](Object* target, float v) {
    auto* node = dynamic_cast<CCNode*>(target);
    if (!node) return false;
    set(node, v);
    return true;
  };
}

std::map<std::string, Setter>& registry() {
  // The map is built once on first use as a function-local static, so registerProperty works
  // whether it runs before or after any tween.
  static std::map<std::string, Setter> setters = [] {
    std::map<std::string, Setter> m;
    m["scale"] = onNode([](CCNode* n, float v) { n->setScale(v); });
    m["scaleX"] = onNode([](CCNode* n, float v) { n->setScaleX(v); });
    m["scaleY"] = onNode([](CCNode* n, float v) { n->setScaleY(v); });
    m["rotation"] = onNode([](CCNode* n, float v) { n->setRotation(v); });
    m["rotationX"] = onNode([](CCNode* n, float v) { n->setRotationX(v); });
    m["rotationY"] = onNode([](CCNode* n, float v) { n->setRotationY(v); });
    m["skewX"] = onNode([](CCNode* n, float v) { n->setSkewX(v); });
    m["skewY"] = onNode([](CCNode* n, float v) { n->setSkewY(v); });
    m["vertexZ"] = onNode([](CCNode* n, float v) { n->setVertexZ(v); });
    // The position and size keys each change one component and take the other component from the
    // node's current value.
    m["positionX"] = onNode([](CCNode* n, float v) { n->setPosition(CGPointMake(v, n->position().y)); });
    m["positionY"] = onNode([](CCNode* n, float v) { n->setPosition(CGPointMake(n->position().x, v)); });
    m["width"] = onNode([](CCNode* n, float v) { n->setContentSize(CGSizeMake(v, n->contentSize().height)); });
    m["height"] = onNode([](CCNode* n, float v) { n->setContentSize(CGSizeMake(n->contentSize().width, v)); });
    // Opacity goes through CCRGBAProtocol rather than CCNode and is clamped to 0..255 before the
    // cast: 300 is written as 255, and 12.9 as 12.
    m["opacity"] = [](Object* target, float v) {
      auto* rgba = dynamic_cast<CCRGBAProtocol*>(target);
      if (!rgba) return false;
      rgba->setOpacity(static_cast<GLubyte>(clampFloat(v, 0, 255)));
      return true;
    };
    return m;
  }();
  return setters;
}

}  // namespace

void CCFloatProperties::registerProperty(const std::string& key, Setter setter) {
  // The registry is shared by the whole process, so replacing a built-in key such as "scale"
  // changes it for every tween.
  registry()[key] = std::move(setter);
}

bool CCFloatProperties::setValue(Object* target, const std::string& key, float value) {
  auto it = registry().find(key);
  // A null target gives the same result as an unknown key: false, with no setter called.
  if (!target || it == registry().end()) return false;
  return it->second(target, value);
}

CCActionTween* CCActionTween::actionWithDuration(float duration, const std::string& key, float from, float to) {
  return createAutoreleased<CCActionTween>(
      [&](CCActionTween* a) { return a->initWithDuration(duration, key, from, to); });
}

bool CCActionTween::initWithDuration(float duration, const std::string& key, float from, float to) {
  if (!CCActionInterval::initWithDuration(duration)) return false;
  key_ = key;
  from_ = from;
  to_ = to;
  return true;
}

CCActionTween* CCActionTween::copy() const {
  return detail::newAction<CCActionTween>(
      [&](CCActionTween* a) { return a->initWithDuration(duration_, key_, from_, to_); });
}

void CCActionTween::startWithTarget(Object* target) {
  CCActionInterval::startWithTarget(target);
  warned_ = false;
  // delta_ is computed at each start, and warned_ is reset so each run may report a failure once.
  delta_ = to_ - from_;
}

void CCActionTween::update(float t) {
  if (!target_) return;
  // The value is written as to_ - (1 - t) * delta_, so t = 1 gives exactly to_. Example: from 10
  // to 30 at t = 0.25 gives 30 - 0.75 * 20 = 15.
  if (!CCFloatProperties::setValue(target_, key_, to_ - (1 - t) * delta_) && !warned_) {
    warned_ = true;
    // The message names the target's class and the key; later failures in the same run print
    // nothing.
    std::fprintf(stderr, "CCActionTween: %s has no float property \"%s\"\n", target_->className(), key_.c_str());
  }
}

// The reverse swaps from and to and keeps the key and duration.
CCActionInterval* CCActionTween::reverse() const { return actionWithDuration(duration_, key_, to_, from_); }

}  // namespace cb
