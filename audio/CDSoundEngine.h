// Sound effects over OpenAL: the device and context, a table of buffers
// addressed by sound id, up to 32 pooled sources and the groups that share
// them out round robin.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/CDAudioTypes.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Object.h"

namespace cb {

class CDSoundSource;

enum : int32_t { kCDBufferEmpty = 0, kCDBufferLoaded = 1, kCDBufferFailed = 2 };

struct _bufferInfo {
  ALuint alBuffer = 0;
  int32_t state = kCDBufferEmpty;
  void* data = nullptr;  // always null: OpenAL keeps its own copy
  ALenum format = 0;
  ALsizei size = 0;       // bytes
  ALsizei frequency = 0;  // hertz
};

struct _sourceInfo {
  bool usable = false;
  ALuint alSource = 0;
  ALuint attachedBuffer = 0;  // 0 = none
};

struct _sourceGroup {
  int32_t startIndex = 0;
  int32_t currentIndex = 0;
  int32_t size = 0;
  bool playBlocked = false;
  bool nonInterruptible = false;
  // Member's source index << 1, bit 0 set while a sound source holds it.
  std::vector<int32_t> memberStatus;
};

class CDSoundEngine : public Object, public CDAudioInterruptProtocol {
  CB_OBJECT(CDSoundEngine)
 public:
  static constexpr int kMaxSources = 32;
  static constexpr int kInitialBufferTotal = 64;
  static constexpr int kBufferGrowthStep = 16;

  // Remembers the mixer rate for engines created afterwards.
  static void setMixerSampleRate(float sampleRate);
  // Which device the engine opens; the default opens the system's default
  // output. Tests hand in loopback devices.
  using DeviceOpener = ALCdevice* (*)();
  static void setDeviceOpener(DeviceOpener opener);
  // Sets what the audio libraries read from the environment; done by the
  // first engine, or earlier by a program that starts other threads first.
  static void prepareEnvironment();
  // A context on `device` made ahead by its engine (the process's first
  // engine makes one, for the first music player), or nullptr; the taker
  // destroys it.
  static ALCcontext* takeSpareContext(ALCdevice* device);

  bool init() override;

  void defineSourceGroups(const int* sourceGroupDefinitions, unsigned total);
  void defineSourceGroups(Array* sourceGroupDefinitions);
  unsigned sourceGroupTotal() const { return sourceGroupTotal_; }
  int sourceTotal() const { return sourceTotal_.load(); }
  int bufferTotal();
  ALCcontext* openALContext() const { return context_; }
  ALenum lastErrorCode() const { return lastErrorCode_.load(); }
  bool functioning() const { return functioning_.load(); }
  bool getGainWorks() const { return getGainWorks_.load(); }
  float asynchLoadProgress() const { return asynchLoadProgress_.load(); }
  void setAsynchLoadProgress(float progress) { asynchLoadProgress_.store(progress); }

  void setSourceGroupNonInterruptible(int sourceGroupId, bool isNonInterruptible);
  // YES blocks the group (and stops what it plays); NO lets it play again.
  void setSourceGroupEnabled(int sourceGroupId, bool enabled);
  bool sourceGroupEnabled(int sourceGroupId) const;

  // *fileUnusable (when given) tells a failure of the file (missing, not
  // decodable) from one of the engine (no context, an interruption), after
  // which a later load may succeed.
  bool loadBuffer(int soundId, const std::string& filePath, bool* fileUnusable = nullptr);
  bool loadBufferFromData(int soundId, const void* soundData, ALenum format, ALsizei size, ALsizei freq);
  // An array of CDBufferLoadRequest, loaded one after another off the main thread.
  void loadBuffersAsynchronously(Array* loadRequests);
  bool unloadBuffer(int soundId);
  bool validateBufferId(int soundId);
  float bufferDurationInSeconds(int soundId);
  ALsizei bufferSizeInBytes(int soundId);
  ALsizei bufferFrequencyInHertz(int soundId);

  // An OpenAL source name, or kSoundNotPlayed / kSoundNoSource.
  ALuint playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop);
  void stopSound(ALuint sourceId);
  void stopSourceGroup(int sourceGroupId);
  void stopAllSounds();

