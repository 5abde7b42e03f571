/*
 * Plays sound effects through OpenAL. CDSoundEngine opens a device and context, generates a table
 * of buffers and a table of sources, and splits the sources into groups. It plays loaded buffers
 * on sources picked from a group. Buffer rows are guarded by the recursive mutexBufferLoad_, so
 * loads from the asynchronous loader's queue and plays from the game are serialised. Each group
 * member packs a source index shifted left by one, with bit 0 as a lock bit that is set while a
 * CDSoundSource holds that source. CDBufferManager maps file paths to sound ids and recycles freed
 * ids, and CDUtilities resolves relative paths against the resource directory.
 */
#include "audio/CDSoundEngine.h"

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <thread>

#include "audio/CDAudioDecoders.h"
#include "audio/CDSoundSource.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileReader.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ResourceBundle.h"

namespace cb {
namespace {

constexpr float kDefaultMixerRate = 44100.0f;
constexpr float kGainProbeValue = 0.7f;

// Process-wide: a rate set before any engine inits replaces the 44100 default for every later
// engine.
std::atomic<bool> gMixerRateSet{false};
std::atomic<float> gMixerRate{0.0f};
// When set, it opens the device in place of alcOpenDevice(nullptr).
std::atomic<CDSoundEngine::DeviceOpener> gDeviceOpener{nullptr};

void silentAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The audio libraries report every backend they try and fail on stderr; on a
// machine without sound that is a screenful of noise at each start. Their own
// logs stay off unless the player asked for them (ALSOFT_LOGLEVEL set), and
// the engine says in one line what it means.
void quietAudioLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Overwrite flag 0: a value already present is kept, and the early return above also leaves
    // the ALSA handler alone in that case.
    if (std::getenv("ALSOFT_LOGLEVEL")) return;
    setenv("ALSOFT_LOGLEVEL", "0", 0);  // read by OpenAL at its first call
    snd_lib_error_set_handler(&silentAlsaError);
  });
}

// Making a context takes tens of milliseconds (the library clears large
// mixing tables): the first engine of the process has the first music
// player's context made on a thread while the game goes on starting.
struct SpareContext {
  std::mutex lock;
  bool started = false;
  ALCdevice* device = nullptr;
  std::thread maker;
  ALCcontext* context = nullptr;  // written by `maker`, read after joining it

  // Only the first call in the process starts a thread; devices passed to later calls get no
  // spare.
  void start(ALCdevice* d) {
    std::lock_guard<std::mutex> guard(lock);
    if (started) return;
    started = true;
    device = d;
    maker = std::thread([this, d] {
      lowerCurrentThreadPriority();  // needed only when the first music plays
      context = alcCreateContext(d, nullptr);
    });
  }
  // Returns null for another device or once taken. join waits for the maker, so the context
  // returned is complete. started stays true, so no second spare is ever made.
  ALCcontext* take(ALCdevice* d) {
    std::lock_guard<std::mutex> guard(lock);
    if (!device || device != d) return nullptr;
    maker.join();
    ALCcontext* c = context;
    context = nullptr;
    device = nullptr;
    return c;
  }
  // The engine of `d` closes: an unused spare goes with it.
  void discard(ALCdevice* d) {
    if (ALCcontext* c = take(d)) alcDestroyContext(c);
  }
};

SpareContext& spareContext() {
  static SpareContext* spare = new SpareContext();  // outlives every engine
  return *spare;
}

