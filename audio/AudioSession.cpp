/*
 * Keeps one process-wide audio session, either a test-installed one or a built-in default. All of
 * its state sits behind one mutex. Interruptions flip a flag that blocks reactivation, then pause
 * or resume the music players and notify the delegate outside the lock.
 */
#include "audio/AudioSession.h"

#include <AL/alc.h>

#include <atomic>

#include "audio/MusicPlayer.h"
#include "audio/pulse/OtherAudio.h"

namespace cb {
namespace {
// Atomic so installing and looking up a session from different threads does not race; nullptr
// selects the default.
std::atomic<AudioSession*> gInstalledSession{nullptr};
}  // namespace

AudioSession& AudioSession::sharedInstance() {
  static AudioSession defaultSession;
  AudioSession* installed = gInstalledSession.load();
  return installed ? *installed : defaultSession;
}

void AudioSession::setSharedInstance(AudioSession* session) { gInstalledSession.store(session); }

bool AudioSession::setCategory(const std::string& category) {
  // Matching is exact: "ambient" in lower case is refused and the category stays as it was.
  if (category != kAudioSessionCategoryAmbient && category != kAudioSessionCategorySoloAmbient &&
      category != kAudioSessionCategoryPlayback && category != kAudioSessionCategoryPlayAndRecord) {
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  category_ = category;
  return true;
}

std::string AudioSession::category() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return category_;
}

bool AudioSession::setActive(bool active) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only activation is refused while interrupted; deactivation always succeeds.
  if (active && interrupted_) return false;
  active_ = active;
  return true;
}

bool AudioSession::isActive() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return active_;
}

bool AudioSession::isInterrupted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return interrupted_;
}

void AudioSession::setDelegate(AudioSessionDelegate* delegate) {
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = delegate;
}

AudioSessionDelegate* AudioSession::delegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delegate_;
}

uint32_t AudioSession::otherAudioIsPlaying() const {
  OtherAudioSource source;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A fixed answer wins over any source until `setOtherAudioSource` is called.
    if (otherAudioFixed_) return otherAudioPlaying_ ? 1 : 0;
    source = otherAudioSource_;
  }
  // Asked without the lock: the server may take a moment to answer.
  return (source ? source() : pulse::otherAudioIsPlaying()) ? 1 : 0;
}

void AudioSession::setOtherAudioIsPlaying(bool playing) {
  std::lock_guard<std::mutex> lock(mutex_);
  otherAudioPlaying_ = playing;
  otherAudioFixed_ = true;
}

void AudioSession::setOtherAudioSource(OtherAudioSource source) {
  std::lock_guard<std::mutex> lock(mutex_);
  otherAudioSource_ = std::move(source);
  // Any source, even an empty one, ends the fixed answer; an empty one falls back to the sound
  // server.
  otherAudioFixed_ = false;
}

std::string AudioSession::audioRoute() const {
  // With no current OpenAL context or device the route is an empty string.
  ALCcontext* context = alcGetCurrentContext();
  ALCdevice* device = context ? alcGetContextsDevice(context) : nullptr;
  const ALCchar* name = device ? alcGetString(device, ALC_DEVICE_SPECIFIER) : nullptr;
  return name ? std::string(name) : std::string();
}

void AudioSession::beginInterruption() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second begin while already interrupted returns without pausing or notifying again.
    if (interrupted_) return;
    interrupted_ = true;
  }
  MusicPlayer::interruptAll();
  // `delegate()` takes the lock itself, so it runs only after the guard above has gone; the mutex
  // is not recursive.
  if (AudioSessionDelegate* d = delegate()) d->beginInterruption();
}

void AudioSession::endInterruption() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!interrupted_) return;
    interrupted_ = false;
  }
  // The reverse of begin: the delegate hears first, then the players resume.
  if (AudioSessionDelegate* d = delegate()) d->endInterruption();
  MusicPlayer::endInterruptionAll();
}

}  // namespace cb