  float masterGain() const;
  void setMasterGain(float newGainValue);
  bool mute() const override { return mute_; }
  void setMute(bool newMuteValue) override;
  bool enabled() const override { return enabled_; }
  void setEnabled(bool enabledValue) override;

  // A source kept for the caller until the returned object is released.
  CDSoundSource* soundSourceForSound(int soundId, int sourceGroupId);
  bool _soundSourceAttachToBuffer(CDSoundSource* soundSource, int soundId);
  void _soundSourcePreRelease(CDSoundSource* soundSource);
  void _lockSource(int sourceIndex, bool lock);

 protected:
  ~CDSoundEngine() override;

 private:
  bool _initOpenAL();
  void _generateBuffers(int startIndex, int endIndex);
  void _generateSources();
  bool _setUpSourceGroups(const int* definitions, unsigned total);
  bool _redefineSourceGroups(const int* definitions, unsigned total);
  void _freeSourceGroups();
  void _testGetGain();
  int _getSourceIndexForSourceGroup(int sourceGroupId);
  bool unloadBufferLocked(int soundId);
  bool validateBufferIdLocked(int soundId) const;
  static void clearALError() { alGetError(); }

  // Buffer loading and every read of the buffer table hold this lock, since
  // the asynchronous loader may grow (move) the table.
  mutable std::recursive_mutex mutexBufferLoad_;
  std::vector<_bufferInfo> buffers_;
  int bufferTotal_ = 0;

  std::vector<_sourceInfo> sources_;
  std::atomic<int> sourceTotal_{0};
  std::vector<_sourceGroup> sourceGroups_;
  unsigned sourceGroupTotal_ = 0;

  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  float preMuteGain_ = 1.0f;
  bool mute_ = false;
  bool enabled_ = false;
  std::atomic<bool> functioning_{false};
  std::atomic<ALenum> lastErrorCode_{AL_NO_ERROR};
  std::atomic<float> asynchLoadProgress_{0.0f};
  std::atomic<bool> getGainWorks_{false};

  std::mutex asynchLoadLock_;
  std::unique_ptr<DispatchQueue> loadQueue_;
};

// One file to load into one sound id.
class CDBufferLoadRequest : public Object {
  CB_OBJECT(CDBufferLoadRequest)
 public:
  bool init(int soundId, const std::string& filePath);
  static CDBufferLoadRequest* requestWithSoundId(int soundId, const std::string& filePath);
  int soundId() const { return soundId_; }
  const std::string& filePath() const { return filePath_; }

 private:
  int soundId_ = -1;
  std::string filePath_;
};

// Loads a list of requests one by one, then announces kCDN_AsynchLoadComplete
// on the loading thread. Holds the engine without retaining it: the engine
// waits for its loads before it goes away.
class CDAsynchBufferLoader : public Object {
  CB_OBJECT(CDAsynchBufferLoader)
 public:
  bool init(Array* loadRequests, CDSoundEngine* theSoundEngine);
  void main();

 private:
  Ref<Array> loadRequests_;
  CDSoundEngine* soundEngine_ = nullptr;
};

// Maps file names to sound ids, loading on first use and reusing the ids of
// released files, last freed first.
class CDBufferManager : public Object {
  CB_OBJECT(CDBufferManager)
 public:
  bool initWithEngine(CDSoundEngine* theSoundEngine);
  // The sound id, or -1; *fileUnusable as for CDSoundEngine::loadBuffer.
  int bufferForFile(const std::string& filePath, bool create, bool* fileUnusable = nullptr);
  void releaseBufferForFile(const std::string& filePath);

 private:
  std::map<std::string, int> loadedBuffers_;
  std::vector<int> freedBuffers_;
  CDSoundEngine* soundEngine_ = nullptr;  // not retained
  int nextBufferId_ = 0;
};

class CDUtilities {
 public:
  // A non-empty path beginning with "/" comes back unchanged; otherwise the
  // resource of that name in the bundle, or the path unchanged when absent.
  static std::string fullPathFromRelativePath(const std::string& relPath);
  // Says on stderr, once per file and run, that a sound or music file that
  // is there could not be read or decoded; a missing one stays quiet.
  static void sayUnreadableOnce(const std::string& path, const char* kind);
  // Where the bundle's resources live; defaults to "Resources" beside the
  // executable.
  static void setBundleResourcePath(const std::string& path);
  static std::string bundleResourcePath();
};

}  // namespace cb