void reportNoOutputDevice() {
  static std::once_flag once;
  std::call_once(once, [] { std::fprintf(stderr, "Sound is off: no audio output device was found.\n"); });
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up

void CDSoundEngine::setMixerSampleRate(float sampleRate) {
  gMixerRate.store(sampleRate);
  gMixerRateSet.store(true);
}

void CDSoundEngine::setDeviceOpener(DeviceOpener opener) { gDeviceOpener.store(opener); }

void CDSoundEngine::prepareEnvironment() { quietAudioLibraries(); }

ALCcontext* CDSoundEngine::takeSpareContext(ALCdevice* device) { return spareContext().take(device); }

// Always returns true; failure shows only as functioning_ staying false. All sources start in one
// group, e.g. 32 sources give group 0 with members for sources 0 to 31.
bool CDSoundEngine::init() {
  std::lock_guard<std::recursive_mutex> lock(mutexBufferLoad_);
  asynchLoadProgress_.store(0.0f);
  bufferTotal_ = kInitialBufferTotal;
  buffers_.assign(bufferTotal_, _bufferInfo{});
  if (_initOpenAL() && sourceTotal_.load() > 0) {
    // Without a single source nothing can play and the gain probe has
    // nothing to probe: such an engine reports itself not functioning.
    int total = sourceTotal_.load();
    _setUpSourceGroups(&total, 1);
    functioning_.store(true);
    // preMuteGain_ is seeded from the listener so that an unmute before any gain change restores
    // the real gain.
    alGetListenerf(AL_GAIN, &preMuteGain_);
    mute_ = false;
    enabled_ = true;
    _testGetGain();
  }
  return true;
}

bool CDSoundEngine::_initOpenAL() {
  context_ = nullptr;
  // Without an explicit rate, the default is stored so that later engines read the same value.
  if (!gMixerRateSet.load()) gMixerRate.store(kDefaultMixerRate);
  setMixerOutputRate(gMixerRate.load());

  DeviceOpener opener = gDeviceOpener.load();
  quietAudioLibraries();
  device_ = opener ? opener() : alcOpenDevice(nullptr);
  if (!device_) {
    reportNoOutputDevice();
    return false;
  }

  // The mixer rate travels as the context's frequency attribute.
  const ALCint attributes[] = {ALC_FREQUENCY, static_cast<ALCint>(mixerOutputRate()), 0};
  // A missing context still returns true, with no buffers or sources generated; init then decides
  // through sourceTotal_.
  context_ = alcCreateContext(device_, attributes);
  if (context_) {
    alcMakeContextCurrent(context_);
    // Inclusive range over every initial row.
    _generateBuffers(0, bufferTotal_ - 1);
    _generateSources();
    // Started only after this engine's own context exists, for the same device.
    spareContext().start(device_);
  }
  clearALError();
  return true;
}

// Inclusive range. A row whose alGenBuffers fails is marked failed instead of aborting the loop.
void CDSoundEngine::_generateBuffers(int startIndex, int endIndex) {
  if (buffers_.empty()) return;
  clearALError();
  for (int i = startIndex; i <= endIndex; ++i) {
    alGenBuffers(1, &buffers_[i].alBuffer);
    buffers_[i].data = nullptr;
    buffers_[i].state = alGetError() != AL_NO_ERROR ? kCDBufferFailed : kCDBufferEmpty;
  }
}

// Sources are generated one at a time until OpenAL refuses or kMaxSources is reached. Only that
// contiguous prefix is usable and counted in sourceTotal_.
void CDSoundEngine::_generateSources() {
  sources_.assign(kMaxSources, _sourceInfo{});
  int total = 0;
  clearALError();
  while (total < kMaxSources) {
    alGenSources(1, &sources_[total].alSource);
    if (alGetError() != AL_NO_ERROR) break;
    alSourcei(sources_[total].alSource, AL_BUFFER, 0);
    if (alGetError() != AL_NO_ERROR) break;
    sources_[total].usable = true;
    ++total;
  }
  for (int i = total; i < kMaxSources; ++i) sources_[i].usable = false;
  sourceTotal_.store(total);
}

// Groups are built in a local vector and moved in, so a bad_alloc leaves the old groups in place.
// Members are numbered consecutively with lock bits clear: definitions {4, 2} give group 0
// statuses 0, 2, 4, 6 (sources 0 to 3) and group 1 statuses 8, 10 (sources 4 and 5). Non-positive
// sizes give empty groups.
bool CDSoundEngine::_setUpSourceGroups(const int* definitions, unsigned total) {
  std::vector<_sourceGroup> groups;
  try {
    groups.resize(total);
  } catch (const std::bad_alloc&) {
    return false;
  }
  int running = 0;
  for (unsigned g = 0; g < total; ++g) {
    const int size = definitions[g] > 0 ? definitions[g] : 0;
    groups[g].size = size;
    groups[g].memberStatus.resize(size);
    for (int m = 0; m < size; ++m) groups[g].memberStatus[m] = (running++) << 1;
  }
  sourceGroups_ = std::move(groups);
  sourceGroupTotal_ = total;
  return true;
}

void CDSoundEngine::_freeSourceGroups() {
  sourceGroups_.clear();
  sourceGroupTotal_ = 0;
}

bool CDSoundEngine::_redefineSourceGroups(const int* definitions, unsigned total) {
  // Members index the source table, so sizes beyond the generated sources
  // would reach sources that do not exist: such a definition is refused.
  long sum = 0;
  // Example: with 8 sources, definitions {6, 4} sum to 10 and are refused, and the current groups
  // stay untouched.
  for (unsigned g = 0; g < total; ++g) sum += definitions[g] > 0 ? definitions[g] : 0;
  if (sum > sourceTotal_.load()) return false;
  // Sounds stop first because the new groups start with every lock bit cleared and new index
  // ranges.
  stopAllSounds();
  _freeSourceGroups();
  return _setUpSourceGroups(definitions, total);
}

void CDSoundEngine::defineSourceGroups(const int* sourceGroupDefinitions, unsigned total) {
  _redefineSourceGroups(sourceGroupDefinitions, total);
}

// Entries that are not Numbers become empty groups, which keeps later group ids in place.
void CDSoundEngine::defineSourceGroups(Array* sourceGroupDefinitions) {
  if (!sourceGroupDefinitions) return;
  std::vector<int> sizes;
  for (const Ref<Object>& item : *sourceGroupDefinitions) {
    auto* number = dynamic_cast<Number*>(item.get());
    sizes.push_back(number ? number->intValue() : 0);
  }
  _redefineSourceGroups(sizes.data(), static_cast<unsigned>(sizes.size()));
}

// Writes 0 and then 0.7 and reads back. getGainWorks_ is true only on an exact match, so a source
// that merely reports a fixed value fails the probe.
void CDSoundEngine::_testGetGain() {
  const ALuint probe = sources_[0].alSource;
  float gain = 0.0f;
  alSourcef(probe, AL_GAIN, 0.0f);
  alSourcef(probe, AL_GAIN, kGainProbeValue);
  alGetSourcef(probe, AL_GAIN, &gain);
  getGainWorks_.store(gain == kGainProbeValue);
}

CDSoundEngine::~CDSoundEngine() {
  // Pending asynchronous loads finish against a whole engine.
  loadQueue_.reset();
  if (context_) {
    // OpenAL calls act on the current context, so this engine's context is made current for the
    // teardown.
    ALCcontext* previous = alcGetCurrentContext();
    alcMakeContextCurrent(context_);
    const int total = sourceTotal_.load();
    for (int i = 0; i < total; ++i) alSourceStop(sources_[i].alSource);
    for (int i = 0; i < total; ++i) {
      alSourcei(sources_[i].alSource, AL_BUFFER, 0);
      alDeleteSources(1, &sources_[i].alSource);
      lastErrorCode_.store(alGetError());
    }
    for (_bufferInfo& row : buffers_) {
      if (row.alBuffer != 0) alDeleteBuffers(1, &row.alBuffer);
    }
    // Another engine's context stays current if it was.
    alcMakeContextCurrent(previous != context_ ? previous : nullptr);
    alcDestroyContext(context_);
  }
  _freeSourceGroups();
  if (device_) {
    // The unused spare for this device is destroyed before the device closes under it.
    spareContext().discard(device_);
    alcCloseDevice(device_);
  }
}

// ---------------------------------------------------------------------------
// Groups

void CDSoundEngine::setSourceGroupNonInterruptible(int sourceGroupId, bool isNonInterruptible) {
  // Out-of-range ids are ignored, as in the other group setters.
  if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(sourceGroupTotal_)) return;
  sourceGroups_[sourceGroupId].nonInterruptible = isNonInterruptible;
}

