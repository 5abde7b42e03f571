/*
 * Implements the audio facade as one shared object guarded by a recursive lock: sharedEngine
 * builds it, and init fills the file-scope pointers to the audio manager, its sound engine and a
 * buffer manager that the facade makes for itself. Music calls go straight to the audio manager.
 * Effect calls go through soundIdForFile, which turns a file into a buffer id and remembers files
 * that cannot be used, and then to the sound engine in group 0. Each forwarder first checks its
 * global, so once the globals are cleared the calls do nothing and the getters return 0 or false.
 */
#include "audio/SimpleAudioEngine.h"

#include <cstdlib>
#include <mutex>

#include "audio/CDAudioManager.h"
#include "audio/CDSoundEngine.h"
#include "audio/CDSoundSource.h"

namespace cb {
namespace {

// Every effect plays in this one source group; both playEffect and soundSourceForFile pass it.
constexpr int kEffectSourceGroup = 0;

std::recursive_mutex gFacadeLock;
Ref<SimpleAudioEngine> gSharedEngine;
// Set by init; the buffer manager is the facade class's own.
CDAudioManager* gAudioManager = nullptr;
CDSoundEngine* gSoundEngine = nullptr;
// Held by reference, unlike the two raw pointers, so assigning null in end() or the destructor
// releases it.
Ref<CDBufferManager> gBufferManager;

}  // namespace

// Builds the engine under the lock on the first call; if init returned false nothing would be
// stored, and the next call would try again. The atexit registration sits in a function-local
// static, so it happens once per process even when end() is followed by a new engine.
SimpleAudioEngine* SimpleAudioEngine::sharedEngine() {
  std::lock_guard<std::recursive_mutex> lock(gFacadeLock);
  if (!gSharedEngine) {
    Ref<SimpleAudioEngine> engine = adopt(new SimpleAudioEngine());
    if (engine->init()) {
      gSharedEngine = engine;
      // As the manager's own: ended at exit before what it uses is destroyed.
      static const bool endsAtExit = std::atexit([] { SimpleAudioEngine::end(); }) == 0;
      (void)endsAtExit;
    }
  }
  // The global keeps this pointer alive until end() drops its reference, unless the caller has
  // retained it.
  return gSharedEngine.get();
}

// gAudioManager is cleared before the manager ends, so any facade call made while it ends finds no
// manager and does nothing.
void SimpleAudioEngine::end() {
  std::lock_guard<std::recursive_mutex> lock(gFacadeLock);
  gAudioManager = nullptr;
  CDAudioManager::end();
  gBufferManager = nullptr;
  gSharedEngine = nullptr;
}

// The order matters: the sound engine comes from the manager, and the buffer manager needs that
// engine. mute_ and enabled_ go back to their defaults without the manager being told.
bool SimpleAudioEngine::init() {
  gAudioManager = CDAudioManager::sharedManager();
  gSoundEngine = gAudioManager->soundEngine();
  gBufferManager = adopt(new CDBufferManager());
  gBufferManager->initWithEngine(gSoundEngine);
  mute_ = false;
  enabled_ = true;
  return true;
}

// Clears the globals so that any later forwarder call does nothing; nulling gBufferManager drops
// the facade's buffer manager.
SimpleAudioEngine::~SimpleAudioEngine() {
  gAudioManager = nullptr;
  gSoundEngine = nullptr;
  gBufferManager = nullptr;
}

// ---------------------------------------------------------------------------
// Music

void SimpleAudioEngine::preloadBackgroundMusic(const std::string& filePath) {
  if (gAudioManager) gAudioManager->preloadBackgroundMusic(filePath);
}

// The one-argument form always loops.
void SimpleAudioEngine::playBackgroundMusic(const std::string& filePath) { playBackgroundMusic(filePath, true); }

void SimpleAudioEngine::playBackgroundMusic(const std::string& filePath, bool loop) {
  if (gAudioManager) gAudioManager->playBackgroundMusic(filePath, loop);
}

void SimpleAudioEngine::stopBackgroundMusic() {
  if (gAudioManager) gAudioManager->stopBackgroundMusic();
}

void SimpleAudioEngine::pauseBackgroundMusic() {
  if (gAudioManager) gAudioManager->pauseBackgroundMusic();
}

void SimpleAudioEngine::resumeBackgroundMusic() {
  if (gAudioManager) gAudioManager->resumeBackgroundMusic();
}

void SimpleAudioEngine::rewindBackgroundMusic() {
  if (gAudioManager) gAudioManager->rewindBackgroundMusic();
}

bool SimpleAudioEngine::isBackgroundMusicPlaying() {
  return gAudioManager && gAudioManager->isBackgroundMusicPlaying();
}

bool SimpleAudioEngine::willPlayBackgroundMusic() {
  return gAudioManager && gAudioManager->willPlayBackgroundMusic();
}

void SimpleAudioEngine::setBackgroundMusicLoop(bool loop) {
  if (gAudioManager) gAudioManager->setBackgroundMusicLoop(loop);
}

float SimpleAudioEngine::currentTimeOfBackgroundMusic() {
  return gAudioManager ? gAudioManager->currentTimeOfBackgroundMusic() : 0.0f;
}

void SimpleAudioEngine::setCurrentTimeOfBackgroundMusic(float seconds) {
  if (gAudioManager) gAudioManager->setCurrentTimeOfBackgroundMusic(seconds);
}

void SimpleAudioEngine::setBackgroundMusicCompletionListener(Object* listener, SelVoid selector) {
  if (gAudioManager) gAudioManager->setBackgroundMusicCompletionListener(listener, selector);
}

float SimpleAudioEngine::backgroundMusicVolume() {
  return gAudioManager ? gAudioManager->backgroundMusic()->volume() : 0.0f;
}

void SimpleAudioEngine::setBackgroundMusicVolume(float volume) {
  if (gAudioManager) gAudioManager->backgroundMusic()->setVolume(volume);
}

// ---------------------------------------------------------------------------
// Effects

float SimpleAudioEngine::effectsVolume() { return gSoundEngine ? gSoundEngine->masterGain() : 0.0f; }

void SimpleAudioEngine::setEffectsVolume(float volume) {
  if (gSoundEngine) gSoundEngine->setMasterGain(volume);
}

int SimpleAudioEngine::soundIdForFile(const std::string& filePath) {
  // A file already marked as bad returns -1 without being read again; a missing buffer manager
  // also gives -1.
  if (!gBufferManager || failedEffects_.count(filePath)) return -1;
  bool fileUnusable = false;
  const int soundId = gBufferManager->bufferForFile(filePath, true, &fileUnusable);
  // Only the file's own failure is final; an engine that could not take the
  // sound just now (an interruption, no context) gets another try.
  if (soundId == -1 && fileUnusable) failedEffects_.insert(filePath);
  // A -1 that is not the file's fault is returned but not remembered.
  return soundId;
}

// Uses the same lookup as playing, so a bad file gets marked here as well.
void SimpleAudioEngine::preloadEffect(const std::string& filePath) { soundIdForFile(filePath); }

// Removing the mark lets a replaced or repaired file be tried again on its next use.
void SimpleAudioEngine::unloadEffect(const std::string& filePath) {
  failedEffects_.erase(filePath);
  if (gBufferManager) gBufferManager->releaseBufferForFile(filePath);
}

// Defaults: pitch 1, pan 0, gain 1.
ALuint SimpleAudioEngine::playEffect(const std::string& filePath) { return playEffect(filePath, 1.0f, 0.0f, 1.0f); }

ALuint SimpleAudioEngine::playEffect(const std::string& filePath, float pitch, float pan, float gain) {
  // With no output device every play would decode the file again for nothing.
  if (!gSoundEngine || !gSoundEngine->functioning()) return kSoundNotPlayed;
  const int soundId = soundIdForFile(filePath);
  if (soundId == -1) return kSoundNotPlayed;
  // The final false asks for no looping; the result is the source name, or the engine's own
  // not-played value.
  return gSoundEngine->playSound(soundId, kEffectSourceGroup, pitch, pan, gain, false);
}

void SimpleAudioEngine::stopEffect(ALuint soundId) {
  if (gSoundEngine) gSoundEngine->stopSound(soundId);
}

// Unlike playEffect, this does not check functioning(), so it looks up the file even when there is
// no output device.
CDSoundSource* SimpleAudioEngine::soundSourceForFile(const std::string& filePath) {
  const int soundId = soundIdForFile(filePath);
  if (soundId == -1 || !gSoundEngine) return nullptr;
  return gSoundEngine->soundSourceForSound(soundId, kEffectSourceGroup);
}

// ---------------------------------------------------------------------------

void SimpleAudioEngine::setMute(bool muteValue) {
  // An unchanged value returns early, so the manager is only told about real changes.
  if (muteValue == mute_) return;
  mute_ = muteValue;
  if (gAudioManager) gAudioManager->setMute(muteValue);
}

void SimpleAudioEngine::setEnabled(bool enabledValue) {
  // Same early return as setMute: only a change reaches the manager.
  if (enabledValue == enabled_) return;
  enabled_ = enabledValue;
  if (gAudioManager) gAudioManager->setEnabled(enabledValue);
}

}  // namespace cb
