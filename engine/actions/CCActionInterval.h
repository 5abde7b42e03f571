// The base of every action that runs over a fixed duration: elapsed time
// becomes a progress t from 0 to 1 handed to update(t). The first step after
// a start only resets the clock, so every interval action shows t = 0 first.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/scene/CCAction.h"
#include "engine/base/ccTypes.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/Geometry.h"

namespace cb {

// The smallest duration: a zero duration is stored as this.
inline constexpr float kCCActionIntervalMinDuration = 1.1920929e-7f;

class CCActionInterval : public CCFiniteTimeAction {
  CB_OBJECT(CCActionInterval)
 public:
  static CCActionInterval* actionWithDuration(float duration);

  // Refused: an interval action needs a duration.
  bool init() override { return false; }
  bool initWithDuration(float duration);

  float elapsed() const { return elapsed_; }

  [[nodiscard]] CCActionInterval* copy() const override;
  bool isDone() const override;
  void startWithTarget(Object* target) override;
  void step(float dt) override;
  CCActionInterval* reverse() const override;

 protected:
  float elapsed_ = 0;
  bool firstTick_ = false;
};

// ---- composites ---------------------------------------------------------------
// Composites own their inner actions and start them themselves; inner actions
// never go to the action manager. A null inner action makes the initialiser
// fail (the factory answers nullptr).

// Two actions one after the other; longer chains nest.
class CCSequence : public CCActionInterval {
  CB_OBJECT(CCSequence)
 public:
  static CCSequence* actionOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two);
  // Folds from the left; a single action comes back itself, a null first
  // action gives nullptr, and a null ends the list.
  static CCFiniteTimeAction* actions(std::initializer_list<CCFiniteTimeAction*> actions);
  static CCFiniteTimeAction* actionWithArray(Array* actions);
  static CCFiniteTimeAction* actionsWithArray(Array* actions) { return actionWithArray(actions); }  // older name

  bool initOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two);

  [[nodiscard]] CCSequence* copy() const override;
  void startWithTarget(Object* target) override;
  void stop() override;
  void update(float t) override;
  CCSequence* reverse() const override;

 private:
  Ref<CCFiniteTimeAction> actions_[2];
  float split_ = 0;
  int last_ = 0;
};

// Runs its inner action a number of times.
class CCRepeat : public CCActionInterval {
  CB_OBJECT(CCRepeat)
 public:
  static CCRepeat* actionWithAction(CCFiniteTimeAction* action, unsigned times);
  bool initWithAction(CCFiniteTimeAction* action, unsigned times);

  CCFiniteTimeAction* innerAction() const { return innerAction_.get(); }
  // A repeat always has an inner action: nullptr is ignored.
  void setInnerAction(CCFiniteTimeAction* action) {
    if (action) innerAction_ = action;
  }

  [[nodiscard]] CCRepeat* copy() const override;
  void startWithTarget(Object* target) override;
  void stop() override;
  void update(float t) override;
  bool isDone() const override;
  CCRepeat* reverse() const override;

 private:
  unsigned times_ = 0;
  unsigned total_ = 0;
  float nextDt_ = 0;
  bool isActionInstant_ = false;
  // The last pass has been completed and stopped: nothing more to run.
  bool innerFinished_ = false;
  Ref<CCFiniteTimeAction> innerAction_;
};

// Two actions at the same time; the shorter one is padded with a delay.
class CCSpawn : public CCActionInterval {
  CB_OBJECT(CCSpawn)
 public:
  static CCSpawn* actionOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two);
  // Folds from the left like CCSequence::actions.
  static CCFiniteTimeAction* actions(std::initializer_list<CCFiniteTimeAction*> actions);
  static CCFiniteTimeAction* actionWithArray(Array* actions);
  static CCFiniteTimeAction* actionsWithArray(Array* actions) { return actionWithArray(actions); }  // older name

  bool initOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two);

  [[nodiscard]] CCSpawn* copy() const override;
  void startWithTarget(Object* target) override;
  void stop() override;
  void update(float t) override;
  CCSpawn* reverse() const override;

 private:
  Ref<CCFiniteTimeAction> one_;
  Ref<CCFiniteTimeAction> two_;
};