void CDSoundEngine::setSourceGroupEnabled(int sourceGroupId, bool enabled) {
  if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(sourceGroupTotal_)) return;
  sourceGroups_[sourceGroupId].playBlocked = !enabled;
  // Disabling also cuts sounds already playing in the group; enabling resumes nothing.
  if (!enabled) stopSourceGroup(sourceGroupId);
}

bool CDSoundEngine::sourceGroupEnabled(int sourceGroupId) const {
  if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(sourceGroupTotal_)) return false;
  return !sourceGroups_[sourceGroupId].playBlocked;
}

// Round-robin scan starting at startIndex and wrapping once round the group. It takes the first
// member whose lock bit is clear. In an interruptible group that member may be playing and gets
// cut; a non-interruptible group also requires the source not to be playing. On success the next
// scan starts after the pick: size 3, startIndex 1, member 1 locked, member 2 free → source of
// member 2 returned, and startIndex 3 wraps to 0.
int CDSoundEngine::_getSourceIndexForSourceGroup(int sourceGroupId) {
  if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(sourceGroupTotal_)) return kSoundNoSource;
  _sourceGroup& group = sourceGroups_[sourceGroupId];
  if (group.size <= 0) return kSoundNoSource;

  const int start = group.startIndex;
  group.currentIndex = start;
  bool found = false;
  while (true) {
    const int32_t status = group.memberStatus[group.currentIndex];
    if ((status & 1) == 0) {
      if (!group.nonInterruptible) {
        found = true;
        break;
      }
      ALint state = 0;
      alGetSourcei(sources_[status >> 1].alSource, AL_SOURCE_STATE, &state);
      if (state != AL_PLAYING) {
        found = true;
        break;
      }
    }
    if (++group.currentIndex >= group.size) group.currentIndex = 0;
    if (group.currentIndex == start) break;
  }
  if (found) group.startIndex = group.currentIndex + 1;
  if (group.startIndex >= group.size) group.startIndex = 0;
  // The status is shifted right to drop the lock bit, giving the source index.
  return found ? group.memberStatus[group.currentIndex] >> 1 : static_cast<int>(kSoundNoSource);
}

