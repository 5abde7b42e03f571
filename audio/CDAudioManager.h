// The shared audio manager: the audio-session mode, the sound engine, two
// long-audio channels (channel 0 is the background music), interruptions and
// the application's resign/active events.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "audio/AudioSession.h"
#include "audio/CDAudioTypes.h"
#include "audio/MusicClock.h"
#include "audio/MusicPlayer.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Timer.h"

namespace cb {

class CDSoundEngine;
class CDLongAudioSource;
class Notification;

// Modes: the session category and whether background music may play.
inline constexpr int32_t kCDModeAmbientEffectsOnly = 0;  // ambient, no music
inline constexpr int32_t kCDModeSoloAmbient = 1;
inline constexpr int32_t kCDModeAmbient = 2;  // the default, also for values out of range
inline constexpr int32_t kCDModePlayback = 3;
inline constexpr int32_t kCDModePlayAndRecord = 4;

// Shared-manager states.
inline constexpr int32_t kCDManagerNotCreated = 0;
inline constexpr int32_t kCDManagerCreating = 1;
inline constexpr int32_t kCDManagerCreated = 2;

// What resigning active does to the channels.
inline constexpr int32_t kCDResignDoNothing = 0;
inline constexpr int32_t kCDResignStopAndResume = 1;  // resume what played on becoming active
inline constexpr int32_t kCDResignStop = 2;

class CDLongAudioSourceDelegate {
 public:
  virtual void cdAudioSourceDidFinishPlaying(CDLongAudioSource*) {}
  virtual void cdAudioSourceFileDidChange(CDLongAudioSource*) {}

 protected:
  virtual ~CDLongAudioSourceDelegate() = default;
};

// One channel over one music player; its transport calls return nothing.
class CDLongAudioSource : public Object, public CDAudioInterruptProtocol, public MusicPlayerDelegate {
  CB_OBJECT(CDLongAudioSource)
 public:
  bool init() override;

  void load(const std::string& filePath);
  void play();
  void stop();
  void pause();
  void rewind();
  void resume();
  bool isPlaying();

  float volume() const { return volume_; }
  void setVolume(float newVolume);
  bool mute() const override { return mute_; }
  void setMute(bool muteValue) override;
  bool enabled() const override { return enabled_; }
  void setEnabled(bool enabledValue) override;
  int numberOfLoops() const { return numberOfLoops_; }
  void setNumberOfLoops(int loopCount);
  float currentTimeOfBackgroundMusic();
  void setCurrentTimeOfBackgroundMusic(float seconds);
  bool backgroundMusic() const { return backgroundMusic_; }
  void setBackgroundMusic(bool value) { backgroundMusic_ = value; }
  CDLongAudioSourceDelegate* delegate() const { return delegate_.load(); }
  void setDelegate(CDLongAudioSourceDelegate* delegate) { delegate_.store(delegate); }
  MusicPlayer* audioSourcePlayer();
  std::string audioSourceFilePath();
  int state() const { return state_; }

  // Music player callbacks.
  void audioPlayerDidFinishPlaying(MusicPlayer* player, bool successfully) override;
  void audioPlayerBeginInterruption(MusicPlayer* player) override;
  void audioPlayerEndInterruption(MusicPlayer* player) override;

 protected:
  ~CDLongAudioSource() override;

 private:
  friend class CDAudioManager;