// Plays its inner action backwards in time.
class CCReverseTime : public CCActionInterval {
  CB_OBJECT(CCReverseTime)
 public:
  static CCReverseTime* actionWithAction(CCFiniteTimeAction* action);
  bool initWithAction(CCFiniteTimeAction* action);

  [[nodiscard]] CCReverseTime* copy() const override;
  void startWithTarget(Object* target) override;
  void stop() override;
  void update(float t) override;
  // A copy of the inner action. An instant inner action has no time to turn
  // round, so a copy of the receiver stands in for it.
  CCActionInterval* reverse() const override;

 private:
  Ref<CCFiniteTimeAction> other_;
};

// Runs its inner action on a fixed target, whatever it is started on.
class CCTargetedAction : public CCActionInterval {
  CB_OBJECT(CCTargetedAction)
 public:
  static CCTargetedAction* actionWithTarget(Object* target, CCFiniteTimeAction* action);
  bool initWithTarget(Object* target, CCFiniteTimeAction* action);

  Object* forcedTarget() const { return forcedTarget_.get(); }
  void setForcedTarget(Object* target) { forcedTarget_ = target; }

  [[nodiscard]] CCTargetedAction* copy() const override;
  void startWithTarget(Object* target) override;
  // Stops the inner action only.
  void stop() override;
  void update(float t) override;

 private:
  Ref<Object> forcedTarget_;
  Ref<CCFiniteTimeAction> action_;
};

// Waits.
class CCDelayTime : public CCActionInterval {
  CB_OBJECT(CCDelayTime)
 public:
  static CCDelayTime* actionWithDuration(float duration);
  [[nodiscard]] CCDelayTime* copy() const override;
  void update(float t) override;
  CCDelayTime* reverse() const override;
};

// ---- property actions -----------------------------------------------------------
// They change a node's properties (colour and opacity through CCRGBAProtocol);
// a target without the property is left alone.

// Turns to an angle by the shorter way round.
class CCRotateTo : public CCActionInterval {
  CB_OBJECT(CCRotateTo)
 public:
  static CCRotateTo* actionWithDuration(float duration, float angle);
  static CCRotateTo* actionWithDuration(float duration, float angleX, float angleY);
  bool initWithDuration(float duration, float angle);
  bool initWithDuration(float duration, float angleX, float angleY);

  [[nodiscard]] CCRotateTo* copy() const override;
  void startWithTarget(Object* target) override;
  void update(float t) override;

 private:
  float dstAngleX_ = 0, startAngleX_ = 0, diffAngleX_ = 0;
  float dstAngleY_ = 0, startAngleY_ = 0, diffAngleY_ = 0;
};

class CCRotateBy : public CCActionInterval {
  CB_OBJECT(CCRotateBy)
 public:
  static CCRotateBy* actionWithDuration(float duration, float angle);
  static CCRotateBy* actionWithDuration(float duration, float angleX, float angleY);
  bool initWithDuration(float duration, float angle);
  bool initWithDuration(float duration, float angleX, float angleY);

  [[nodiscard]] CCRotateBy* copy() const override;
  void startWithTarget(Object* target) override;
  void update(float t) override;
  CCRotateBy* reverse() const override;

 private:
  float angleX_ = 0, startAngleX_ = 0;
  float angleY_ = 0, startAngleY_ = 0;
};

class CCMoveTo : public CCActionInterval {
  CB_OBJECT(CCMoveTo)
 public:
  static CCMoveTo* actionWithDuration(float duration, const CGPoint& position);
  bool initWithDuration(float duration, const CGPoint& position);

  [[nodiscard]] CCMoveTo* copy() const override;
  void startWithTarget(Object* target) override;
  void update(float t) override;

 protected:
  CGPoint endPosition_;
  CGPoint startPosition_;
  CGPoint delta_;
};

// Moves by an offset from wherever the target is when started.
class CCMoveBy : public CCMoveTo {
  CB_OBJECT(CCMoveBy)
 public:
  static CCMoveBy* actionWithDuration(float duration, const CGPoint& delta);
  bool initWithDuration(float duration, const CGPoint& delta);