// Stops at the first match; setup numbers each source into exactly one member.
void CDSoundEngine::_lockSource(int sourceIndex, bool lock) {
  for (_sourceGroup& group : sourceGroups_) {
    for (int32_t& status : group.memberStatus) {
      if ((status >> 1) == sourceIndex) {
        status = lock ? (status | 1) : (status & ~1);
        return;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Buffers

int CDSoundEngine::bufferTotal() {
  std::lock_guard<std::recursive_mutex> lock(mutexBufferLoad_);
  return bufferTotal_;
}

// *fileUnusable becomes true for an empty resolved path or a failed decode. An empty path returns
// before any row is touched.
bool CDSoundEngine::loadBuffer(int soundId, const std::string& filePath, bool* fileUnusable) {
  if (fileUnusable) *fileUnusable = false;
  const std::string path = CDUtilities::fullPathFromRelativePath(filePath);
  std::optional<CDPcmBlock> pcm;
  if (!path.empty()) pcm = loadAudioFileToPcm(path);
  if (!pcm && fileUnusable) *fileUnusable = true;
  if (path.empty()) return false;
  if (!pcm) CDUtilities::sayUnreadableOnce(path, "sound");
  // A failed decode still goes through the load, which marks the row failed.
  return loadBufferFromData(soundId, pcm ? pcm->data.data() : nullptr, pcm ? pcm->format : 0,
                            pcm ? static_cast<ALsizei>(pcm->data.size()) : 0, pcm ? pcm->frequency : 0);
}

bool CDSoundEngine::loadBufferFromData(int soundId, const void* soundData, ALenum format, ALsizei size,
                                       ALsizei freq) {
  std::lock_guard<std::recursive_mutex> lock(mutexBufferLoad_);
  if (!functioning_.load() || soundId < 0) return false;

  if (soundId >= bufferTotal_) {
    // Grows by whole steps that cover soundId. With a total of 8 and a step of 4, soundId 13 gives
    // (5 / 4 + 1) * 4 = 8, so the total becomes 16.
    const int increment = ((soundId - bufferTotal_) / kBufferGrowthStep + 1) * kBufferGrowthStep;
    try {
      // The vector is resized before bufferTotal_ changes, so a bad_alloc leaves the count
      // matching the table.
      buffers_.resize(static_cast<size_t>(bufferTotal_) + increment);
    } catch (const std::bad_alloc&) {
      return false;
    }
    const int oldTotal = bufferTotal_;
    bufferTotal_ += increment;
    _generateBuffers(oldTotal, bufferTotal_ - 1);
  }

  _bufferInfo& row = buffers_[soundId];
  // The failed-decode path from loadBuffer lands here and marks the row failed.
  if (!soundData) {
    row.state = kCDBufferFailed;
    return false;
  }
  // A row already in use is unloaded first, which stops and detaches any source playing it.
  if (row.state != kCDBufferEmpty && !unloadBufferLocked(soundId)) return false;

  // An error left by an earlier call (a gain change, say) is not this load's.
  clearALError();
  alBufferData(row.alBuffer, format, soundData, size, freq);
  const ALenum error = alGetError();
  lastErrorCode_.store(error);
  if (error != AL_NO_ERROR) {
    row.state = kCDBufferFailed;
    return false;
  }
  row.format = format;
  row.size = size;
  row.frequency = freq;
  row.state = kCDBufferLoaded;
  return true;
}

bool CDSoundEngine::unloadBuffer(int soundId) {
  std::lock_guard<std::recursive_mutex> lock(mutexBufferLoad_);
  return unloadBufferLocked(soundId);
}

// Caller holds mutexBufferLoad_. Every source whose recorded buffer matches is stopped and
// detached. The AL buffer is then deleted and regenerated, so the row keeps a fresh empty name;
// either step failing marks the row failed.
bool CDSoundEngine::unloadBufferLocked(int soundId) {
  if (soundId < 0 || soundId >= bufferTotal_) return false;
  _bufferInfo& row = buffers_[soundId];
  if (row.alBuffer != 0) {
    const int total = sourceTotal_.load();
    for (int i = 0; i < total; ++i) {
      if (sources_[i].attachedBuffer != row.alBuffer) continue;
      alSourceStop(sources_[i].alSource);
      lastErrorCode_.store(alGetError());
      alSourcei(sources_[i].alSource, AL_BUFFER, 0);
      const ALenum error = alGetError();
      lastErrorCode_.store(error);
      if (error == AL_NO_ERROR) sources_[i].attachedBuffer = 0;
    }
  }
  clearALError();
  alDeleteBuffers(1, &row.alBuffer);
  if (alGetError() != AL_NO_ERROR) {
    row.state = kCDBufferFailed;
    return false;
  }
  row.alBuffer = 0;
  alGenBuffers(1, &row.alBuffer);
  if (alGetError() != AL_NO_ERROR) {
    row.state = kCDBufferFailed;
    return false;
  }
  row.state = kCDBufferEmpty;
  return true;
}

bool CDSoundEngine::validateBufferIdLocked(int soundId) const {
  return soundId >= 0 && soundId < bufferTotal_ && buffers_[soundId].state == kCDBufferLoaded;
}

bool CDSoundEngine::validateBufferId(int soundId) {
  std::lock_guard<std::recursive_mutex> lock(mutexBufferLoad_);
  return validateBufferIdLocked(soundId);
}

float CDSoundEngine::bufferDurationInSeconds(int soundId) {
  std::lock_guard<std::recursive_mutex> lock(mutexBufferLoad_);
  // -1 marks a row that is out of range or not loaded.
  if (!validateBufferIdLocked(soundId)) return -1.0f;
  const _bufferInfo& row = buffers_[soundId];
  // The factor turns bytes into frames: 88200 bytes of STEREO16 at 22050 Hz → 88200 / 22050 * 0.25
  // = 1.0 s. Unknown formats give 0.
  float factor = 0.0f;
  switch (row.format) {
    case AL_FORMAT_MONO8:
      factor = 1.0f;
      break;
    case AL_FORMAT_MONO16:
    case AL_FORMAT_STEREO8:
      factor = 0.5f;
      break;
    case AL_FORMAT_STEREO16:
      factor = 0.25f;
      break;
    default:
      break;
  }
  return (static_cast<float>(row.size) / static_cast<float>(row.frequency)) * factor;
}

ALsizei CDSoundEngine::bufferSizeInBytes(int soundId) {
  std::lock_guard<std::recursive_mutex> lock(mutexBufferLoad_);
  return validateBufferIdLocked(soundId) ? buffers_[soundId].size : -1;
}

ALsizei CDSoundEngine::bufferFrequencyInHertz(int soundId) {
  std::lock_guard<std::recursive_mutex> lock(mutexBufferLoad_);
  return validateBufferIdLocked(soundId) ? buffers_[soundId].frequency : -1;
}

void CDSoundEngine::loadBuffersAsynchronously(Array* loadRequests) {
  // Calls are serialised, and progress resets to 0 before the new batch is queued.
  std::lock_guard<std::mutex> lock(asynchLoadLock_);
  asynchLoadProgress_.store(0.0f);
  Ref<CDAsynchBufferLoader> loader = adopt(new CDAsynchBufferLoader());
  if (!loader->init(loadRequests, this)) return;
  if (!loadQueue_) loadQueue_ = std::make_unique<DispatchQueue>("cb.audio.bufferload");
  // The lambda holds the loader's Ref, which keeps it alive until main runs on the queue.
  loadQueue_->async([loader] { loader->main(); });
}

// ---------------------------------------------------------------------------
// Playing

ALuint CDSoundEngine::playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop) {
  bool contextLost = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mutexBufferLoad_);
    // kSoundNotPlayed means refused (disabled, not functioning, bad id or blocked group);
    // kSoundNoSource means no free source or a failed play.
    if (!enabled_ || !functioning_.load() || !validateBufferIdLocked(soundId)) return kSoundNotPlayed;
    if (sourceGroupId >= 0 && sourceGroupId < static_cast<int>(sourceGroupTotal_) &&
        sourceGroups_[sourceGroupId].playBlocked) {
      return kSoundNotPlayed;
    }
    // An out-of-range group id passes the blocked check but yields kSoundNoSource here.
    const int sourceIndex = _getSourceIndexForSourceGroup(sourceGroupId);
    if (sourceIndex == static_cast<int>(kSoundNoSource)) return kSoundNoSource;

    _sourceInfo& source = sources_[sourceIndex];
    const ALuint buffer = buffers_[soundId].alBuffer;
    clearALError();
    ALint state = 0;
    alGetSourcei(source.alSource, AL_SOURCE_STATE, &state);
    // A paused source (left so by a released sound source) would refuse the
    // new buffer and resume its old sound, so it is stopped as well.
    if (state == AL_PLAYING || state == AL_PAUSED) alSourceStop(source.alSource);
    alSourcei(source.alSource, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcef(source.alSource, AL_PITCH, pitch);
    alSourcei(source.alSource, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(source.alSource, AL_GAIN, gain);
    // Pan is carried as the source's x position.
    alSource3f(source.alSource, AL_POSITION, pan, 0.0f, 0.0f);
    clearALError();
    alSourcePlay(source.alSource);
    const ALenum error = alGetError();
    lastErrorCode_.store(error);
    if (error == AL_NO_ERROR) {
      // Recorded so that unloadBufferLocked can find and detach the sources playing this buffer.
      source.attachedBuffer = buffer;
      return source.alSource;
    }
    // A failed play with no current context is treated as a lost context.
    contextLost = alcGetCurrentContext() == nullptr;
  }
  // Posted outside the lock: the audio manager restores the context from here.
  if (contextLost) NotificationCenter::defaultCenter().postNotificationName(kCDN_BadAlContext, nullptr);
  return kSoundNoSource;
}

void CDSoundEngine::stopSound(ALuint sourceId) {
  if (!functioning_.load()) return;
  alSourceStop(sourceId);
  clearALError();
}

void CDSoundEngine::stopSourceGroup(int sourceGroupId) {
  if (!functioning_.load() || sourceGroupId < 0 || sourceGroupId >= static_cast<int>(sourceGroupTotal_)) return;
  for (int32_t status : sourceGroups_[sourceGroupId].memberStatus) alSourceStop(sources_[status >> 1].alSource);
  clearALError();
}

void CDSoundEngine::stopAllSounds() {
  const int total = sourceTotal_.load();
  for (int i = 0; i < total; ++i) alSourceStop(sources_[i].alSource);
  clearALError();
}

// ---------------------------------------------------------------------------
// Gain, mute, enable

float CDSoundEngine::masterGain() const {
  // While muted or not functioning, preMuteGain_ stands in for the listener gain. A gain set then
  // is stored and applied on unmute.
  if (mute_ || !functioning_.load()) return preMuteGain_;
  float gain = 0.0f;
  alGetListenerf(AL_GAIN, &gain);
  return gain;
}

void CDSoundEngine::setMasterGain(float newGainValue) {
  if (mute_ || !functioning_.load()) {
    preMuteGain_ = newGainValue;
    return;
  }
  alListenerf(AL_GAIN, newGainValue);
}

void CDSoundEngine::setMute(bool newMuteValue) {
  if (newMuteValue == mute_) return;
  if (newMuteValue) {
    // The current gain is saved before zeroing so that unmuting restores it.
    if (functioning_.load()) alGetListenerf(AL_GAIN, &preMuteGain_);
    mute_ = true;
    if (functioning_.load()) alListenerf(AL_GAIN, 0.0f);
  } else {
    mute_ = false;
    if (functioning_.load()) alListenerf(AL_GAIN, preMuteGain_);
  }
}

// Disabling stops every source; enabling restarts nothing, and playSound refuses plays while
// disabled.
void CDSoundEngine::setEnabled(bool enabledValue) {
  if (enabledValue == enabled_) return;
  enabled_ = enabledValue;
  if (!enabled_) stopAllSounds();
}

// ---------------------------------------------------------------------------
// Sound sources

CDSoundSource* CDSoundEngine::soundSourceForSound(int soundId, int sourceGroupId) {
  // The source is locked before the buffer attaches so that group scans skip it from then on. Its
  // properties are reset to defaults because a reused source keeps its previous pitch, pan, gain
  // and looping.
  if (!functioning_.load()) return nullptr;
  const int sourceIndex = _getSourceIndexForSourceGroup(sourceGroupId);
  if (sourceIndex == static_cast<int>(kSoundNoSource)) return nullptr;
  Ref<CDSoundSource> result = adopt(new CDSoundSource());
  if (!result->init(sources_[sourceIndex].alSource, sourceIndex, this)) return nullptr;
  _lockSource(sourceIndex, true);
  if (!_soundSourceAttachToBuffer(result, soundId)) return nullptr;  // releasing unlocks it again
  result->setPitch(1.0f);
  result->setPan(0.0f);
  result->setGain(1.0f);
  result->setLooping(false);
  return autoreleased(result.detach());
}

// A playing or paused source is stopped first, as in playSound, so that it accepts the new buffer.
bool CDSoundEngine::_soundSourceAttachToBuffer(CDSoundSource* soundSource, int soundId) {
  if (!soundSource) return false;
  std::lock_guard<std::recursive_mutex> lock(mutexBufferLoad_);
  if (!validateBufferIdLocked(soundId)) return false;
  const ALuint source = soundSource->sourceId();
  ALint state = 0;
  clearALError();
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING || state == AL_PAUSED) alSourceStop(source);
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffers_[soundId].alBuffer));
  const ALenum error = alGetError();
  lastErrorCode_.store(error);
  if (error != AL_NO_ERROR) return false;
  // Both the source table and the CDSoundSource record the new buffer, for unloading and for the
  // source's own id.
  sources_[soundSource->sourceIndex()].attachedBuffer = buffers_[soundId].alBuffer;
  soundSource->soundId_ = soundId;
  return true;
}