  mutable std::mutex propertyLock_;  // the player and path are read from any thread
  Ref<MusicPlayer> audioSourcePlayer_;
  // Music that could not be loaded still keeps its time, so scenes timed by
  // the music go on.
  MusicClock missingMusicClock_;
  bool playerCannotPlay_ = false;  // loaded, but no output to play it on
  std::string audioSourceFilePath_;
  int numberOfLoops_ = 0;
  float volume_ = 1.0f;
  std::atomic<CDLongAudioSourceDelegate*> delegate_{nullptr};
  bool mute_ = false;
  bool enabled_ = true;
  bool backgroundMusic_ = false;
  bool systemPaused_ = false;
  double systemPauseLocation_ = 0.0;
  int state_ = 0;
};

class CDAudioManager : public Object,
                       public CDAudioInterruptProtocol,
                       public CDLongAudioSourceDelegate,
                       public AudioSessionDelegate {
  CB_OBJECT(CDAudioManager)
 public:
  static constexpr int kChannelCount = 2;
  static constexpr int kActivationRetries = 10;
  static constexpr double kActivationRetryWait = 0.5;

  static CDAudioManager* sharedManager();
  static int32_t sharedManagerState();
  static void configure(int32_t mode);
  static void initAsynchronously(int32_t mode);
  static void end();
  // How the manager waits between attempts to reactivate the session after
  // an interruption; the default sleeps. Tests count the waits instead.
  using Wait = std::function<void(double seconds)>;
  static void setActivationRetryWait(Wait wait);

  // The output device, as the manager watches it: whether it is still there,
  // and an attempt to bring a lost one back (true when it is back). The
  // default reads OpenAL's connection state of the engine's device and resets
  // the device; tests install their own. Empty members keep the default.
  struct OutputDeviceProbe {
    std::function<bool()> connected;
    std::function<bool()> reconnect;
  };
  static void setOutputDeviceProbe(OutputDeviceProbe probe);
  static constexpr double kOutputDeviceCheckInterval = 0.5;

  bool init(int32_t mode);
  // Losing the output device begins an interruption of the session and
  // getting it back ends it. Runs on the main run loop every
  // kOutputDeviceCheckInterval seconds.
  void checkOutputDevice();

  void setMode(int32_t mode);
  int32_t mode() const { return mode_; }
  bool audioSessionSetCategory(const std::string& category);
  bool audioSessionSetActive(bool active);
  const std::string& audioSessionCategory() const { return audioSessionCategory_; }
  bool audioSessionActive() const { return audioSessionActive_; }
  bool isOtherAudioPlaying();
  bool isDeviceMuted();

  CDLongAudioSource* audioSourceForChannel(int channel);
  CDLongAudioSource* audioSourceLoad(const std::string& filePath, int channel);

  void preloadBackgroundMusic(const std::string& filePath);
  void playBackgroundMusic(const std::string& filePath, bool loop);
  void stopBackgroundMusic();
  void pauseBackgroundMusic();
  void resumeBackgroundMusic();
  void rewindBackgroundMusic();
  bool isBackgroundMusicPlaying();
  void setBackgroundMusicLoop(bool loop);
  float currentTimeOfBackgroundMusic();
  void setCurrentTimeOfBackgroundMusic(float seconds);
  // The listener is not retained.
  void setBackgroundMusicCompletionListener(Object* listener, SelVoid selector);
  CDLongAudioSource* backgroundMusic() const { return backgroundMusic_; }
  bool willPlayBackgroundMusic() const { return willPlayBackgroundMusic_.load(); }
  CDSoundEngine* soundEngine() const;

  bool mute() const override { return mute_; }
  void setMute(bool muteValue) override;
  bool enabled() const override { return enabled_; }
  void setEnabled(bool enabledValue) override;

  void setResignBehavior(int32_t resignBehavior, bool autoHandle);
  void applicationWillResignActive();
  void applicationDidBecomeActive();
  void applicationWillResignActive(Notification* notification);
  void applicationDidBecomeActive(Notification* notification);
  void applicationWillTerminate(Notification* notification);

  // Audio-session delegate.
  void beginInterruption() override;
  void endInterruption() override;
  void audioSessionInterrupted();
  void audioSessionResumed();
  void badAlContextHandler();
  bool interrupted() const { return interrupted_; }

  void cdAudioSourceDidFinishPlaying(CDLongAudioSource* audioSource) override;

 protected:
  ~CDAudioManager() override;

 private:
  friend class CDLongAudioSource;
  static CDAudioManager* existingSharedManager();

  Ref<CDSoundEngine> soundEngine_;
  CDLongAudioSource* backgroundMusic_ = nullptr;  // owned through the channel array
  Ref<Array> audioSourceChannels_;
  std::string audioSessionCategory_;
  int32_t mode_ = kCDModeAmbient;
  SelVoid backgroundMusicCompletionSelector_;
  Object* backgroundMusicCompletionListener_ = nullptr;
  std::atomic<bool> willPlayBackgroundMusic_{false};
  bool mute_ = false;
  bool enabled_ = true;
  bool resigned_ = false;
  bool interrupted_ = false;
  bool audioSessionActive_ = false;
  bool isObservingAppEvents_ = false;
  int32_t resignBehavior_ = kCDResignDoNothing;
  std::vector<uint64_t> observerTokens_;
  Ref<Timer> deviceCheckTimer_;
  bool outputDeviceLost_ = false;
};

// Creates the shared manager off the main thread.
class CDAsynchInitialiser : public Object {
  CB_OBJECT(CDAsynchInitialiser)
 public:
  void main();
};

}  // namespace cb
