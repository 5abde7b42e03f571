// A sound source keeps one of the engine's OpenAL sources for its owner; an
// interrupt target group passes mute and enable switches on to its members.
#pragma once

#include <AL/al.h>

#include <atomic>

#include "audio/CDAudioTypes.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/Object.h"

namespace cb {

class CDSoundEngine;

class CDSoundSource : public Object, public CDAudioTransportProtocol, public CDAudioInterruptProtocol {
  CB_OBJECT(CDSoundSource)
 public:
  bool init(ALuint theSourceId, int theSourceIndex, CDSoundEngine* engine);

  void setSoundId(int soundId);
  int soundId() const { return soundId_; }
  float durationInSeconds();

  void setPitch(float newPitchValue);
  void setGain(float newGainValue);
  void setPan(float newPanValue);
  void setLooping(bool newLoopingValue);
  float pitch();
  float gain();
  float pan();
  bool looping();
  bool isPlaying();

  bool play() override;
  bool pause() override;
  bool stop() override;
  bool rewind() override;

  bool mute() const override { return mute_; }
  void setMute(bool muteValue) override;
  bool enabled() const override { return enabled_; }
  void setEnabled(bool enabledValue) override;

  ALenum lastError() const { return lastError_.load(); }
  ALuint sourceId() const { return sourceId_; }
  int sourceIndex() const { return sourceIndex_; }

 protected:
  ~CDSoundSource() override;

 private:
  friend class CDSoundEngine;
  void recordError() { lastError_.store(alGetError()); }

  std::atomic<ALenum> lastError_{AL_NO_ERROR};
  ALuint sourceId_ = 0;
  int sourceIndex_ = 0;
  // Retained so that a source released after the engine was ended cannot
  // reach a freed engine.
  Ref<CDSoundEngine> engine_;
  int soundId_ = -1;
  float preMuteGain_ = 1.0f;
  bool enabled_ = true;
  bool mute_ = false;
};

class CDAudioInterruptTargetGroup : public Object, public CDAudioInterruptProtocol {
  CB_OBJECT(CDAudioInterruptTargetGroup)
 public:
  static constexpr size_t kInitialCapacity = 32;

  bool init() override;
  // Any object adopting CDAudioInterruptProtocol; others are ignored.
  void addAudioInterruptTarget(Object* interruptibleTarget);
  void removeAudioInterruptTarget(Object* interruptibleTarget);
  size_t count() const { return children_ ? children_->count() : 0; }

  bool mute() const override { return mute_; }
  void setMute(bool muteValue) override;
  bool enabled() const override { return enabled_; }
  void setEnabled(bool enabledValue) override;

 private:
  template <class F>
  void forEachMember(F&& f);

  bool mute_ = false;
  bool enabled_ = true;
  Ref<Array> children_;
};

}  // namespace cb