// Clearing the lock bit lets group scans hand this source out again.
void CDSoundEngine::_soundSourcePreRelease(CDSoundSource* soundSource) {
  if (soundSource) _lockSource(soundSource->sourceIndex(), false);
}

// ---------------------------------------------------------------------------
// Asynchronous loading

bool CDBufferLoadRequest::init(int soundId, const std::string& filePath) {
  soundId_ = soundId;
  filePath_ = filePath;
  return true;
}

CDBufferLoadRequest* CDBufferLoadRequest::requestWithSoundId(int soundId, const std::string& filePath) {
  return createAutoreleased<CDBufferLoadRequest>([&](CDBufferLoadRequest* r) { return r->init(soundId, filePath); });
}

bool CDAsynchBufferLoader::init(Array* loadRequests, CDSoundEngine* theSoundEngine) {
  if (!theSoundEngine) return false;
  loadRequests_ = loadRequests ? loadRequests : Array::array();
  soundEngine_ = theSoundEngine;
  return true;
}

// Runs on the load queue. Progress grows by 1/n for every entry, including entries that are not
// requests, and it is forced to 1 at the end. The completion notification is posted from this
// thread even for an empty batch.
void CDAsynchBufferLoader::main() {
  soundEngine_->setAsynchLoadProgress(0.0f);
  const size_t total = loadRequests_->count();
  if (total > 0) {
    const float increment = 1.0f / static_cast<float>(total);
    for (const Ref<Object>& item : *loadRequests_) {
      if (auto* request = dynamic_cast<CDBufferLoadRequest*>(item.get())) {
        soundEngine_->loadBuffer(request->soundId(), request->filePath());
      }
      soundEngine_->setAsynchLoadProgress(soundEngine_->asynchLoadProgress() + increment);
    }
  }
  soundEngine_->setAsynchLoadProgress(1.0f);
  NotificationCenter::defaultCenter().postNotificationName(kCDN_AsynchLoadComplete, nullptr);
}

