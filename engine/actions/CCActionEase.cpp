/*
 * Implements the ease actions, each of which wraps one inner interval action. The ease takes on
 * the inner action's duration, starts and stops the inner action alongside itself, and on each
 * update maps the progress t through a curve before forwarding it. makeEase creates the
 * autoreleased forms and gives nullptr when init fails. copyEase builds +1 copies over a fresh
 * copy of the inner action. reverse builds the mirror-curve ease over the inner action's reverse,
 * and the rate and elastic variants carry their parameter into it. The bounce classes share
 * bounceTime, and the back classes share the overshoot constants defined just before them.
 */
#include "engine/actions/CCActionEase.h"

#include <cmath>

#include "engine/actions/detail/ActionSupport.h"

namespace cb {

using detail::newAction;

namespace {

// Single-precision pi; the curves below are defined with it.
constexpr float kPi = 3.1415927f;

// An ease of class E over the action (autoreleased), or nullptr when the
// action is null (a reverse that does not exist).
template <class E, class... Extra>
E* makeEase(CCActionInterval* action, Extra... extra) {
  // Init runs inside createAutoreleased, and a null action makes CCActionEase::initWithAction
  // fail, which is how a reverse that does not exist turns into a null ease.
  return createAutoreleased<E>([&](E* e) { return e->initWithAction(action, extra...); });
}

// A new ease of class E (+1) over a copy of the action.
template <class E, class... Extra>
E* copyEase(const Ref<CCActionInterval>& action, Extra... extra) {
  // The inner action is copied first, so the new ease and the original drive separate inner
  // actions; autoreleased pairs with the +1 that copy returns.
  return newAction<E>([&](E* e) { return e->initWithAction(autoreleased(action->copy()), extra...); });
}

// Can yield nullptr, as the plain elastic ease does, and makeEase passes that on as a null ease.
CCActionInterval* reversed(const Ref<CCActionInterval>& action) { return action->reverse(); }

}  // namespace

// ---- CCActionEase --------------------------------------------------------------

CCActionEase* CCActionEase::actionWithAction(CCActionInterval* action) { return makeEase<CCActionEase>(action); }

// Fails before touching any state when action is null.
bool CCActionEase::initWithAction(CCActionInterval* action) {
  if (!action) return false;
  // The ease takes the inner action's duration, so the ease's progress t and the inner action's
  // own timeline line up one to one.
  if (!CCActionInterval::initWithDuration(action->duration())) return false;
  other_ = action;
  return true;
}

CCActionEase* CCActionEase::copy() const { return copyEase<CCActionEase>(other_); }

// The inner action is started on target_ only after the ease's own start, so both run on the same
// target.
void CCActionEase::startWithTarget(Object* target) {
  CCActionInterval::startWithTarget(target);
  other_->startWithTarget(target_);
}

void CCActionEase::stop() {
  // The inner action stops before the ease itself, the opposite of the start order.
  other_->stop();
  CCActionInterval::stop();
}

// Curve subclasses override this to forward f(t) instead; other_ is set by every successful init.
void CCActionEase::update(float t) { other_->update(t); }

// A plain ease over the reversed inner action, with t still passed through linearly.
CCActionEase* CCActionEase::reverse() const { return makeEase<CCActionEase>(reversed(other_)); }

// ---- rate eases ------------------------------------------------------------------

CCEaseRateAction* CCEaseRateAction::actionWithAction(CCActionInterval* action, float rate) {
  return makeEase<CCEaseRateAction>(action, rate);
}

bool CCEaseRateAction::initWithAction(CCActionInterval* action, float rate) {
  if (!CCActionEase::initWithAction(action)) return false;
  // The rate is stored only after the base init succeeds, so a null action fails with rate_ still
  // at its default 0.
  setRate(rate);
  return true;
}

CCEaseRateAction* CCEaseRateAction::copy() const { return copyEase<CCEaseRateAction>(other_, rate_); }

CCEaseRateAction* CCEaseRateAction::reverse() const {
  // Rate 2 reverses to rate 0.5.
  return makeEase<CCEaseRateAction>(reversed(other_), 1 / rate_);
}

CCEaseIn* CCEaseIn::actionWithAction(CCActionInterval* action, float rate) { return makeEase<CCEaseIn>(action, rate); }
CCEaseIn* CCEaseIn::copy() const { return copyEase<CCEaseIn>(other_, rate_); }
// pow(t, rate): rate 2 maps t = 0.5 to 0.25, so the motion starts slow; rate 1 is linear.
void CCEaseIn::update(float t) { other_->update(std::pow(t, rate_)); }
// The reverse keeps the In curve but inverts the rate, so rate 2 becomes pow(t, 0.5), the shape of
// EaseOut with rate 2.
CCEaseIn* CCEaseIn::reverse() const { return makeEase<CCEaseIn>(reversed(other_), 1 / rate_); }

CCEaseOut* CCEaseOut::actionWithAction(CCActionInterval* action, float rate) {
  return makeEase<CCEaseOut>(action, rate);
}
CCEaseOut* CCEaseOut::copy() const { return copyEase<CCEaseOut>(other_, rate_); }
// pow(t, 1 / rate): rate 2 maps t = 0.25 to 0.5, so the motion starts fast.
void CCEaseOut::update(float t) { other_->update(std::pow(t, 1 / rate_)); }
// A reversed EaseOut with rate 2 gets rate 0.5 and so runs pow(t, 2).
CCEaseOut* CCEaseOut::reverse() const { return makeEase<CCEaseOut>(reversed(other_), 1 / rate_); }

CCEaseInOut* CCEaseInOut::actionWithAction(CCActionInterval* action, float rate) {
  return makeEase<CCEaseInOut>(action, rate);
}
CCEaseInOut* CCEaseInOut::copy() const { return copyEase<CCEaseInOut>(other_, rate_); }
void CCEaseInOut::update(float t) {
  // u spans [0, 2]; the first half is the In curve scaled into [0, 0.5], and the second is its
  // point mirror rising to 1.
  const float u = t * 2;
  if (u < 1) {
    other_->update(0.5f * std::pow(u, rate_));
  } else {
    // With rate 2, t = 0.25 gives 0.5 × 0.25 = 0.125 and t = 0.75 gives 1 − 0.125 = 0.875; t = 0.5
    // lands here and gives exactly 0.5, so the halves meet.
    other_->update(1.0f - 0.5f * std::pow(2 - u, rate_));
  }
}
// The curve is symmetric, so the rate is kept rather than inverted.
CCEaseInOut* CCEaseInOut::reverse() const { return makeEase<CCEaseInOut>(reversed(other_), rate_); }

// ---- exponential -----------------------------------------------------------------

CCEaseExponentialIn* CCEaseExponentialIn::actionWithAction(CCActionInterval* action) {
  return makeEase<CCEaseExponentialIn>(action);
}
CCEaseExponentialIn* CCEaseExponentialIn::copy() const { return copyEase<CCEaseExponentialIn>(other_); }
// Ends at 0.999, not 1.
void CCEaseExponentialIn::update(float t) { other_->update(t == 0 ? 0 : std::exp2(10 * (t - 1)) - 0.001f); }
// The exponential In and Out curves reverse into each other.
CCActionEase* CCEaseExponentialIn::reverse() const { return makeEase<CCEaseExponentialOut>(reversed(other_)); }

CCEaseExponentialOut* CCEaseExponentialOut::actionWithAction(CCActionInterval* action) {
  return makeEase<CCEaseExponentialOut>(action);
}
CCEaseExponentialOut* CCEaseExponentialOut::copy() const { return copyEase<CCEaseExponentialOut>(other_); }
// t = 1 is pinned to exactly 1, because 1 − 2^−10 would stop at 0.9990234; t = 0 gives 0 without
// help, and t = 0.1 gives 1 − 0.5 = 0.5.
void CCEaseExponentialOut::update(float t) { other_->update(t == 1 ? 1 : 1 - std::exp2(-10 * t)); }
CCActionEase* CCEaseExponentialOut::reverse() const { return makeEase<CCEaseExponentialIn>(reversed(other_)); }

CCEaseExponentialInOut* CCEaseExponentialInOut::actionWithAction(CCActionInterval* action) {
  return makeEase<CCEaseExponentialInOut>(action);
}
CCEaseExponentialInOut* CCEaseExponentialInOut::copy() const { return copyEase<CCEaseExponentialInOut>(other_); }
// No special ends: it runs from 0.00048828125 to 0.99951172.
void CCEaseExponentialInOut::update(float t) {
  // Splitting at u = 1 means t = 0 gives 0.5 × 2^−10, and t = 0.5 falls in the second branch,
  // giving 0.5 × (2 − 1) = 0.5.
  const float u = t * 2;
  if (u < 1) {
    other_->update(0.5f * std::exp2(10 * (u - 1)));
  } else {
    // At t = 1, u = 2, so the value is 0.5 × (2 − 2^−10), just short of 1.
    other_->update(0.5f * (2 - std::exp2(-10 * (u - 1))));
  }
}
CCEaseExponentialInOut* CCEaseExponentialInOut::reverse() const {
  return makeEase<CCEaseExponentialInOut>(reversed(other_));
}

// ---- sine ------------------------------------------------------------------------

CCEaseSineIn* CCEaseSineIn::actionWithAction(CCActionInterval* action) { return makeEase<CCEaseSineIn>(action); }
CCEaseSineIn* CCEaseSineIn::copy() const { return copyEase<CCEaseSineIn>(other_); }
// t = 0.5 gives 1 − cos(π/4) ≈ 0.293, and t = 0 gives 0.
void CCEaseSineIn::update(float t) { other_->update(1 - std::cos(t * (kPi / 2))); }
CCActionEase* CCEaseSineIn::reverse() const { return makeEase<CCEaseSineOut>(reversed(other_)); }

CCEaseSineOut* CCEaseSineOut::actionWithAction(CCActionInterval* action) { return makeEase<CCEaseSineOut>(action); }
CCEaseSineOut* CCEaseSineOut::copy() const { return copyEase<CCEaseSineOut>(other_); }
// t = 0.5 gives sin(π/4) ≈ 0.707, fast at first and slowing toward the end.
void CCEaseSineOut::update(float t) { other_->update(std::sin(t * (kPi / 2))); }
CCActionEase* CCEaseSineOut::reverse() const { return makeEase<CCEaseSineIn>(reversed(other_)); }

CCEaseSineInOut* CCEaseSineInOut::actionWithAction(CCActionInterval* action) {
  return makeEase<CCEaseSineInOut>(action);
}
CCEaseSineInOut* CCEaseSineInOut::copy() const { return copyEase<CCEaseSineInOut>(other_); }
// Half a cosine wave: t = 0 gives 0, t = 1 gives −0.5 × (−1 − 1) = 1, and t = 0.5 gives about 0.5.
void CCEaseSineInOut::update(float t) { other_->update(-0.5f * (std::cos(kPi * t) - 1)); }
CCEaseSineInOut* CCEaseSineInOut::reverse() const { return makeEase<CCEaseSineInOut>(reversed(other_)); }

// ---- elastic ---------------------------------------------------------------------

CCEaseElastic* CCEaseElastic::actionWithAction(CCActionInterval* action) { return makeEase<CCEaseElastic>(action); }
CCEaseElastic* CCEaseElastic::actionWithAction(CCActionInterval* action, float period) {
  return makeEase<CCEaseElastic>(action, period);
}

// The one-argument init defers to the two-argument one with 0.3, so every elastic class that
// inherits it gets the same default.
bool CCEaseElastic::initWithAction(CCActionInterval* action) { return initWithAction(action, kDefaultPeriod); }

bool CCEaseElastic::initWithAction(CCActionInterval* action, float period) {
  if (!CCActionEase::initWithAction(action)) return false;
  // The period is stored as given, with no range check.
  period_ = period;
  return true;
}

CCEaseElastic* CCEaseElastic::copy() const { return copyEase<CCEaseElastic>(other_, period_); }
// Returns nullptr directly, while the subclasses wrap a reversed inner action.
CCActionEase* CCEaseElastic::reverse() const { return nullptr; }

CCEaseElasticIn* CCEaseElasticIn::actionWithAction(CCActionInterval* action) {
  return makeEase<CCEaseElasticIn>(action);
}
CCEaseElasticIn* CCEaseElasticIn::actionWithAction(CCActionInterval* action, float period) {
  return makeEase<CCEaseElasticIn>(action, period);
}
CCEaseElasticIn* CCEaseElasticIn::copy() const { return copyEase<CCEaseElasticIn>(other_, period_); }
void CCEaseElasticIn::update(float t) {
  // The ends are passed through exactly, because the curve only approaches 0 and 1.
  if (t == 0 || t == 1) {
    other_->update(t);
    return;
  }
  // s = period / 4 puts the sine at its peak at u = 0: with period 0.3, s = 0.075 and sin(0.075 ×
  // 2π / 0.3) = sin(π/2) = 1, so the value nears 1 as t nears 1.
  const float s = period_ / 4;
  const float u = t - 1;
  // 2^(10u) shrinks the wave toward t = 0, so the early swings are tiny and dip below 0.
  other_->update(std::exp2(10 * u) * std::sin((u - s) * (-kPi) * 2 / period_));
}
// Reverses into ElasticOut with the same period.
CCActionEase* CCEaseElasticIn::reverse() const { return makeEase<CCEaseElasticOut>(reversed(other_), period_); }

CCEaseElasticOut* CCEaseElasticOut::actionWithAction(CCActionInterval* action) {
  return makeEase<CCEaseElasticOut>(action);
}
CCEaseElasticOut* CCEaseElasticOut::actionWithAction(CCActionInterval* action, float period) {
  return makeEase<CCEaseElasticOut>(action, period);
}
CCEaseElasticOut* CCEaseElasticOut::copy() const { return copyEase<CCEaseElasticOut>(other_, period_); }
void CCEaseElasticOut::update(float t) {
  if (t == 0 || t == 1) {
    other_->update(t);
    return;
  }
  const float s = period_ / 4;
  // The mirror of the In curve: as t nears 0 this gives 2^0 × sin(−π/2) + 1 = 0, and the decaying
  // wave overshoots above 1 before settling there.
  other_->update(std::exp2(-10 * t) * std::sin((t - s) * kPi * 2 / period_) + 1);
}
CCActionEase* CCEaseElasticOut::reverse() const { return makeEase<CCEaseElasticIn>(reversed(other_), period_); }

CCEaseElasticInOut* CCEaseElasticInOut::actionWithAction(CCActionInterval* action) {
  return makeEase<CCEaseElasticInOut>(action);
}
CCEaseElasticInOut* CCEaseElasticInOut::actionWithAction(CCActionInterval* action, float period) {
  return makeEase<CCEaseElasticInOut>(action, period);
}
CCEaseElasticInOut* CCEaseElasticInOut::copy() const { return copyEase<CCEaseElasticInOut>(other_, period_); }
void CCEaseElasticInOut::update(float t) {
  if (t == 0 || t == 1) {
    other_->update(t);
    return;
  }
  // The value is written back into period_ from update, so period() and any copy made afterwards
  // report 0.45.
  if (period_ == 0) period_ = kDefaultPeriod * 1.5f;
  // u runs from −1 to 1, with 0 at t = 0.5; there x = −π/2 for any period, so the second branch
  // gives −1 × 0.5 + 1 = 0.5.
  const float u = t * 2 - 1;
  const float x = (u - period_ / 4) * kPi * 2 / period_;
  if (u < 0) {
    // The first half grows from near 0 and is scaled by −0.5, so it ends near 0.5 to meet the
    // second half.
    other_->update(-0.5f * std::exp2(10 * u) * std::sin(x));
  } else {
    other_->update(std::exp2(-10 * u) * std::sin(x) * 0.5f + 1);
  }
}
CCActionEase* CCEaseElasticInOut::reverse() const {
  // The curve is symmetric, so it reverses into itself with the same period.
  return makeEase<CCEaseElasticInOut>(reversed(other_), period_);
}

// ---- bounce ----------------------------------------------------------------------

CCEaseBounce* CCEaseBounce::actionWithAction(CCActionInterval* action) { return makeEase<CCEaseBounce>(action); }
CCEaseBounce* CCEaseBounce::copy() const { return copyEase<CCEaseBounce>(other_); }
// The base bounce has no curve of its own, so it reverses into itself like the plain ease.
CCActionEase* CCEaseBounce::reverse() const { return makeEase<CCEaseBounce>(reversed(other_)); }

float CCEaseBounce::bounceTime(float t) const {
  // k = 7.5625 makes the first arc reach exactly 1 at t = 1/2.75, and each later arc starts and
  // ends at 1, so the pieces join.
  constexpr float k = 7.5625f;
  // The thresholds are compared in double precision.
  if (double(t) < 1 / 2.75) return k * t * t;
  if (double(t) < 2 / 2.75) {
    // The second arc dips to 0.75 at t = 1.5/2.75 ≈ 0.545 and is back at 1 at both of its
    // thresholds.
    const float u = t - 1.5f / 2.75f;
    return k * u * u + 0.75f;
  }
  if (double(t) < 2.5 / 2.75) {
    // The third arc dips to 0.9375 at t = 2.25/2.75 ≈ 0.818.
    const float u = t - 2.25f / 2.75f;
    return k * u * u + 0.9375f;
  }
  // At t = 1, u = 0.125/2.75 and 7.5625 × u² = 0.015625, so the result is 0.015625 + 0.984375 = 1.
  const float u = t - 2.625f / 2.75f;
  return k * u * u + 0.984375f;
}

CCEaseBounceIn* CCEaseBounceIn::actionWithAction(CCActionInterval* action) {
  return makeEase<CCEaseBounceIn>(action);
}
CCEaseBounceIn* CCEaseBounceIn::copy() const { return copyEase<CCEaseBounceIn>(other_); }
// The bounce run backwards in time and flipped: t = 0 gives 1 − bounceTime(1) = 0, and the bounces
// come at the start.
void CCEaseBounceIn::update(float t) { other_->update(1 - bounceTime(1 - t)); }
CCActionEase* CCEaseBounceIn::reverse() const { return makeEase<CCEaseBounceOut>(reversed(other_)); }

CCEaseBounceOut* CCEaseBounceOut::actionWithAction(CCActionInterval* action) {
  return makeEase<CCEaseBounceOut>(action);
}
CCEaseBounceOut* CCEaseBounceOut::copy() const { return copyEase<CCEaseBounceOut>(other_); }
// The bounces come at the end, as bounceTime runs.
void CCEaseBounceOut::update(float t) { other_->update(bounceTime(t)); }
CCActionEase* CCEaseBounceOut::reverse() const { return makeEase<CCEaseBounceIn>(reversed(other_)); }

CCEaseBounceInOut* CCEaseBounceInOut::actionWithAction(CCActionInterval* action) {
  return makeEase<CCEaseBounceInOut>(action);
}
CCEaseBounceInOut* CCEaseBounceInOut::copy() const { return copyEase<CCEaseBounceInOut>(other_); }
void CCEaseBounceInOut::update(float t) {
  // t = 0.5 takes the second branch, where bounceTime(0) × 0.5 + 0.5 = 0.5, so the two halves
  // meet.
  if (t < 0.5f) {
    // The first half is the BounceIn curve squeezed into [0, 0.5].
    other_->update((1 - bounceTime(1 - t * 2)) * 0.5f);
  } else {
    other_->update(bounceTime(t * 2 - 1) * 0.5f + 0.5f);
  }
}
CCEaseBounceInOut* CCEaseBounceInOut::reverse() const { return makeEase<CCEaseBounceInOut>(reversed(other_)); }

// ---- back ------------------------------------------------------------------------

namespace {
constexpr float kBackOvershoot = 1.70158f;
// This is kBackOvershoot + 1, so at t = 1 BackIn gives 1 × (2.70158 − 1.70158) = 1.
constexpr float kBackOvershootPlusOne = 2.70158f;
// The in-out curve overshoots by 1.70158 × 1.525.
constexpr float kBackInOutOvershoot = 2.5949094f;
// This is kBackInOutOvershoot + 1, by the same rule.
constexpr float kBackInOutOvershootPlusOne = 3.5949094f;
}  // namespace

CCEaseBackIn* CCEaseBackIn::actionWithAction(CCActionInterval* action) { return makeEase<CCEaseBackIn>(action); }
CCEaseBackIn* CCEaseBackIn::copy() const { return copyEase<CCEaseBackIn>(other_); }
// Dips below 0 before rising: t = 0.5 gives 0.25 × (1.35079 − 1.70158) ≈ −0.0877.
void CCEaseBackIn::update(float t) { other_->update(t * t * (kBackOvershootPlusOne * t - kBackOvershoot)); }
CCActionEase* CCEaseBackIn::reverse() const { return makeEase<CCEaseBackOut>(reversed(other_)); }

CCEaseBackOut* CCEaseBackOut::actionWithAction(CCActionInterval* action) { return makeEase<CCEaseBackOut>(action); }
CCEaseBackOut* CCEaseBackOut::copy() const { return copyEase<CCEaseBackOut>(other_); }
void CCEaseBackOut::update(float t) {
  // u runs from −1 to 0: t = 0 gives −2.70158 + 1.70158 + 1 = 0, and t = 0.5 gives about 1.0877,
  // above the end value.
  const float u = t - 1;
  other_->update(u * u * (kBackOvershootPlusOne * u + kBackOvershoot) + 1);
}
CCActionEase* CCEaseBackOut::reverse() const { return makeEase<CCEaseBackIn>(reversed(other_)); }

CCEaseBackInOut* CCEaseBackInOut::actionWithAction(CCActionInterval* action) {
  return makeEase<CCEaseBackInOut>(action);
}
CCEaseBackInOut* CCEaseBackInOut::copy() const { return copyEase<CCEaseBackInOut>(other_); }
void CCEaseBackInOut::update(float t) {
  // The first half is BackIn with the larger overshoot, scaled by 0.5.
  const float u = t * 2;
  if (u < 1) {
    other_->update(0.5f * u * u * (kBackInOutOvershootPlusOne * u - kBackInOutOvershoot));
  } else {
    // v runs from −1 to 0: t = 0.5 gives 0.5 × (−3.5949094 + 2.5949094) + 1 = 0.5, and t = 1 gives
    // 1.
    const float v = u - 2;
    other_->update(0.5f * v * v * (kBackInOutOvershootPlusOne * v + kBackInOutOvershoot) + 1);
  }
}
// The curve is symmetric, so it reverses into itself.
CCEaseBackInOut* CCEaseBackInOut::reverse() const { return makeEase<CCEaseBackInOut>(reversed(other_)); }

}  // namespace cb
