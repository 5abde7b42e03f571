// Ease actions wrap one interval action and reshape its progress: the wrapped
// action gets update(f(t)) and otherwise runs as if alone (same duration,
// started and stopped with the ease). All curves are single precision.
// Elastic and back curves leave [0, 1]; the wrapped action extrapolates.
#pragma once

#include "engine/actions/CCActionInterval.h"

namespace cb {

// The base ease holds the inner action in other_ and takes on its duration. On its own it passes t
// straight through, so its main use is as the common base for the curve classes.
class CCActionEase : public CCActionInterval {
  CB_OBJECT(CCActionEase)
 public:
  // Autoreleased, or nullptr when action is null.
  static CCActionEase* actionWithAction(CCActionInterval* action);
  // Fails on a null action.
  bool initWithAction(CCActionInterval* action);

  // The ease keeps its own hold in other_, and the pointer returned here is that same action.
  CCActionInterval* innerAction() const { return other_.get(); }

  // Returns a +1 ease over a copy of the inner action.
  [[nodiscard]] CCActionEase* copy() const override;
  void startWithTarget(Object* target) override;
  void stop() override;
  // Passes t on unchanged.
  void update(float t) override;
  // An ease over the inner action's reverse, or nullptr when that reverse is null.
  CCActionEase* reverse() const override;

 protected:
  // Set by initWithAction, and every update is forwarded to it.
  Ref<CCActionInterval> other_;
};

// Eases shaped by a power.
class CCEaseRateAction : public CCActionEase {
  CB_OBJECT(CCEaseRateAction)
 public:
  static CCEaseRateAction* actionWithAction(CCActionInterval* action, float rate);
  // Fails on a null action, like the base init.
  bool initWithAction(CCActionInterval* action, float rate);

  float rate() const { return rate_; }
  // Applies from the next update, with no range check.
  void setRate(float rate) { rate_ = rate; }

  [[nodiscard]] CCEaseRateAction* copy() const override;
  // Over the reversed action with rate 1 / rate.
  CCEaseRateAction* reverse() const override;

 protected:
  // The exponent for the power curves; it stays 0 until init sets it.
  float rate_ = 0;
};

// pow(t, rate), which starts slow for a rate above 1.
class CCEaseIn : public CCEaseRateAction {
  CB_OBJECT(CCEaseIn)
 public:
  static CCEaseIn* actionWithAction(CCActionInterval* action, float rate);
  [[nodiscard]] CCEaseIn* copy() const override;
  void update(float t) override;
  CCEaseIn* reverse() const override;
};

// pow(t, 1 / rate), which starts fast for a rate above 1.
class CCEaseOut : public CCEaseRateAction {
  CB_OBJECT(CCEaseOut)
 public:
  static CCEaseOut* actionWithAction(CCActionInterval* action, float rate);
  [[nodiscard]] CCEaseOut* copy() const override;
  void update(float t) override;
  CCEaseOut* reverse() const override;
};

// Slow at both ends for a rate above 1, with the two halves meeting at 0.5.
class CCEaseInOut : public CCEaseRateAction {
  CB_OBJECT(CCEaseInOut)
 public:
  static CCEaseInOut* actionWithAction(CCActionInterval* action, float rate);
  [[nodiscard]] CCEaseInOut* copy() const override;
  void update(float t) override;
  // Same rate.
  CCEaseInOut* reverse() const override;
};

// The simple curves: a class per curve, each reversing into its mirror.
class CCEaseExponentialIn : public CCActionEase {
  CB_OBJECT(CCEaseExponentialIn)
 public:
  static CCEaseExponentialIn* actionWithAction(CCActionInterval* action);
  [[nodiscard]] CCEaseExponentialIn* copy() const override;
  void update(float t) override;
  CCActionEase* reverse() const override;
};

class CCEaseExponentialOut : public CCActionEase {
  CB_OBJECT(CCEaseExponentialOut)
 public:
  static CCEaseExponentialOut* actionWithAction(CCActionInterval* action);
  [[nodiscard]] CCEaseExponentialOut* copy() const override;
  void update(float t) override;
  CCActionEase* reverse() const override;
};

// Symmetric, so it reverses into itself rather than into a mirror.
class CCEaseExponentialInOut : public CCActionEase {
  CB_OBJECT(CCEaseExponentialInOut)
 public:
  static CCEaseExponentialInOut* actionWithAction(CCActionInterval* action);
  [[nodiscard]] CCEaseExponentialInOut* copy() const override;
  void update(float t) override;
  CCEaseExponentialInOut* reverse() const override;
};

class CCEaseSineIn : public CCActionEase {
  CB_OBJECT(CCEaseSineIn)
 public:
  static CCEaseSineIn* actionWithAction(CCActionInterval* action);
  [[nodiscard]] CCEaseSineIn* copy() const override;
  void update(float t) override;
  CCActionEase* reverse() const override;
};

class CCEaseSineOut : public CCActionEase {
  CB_OBJECT(CCEaseSineOut)
 public:
  static CCEaseSineOut* actionWithAction(CCActionInterval* action);
  [[nodiscard]] CCEaseSineOut* copy() const override;
  void update(float t) override;
  CCActionEase* reverse() const override;
};

class CCEaseSineInOut : public CCActionEase {
  CB_OBJECT(CCEaseSineInOut)
 public:
  static CCEaseSineInOut* actionWithAction(CCActionInterval* action);
  [[nodiscard]] CCEaseSineInOut* copy() const override;
  void update(float t) override;
  CCEaseSineInOut* reverse() const override;
};

// Springy curves with a period (0.3 unless given).
class CCEaseElastic : public CCActionEase {
  CB_OBJECT(CCEaseElastic)
 public:
  // Used by the one-argument constructors and inits; ElasticInOut scales it by 1.5 when the period
  // is 0.
  static constexpr float kDefaultPeriod = 0.3f;