// ---------------------------------------------------------------------------
// Buffer manager

bool CDBufferManager::initWithEngine(CDSoundEngine* theSoundEngine) {
  soundEngine_ = theSoundEngine;
  loadedBuffers_.clear();
  freedBuffers_.clear();
  nextBufferId_ = 0;
  return true;
}

// Paths match as exact strings. Ids come from the freed list last-in first-out, otherwise from the
// counter. A failed load returns its id to the freed list, and -1 means no buffer.
int CDBufferManager::bufferForFile(const std::string& filePath, bool create, bool* fileUnusable) {
  if (fileUnusable) *fileUnusable = false;
  auto found = loadedBuffers_.find(filePath);
  if (found != loadedBuffers_.end()) return found->second;
  if (!create || !soundEngine_) return -1;
  int soundId;
  if (!freedBuffers_.empty()) {
    soundId = freedBuffers_.back();
    freedBuffers_.pop_back();
  } else {
    soundId = nextBufferId_++;
  }
  if (soundEngine_->loadBuffer(soundId, filePath, fileUnusable)) {
    loadedBuffers_[filePath] = soundId;
    return soundId;
  }
  freedBuffers_.push_back(soundId);
  return -1;
}

// The id is unloaded and then recycled, so the next new file can reuse its row.
void CDBufferManager::releaseBufferForFile(const std::string& filePath) {
  const int soundId = bufferForFile(filePath, false);
  if (soundId == -1) return;
  if (soundEngine_) soundEngine_->unloadBuffer(soundId);
  loadedBuffers_.erase(filePath);
  freedBuffers_.push_back(soundId);
}

