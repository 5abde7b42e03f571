/*
 * Maps a completion fraction onto one float property of a sound source, the sound engine or a long
 * audio source. CDPropertyModifier owns a CDFloatInterpolator that keeps its own copy of the start
 * and end values and computes the curve. The subclasses only supply how to write, read and stop
 * their target. A caller inits a modifier with a target and then calls modify repeatedly with t
 * rising towards 1. At t >= 1 the end value is written exactly and, if requested, the target is
 * stopped.
 */
#include "audio/CDPropertyModifier.h"

#include <cmath>


namespace cb {

bool CDFloatInterpolator::init(int32_t type, float startVal, float endVal) {
  interpolationType_ = type;
  start_ = startVal;
  end_ = endVal;
  return true;
}

// Any t >= 1 returns the end value exactly, so a curve never overshoots at completion; t below 0
// is not clamped. S-curve at t = 0.5: 0.25 * (3 - 1) = 0.5, the midpoint. Rising exponential from
// 0 to 1 at t = 0.5: 2^-5 - 0.001 = 0.03025.
float CDFloatInterpolator::interpolate(float t) const {
  if (t >= 1.0f) return end_;
  const float delta = end_ - start_;
  switch (interpolationType_) {
    case kCDInterpolationLinear:
      return start_ + delta * t;
    case kCDInterpolationSCurve:
      return start_ + delta * (t * t * (3.0f - 2.0f * t));
    case kCDInterpolationExponential:
      // A falling curve, such as a fade-out, uses the decaying form instead. From 1 to 0 at t =
      // 0.5: 1 + (-1) * (1 - 2^-5) = 0.03125.
      if (end_ <= start_) return start_ + delta * (1.0f - std::pow(2.0f, -10.0f * t));
      return start_ + delta * (t == 0.0f ? 0.0f : std::pow(2.0f, 10.0f * (t - 1.0f)) - 0.001f);
    // An unknown type yields 0 for every t below 1.
    default:
      return 0.0f;
  }
}

// ---------------------------------------------------------------------------

bool CDPropertyModifier::init(Object* target, int32_t interpolationType, float startVal, float endVal) {
  // The declared target type is enforced here: a modifier on the wrong kind
  // of object would have nothing to drive.
  if (!acceptsTarget(target)) return false;
  target_ = target;
  startValue_ = startVal;
  endValue_ = endVal;
  interpolator_ = adopt(new CDFloatInterpolator());
  interpolator_->init(interpolationType, startVal, endVal);
  stopTargetWhenComplete_ = false;
  return true;
}

// Before init there is no interpolator, and the call does nothing. Each call with t >= 1 writes
// endValue_ and, with the flag set, stops the target again.
void CDPropertyModifier::modify(float t) {
  if (!interpolator_) return;
  if (t < 1.0f) {
    _setTargetProperty(interpolator_->interpolate(t));
    return;
  }
  _setTargetProperty(endValue_);
  if (stopTargetWhenComplete_) _stopTarget();
}

// The modifier and its interpolator hold separate copies, and interpolate reads only its own, so
// both are updated together.
void CDPropertyModifier::setStartValue(float value) {
  startValue_ = value;
  if (interpolator_) interpolator_->setStart(value);
}

void CDPropertyModifier::setEndValue(float value) {
  endValue_ = value;
  if (interpolator_) interpolator_->setEnd(value);
}

int32_t CDPropertyModifier::interpolationType() const {
  // Reports linear before init, matching the interpolator's default.
  return interpolator_ ? interpolator_->interpolationType() : kCDInterpolationLinear;
}

void CDPropertyModifier::setInterpolationType(int32_t type) {
  if (interpolator_) interpolator_->setInterpolationType(type);
}

// ---------------------------------------------------------------------------

void CDSoundSourcePropertyModifier::_stopTarget() { typedTarget()->stop(); }

void CDSoundSourceFader::_setTargetProperty(float value) { typedTarget()->setGain(value); }
float CDSoundSourceFader::_getTargetProperty() { return typedTarget()->gain(); }

void CDSoundSourcePanner::_setTargetProperty(float value) { typedTarget()->setPan(value); }
float CDSoundSourcePanner::_getTargetProperty() { return typedTarget()->pan(); }

void CDSoundSourcePitchBender::_setTargetProperty(float value) { typedTarget()->setPitch(value); }
float CDSoundSourcePitchBender::_getTargetProperty() { return typedTarget()->pitch(); }

void CDSoundEngineFader::_setTargetProperty(float value) { typedTarget()->setMasterGain(value); }
float CDSoundEngineFader::_getTargetProperty() { return typedTarget()->masterGain(); }
void CDSoundEngineFader::_stopTarget() { typedTarget()->stopAllSounds(); }

void CDLongAudioSourceFader::_setTargetProperty(float value) { typedTarget()->setVolume(value); }
float CDLongAudioSourceFader::_getTargetProperty() { return typedTarget()->volume(); }
void CDLongAudioSourceFader::_stopTarget() { typedTarget()->pause(); }

}  // namespace cb
