/*
 * Wraps one OpenAL source lent by the engine. Each setter and getter goes straight to the source
 * and stores the resulting OpenAL error in lastError_, and play, pause, stop and rewind report
 * success from that stored error. Muting moves the gain aside into preMuteGain_ and sets the
 * source to 0, so gain changes made while muted are held back until unmute. The engine does the
 * attaching to a buffer and takes the source back on release. The interrupt target group pushes
 * its mute and enabled state onto each member, both when the member joins and on every change.
 */
#include "audio/CDSoundSource.h"

#include <AL/alc.h>

#include "audio/CDSoundEngine.h"
#include "platform/foundation/NotificationCenter.h"

namespace cb {

bool CDSoundSource::init(ALuint theSourceId, int theSourceIndex, CDSoundEngine* engine) {
  sourceId_ = theSourceId;
  sourceIndex_ = theSourceIndex;
  engine_ = engine;
  enabled_ = true;
  mute_ = false;
  soundId_ = -1;
  // Captures the source's current gain, so an unmute before any setGain restores what the source
  // already had rather than a default.
  alGetSourcef(sourceId_, AL_GAIN, &preMuteGain_);
  recordError();
  return true;
}

CDSoundSource::~CDSoundSource() {
  // engine_ is retained, so the engine still exists here to take its source back.
  if (engine_) engine_->_soundSourcePreRelease(this);
}

void CDSoundSource::setSoundId(int soundId) {
  // Without an engine the call does nothing.
  if (engine_) engine_->_soundSourceAttachToBuffer(this, soundId);
}

// Without an engine this gives -1; otherwise the engine looks up soundId_, which is -1 until a
// sound is attached.
float CDSoundSource::durationInSeconds() { return engine_ ? engine_->bufferDurationInSeconds(soundId_) : -1.0f; }

void CDSoundSource::setPitch(float newPitchValue) {
  alSourcef(sourceId_, AL_PITCH, newPitchValue);
  recordError();
}

void CDSoundSource::setGain(float newGainValue) {
  // While muted, the source stays at 0 and the new value only replaces the gain that unmute will
  // restore.
  if (mute_) {
    preMuteGain_ = newGainValue;
  } else {
    alSourcef(sourceId_, AL_GAIN, newGainValue);
  }
  recordError();
}

void CDSoundSource::setPan(float newPanValue) {
  // Pan is the x coordinate of the source position; y and z are kept at 0.
  alSource3f(sourceId_, AL_POSITION, newPanValue, 0.0f, 0.0f);
  recordError();
}

void CDSoundSource::setLooping(bool newLoopingValue) {
  alSourcei(sourceId_, AL_LOOPING, newLoopingValue ? AL_TRUE : AL_FALSE);
  recordError();
}

float CDSoundSource::pitch() {
  float value = 0.0f;
  alGetSourcef(sourceId_, AL_PITCH, &value);
  recordError();
  return value;
}

float CDSoundSource::gain() {
  // While muted, this reports the gain to be restored, not the 0 set on the source.
  if (mute_) return preMuteGain_;
  float value = 0.0f;
  alGetSourcef(sourceId_, AL_GAIN, &value);
  recordError();
  return value;
}

float CDSoundSource::pan() {
  float position[3] = {0.0f, 0.0f, 0.0f};
  alGetSourcefv(sourceId_, AL_POSITION, position);
  recordError();
  return position[0];
}

bool CDSoundSource::looping() {
  ALint value = AL_FALSE;
  alGetSourcei(sourceId_, AL_LOOPING, &value);
  recordError();
  return value == AL_TRUE;
}

bool CDSoundSource::isPlaying() {
  ALint state = 0;
  alGetSourcei(sourceId_, AL_SOURCE_STATE, &state);
  recordError();
  return state == AL_PLAYING;
}

bool CDSoundSource::play() {
  // A disabled source refuses to play without calling OpenAL.
  if (!enabled_) return false;
  alSourcePlay(sourceId_);
  recordError();
  if (lastError_.load() == AL_NO_ERROR) return true;
  // A failure with no current context is announced as kCDN_BadAlContext; any other failure only
  // returns false.
  if (!alcGetCurrentContext()) NotificationCenter::defaultCenter().postNotificationName(kCDN_BadAlContext, nullptr);
  return false;
}

bool CDSoundSource::pause() {
  alSourcePause(sourceId_);
  recordError();
  return lastError_.load() == AL_NO_ERROR;
}

bool CDSoundSource::stop() {
  alSourceStop(sourceId_);
  recordError();
  return lastError_.load() == AL_NO_ERROR;
}

bool CDSoundSource::rewind() {
  alSourceRewind(sourceId_);
  recordError();
  return lastError_.load() == AL_NO_ERROR;
}

void CDSoundSource::setMute(bool muteValue) {
  // A repeated mute would otherwise read back the 0 already on the source and lose the saved gain.
  if (muteValue == mute_) return;
  if (muteValue) {
    alGetSourcef(sourceId_, AL_GAIN, &preMuteGain_);
    alSourcef(sourceId_, AL_GAIN, 0.0f);
    recordError();
    mute_ = true;
  } else {
    // Cleared before setGain, which would otherwise just store the value again instead of applying
    // it.
    mute_ = false;
    setGain(preMuteGain_);
  }
}

void CDSoundSource::setEnabled(bool enabledValue) {
  if (enabledValue == enabled_) return;
  enabled_ = enabledValue;
  // Disabling stops playback; enabling again does not restart it.
  if (!enabled_) stop();
}

// ---------------------------------------------------------------------------

bool CDAudioInterruptTargetGroup::init() {
  mute_ = false;
  enabled_ = true;
  children_ = Array::arrayWithCapacity(kInitialCapacity);
  return true;
}

void CDAudioInterruptTargetGroup::addAudioInterruptTarget(Object* interruptibleTarget) {
  auto* target = dynamic_cast<CDAudioInterruptProtocol*>(interruptibleTarget);
  if (!target || !children_) return;
  // A new member takes on the group's current state before it joins.
  target->setMute(mute_);
  target->setEnabled(enabled_);
  children_->addObject(interruptibleTarget);
}

void CDAudioInterruptTargetGroup::removeAudioInterruptTarget(Object* interruptibleTarget) {
  if (!children_) return;
  const size_t index = children_->indexOfObjectIdenticalTo(interruptibleTarget);
  // Only identity counts, and removing an object that is not in the group does nothing.
  if (index != Array::kNotFound) children_->removeObjectAtIndex(index);
}

template <class F>
void CDAudioInterruptTargetGroup::forEachMember(F&& f) {
  if (!children_) return;
  // A snapshot, so that a member may leave the group while it is switched.
  const std::vector<Ref<Object>> members = children_->items();
  for (const Ref<Object>& child : members) {
    if (auto* target = dynamic_cast<CDAudioInterruptProtocol*>(child.get())) f(target);
  }
}

void CDAudioInterruptTargetGroup::setMute(bool muteValue) {
  if (muteValue == mute_) return;
  mute_ = muteValue;
  // Members are told only when the group's value actually changes.
  forEachMember([this](CDAudioInterruptProtocol* member) { member->setMute(mute_); });
}

void CDAudioInterruptTargetGroup::setEnabled(bool enabledValue) {
  if (enabledValue == enabled_) return;
  enabled_ = enabledValue;
  forEachMember([this](CDAudioInterruptProtocol* member) { member->setEnabled(enabled_); });
}

}  // namespace cb