// ---------------------------------------------------------------------------
// Paths

namespace {
std::mutex gBundleMutex;
std::string gBundleResourcePath;

// Sounds live with the other resources unless a path was set.
std::string defaultBundleResourcePath() { return ResourceBundle::mainBundle()->resourcePath(); }
}  // namespace

void CDUtilities::setBundleResourcePath(const std::string& path) {
  std::lock_guard<std::mutex> lock(gBundleMutex);
  gBundleResourcePath = path;
}

// A non-empty set path wins; otherwise sounds resolve against the main bundle's resources.
std::string CDUtilities::bundleResourcePath() {
  {
    std::lock_guard<std::mutex> lock(gBundleMutex);
    if (!gBundleResourcePath.empty()) return gBundleResourcePath;
  }
  return defaultBundleResourcePath();
}

// Absolute paths are returned as given. A relative path is resolved against the resource directory
// only when the file exists there, e.g. "sfx/hit.wav" becomes "<resources>/sfx/hit.wav"; otherwise
// it comes back unchanged.
std::string CDUtilities::fullPathFromRelativePath(const std::string& relPath) {
  if (!relPath.empty() && relPath[0] == '/') return relPath;
  const std::filesystem::path relative(relPath);
  const std::filesystem::path candidate =
      std::filesystem::path(bundleResourcePath()) / relative.parent_path() / relative.filename();
  std::error_code error;
  if (!relative.filename().empty() && std::filesystem::exists(candidate, error)) return candidate.string();
  return relPath;
}

// Prefixes the message with the kind of file before handing it to the shared once-only reporter.
void CDUtilities::sayUnreadableOnce(const std::string& path, const char* kind) {
  cb::sayUnreadableOnce(path, std::string("Audio: ") + kind + " file " + path + " cannot be read or decoded");
}

}  // namespace cb
