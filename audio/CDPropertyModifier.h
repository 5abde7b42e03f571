// Curves for one float property (gain, pan, pitch, volume) that a caller
// drives with a completion fraction from 0 to 1.
#pragma once

#include <cstdint>

#include "audio/CDAudioManager.h"
#include "audio/CDSoundEngine.h"
#include "audio/CDSoundSource.h"
#include "platform/foundation/Object.h"

namespace cb {

// Curve selectors read by CDFloatInterpolator::interpolate; any other value makes it return 0
// below t = 1.
inline constexpr int32_t kCDInterpolationLinear = 0;
inline constexpr int32_t kCDInterpolationSCurve = 1;
inline constexpr int32_t kCDInterpolationExponential = 2;

class CDFloatInterpolator : public Object {
  CB_OBJECT(CDFloatInterpolator)
 public:
  // Always succeeds; the type is stored unchecked.
  bool init(int32_t type, float startVal, float endVal);
  float interpolate(float t) const;

  float start() const { return start_; }
  void setStart(float value) { start_ = value; }
  float end() const { return end_; }
  void setEnd(float value) { end_ = value; }
  int32_t interpolationType() const { return interpolationType_; }
  void setInterpolationType(int32_t type) { interpolationType_ = type; }

 private:
  float start_ = 0.0f;
  float end_ = 0.0f;
  int32_t interpolationType_ = kCDInterpolationLinear;
};

// Base of the modifiers. Its hooks are no-ops, so a plain CDPropertyModifier accepts any non-null
// target but changes nothing on it.
class CDPropertyModifier : public Object {
  CB_OBJECT(CDPropertyModifier)
 public:
  // Fails for a target the modifier cannot drive (see _allowableType).
  bool init(Object* target, int32_t interpolationType, float startVal, float endVal);
  // Writes the curve value for t through _setTargetProperty; see the definition for t >= 1.
  void modify(float t);

  float startValue() const { return startValue_; }
  void setStartValue(float value);
  float endValue() const { return endValue_; }
  void setEndValue(float value);
  int32_t interpolationType() const;
  void setInterpolationType(int32_t type);
  bool stopTargetWhenComplete() const { return stopTargetWhenComplete_; }
  void setStopTargetWhenComplete(bool value) { stopTargetWhenComplete_ = value; }
  Object* target() const { return target_.get(); }

  // Hooks overridden per target kind; modify writes and stops through them but never reads the
  // property back.
  virtual void _setTargetProperty(float) {}
  virtual float _getTargetProperty() { return 0.0f; }
  virtual void _stopTarget() {}
  // The class name of the targets this modifier drives.
  virtual const char* _allowableType() const { return Object::kClassName; }

 protected:
  // Checked by init before anything is stored, so a refused target leaves the modifier
  // uninitialised.
  virtual bool acceptsTarget(Object* target) const { return target != nullptr; }

 private:
  // Created by init; null until then, which modify and the type accessors check.
  Ref<CDFloatInterpolator> interpolator_;
  float startValue_ = 0.0f;
  float endValue_ = 0.0f;
  // Kept as the untyped Object; the subclasses cast it back through typedTarget.
  Ref<Object> target_;
  // When true, modify calls _stopTarget once t reaches 1.
  bool stopTargetWhenComplete_ = false;
};

// The modifiers of one kind of target: the type check and the typed target.
template <class Target>
class CDModifierOf : public CDPropertyModifier {
 public:
  // Reports the Target class name, matching what acceptsTarget checks.
  const char* _allowableType() const override { return Target::kClassName; }

 protected:
  // The dynamic_cast also accepts subclasses of Target. The static_cast in typedTarget relies on
  // init having passed this check.
  bool acceptsTarget(Object* target) const override { return dynamic_cast<Target*>(target) != nullptr; }
  Target* typedTarget() const { return static_cast<Target*>(target()); }
};

// The three sound-source modifiers stop their source when complete.
class CDSoundSourcePropertyModifier : public CDModifierOf<CDSoundSource> {
  CB_OBJECT(CDSoundSourcePropertyModifier)
 public:
  // Shared by the fader, panner and pitch bender below: completion stops the CDSoundSource.
  void _stopTarget() override;
};

class CDSoundSourceFader : public CDSoundSourcePropertyModifier {
  CB_OBJECT(CDSoundSourceFader)
 public:
  void _setTargetProperty(float value) override;
  float _getTargetProperty() override;
};

class CDSoundSourcePanner : public CDSoundSourcePropertyModifier {
  CB_OBJECT(CDSoundSourcePanner)
 public:
  void _setTargetProperty(float value) override;
  float _getTargetProperty() override;
};

class CDSoundSourcePitchBender : public CDSoundSourcePropertyModifier {
  CB_OBJECT(CDSoundSourcePitchBender)
 public:
  void _setTargetProperty(float value) override;
  float _getTargetProperty() override;
};

// Drives the engine's master gain; its stop silences every sound of the engine.
class CDSoundEngineFader : public CDModifierOf<CDSoundEngine> {
  CB_OBJECT(CDSoundEngineFader)
 public:
  void _setTargetProperty(float value) override;
  float _getTargetProperty() override;
  void _stopTarget() override;
};

// Drives the long audio source's volume; its stop pauses rather than stops.
class CDLongAudioSourceFader : public CDModifierOf<CDLongAudioSource> {
  CB_OBJECT(CDLongAudioSourceFader)
 public:
  void _setTargetProperty(float value) override;
  float _getTargetProperty() override;
  void _stopTarget() override;
};

}  // namespace cb