  [[nodiscard]] CCMoveBy* copy() const override;
  void startWithTarget(Object* target) override;
  CCMoveBy* reverse() const override;
};

class CCSkewTo : public CCActionInterval {
  CB_OBJECT(CCSkewTo)
 public:
  static CCSkewTo* actionWithDuration(float duration, float skewX, float skewY);
  bool initWithDuration(float duration, float skewX, float skewY);

  [[nodiscard]] CCSkewTo* copy() const override;
  void startWithTarget(Object* target) override;
  void update(float t) override;

 protected:
  float skewX_ = 0, skewY_ = 0;
  float startSkewX_ = 0, startSkewY_ = 0;
  float endSkewX_ = 0, endSkewY_ = 0;
  float deltaX_ = 0, deltaY_ = 0;
};

class CCSkewBy : public CCSkewTo {
  CB_OBJECT(CCSkewBy)
 public:
  static CCSkewBy* actionWithDuration(float duration, float deltaSkewX, float deltaSkewY);
  bool initWithDuration(float duration, float deltaSkewX, float deltaSkewY);

  [[nodiscard]] CCSkewBy* copy() const override;
  void startWithTarget(Object* target) override;
  CCSkewBy* reverse() const override;
};

// Hops along a straight line: `jumps` arcs of the given height.
class CCJumpBy : public CCActionInterval {
  CB_OBJECT(CCJumpBy)
 public:
  static CCJumpBy* actionWithDuration(float duration, const CGPoint& position, float height, unsigned jumps);
  bool initWithDuration(float duration, const CGPoint& position, float height, unsigned jumps);

  [[nodiscard]] CCJumpBy* copy() const override;
  void startWithTarget(Object* target) override;
  void update(float t) override;
  CCJumpBy* reverse() const override;

 protected:
  CGPoint startPosition_;
  CGPoint delta_;
  float height_ = 0;
  unsigned jumps_ = 0;
};

// Jumps to a point. The point is kept, and every start measures the offset
// from the target's position afresh.
class CCJumpTo : public CCJumpBy {
  CB_OBJECT(CCJumpTo)
 public:
  static CCJumpTo* actionWithDuration(float duration, const CGPoint& position, float height, unsigned jumps);
  bool initWithDuration(float duration, const CGPoint& position, float height, unsigned jumps);

  [[nodiscard]] CCJumpTo* copy() const override;
  void startWithTarget(Object* target) override;
  CCJumpTo* reverse() const override;

 private:
  CGPoint endPosition_;
};

struct _ccBezierConfig {
  CGPoint endPosition;
  CGPoint controlPoint_1;
  CGPoint controlPoint_2;
};
using ccBezierConfig = _ccBezierConfig;

// A cubic Bezier curve relative to the start position.
class CCBezierBy : public CCActionInterval {
  CB_OBJECT(CCBezierBy)
 public:
  static CCBezierBy* actionWithDuration(float duration, const ccBezierConfig& config);
  bool initWithDuration(float duration, const ccBezierConfig& config);

  [[nodiscard]] CCBezierBy* copy() const override;
  void startWithTarget(Object* target) override;
  void update(float t) override;
  CCBezierBy* reverse() const override;

 protected:
  ccBezierConfig config_;
  CGPoint startPosition_;
};

// A Bezier curve through absolute points. The points are kept, and every
// start turns them into offsets from the target's position afresh.
class CCBezierTo : public CCBezierBy {
  CB_OBJECT(CCBezierTo)
 public:
  static CCBezierTo* actionWithDuration(float duration, const ccBezierConfig& config);
  bool initWithDuration(float duration, const ccBezierConfig& config);

  [[nodiscard]] CCBezierTo* copy() const override;
  void startWithTarget(Object* target) override;
  CCBezierTo* reverse() const override;

 private:
  ccBezierConfig toConfig_;
};

class CCScaleTo : public CCActionInterval {
  CB_OBJECT(CCScaleTo)
 public:
  static CCScaleTo* actionWithDuration(float duration, float scale);
  static CCScaleTo* actionWithDuration(float duration, float scaleX, float scaleY);
  bool initWithDuration(float duration, float scale);
  bool initWithDuration(float duration, float scaleX, float scaleY);

