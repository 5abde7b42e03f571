// The process's audio session: the category that says how the game's sound
// mixes with others, whether the session is active, interruptions by other
// audio, and what the output route is.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace cb {

inline constexpr const char* kAudioSessionCategoryAmbient = "Ambient";
inline constexpr const char* kAudioSessionCategorySoloAmbient = "SoloAmbient";
inline constexpr const char* kAudioSessionCategoryPlayback = "Playback";
inline constexpr const char* kAudioSessionCategoryPlayAndRecord = "PlayAndRecord";

class AudioSessionDelegate {
 public:
  virtual void beginInterruption() {}
  virtual void endInterruption() {}

 protected:
  virtual ~AudioSessionDelegate() = default;
};

class AudioSession {
 public:
  // The session in use; a test may install its own (not owned; nullptr puts
  // the default back).
  static AudioSession& sharedInstance();
  static void setSharedInstance(AudioSession* session);

  AudioSession() = default;
  virtual ~AudioSession() = default;
  AudioSession(const AudioSession&) = delete;
  AudioSession& operator=(const AudioSession&) = delete;

  // False for a name that is not one of the categories above.
  virtual bool setCategory(const std::string& category);
  std::string category() const;
  // Activation fails while an interruption holds the output.
  virtual bool setActive(bool active);
  bool isActive() const;
  bool isInterrupted() const;

  void setDelegate(AudioSessionDelegate* delegate);  // not owned
  AudioSessionDelegate* delegate() const;

  // Non-zero while another program plays audio. Asked of the sound server
  // each time (no server: 0) unless a fixed answer or another source is set.
  uint32_t otherAudioIsPlaying() const;
  void setOtherAudioIsPlaying(bool playing);  // a fixed answer from now on
  using OtherAudioSource = std::function<bool()>;
  void setOtherAudioSource(OtherAudioSource source);  // empty: the sound server
  // The name of the output device in use, empty when there is none.
  virtual std::string audioRoute() const;

  // Entry points for whatever takes the output away and gives it back: the
  // session pauses the music players, then tells its delegate; on the end it
  // tells the delegate first and then the players that were interrupted.
  void beginInterruption();
  void endInterruption();

 private:
  mutable std::mutex mutex_;
  std::string category_;
  bool active_ = false;
  bool interrupted_ = false;
  bool otherAudioPlaying_ = false;
  bool otherAudioFixed_ = false;
  OtherAudioSource otherAudioSource_;
  AudioSessionDelegate* delegate_ = nullptr;
};

}  // namespace cb
