/*
 * Keeps one shared manager, made either by the first sharedManager() call or on a global dispatch
 * queue by initAsynchronously(), under a recursive class lock, with an atomic state readable
 * without that lock. The manager owns the sound engine and two CDLongAudioSource channels, of
 * which channel 0 serves as the background music. Interruptions come from the audio session and
 * from a repeating timer that watches the output device; both release the OpenAL context and later
 * restore it. Each channel wraps a MusicPlayer guarded by its property lock, plus a MusicClock
 * that keeps time when no player loads or plays. configure() must come before the first creation
 * to choose the mode.
 */
#include "audio/CDAudioManager.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/CDSoundEngine.h"
#include "audio/detail/Injectable.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace cb {
namespace {

// The class lock: an asynchronous creation and a first call on the main
// thread must make one manager.
std::recursive_mutex gManagerLock;
// The only reference the class itself keeps; end() clears it, and the manager is destroyed once no
// other Ref holds it.
Ref<CDAudioManager> gSharedManager;
// Read only when the manager is created, so configure() after creation does not change the
// existing manager's mode.
int32_t gConfiguredMode = kCDModeAmbient;
bool gConfigured = false;
// Moves from NotCreated to Creating in initAsynchronously() and to Created in sharedManager();
// end() does not reset it.
std::atomic<int32_t> gManagerState{kCDManagerNotCreated};

// Empty until setActivationRetryWait() installs a function; waitBeforeRetry() then sleeps instead.
detail::Injectable<void(double)> gActivationRetryWait;

// Called only between activation attempts in audioSessionResumed(): with kActivationRetries of 10
// and 0.5 s each, the default sleeps at most 5 s in all.
void waitBeforeRetry(double seconds) {
  if (CDAudioManager::Wait wait = gActivationRetryWait.get()) {
    wait(seconds);
  } else {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
}

// Test probes; an empty function makes checkOutputDevice() fall back to the OpenAL queries below.
detail::Injectable<bool()> gDeviceConnected;
detail::Injectable<bool()> gDeviceReconnect;

// A missing engine or context yields null, which deviceConnected() counts as connected and
// reconnectDevice() as a failure.
ALCdevice* engineDevice(CDSoundEngine* engine) {
  ALCcontext* context = engine ? engine->openALContext() : nullptr;
  return context ? alcGetContextsDevice(context) : nullptr;
}

// OpenAL Soft reports a lost device through ALC_EXT_disconnect; without the
// extension a device counts as there.
bool deviceConnected(ALCdevice* device) {
  if (!device || alcIsExtensionPresent(device, "ALC_EXT_disconnect") != ALC_TRUE) return true;
  ALCint connected = ALC_TRUE;
  // If the query writes nothing, the value stays ALC_TRUE and the device counts as connected.
  alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
  return connected != ALC_FALSE;
}

// Resetting a lost device makes OpenAL Soft open its output again.
bool reconnectDevice(ALCdevice* device) {
  using ResetDevice = ALCboolean(ALC_APIENTRY*)(ALCdevice*, const ALCint*);
  // Without this extension or the entry point, the device cannot be reset here and stays lost
  // until it reports itself connected again.
  if (!device || alcIsExtensionPresent(device, "ALC_SOFT_HRTF") != ALC_TRUE) return false;
  auto reset = reinterpret_cast<ResetDevice>(alcGetProcAddress(device, "alcResetDeviceSOFT"));
  // Success needs both a successful reset and a connected state read afterwards.
  return reset && reset(device, nullptr) == ALC_TRUE && deviceConnected(device);
}

}  // namespace

// Both members are replaced, so passing an empty one restores the default for it.
void CDAudioManager::setOutputDeviceProbe(OutputDeviceProbe probe) {
  gDeviceConnected.set(std::move(probe.connected));
  gDeviceReconnect.set(std::move(probe.reconnect));
}

// A two-state check over outputDeviceLost_: a tick that finds the device gone marks it lost and
// begins an interruption; later ticks try to reconnect until it is back, then end it. Example:
// tick 1 gone, begin; tick 2 gone and reset fails, nothing; tick 3 reset succeeds, end.
void CDAudioManager::checkOutputDevice() {
  std::function<bool()> connected = gDeviceConnected.get();
  ALCdevice* device = engineDevice(soundEngine_.get());
  // The probe is fetched on every tick, so one installed between ticks takes effect on the next.
  const bool there = connected ? connected() : deviceConnected(device);
  if (!outputDeviceLost_) {
    if (there) return;
    outputDeviceLost_ = true;
    AudioSession::sharedInstance().beginInterruption();
    return;
  }
  std::function<bool()> reconnect = gDeviceReconnect.get();
  // A reconnect is attempted only while the device still reports itself missing; if it is there
  // again, the interruption ends without one.
  if (!there && !(reconnect ? reconnect() : reconnectDevice(device))) return;
  outputDeviceLost_ = false;
  AudioSession::sharedInstance().endInterruption();
}

// ---------------------------------------------------------------------------
// Shared manager

CDAudioManager* CDAudioManager::sharedManager() {
  // Recursive because initAsynchronously() calls configure() while holding it, and observers of
  // the notification below may call back in.
  std::lock_guard<std::recursive_mutex> lock(gManagerLock);
  if (gSharedManager) return gSharedManager.get();
  const int32_t mode = gConfigured ? gConfiguredMode : kCDModeAmbient;
  // init() runs before the pointer is published; other threads wait on the lock rather than seeing
  // a half-made manager.
  Ref<CDAudioManager> manager = adopt(new CDAudioManager());
  manager->init(mode);
  gSharedManager = manager;
  // A program that exits without end() ends the manager while the static
  // objects it made and uses (notification centre, audio session) still exist:
  // registered after them, this runs before their destructors.
  static const bool endsAtExit = std::atexit([] { CDAudioManager::end(); }) == 0;
  (void)endsAtExit;
  // Also reached when no asynchronous creation was started, taking the state straight from
  // NotCreated to Created.
  gManagerState.store(kCDManagerCreated);
  // Posted while the lock is held; an observer that calls sharedManager() re-enters the lock and
  // gets this manager.
  NotificationCenter::defaultCenter().postNotificationName(kCDN_AudioManagerInitialised, nullptr);
  return gSharedManager.get();
}

// Never creates one, so a player callback arriving after end() does not build a new manager.
CDAudioManager* CDAudioManager::existingSharedManager() {
  std::lock_guard<std::recursive_mutex> lock(gManagerLock);
  return gSharedManager.get();
}

int32_t CDAudioManager::sharedManagerState() { return gManagerState.load(); }

void CDAudioManager::configure(int32_t mode) {
  std::lock_guard<std::recursive_mutex> lock(gManagerLock);
  gConfiguredMode = mode;
  gConfigured = true;
}

void CDAudioManager::initAsynchronously(int32_t mode) {
  std::lock_guard<std::recursive_mutex> lock(gManagerLock);
  // A second call, or one after sharedManager() has already made the manager, does nothing.
  if (gManagerState.load() != kCDManagerNotCreated) return;
  gManagerState.store(kCDManagerCreating);
  configure(mode);
  Ref<CDAsynchInitialiser> initialiser = adopt(new CDAsynchInitialiser());
  // The block holds its own Ref, keeping the initialiser alive until the queue runs it.
  DispatchQueue::global().async([initialiser] { initialiser->main(); });
}

void CDAudioManager::end() {
  std::lock_guard<std::recursive_mutex> lock(gManagerLock);
  gSharedManager = nullptr;
}

void CDAudioManager::setActivationRetryWait(Wait wait) { gActivationRetryWait.set(std::move(wait)); }

void CDAsynchInitialiser::main() { CDAudioManager::sharedManager(); }

// ---------------------------------------------------------------------------
// Life cycle

bool CDAudioManager::init(int32_t mode) {
  // Set first, so the session's interruption callbacks reach this manager from the start.
  AudioSession::sharedInstance().setDelegate(this);
  mode_ = mode;
  backgroundMusicCompletionSelector_ = nullptr;
  backgroundMusicCompletionListener_ = nullptr;
  isObservingAppEvents_ = false;
  mute_ = false;
  resigned_ = false;
  interrupted_ = false;
  audioSessionActive_ = false;
  enabled_ = true;
  // Applies the session category now, before the engine and channels exist.
  setMode(mode);

  soundEngine_ = adopt(new CDSoundEngine());
  soundEngine_->init();

  audioSourceChannels_ = Array::arrayWithCapacity(kChannelCount);
  for (int i = 0; i < kChannelCount; ++i) {
    Ref<CDLongAudioSource> channel = adopt(new CDLongAudioSource());
    channel->init();
    // Only channel 0 is marked; audioPlayerEndInterruption() then lets it resume only when the
    // mode allows music.
    channel->setBackgroundMusic(i == 0);
    audioSourceChannels_->addObject(channel);
  }
  // A plain pointer; the channel array keeps the source alive.
  backgroundMusic_ = audioSourceChannels_->at<CDLongAudioSource>(0);
  backgroundMusic_->setDelegate(this);

  // The token is kept so the destructor can remove this observer, whose handler captures this.
  observerTokens_.push_back(NotificationCenter::defaultCenter().addObserver(
      kCDN_BadAlContext, nullptr, [this](Notification*) { badAlContextHandler(); }));
  // On the main run loop, also when the manager is made on another thread.
  deviceCheckTimer_ = Timer::timerWithTimeInterval(kOutputDeviceCheckInterval, true,
                                                   [this](Timer*) { checkOutputDevice(); });
  // A repeating timer whose handler captures this, which is why the destructor invalidates it
  // first.
  RunLoop::main().addTimer(deviceCheckTimer_);
  return true;
}

CDAudioManager::~CDAudioManager() {
  if (deviceCheckTimer_) deviceCheckTimer_->invalidate();
  stopBackgroundMusic();
  for (uint64_t token : observerTokens_) NotificationCenter::defaultCenter().removeObserverToken(token);
  AudioSession& session = AudioSession::sharedInstance();
  if (session.delegate() == this) session.setDelegate(nullptr);
  audioSessionSetActive(false);
  // The channels' players mix on the engine's device, so they go first.
  if (audioSourceChannels_) {
    // Cleared so a player finishing during teardown cannot call back into this manager.
    for (const Ref<Object>& item : *audioSourceChannels_) static_cast<CDLongAudioSource*>(item.get())->setDelegate(nullptr);
  }
  backgroundMusic_ = nullptr;
  audioSourceChannels_ = nullptr;
  soundEngine_ = nullptr;
}

CDSoundEngine* CDAudioManager::soundEngine() const { return soundEngine_.get(); }

// ---------------------------------------------------------------------------
// Session

void CDAudioManager::setMode(int32_t mode) {
  // Out-of-range modes keep the ambient category with music. Example: mode 0 gives ambient without
  // music, mode 3 gives playback with music.
  mode_ = mode;
  const char* category = kAudioSessionCategoryAmbient;
  bool music = true;
  switch (mode) {
    case kCDModeAmbientEffectsOnly:
      music = false;
      break;
    case kCDModeSoloAmbient:
      category = kAudioSessionCategorySoloAmbient;
      break;
    case kCDModePlayback:
      category = kAudioSessionCategoryPlayback;
      break;
    case kCDModePlayAndRecord:
      category = kAudioSessionCategoryPlayAndRecord;
      break;
    default:
      break;
  }
  audioSessionCategory_ = category;
  willPlayBackgroundMusic_.store(music);
  audioSessionSetCategory(category);
}

bool CDAudioManager::audioSessionSetCategory(const std::string& category) {
  return AudioSession::sharedInstance().setCategory(category);
}

bool CDAudioManager::audioSessionSetActive(bool active) {
  // audioSessionActive_ changes only on success, so it always reports the last state the session
  // accepted.
  if (!AudioSession::sharedInstance().setActive(active)) return false;
  audioSessionActive_ = active;
  return true;
}

bool CDAudioManager::isOtherAudioPlaying() { return AudioSession::sharedInstance().otherAudioIsPlaying() != 0; }

// An empty audio route counts as muted.
bool CDAudioManager::isDeviceMuted() { return AudioSession::sharedInstance().audioRoute().empty(); }

// ---------------------------------------------------------------------------
// Channels and background music

CDLongAudioSource* CDAudioManager::audioSourceForChannel(int channel) {
  // Valid channels are 0 to kChannelCount - 1; anything else gives null, which audioSourceLoad()
  // returns as is.
  if (!audioSourceChannels_ || channel < 0 || channel >= static_cast<int>(audioSourceChannels_->count())) {
    return nullptr;
  }
  return audioSourceChannels_->at<CDLongAudioSource>(channel);
}

CDLongAudioSource* CDAudioManager::audioSourceLoad(const std::string& filePath, int channel) {
  CDLongAudioSource* source = audioSourceForChannel(channel);
  if (source) source->load(filePath);
  return source;
}

void CDAudioManager::preloadBackgroundMusic(const std::string& filePath) { backgroundMusic_->load(filePath); }

void CDAudioManager::playBackgroundMusic(const std::string& filePath, bool loop) {
  // Loads even when music may not play, so a later mode change can play it; -1 loops indefinitely
  // and 0 plays once.
  backgroundMusic_->load(filePath);
  backgroundMusic_->setNumberOfLoops(loop ? -1 : 0);
  if (willPlayBackgroundMusic_.load() && !mute_) backgroundMusic_->play();
}

void CDAudioManager::stopBackgroundMusic() {
  if (backgroundMusic_) backgroundMusic_->stop();
}

void CDAudioManager::pauseBackgroundMusic() { backgroundMusic_->pause(); }

void CDAudioManager::resumeBackgroundMusic() {
  if (willPlayBackgroundMusic_.load() && !mute_) backgroundMusic_->resume();
}

void CDAudioManager::rewindBackgroundMusic() { backgroundMusic_->rewind(); }

bool CDAudioManager::isBackgroundMusicPlaying() { return backgroundMusic_->isPlaying(); }

void CDAudioManager::setBackgroundMusicLoop(bool loop) { backgroundMusic_->setNumberOfLoops(loop ? -1 : 0); }

float CDAudioManager::currentTimeOfBackgroundMusic() { return backgroundMusic_->currentTimeOfBackgroundMusic(); }

void CDAudioManager::setCurrentTimeOfBackgroundMusic(float seconds) {
  backgroundMusic_->setCurrentTimeOfBackgroundMusic(seconds);
}

void CDAudioManager::setBackgroundMusicCompletionListener(Object* listener, SelVoid selector) {
  backgroundMusicCompletionListener_ = listener;
  backgroundMusicCompletionSelector_ = selector;
}

void CDAudioManager::cdAudioSourceDidFinishPlaying(CDLongAudioSource*) {
  // Both must be set; the listener is not retained, so it must outlive its registration.
  if (backgroundMusicCompletionSelector_ && backgroundMusicCompletionListener_) {
    backgroundMusicCompletionSelector_(backgroundMusicCompletionListener_);
  }
}

// ---------------------------------------------------------------------------
// Mute and enable

void CDAudioManager::setMute(bool muteValue) {
  if (muteValue == mute_) return;
  mute_ = muteValue;
  if (soundEngine_) soundEngine_->setMute(muteValue);
  for (const Ref<Object>& item : *audioSourceChannels_) static_cast<CDLongAudioSource*>(item.get())->setMute(muteValue);
}

void CDAudioManager::setEnabled(bool enabledValue) {
  if (enabledValue == enabled_) return;
  enabled_ = enabledValue;
  if (soundEngine_) soundEngine_->setEnabled(enabledValue);
  for (const Ref<Object>& item : *audioSourceChannels_) {
    static_cast<CDLongAudioSource*>(item.get())->setEnabled(enabledValue);
  }
}

// ---------------------------------------------------------------------------
// Resigning and becoming active

void CDAudioManager::setResignBehavior(int32_t resignBehavior, bool autoHandle) {
  resignBehavior_ = resignBehavior;
  // The observers are added at most once; a later call with autoHandle false changes only the
  // behaviour and leaves them registered.
  if (!autoHandle || isObservingAppEvents_) return;
  NotificationCenter& center = NotificationCenter::defaultCenter();
  observerTokens_.push_back(center.addObserver(kAppWillResignActiveNotification, nullptr,
                                               [this](Notification* n) { applicationWillResignActive(n); }));
  observerTokens_.push_back(center.addObserver(kAppDidBecomeActiveNotification, nullptr,
                                               [this](Notification* n) { applicationDidBecomeActive(n); }));
  observerTokens_.push_back(center.addObserver(kAppWillTerminateNotification, nullptr,
                                               [this](Notification* n) { applicationWillTerminate(n); }));
  isObservingAppEvents_ = true;
}

void CDAudioManager::applicationWillResignActive() {
  resigned_ = true;
  // Ambient while inactive; applicationDidBecomeActive() restores the mode's category through
  // setMode(mode_).
  audioSessionSetCategory(kAudioSessionCategoryAmbient);
  if (resignBehavior_ == kCDResignStop) {
    for (const Ref<Object>& item : *audioSourceChannels_) static_cast<CDLongAudioSource*>(item.get())->stop();
  } else if (resignBehavior_ == kCDResignStopAndResume) {
    for (const Ref<Object>& item : *audioSourceChannels_) {
      auto* channel = static_cast<CDLongAudioSource*>(item.get());
      if (channel->isPlaying()) {
        channel->systemPaused_ = true;
        channel->systemPauseLocation_ = channel->audioSourcePlayer()->currentTime();
      } else {
        channel->systemPaused_ = false;
      }
      channel->stop();
    }
  }
}

void CDAudioManager::applicationDidBecomeActive() {
  // Acts only after a resign, so a repeated becoming-active does nothing.
  if (!resigned_) return;
  resigned_ = false;
  setMode(mode_);
  // Channels are resumed only for stop-and-resume and only when the mode allows music.
  if (resignBehavior_ != kCDResignStopAndResume || !willPlayBackgroundMusic_.load()) return;
  for (const Ref<Object>& item : *audioSourceChannels_) {
    auto* channel = static_cast<CDLongAudioSource*>(item.get());
    if (channel->systemPaused_) {
      channel->resume();
      channel->systemPaused_ = false;
    }
  }
}

void CDAudioManager::applicationWillResignActive(Notification*) { applicationWillResignActive(); }

void CDAudioManager::applicationDidBecomeActive(Notification*) { applicationDidBecomeActive(); }

void CDAudioManager::applicationWillTerminate(Notification*) { stopBackgroundMusic(); }

// ---------------------------------------------------------------------------
// Interruptions

void CDAudioManager::beginInterruption() { audioSessionInterrupted(); }

void CDAudioManager::endInterruption() { audioSessionResumed(); }

void CDAudioManager::audioSessionInterrupted() {
  // A second interruption before the session is resumed is ignored.
  if (interrupted_) return;
  interrupted_ = true;
  audioSessionSetActive(false);
  if (alcGetCurrentContext()) {
    alcMakeContextCurrent(nullptr);
    // Clears any error the context switch left, so later error checks start clean.
    alGetError();
  }
}

void CDAudioManager::audioSessionResumed() {
  if (!interrupted_) return;
  interrupted_ = false;
  bool active = audioSessionSetActive(true);
  // One attempt plus up to kActivationRetries more, waiting between them.
  for (int attempt = 0; !active && attempt < kActivationRetries; ++attempt) {
    waitBeforeRetry(kActivationRetryWait);
    active = audioSessionSetActive(true);
  }
  // The effects come back whether or not the session could be reactivated.
  if (!alcGetCurrentContext() && soundEngine_ && soundEngine_->openALContext()) {
    alcMakeContextCurrent(soundEngine_->openALContext());
    alGetError();
  }
}

void CDAudioManager::badAlContextHandler() {
  // Reached from the bad-context notification: while still interrupted with no context, it runs
  // the resume path early, which also clears interrupted_.
  if (interrupted_ && !alcGetCurrentContext()) audioSessionResumed();
}

// ---------------------------------------------------------------------------
// Long audio source

bool CDLongAudioSource::init() {
  // state_ is 0 until load() runs and 1 afterwards, even if no player could be made.
  state_ = 0;
  volume_ = 1.0f;
  numberOfLoops_ = 0;
  mute_ = false;
  enabled_ = true;
  backgroundMusic_ = false;
  systemPaused_ = false;
  return true;
}

CDLongAudioSource::~CDLongAudioSource() {
  // The player may outlive this source, so its callbacks to this source are cut first.
  if (audioSourcePlayer_) audioSourcePlayer_->setDelegate(nullptr);
}

MusicPlayer* CDLongAudioSource::audioSourcePlayer() {
  std::lock_guard<std::mutex> lock(propertyLock_);
  return audioSourcePlayer_.get();
}

std::string CDLongAudioSource::audioSourceFilePath() {
  std::lock_guard<std::mutex> lock(propertyLock_);
  return audioSourceFilePath_;
}

void CDLongAudioSource::load(const std::string& filePath) {
  MusicPlayer* player = audioSourcePlayer();
  // The same path after a load is not decoded again; if that earlier load made no player, none is
  // retried.
  if (state_ == 1 && filePath == audioSourceFilePath()) {
    // The same file again: reuse the player rather than decode anew.
    if (player) {
      player->pause();
      player->setCurrentTime(0.0);
    }
  } else {
    Ref<MusicPlayer> old;
    {
      // Swapped under the lock so a reader on another thread sees either the old player or none.
      std::lock_guard<std::mutex> lock(propertyLock_);
      old.swap(audioSourcePlayer_);
      audioSourceFilePath_ = filePath;
    }
    if (old) old->setDelegate(nullptr);
    // Dropped outside the lock, which keeps the player's teardown out of the critical section.
    old = nullptr;  // its playback ends with it
    const std::string fullPath = CDUtilities::fullPathFromRelativePath(filePath);
    Ref<MusicPlayer> fresh(MusicPlayer::playerWithContentsOfFile(fullPath));
    // An unreadable file is reported once per path; an empty path stays silent.
    if (!fresh && !fullPath.empty()) CDUtilities::sayUnreadableOnce(fullPath, "music");
    if (fresh) {
      fresh->prepareToPlay();
      fresh->setDelegate(this);
      {
        std::lock_guard<std::mutex> lock(propertyLock_);
        audioSourcePlayer_ = fresh;
      }
      // The file-change callback fires only when a new player was made.
      if (CDLongAudioSourceDelegate* d = delegate()) d->cdAudioSourceFileDidChange(this);
    }
    player = fresh.get();
  }
  if (player) {
    player->setVolume(volume_);
    player->setNumberOfLoops(numberOfLoops_);
  }
  // The clock is reset and state_ set even without a player, so code timed by this music still
  // runs from zero.
  missingMusicClock_.pause();
  missingMusicClock_.seek(0);
  playerCannotPlay_ = false;
  state_ = 1;
}

void CDLongAudioSource::play() {
  if (!enabled_) return;
  systemPaused_ = false;
  MusicPlayer* player = audioSourcePlayer();
  if (player) playerCannotPlay_ = !player->play();
  // Example: a missing file leaves the player null, so play() starts the clock and
  // currentTimeOfBackgroundMusic() reads its position instead.
  if ((!player || playerCannotPlay_) && state_ == 1) missingMusicClock_.start();
}

// Unlike play(), skips the enabled check and leaves systemPaused_ as it was.
void CDLongAudioSource::resume() {
  MusicPlayer* player = audioSourcePlayer();
  if (player) playerCannotPlay_ = !player->play();
  if ((!player || playerCannotPlay_) && state_ == 1) missingMusicClock_.start();
}

void CDLongAudioSource::stop() {
  missingMusicClock_.pause();
  if (MusicPlayer* player = audioSourcePlayer()) player->stop();
}

void CDLongAudioSource::pause() {
  missingMusicClock_.pause();
  if (MusicPlayer* player = audioSourcePlayer()) player->pause();
}

void CDLongAudioSource::rewind() {
  missingMusicClock_.seek(0);
  if (MusicPlayer* player = audioSourcePlayer()) player->setCurrentTime(0.0);
}

bool CDLongAudioSource::isPlaying() {
  if (state_ == 0) return false;
  MusicPlayer* player = audioSourcePlayer();
  return player && player->isPlaying();
}

void CDLongAudioSource::setVolume(float newVolume) {
  volume_ = newVolume;
  MusicPlayer* player = audioSourcePlayer();
  // While muted the volume is only remembered; setMute(false) then applies volume_.
  if (state_ == 1 && player && !mute_) player->setVolume(newVolume);
}

void CDLongAudioSource::setMute(bool muteValue) {
  if (muteValue == mute_) return;
  // Muting sets the player's volume to zero rather than pausing it, so playback keeps its
  // position.
  if (MusicPlayer* player = audioSourcePlayer()) player->setVolume(muteValue ? 0.0f : volume_);
  mute_ = muteValue;
}

void CDLongAudioSource::setEnabled(bool enabledValue) {
  if (enabledValue == enabled_) return;
  enabled_ = enabledValue;
  // Disabling pauses and rewinds; enabling again does not restart playback.
  if (!enabled_) {
    pause();
    rewind();
  }
}

void CDLongAudioSource::setNumberOfLoops(int loopCount) {
  if (MusicPlayer* player = audioSourcePlayer()) player->setNumberOfLoops(loopCount);
  numberOfLoops_ = loopCount;
}

float CDLongAudioSource::currentTimeOfBackgroundMusic() {
  MusicPlayer* player = audioSourcePlayer();
  // The clock's position is used when there is no player or the last play attempt failed.
  return static_cast<float>(player && !playerCannotPlay_ ? player->currentTime() : missingMusicClock_.position());
}

void CDLongAudioSource::setCurrentTimeOfBackgroundMusic(float seconds) {
  missingMusicClock_.seek(seconds);
  if (MusicPlayer* player = audioSourcePlayer()) player->setCurrentTime(seconds);
}

void CDLongAudioSource::audioPlayerDidFinishPlaying(MusicPlayer*, bool) {
  if (CDLongAudioSourceDelegate* d = delegate()) d->cdAudioSourceDidFinishPlaying(this);
}

void CDLongAudioSource::audioPlayerBeginInterruption(MusicPlayer*) {}

void CDLongAudioSource::audioPlayerEndInterruption(MusicPlayer*) {
  MusicPlayer* player = audioSourcePlayer();
  if (!player) return;
  // Other channels resume at once; the background music resumes only while a manager exists whose
  // mode allows music.
  if (!backgroundMusic_) {
    player->play();
    return;
  }
  CDAudioManager* manager = CDAudioManager::existingSharedManager();
  if (manager && manager->willPlayBackgroundMusic()) player->play();
}

}  // namespace cb