  static CCEaseElastic* actionWithAction(CCActionInterval* action);
  static CCEaseElastic* actionWithAction(CCActionInterval* action, float period);
  bool initWithAction(CCActionInterval* action);
  bool initWithAction(CCActionInterval* action, float period);

  float period() const { return period_; }
  // Read at each update, so a change takes effect mid-run.
  void setPeriod(float period) { period_ = period; }

  [[nodiscard]] CCEaseElastic* copy() const override;
  // nullptr: the plain elastic has no curve to mirror.
  CCActionEase* reverse() const override;

 protected:
  // The wave length in units of t: 0.3 gives about 3.3 sine cycles across t in [0, 1] for the In
  // and Out curves.
  float period_ = kDefaultPeriod;
};

// An exponentially growing wave, with its ends pinned to 0 and 1.
class CCEaseElasticIn : public CCEaseElastic {
  CB_OBJECT(CCEaseElasticIn)
 public:
  static CCEaseElasticIn* actionWithAction(CCActionInterval* action);
  static CCEaseElasticIn* actionWithAction(CCActionInterval* action, float period);
  [[nodiscard]] CCEaseElasticIn* copy() const override;
  void update(float t) override;
  CCActionEase* reverse() const override;
};

// A decaying wave around 1, with its ends pinned to 0 and 1.
class CCEaseElasticOut : public CCEaseElastic {
  CB_OBJECT(CCEaseElasticOut)
 public:
  static CCEaseElasticOut* actionWithAction(CCActionInterval* action);
  static CCEaseElasticOut* actionWithAction(CCActionInterval* action, float period);
  [[nodiscard]] CCEaseElasticOut* copy() const override;
  void update(float t) override;
  CCActionEase* reverse() const override;
};

class CCEaseElasticInOut : public CCEaseElastic {
  CB_OBJECT(CCEaseElasticInOut)
 public:
  static CCEaseElasticInOut* actionWithAction(CCActionInterval* action);
  static CCEaseElasticInOut* actionWithAction(CCActionInterval* action, float period);
  [[nodiscard]] CCEaseElasticInOut* copy() const override;
  // A period of 0 becomes 0.3 × 1.5 at the first update, and stays.
  void update(float t) override;
  CCActionEase* reverse() const override;
};

// The shared base for the bounce curves; it does not override update, so on its own t passes
// through linearly.
class CCEaseBounce : public CCActionEase {
  CB_OBJECT(CCEaseBounce)
 public:
  static CCEaseBounce* actionWithAction(CCActionInterval* action);
  [[nodiscard]] CCEaseBounce* copy() const override;
  CCActionEase* reverse() const override;
  // The bouncing curve from 0 to 1.
  float bounceTime(float t) const;
};

// bounceTime flipped in both value and time, so the bounces come first.
class CCEaseBounceIn : public CCEaseBounce {
  CB_OBJECT(CCEaseBounceIn)
 public:
  static CCEaseBounceIn* actionWithAction(CCActionInterval* action);
  [[nodiscard]] CCEaseBounceIn* copy() const override;
  void update(float t) override;
  CCActionEase* reverse() const override;
};

class CCEaseBounceOut : public CCEaseBounce {
  CB_OBJECT(CCEaseBounceOut)
 public:
  static CCEaseBounceOut* actionWithAction(CCActionInterval* action);
  [[nodiscard]] CCEaseBounceOut* copy() const override;
  void update(float t) override;
  CCActionEase* reverse() const override;
};

// BounceIn in the first half and BounceOut in the second.
class CCEaseBounceInOut : public CCEaseBounce {
  CB_OBJECT(CCEaseBounceInOut)
 public:
  static CCEaseBounceInOut* actionWithAction(CCActionInterval* action);
  [[nodiscard]] CCEaseBounceInOut* copy() const override;
  void update(float t) override;
  CCEaseBounceInOut* reverse() const override;
};

// Pulls back below 0 before moving to 1.
class CCEaseBackIn : public CCActionEase {
  CB_OBJECT(CCEaseBackIn)
 public:
  static CCEaseBackIn* actionWithAction(CCActionInterval* action);
  [[nodiscard]] CCEaseBackIn* copy() const override;
  void update(float t) override;
  CCActionEase* reverse() const override;
};

// Overshoots past 1 and then settles back.
class CCEaseBackOut : public CCActionEase {
  CB_OBJECT(CCEaseBackOut)
 public:
  static CCEaseBackOut* actionWithAction(CCActionInterval* action);
  [[nodiscard]] CCEaseBackOut* copy() const override;
  void update(float t) override;
  CCActionEase* reverse() const override;
};

// Dips below 0 and overshoots 1, using the larger overshoot constant.
class CCEaseBackInOut : public CCActionEase {
  CB_OBJECT(CCEaseBackInOut)
 public:
  static CCEaseBackInOut* actionWithAction(CCActionInterval* action);
  [[nodiscard]] CCEaseBackInOut* copy() const override;
  void update(float t) override;
  CCEaseBackInOut* reverse() const override;
};

}  // namespace cb
