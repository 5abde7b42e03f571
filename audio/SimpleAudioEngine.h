// The one audio interface the game uses: background music through the audio
// manager, effects by file name through the sound engine (group 0, no loop).
#pragma once

#include <AL/al.h>

#include <set>
#include <string>

#include "audio/CDAudioTypes.h"
#include "platform/foundation/Object.h"

namespace cb {

class CDSoundSource;

class SimpleAudioEngine : public Object, public CDAudioInterruptProtocol {
  CB_OBJECT(SimpleAudioEngine)
 public:
  // Created on first use, with the audio manager if there is none yet.
  static SimpleAudioEngine* sharedEngine();
  // Ends the audio manager and forgets the facade; the next sharedEngine()
  // builds everything anew.
  static void end();

  bool init() override;

  void preloadBackgroundMusic(const std::string& filePath);
  void playBackgroundMusic(const std::string& filePath);
  void playBackgroundMusic(const std::string& filePath, bool loop);
  void stopBackgroundMusic();
  void pauseBackgroundMusic();
  void resumeBackgroundMusic();
  void rewindBackgroundMusic();
  bool isBackgroundMusicPlaying();
  bool willPlayBackgroundMusic();
  void setBackgroundMusicLoop(bool loop);
  float currentTimeOfBackgroundMusic();
  void setCurrentTimeOfBackgroundMusic(float seconds);
  void setBackgroundMusicCompletionListener(Object* listener, SelVoid selector);
  float backgroundMusicVolume();
  void setBackgroundMusicVolume(float volume);
  float effectsVolume();
  void setEffectsVolume(float volume);

  void preloadEffect(const std::string& filePath);
  void unloadEffect(const std::string& filePath);
  // An OpenAL source name, or kSoundNotPlayed / kSoundNoSource.
  ALuint playEffect(const std::string& filePath);
  ALuint playEffect(const std::string& filePath, float pitch, float pan, float gain);
  void stopEffect(ALuint soundId);
  CDSoundSource* soundSourceForFile(const std::string& filePath);

  bool mute() const override { return mute_; }
  void setMute(bool muteValue) override;
  bool enabled() const override { return enabled_; }
  void setEnabled(bool enabledValue) override;

 protected:
  ~SimpleAudioEngine() override;

 private:
  int soundIdForFile(const std::string& filePath);

  bool mute_ = false;
  bool enabled_ = true;
  // Files that are missing or cannot be decoded: not read again, inside the
  // frame loop, until they are unloaded.
  std::set<std::string> failedEffects_;
};

}  // namespace cb
