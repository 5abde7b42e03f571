// Shared audio constants and the small protocols the audio classes adopt.
#pragma once

#include <cstdint>

namespace cb {

// Returned by effect plays instead of a source name; neither collides with a
// name OpenAL hands out to the engine.
inline constexpr uint32_t kSoundNotPlayed = 0x0FEEDBAB;
inline constexpr uint32_t kSoundNoSource = 0x0FEEDFAC;

// Notification names (the notification object is always null).
inline constexpr const char* kCDN_AudioManagerInitialised = "kCDN_AudioManagerInitialised";
inline constexpr const char* kCDN_BadAlContext = "kCDN_BadAlContext";
inline constexpr const char* kCDN_AsynchLoadComplete = "kCDN_AsynchLoadComplete";

// Anything that can be muted and switched off as a whole.
class CDAudioInterruptProtocol {
 public:
  virtual bool mute() const = 0;
  virtual void setMute(bool muteValue) = 0;
  virtual bool enabled() const = 0;
  virtual void setEnabled(bool enabledValue) = 0;

 protected:
  virtual ~CDAudioInterruptProtocol() = default;
};

class CDAudioTransportProtocol {
 public:
  virtual bool play() = 0;
  virtual bool pause() = 0;
  virtual bool stop() = 0;
  virtual bool rewind() = 0;

 protected:
  virtual ~CDAudioTransportProtocol() = default;
};

}  // namespace cb