  [[nodiscard]] CCScaleTo* copy() const override;
  void startWithTarget(Object* target) override;
  void update(float t) override;

 protected:
  float startScaleX_ = 0, startScaleY_ = 0;
  float endScaleX_ = 0, endScaleY_ = 0;
  float deltaX_ = 0, deltaY_ = 0;
};

// Multiplies the scale by factors (kept as the end scales).
class CCScaleBy : public CCScaleTo {
  CB_OBJECT(CCScaleBy)
 public:
  static CCScaleBy* actionWithDuration(float duration, float scale);
  static CCScaleBy* actionWithDuration(float duration, float scaleX, float scaleY);

  [[nodiscard]] CCScaleBy* copy() const override;
  void startWithTarget(Object* target) override;
  CCScaleBy* reverse() const override;
};

// Toggles visibility `blinks` times; leaves visibility as the last frame set it.
class CCBlink : public CCActionInterval {
  CB_OBJECT(CCBlink)
 public:
  static CCBlink* actionWithDuration(float duration, unsigned blinks);
  bool initWithDuration(float duration, unsigned blinks);

  [[nodiscard]] CCBlink* copy() const override;
  void update(float t) override;
  CCBlink* reverse() const override;

 private:
  unsigned times_ = 0;
};

class CCFadeIn : public CCActionInterval {
  CB_OBJECT(CCFadeIn)
 public:
  static CCFadeIn* actionWithDuration(float duration);
  [[nodiscard]] CCFadeIn* copy() const override;
  void update(float t) override;
  CCActionInterval* reverse() const override;
};

class CCFadeOut : public CCActionInterval {
  CB_OBJECT(CCFadeOut)
 public:
  static CCFadeOut* actionWithDuration(float duration);
  [[nodiscard]] CCFadeOut* copy() const override;
  void update(float t) override;
  CCActionInterval* reverse() const override;
};

class CCFadeTo : public CCActionInterval {
  CB_OBJECT(CCFadeTo)
 public:
  static CCFadeTo* actionWithDuration(float duration, GLubyte opacity);
  bool initWithDuration(float duration, GLubyte opacity);

  [[nodiscard]] CCFadeTo* copy() const override;
  void startWithTarget(Object* target) override;
  void update(float t) override;

 private:
  GLubyte toOpacity_ = 0;
  GLubyte fromOpacity_ = 0;
};

class CCTintTo : public CCActionInterval {
  CB_OBJECT(CCTintTo)
 public:
  static CCTintTo* actionWithDuration(float duration, GLubyte red, GLubyte green, GLubyte blue);
  bool initWithDuration(float duration, GLubyte red, GLubyte green, GLubyte blue);

  [[nodiscard]] CCTintTo* copy() const override;
  void startWithTarget(Object* target) override;
  void update(float t) override;

 private:
  ccColor3B to_;
  ccColor3B from_;
};

// Adds signed deltas to the colour; each channel wraps as a byte.
class CCTintBy : public CCActionInterval {
  CB_OBJECT(CCTintBy)
 public:
  static CCTintBy* actionWithDuration(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue);
  bool initWithDuration(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue);

  [[nodiscard]] CCTintBy* copy() const override;
  void startWithTarget(Object* target) override;
  void update(float t) override;
  CCTintBy* reverse() const override;

 private:
  int16_t deltaR_ = 0, deltaG_ = 0, deltaB_ = 0;
  int16_t fromR_ = 0, fromG_ = 0, fromB_ = 0;
};

// Repeats an interval action without end, carrying each pass's overshoot
// into the next.
class CCRepeatForever : public CCAction {
  CB_OBJECT(CCRepeatForever)
 public:
  static CCRepeatForever* actionWithAction(CCActionInterval* action);

  bool initWithAction(CCActionInterval* action);
  CCActionInterval* innerAction() const { return innerAction_.get(); }
  void setInnerAction(CCActionInterval* action);

  [[nodiscard]] CCRepeatForever* copy() const override;
  void startWithTarget(Object* target) override;
  void step(float dt) override;
  bool isDone() const override { return false; }
  CCRepeatForever* reverse() const;

 private:
  Ref<CCActionInterval> innerAction_;
};

}  // namespace cb
