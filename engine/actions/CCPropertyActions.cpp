// The interval actions that change one property of their target: rotation,
// position, skew, jumps, Bezier paths, scale, visibility, opacity and colour.
#include <cmath>

#include "engine/actions/CCActionInterval.h"
#include "engine/scene/CCNode.h"
#include "engine/scene/CCProtocols.h"
#include "engine/actions/detail/ActionSupport.h"

namespace cb {

using detail::byteOfIntegerPart;
using detail::newAction;
using detail::nodeTarget;

namespace {

// Null when the target lacks the colour protocol (or is null); the fades and tints then set
// nothing, and their start methods fall back to opacity 0 or black.
CCRGBAProtocol* rgbaTarget(Object* target) { return dynamic_cast<CCRGBAProtocol*>(target); }

// An angle brought into (-period, period), keeping its sign.
float reduceAngle(float degrees, float period) {
  // std::fmod keeps the dividend's sign: 450 with period 360 gives 90, -450 gives -90, and 0 stays
  // 0.
  return degrees > 0 ? std::fmod(degrees, period) : std::fmod(degrees, -period);
}

// The shorter way round: a difference folded into [-180, 180].
float foldDifference(float diff) {
  // At most one 360 is added or removed, so the result lands in [-180, 180] only for differences
  // within [-540, 540]. Example: start 350 and destination 10 give -340, folded to 20.
  if (diff > 180) diff -= 360;
  if (diff < -180) diff += 360;
  return diff;
}

// Point arithmetic for the deltas, offsets and reversed paths below, local to this file.
CGPoint operator-(const CGPoint& a, const CGPoint& b) { return {a.x - b.x, a.y - b.y}; }
CGPoint operator-(const CGPoint& a) { return {-a.x, -a.y}; }

}  // namespace

// ---- CCRotateTo ------------------------------------------------------------------

CCRotateTo* CCRotateTo::actionWithDuration(float duration, float angle) {
  return createAutoreleased<CCRotateTo>([&](CCRotateTo* a) { return a->initWithDuration(duration, angle); });
}

CCRotateTo* CCRotateTo::actionWithDuration(float duration, float angleX, float angleY) {
  return createAutoreleased<CCRotateTo>(
      [&](CCRotateTo* a) { return a->initWithDuration(duration, angleX, angleY); });
}

// One angle drives both axes, so the node turns uniformly.
bool CCRotateTo::initWithDuration(float duration, float angle) { return initWithDuration(duration, angle, angle); }

bool CCRotateTo::initWithDuration(float duration, float angleX, float angleY) {
  // A refused base initialisation is passed up, so newAction in copy yields nullptr instead of a
  // half-built action.
  if (!CCActionInterval::initWithDuration(duration)) return false;
  dstAngleX_ = angleX;
  dstAngleY_ = angleY;
  return true;
}

// Only the configuration is copied; start angles and differences are recomputed when the copy
// starts.
CCRotateTo* CCRotateTo::copy() const {
  return newAction<CCRotateTo>([&](CCRotateTo* a) { return a->initWithDuration(duration_, dstAngleX_, dstAngleY_); });
}

void CCRotateTo::startWithTarget(Object* target) {
  CCActionInterval::startWithTarget(target);
  CCNode* node = nodeTarget(target);
  // The current angle is reduced before folding so the node takes the shorter way. At 350 turning
  // to 10, the start stays 350 and the difference becomes 20, so the rotation ends at 370, which
  // faces the same way as 10. Without a node target the start is 0.
  startAngleX_ = reduceAngle(node ? node->rotationX() : 0, 360);
  diffAngleX_ = foldDifference(dstAngleX_ - startAngleX_);
  startAngleY_ = reduceAngle(node ? node->rotationY() : 0, 360);
  diffAngleY_ = foldDifference(dstAngleY_ - startAngleY_);
}

void CCRotateTo::update(float t) {
  CCNode* node = targetNode();
  if (!node) return;
  // Linear in t, from the start at t = 0 to start plus difference at t = 1.
  node->setRotationX(startAngleX_ + diffAngleX_ * t);
  node->setRotationY(startAngleY_ + diffAngleY_ * t);
}

// ---- CCRotateBy ------------------------------------------------------------------

CCRotateBy* CCRotateBy::actionWithDuration(float duration, float angle) {
  return createAutoreleased<CCRotateBy>([&](CCRotateBy* a) { return a->initWithDuration(duration, angle); });
}

CCRotateBy* CCRotateBy::actionWithDuration(float duration, float angleX, float angleY) {
  return createAutoreleased<CCRotateBy>(
      [&](CCRotateBy* a) { return a->initWithDuration(duration, angleX, angleY); });
}

bool CCRotateBy::initWithDuration(float duration, float angle) { return initWithDuration(duration, angle, angle); }

bool CCRotateBy::initWithDuration(float duration, float angleX, float angleY) {
  if (!CCActionInterval::initWithDuration(duration)) return false;
  angleX_ = angleX;
  angleY_ = angleY;
  return true;
}

CCRotateBy* CCRotateBy::copy() const {
  return newAction<CCRotateBy>([&](CCRotateBy* a) { return a->initWithDuration(duration_, angleX_, angleY_); });
}

void CCRotateBy::startWithTarget(Object* target) {
  CCActionInterval::startWithTarget(target);
  CCNode* node = nodeTarget(target);
  // The start angle is taken as it is and the offset is never folded, so an offset of 720 makes
  // two full turns.
  startAngleX_ = node ? node->rotationX() : 0;
  startAngleY_ = node ? node->rotationY() : 0;
}

void CCRotateBy::update(float t) {
  CCNode* node = targetNode();
  if (!node) return;
  node->setRotationX(startAngleX_ + angleX_ * t);
  node->setRotationY(startAngleY_ + angleY_ * t);
}

// Negated offsets with the same duration turn the node back by the same amount.
CCRotateBy* CCRotateBy::reverse() const { return actionWithDuration(duration_, -angleX_, -angleY_); }

// ---- CCMoveTo / CCMoveBy ---------------------------------------------------------

CCMoveTo* CCMoveTo::actionWithDuration(float duration, const CGPoint& position) {
  return createAutoreleased<CCMoveTo>([&](CCMoveTo* a) { return a->initWithDuration(duration, position); });
}

bool CCMoveTo::initWithDuration(float duration, const CGPoint& position) {
  if (!CCActionInterval::initWithDuration(duration)) return false;
  endPosition_ = position;
  return true;
}

CCMoveTo* CCMoveTo::copy() const {
  return newAction<CCMoveTo>([&](CCMoveTo* a) { return a->initWithDuration(duration_, endPosition_); });
}

void CCMoveTo::startWithTarget(Object* target) {
  CCActionInterval::startWithTarget(target);
  CCNode* node = nodeTarget(target);
  // The start is read when the action starts, not when it is built, so one action can run from
  // wherever the node stands; a non-node target starts from the origin.
  startPosition_ = node ? node->position() : CGPointZero;
  delta_ = endPosition_ - startPosition_;
}

void CCMoveTo::update(float t) {
  if (CCNode* node = targetNode()) {
    node->setPosition(CGPointMake(startPosition_.x + delta_.x * t, startPosition_.y + delta_.y * t));
  }
}

CCMoveBy* CCMoveBy::actionWithDuration(float duration, const CGPoint& delta) {
  return createAutoreleased<CCMoveBy>([&](CCMoveBy* a) { return a->initWithDuration(duration, delta); });
}

bool CCMoveBy::initWithDuration(float duration, const CGPoint& delta) {
  if (!CCActionInterval::initWithDuration(duration)) return false;
  delta_ = delta;
  return true;
}

CCMoveBy* CCMoveBy::copy() const {
  return newAction<CCMoveBy>([&](CCMoveBy* a) { return a->initWithDuration(duration_, delta_); });
}

void CCMoveBy::startWithTarget(Object* target) {
  // The move-to start would turn the offset into a destination.
  const CGPoint delta = delta_;
  CCMoveTo::startWithTarget(target);
  // Restoring the offset makes the inherited update move from the current position by it: starting
  // at (10, 10) with offset (5, 0), the node ends at (15, 10).
  delta_ = delta;
}

CCMoveBy* CCMoveBy::reverse() const { return actionWithDuration(duration_, -delta_); }

// ---- CCSkewTo / CCSkewBy ---------------------------------------------------------

CCSkewTo* CCSkewTo::actionWithDuration(float duration, float skewX, float skewY) {
  return createAutoreleased<CCSkewTo>([&](CCSkewTo* a) { return a->initWithDuration(duration, skewX, skewY); });
}

bool CCSkewTo::initWithDuration(float duration, float skewX, float skewY) {
  if (!CCActionInterval::initWithDuration(duration)) return false;
  endSkewX_ = skewX;
  endSkewY_ = skewY;
  return true;
}

CCSkewTo* CCSkewTo::copy() const {
  return newAction<CCSkewTo>([&](CCSkewTo* a) { return a->initWithDuration(duration_, endSkewX_, endSkewY_); });
}

void CCSkewTo::startWithTarget(Object* target) {
  CCActionInterval::startWithTarget(target);
  CCNode* node = nodeTarget(target);
  // The x skew is reduced by 180 and the y skew by 360.
  startSkewX_ = reduceAngle(node ? node->skewX() : 0, 180);
  deltaX_ = foldDifference(endSkewX_ - startSkewX_);
  startSkewY_ = reduceAngle(node ? node->skewY() : 0, 360);
  deltaY_ = foldDifference(endSkewY_ - startSkewY_);
}

void CCSkewTo::update(float t) {
  CCNode* node = targetNode();
  if (!node) return;
  node->setSkewX(startSkewX_ + deltaX_ * t);
  node->setSkewY(startSkewY_ + deltaY_ * t);
}

CCSkewBy* CCSkewBy::actionWithDuration(float duration, float deltaSkewX, float deltaSkewY) {
  return createAutoreleased<CCSkewBy>(
      [&](CCSkewBy* a) { return a->initWithDuration(duration, deltaSkewX, deltaSkewY); });
}

bool CCSkewBy::initWithDuration(float duration, float deltaSkewX, float deltaSkewY) {
  // The offsets pass through as end skews only to satisfy the base initialiser; startWithTarget
  // replaces both the ends and the deltas.
  if (!CCSkewTo::initWithDuration(duration, deltaSkewX, deltaSkewY)) return false;
  skewX_ = deltaSkewX;
  skewY_ = deltaSkewY;
  return true;
}

CCSkewBy* CCSkewBy::copy() const {
  return newAction<CCSkewBy>([&](CCSkewBy* a) { return a->initWithDuration(duration_, skewX_, skewY_); });
}

void CCSkewBy::startWithTarget(Object* target) {
  CCSkewTo::startWithTarget(target);
  // The folded deltas from the base are replaced, so the offset applies unfolded: 270 stays 270.
  // The start is still reduced, so an x skew of 200 starts from 20.
  deltaX_ = skewX_;
  deltaY_ = skewY_;
  // The ends are kept equal to start plus offset, though update reads only start and delta.
  endSkewX_ = startSkewX_ + deltaX_;
  endSkewY_ = startSkewY_ + deltaY_;
}

CCSkewBy* CCSkewBy::reverse() const { return actionWithDuration(duration_, -skewX_, -skewY_); }

// ---- CCJumpBy / CCJumpTo ---------------------------------------------------------

CCJumpBy* CCJumpBy::actionWithDuration(float duration, const CGPoint& position, float height, unsigned jumps) {
  return createAutoreleased<CCJumpBy>(
      [&](CCJumpBy* a) { return a->initWithDuration(duration, position, height, jumps); });
}

bool CCJumpBy::initWithDuration(float duration, const CGPoint& position, float height, unsigned jumps) {
  if (!CCActionInterval::initWithDuration(duration)) return false;
  delta_ = position;
  height_ = height;
  jumps_ = jumps;
  return true;
}

CCJumpBy* CCJumpBy::copy() const {
  return newAction<CCJumpBy>([&](CCJumpBy* a) { return a->initWithDuration(duration_, delta_, height_, jumps_); });
}

void CCJumpBy::startWithTarget(Object* target) {
  CCActionInterval::startWithTarget(target);
  CCNode* node = nodeTarget(target);
  startPosition_ = node ? node->position() : CGPointZero;
}

void CCJumpBy::update(float t) {
  CCNode* node = targetNode();
  if (!node) return;
  // frac is the fractional part of t times the jump count, so each jump gets an equal share of
  // time. The arc 4·h·frac·(1 - frac) is 0 at a jump's ends and h at its middle. With 2 jumps, t =
  // 0.25 gives frac 0.5 (peak) and t = 0.5 gives frac 0 (ground). With 0 jumps frac stays 0 and
  // the node slides in a line.
  const float frac = std::fmod(t * float(jumps_), 1.0f);
  float y = height_ * 4 * frac * (1 - frac);
  // The baseline rises linearly under the arcs, so at t = 1, where frac is 0, the node lands on
  // start plus delta_.
  y += delta_.y * t;
  const float x = delta_.x * t;
  node->setPosition(CGPointMake(startPosition_.x + x, startPosition_.y + y));
}

CCJumpBy* CCJumpBy::reverse() const { return actionWithDuration(duration_, -delta_, height_, jumps_); }

CCJumpTo* CCJumpTo::actionWithDuration(float duration, const CGPoint& position, float height, unsigned jumps) {
  return createAutoreleased<CCJumpTo>(
      [&](CCJumpTo* a) { return a->initWithDuration(duration, position, height, jumps); });
}

bool CCJumpTo::initWithDuration(float duration, const CGPoint& position, float height, unsigned jumps) {
  // The base stores the absolute position in delta_; endPosition_ keeps it so that startWithTarget
  // can turn it into an offset and copy can rebuild from it.
  if (!CCJumpBy::initWithDuration(duration, position, height, jumps)) return false;
  endPosition_ = position;
  return true;
}

CCJumpTo* CCJumpTo::copy() const {
  return newAction<CCJumpTo>(
      [&](CCJumpTo* a) { return a->initWithDuration(duration_, endPosition_, height_, jumps_); });
}

void CCJumpTo::startWithTarget(Object* target) {
  CCJumpBy::startWithTarget(target);
  // Example: starting at (10, 0) with end (50, 0) gives delta (40, 0), and the inherited update
  // does the rest.
  delta_ = endPosition_ - startPosition_;
}

CCJumpTo* CCJumpTo::reverse() const { return actionWithDuration(duration_, -delta_, height_, jumps_); }

// ---- CCBezierBy / CCBezierTo -----------------------------------------------------

namespace {

// One coordinate of a cubic Bezier in Bernstein form: t = 0 gives a and t = 1 gives d, while b and
// c pull the curve between.
float bezierAt(float a, float b, float c, float d, float t) {
  return std::pow(1 - t, 3.0f) * a + 3 * t * std::pow(1 - t, 2.0f) * b + 3 * std::pow(t, 2.0f) * (1 - t) * c +
         std::pow(t, 3.0f) * d;
}

// The same curve walked from its end back to its start, relative to the end.
ccBezierConfig reversedPath(const ccBezierConfig& c) {
  ccBezierConfig r;
  // The reversed path begins where the original ended, so its end is the negated offset and its
  // control points are swapped and made relative to that end. Example: controls (0, 10) and (10,
  // 10) with end (10, 0) become controls (0, 10) and (-10, 10) with end (-10, 0).
  r.endPosition = -c.endPosition;
  r.controlPoint_1 = c.controlPoint_2 - c.endPosition;
  r.controlPoint_2 = c.controlPoint_1 - c.endPosition;
  return r;
}

}  // namespace

CCBezierBy* CCBezierBy::actionWithDuration(float duration, const ccBezierConfig& config) {
  return createAutoreleased<CCBezierBy>([&](CCBezierBy* a) { return a->initWithDuration(duration, config); });
}

bool CCBezierBy::initWithDuration(float duration, const ccBezierConfig& config) {
  if (!CCActionInterval::initWithDuration(duration)) return false;
  config_ = config;
  return true;
}

CCBezierBy* CCBezierBy::copy() const {
  return newAction<CCBezierBy>([&](CCBezierBy* a) { return a->initWithDuration(duration_, config_); });
}

void CCBezierBy::startWithTarget(Object* target) {
  CCActionInterval::startWithTarget(target);
  CCNode* node = nodeTarget(target);
  startPosition_ = node ? node->position() : CGPointZero;
}

void CCBezierBy::update(float t) {
  CCNode* node = targetNode();
  if (!node) return;
  // The path is relative to the start, so its first point is 0 and the node is at startPosition_
  // when t is 0.
  const float x = bezierAt(0, config_.controlPoint_1.x, config_.controlPoint_2.x, config_.endPosition.x, t);
  const float y = bezierAt(0, config_.controlPoint_1.y, config_.controlPoint_2.y, config_.endPosition.y, t);
  node->setPosition(CGPointMake(startPosition_.x + x, startPosition_.y + y));
}

CCBezierBy* CCBezierBy::reverse() const { return actionWithDuration(duration_, reversedPath(config_)); }

CCBezierTo* CCBezierTo::actionWithDuration(float duration, const ccBezierConfig& config) {
  return createAutoreleased<CCBezierTo>([&](CCBezierTo* a) { return a->initWithDuration(duration, config); });
}

bool CCBezierTo::initWithDuration(float duration, const ccBezierConfig& config) {
  if (!CCBezierBy::initWithDuration(duration, config)) return false;
  // toConfig_ keeps the absolute points, because config_ is overwritten with relative ones at each
  // start.
  toConfig_ = config;
  return true;
}

CCBezierTo* CCBezierTo::copy() const {
  return newAction<CCBezierTo>([&](CCBezierTo* a) { return a->initWithDuration(duration_, toConfig_); });
}

void CCBezierTo::startWithTarget(Object* target) {
  CCBezierBy::startWithTarget(target);
  // The absolute points become offsets from the current position so the inherited update can be
  // reused: start (100, 0) and end (150, 20) give an end offset of (50, 20).
  config_.controlPoint_1 = toConfig_.controlPoint_1 - startPosition_;
  config_.controlPoint_2 = toConfig_.controlPoint_2 - startPosition_;
  config_.endPosition = toConfig_.endPosition - startPosition_;
}

CCBezierTo* CCBezierTo::reverse() const { return actionWithDuration(duration_, reversedPath(config_)); }

// ---- CCScaleTo / CCScaleBy -------------------------------------------------------

CCScaleTo* CCScaleTo::actionWithDuration(float duration, float scale) {
  return createAutoreleased<CCScaleTo>([&](CCScaleTo* a) { return a->initWithDuration(duration, scale); });
}

CCScaleTo* CCScaleTo::actionWithDuration(float duration, float scaleX, float scaleY) {
  return createAutoreleased<CCScaleTo>([&](CCScaleTo* a) { return a->initWithDuration(duration, scaleX, scaleY); });
}

bool CCScaleTo::initWithDuration(float duration, float scale) { return initWithDuration(duration, scale, scale); }

bool CCScaleTo::initWithDuration(float duration, float scaleX, float scaleY) {
  if (!CCActionInterval::initWithDuration(duration)) return false;
  endScaleX_ = scaleX;
  endScaleY_ = scaleY;
  return true;
}

CCScaleTo* CCScaleTo::copy() const {
  return newAction<CCScaleTo>([&](CCScaleTo* a) { return a->initWithDuration(duration_, endScaleX_, endScaleY_); });
}

void CCScaleTo::startWithTarget(Object* target) {
  CCActionInterval::startWithTarget(target);
  CCNode* node = nodeTarget(target);
  // A non-node target gives a start of 0, so the delta equals the end scale.
  startScaleX_ = node ? node->scaleX() : 0;
  startScaleY_ = node ? node->scaleY() : 0;
  deltaX_ = endScaleX_ - startScaleX_;
  deltaY_ = endScaleY_ - startScaleY_;
}

void CCScaleTo::update(float t) {
  CCNode* node = targetNode();
  if (!node) return;
  node->setScaleX(startScaleX_ + deltaX_ * t);
  node->setScaleY(startScaleY_ + deltaY_ * t);
}

CCScaleBy* CCScaleBy::actionWithDuration(float duration, float scale) {
  return createAutoreleased<CCScaleBy>([&](CCScaleBy* a) { return a->initWithDuration(duration, scale); });
}

CCScaleBy* CCScaleBy::actionWithDuration(float duration, float scaleX, float scaleY) {
  return createAutoreleased<CCScaleBy>([&](CCScaleBy* a) { return a->initWithDuration(duration, scaleX, scaleY); });
}

// endScaleX_ and endScaleY_ hold the factors here, since the factories pass them through the
// inherited initialiser.
CCScaleBy* CCScaleBy::copy() const {
  return newAction<CCScaleBy>([&](CCScaleBy* a) { return a->initWithDuration(duration_, endScaleX_, endScaleY_); });
}

void CCScaleBy::startWithTarget(Object* target) {
  CCScaleTo::startWithTarget(target);
  // The delta makes the scale end at start times factor: start 2 with factor 1.5 gives delta 1,
  // ending at 3.
  deltaX_ = startScaleX_ * endScaleX_ - startScaleX_;
  deltaY_ = startScaleY_ * endScaleY_ - startScaleY_;
}

// Reciprocal factors undo the scaling: a factor of 2 reverses to 0.5.
CCScaleBy* CCScaleBy::reverse() const { return actionWithDuration(duration_, 1 / endScaleX_, 1 / endScaleY_); }

// ---- CCBlink ---------------------------------------------------------------------

CCBlink* CCBlink::actionWithDuration(float duration, unsigned blinks) {
  return createAutoreleased<CCBlink>([&](CCBlink* a) { return a->initWithDuration(duration, blinks); });
}

bool CCBlink::initWithDuration(float duration, unsigned blinks) {
  if (!CCActionInterval::initWithDuration(duration)) return false;
  times_ = blinks;
  return true;
}

CCBlink* CCBlink::copy() const {
  return newAction<CCBlink>([&](CCBlink* a) { return a->initWithDuration(duration_, times_); });
}

void CCBlink::update(float t) {
  CCNode* node = targetNode();
  // The update that finishes the action leaves visibility as it was.
  if (!node || isDone()) return;
  // Each blink takes 1/times of the time, and the node is visible in the second half of each. With
  // 4 blinks the slice is 0.25, so t = 0.1 hides the node and t = 0.2 shows it.
  const float slice = 1.0f / float(times_);
  const float m = std::fmod(t, slice);
  node->setVisible(m > slice / 2);
}

// A blink looks the same run backwards, so the reverse keeps the same settings.
CCBlink* CCBlink::reverse() const { return actionWithDuration(duration_, times_); }

// ---- fades -----------------------------------------------------------------------

CCFadeIn* CCFadeIn::actionWithDuration(float duration) {
  return createAutoreleased<CCFadeIn>([&](CCFadeIn* a) { return a->initWithDuration(duration); });
}

CCFadeIn* CCFadeIn::copy() const {
  return newAction<CCFadeIn>([&](CCFadeIn* a) { return a->initWithDuration(duration_); });
}

void CCFadeIn::update(float t) {
  // Opacity runs from 0 to 255, whatever the target had before. Only the integer part is kept, so
  // t = 0.5 gives 127.
  if (CCRGBAProtocol* rgba = rgbaTarget(target_)) rgba->setOpacity(byteOfIntegerPart(255 * t));
}

CCActionInterval* CCFadeIn::reverse() const { return CCFadeOut::actionWithDuration(duration_); }

CCFadeOut* CCFadeOut::actionWithDuration(float duration) {
  return createAutoreleased<CCFadeOut>([&](CCFadeOut* a) { return a->initWithDuration(duration); });
}

CCFadeOut* CCFadeOut::copy() const {
  return newAction<CCFadeOut>([&](CCFadeOut* a) { return a->initWithDuration(duration_); });
}

void CCFadeOut::update(float t) {
  // Mirror of the fade-in: 255 at t = 0 and 0 at t = 1.
  if (CCRGBAProtocol* rgba = rgbaTarget(target_)) rgba->setOpacity(byteOfIntegerPart(255 * (1 - t)));
}

CCActionInterval* CCFadeOut::reverse() const { return CCFadeIn::actionWithDuration(duration_); }

CCFadeTo* CCFadeTo::actionWithDuration(float duration, GLubyte opacity) {
  return createAutoreleased<CCFadeTo>([&](CCFadeTo* a) { return a->initWithDuration(duration, opacity); });
}

bool CCFadeTo::initWithDuration(float duration, GLubyte opacity) {
  if (!CCActionInterval::initWithDuration(duration)) return false;
  toOpacity_ = opacity;
  return true;
}

CCFadeTo* CCFadeTo::copy() const {
  return newAction<CCFadeTo>([&](CCFadeTo* a) { return a->initWithDuration(duration_, toOpacity_); });
}

void CCFadeTo::startWithTarget(Object* target) {
  CCActionInterval::startWithTarget(target);
  CCRGBAProtocol* rgba = rgbaTarget(target);
  // The starting opacity is read at start, so the fade runs from the current value.
  fromOpacity_ = rgba ? rgba->opacity() : 0;
}

void CCFadeTo::update(float t) {
  if (CCRGBAProtocol* rgba = rgbaTarget(target_)) {
    // The byte operands are promoted to int, so fading down works: from 200 to 50 at t = 0.5 gives
    // 200 - 150 · 0.5 = 125.
    rgba->setOpacity(byteOfIntegerPart(fromOpacity_ + (toOpacity_ - fromOpacity_) * t));
  }
}

// ---- tints -----------------------------------------------------------------------

CCTintTo* CCTintTo::actionWithDuration(float duration, GLubyte red, GLubyte green, GLubyte blue) {
  return createAutoreleased<CCTintTo>([&](CCTintTo* a) { return a->initWithDuration(duration, red, green, blue); });
}

bool CCTintTo::initWithDuration(float duration, GLubyte red, GLubyte green, GLubyte blue) {
  if (!CCActionInterval::initWithDuration(duration)) return false;
  to_ = ccc3(red, green, blue);
  return true;
}

CCTintTo* CCTintTo::copy() const {
  return newAction<CCTintTo>([&](CCTintTo* a) { return a->initWithDuration(duration_, to_.r, to_.g, to_.b); });
}

void CCTintTo::startWithTarget(Object* target) {
  CCActionInterval::startWithTarget(target);
  CCRGBAProtocol* rgba = rgbaTarget(target);
  from_ = rgba ? rgba->color() : ccBLACK;
}

void CCTintTo::update(float t) {
  if (CCRGBAProtocol* rgba = rgbaTarget(target_)) {
    // Each channel is interpolated on its own in int arithmetic, then truncated to a byte.
    rgba->setColor(ccc3(byteOfIntegerPart(from_.r + (to_.r - from_.r) * t),
                        byteOfIntegerPart(from_.g + (to_.g - from_.g) * t),
                        byteOfIntegerPart(from_.b + (to_.b - from_.b) * t)));
  }
}

CCTintBy* CCTintBy::actionWithDuration(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue) {
  return createAutoreleased<CCTintBy>(
      [&](CCTintBy* a) { return a->initWithDuration(duration, deltaRed, deltaGreen, deltaBlue); });
}

// Signed 16-bit deltas allow offsets beyond one byte either way; a channel that passes 0 or 255
// wraps as byteOfIntegerPart describes.
bool CCTintBy::initWithDuration(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue) {
  if (!CCActionInterval::initWithDuration(duration)) return false;
  deltaR_ = deltaRed;
  deltaG_ = deltaGreen;
  deltaB_ = deltaBlue;
  return true;
}

CCTintBy* CCTintBy::copy() const {
  return newAction<CCTintBy>([&](CCTintBy* a) { return a->initWithDuration(duration_, deltaR_, deltaG_, deltaB_); });
}

void CCTintBy::startWithTarget(Object* target) {
  CCActionInterval::startWithTarget(target);
  CCRGBAProtocol* rgba = rgbaTarget(target);
  const ccColor3B color = rgba ? rgba->color() : ccBLACK;
  // The start channels are kept apart so update can add a signed delta to each.
  fromR_ = color.r;
  fromG_ = color.g;
  fromB_ = color.b;
}

void CCTintBy::update(float t) {
  if (CCRGBAProtocol* rgba = rgbaTarget(target_)) {
    rgba->setColor(ccc3(byteOfIntegerPart(fromR_ + deltaR_ * t), byteOfIntegerPart(fromG_ + deltaG_ * t),
                        byteOfIntegerPart(fromB_ + deltaB_ * t)));
  }
}

CCTintBy* CCTintBy::reverse() const {
  // Negation promotes to int, so each delta is cast back to the parameter type.
  return actionWithDuration(duration_, int16_t(-deltaR_), int16_t(-deltaG_), int16_t(-deltaB_));
}

}  // namespace cb
