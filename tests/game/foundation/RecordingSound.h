// A sound facade that writes down every call the sound manager makes and,
// when asked, passes it on to the real facade.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/MusicClock.h"
#include "game/foundation/TrovSoundManager.h"

namespace cb::test {

struct SoundCall {
  std::string what;  // "preload", "unload", "play", "music", "stop", ...
  std::string file;
  float value = 0;   // gain, volume or seconds
  bool operator==(const SoundCall& o) const { return what == o.what && file == o.file && value == o.value; }
};

class RecordingSoundFacade : public TrovSoundFacade {
 public:
  explicit RecordingSoundFacade(bool forward) : forward_(forward) {}

  std::vector<SoundCall>* log = nullptr;  // owned by the test
  uint32_t otherAudio = 0;
  uint32_t nextId = 100;

  void preloadEffect(const std::string& f) override {
    note("preload", f);
    if (forward_) TrovSoundFacade::preloadEffect(f);
  }
  void unloadEffect(const std::string& f) override {
    note("unload", f);
    if (forward_) TrovSoundFacade::unloadEffect(f);
  }
  uint32_t playEffect(const std::string& f, float pitch, float pan, float gain) override {
    note("play", f, gain);
    uint32_t real = forward_ ? TrovSoundFacade::playEffect(f, pitch, pan, gain) : 0;
    (void)real;
    return nextId++;
  }
  void stopEffect(uint32_t id) override {
    note("stop", "", static_cast<float>(id));
    if (forward_) TrovSoundFacade::stopEffect(id);
  }
  void preloadBackgroundMusic(const std::string& f) override {
    note("music", f);
    if (forward_) TrovSoundFacade::preloadBackgroundMusic(f);
  }
  void playBackgroundMusic(const std::string& f, bool loop) override {
    note("playMusic", f, loop);
    musicClock.seek(0);
    musicClock.start();
    if (forward_) TrovSoundFacade::playBackgroundMusic(f, loop);
  }
  void stopBackgroundMusic() override {
    note("stopMusic", "");
    musicClock.pause();
    if (forward_) TrovSoundFacade::stopBackgroundMusic();
  }
  void pauseBackgroundMusic() override {
    note("pauseMusic", "");
    musicClock.pause();
    if (forward_) TrovSoundFacade::pauseBackgroundMusic();
  }
  void resumeBackgroundMusic() override {
    note("resumeMusic", "");
    musicClock.start();
    if (forward_) TrovSoundFacade::resumeBackgroundMusic();
  }
  void setCurrentTimeOfBackgroundMusic(float s) override {
    note("seek", "", s);
    musicClock.seek(s);
    if (forward_) TrovSoundFacade::setCurrentTimeOfBackgroundMusic(s);
  }
  void setBackgroundMusicVolume(float v) override {
    musicVolume = v;
    if (forward_) TrovSoundFacade::setBackgroundMusicVolume(v);
  }
  void setEffectsVolume(float v) override {
    effectsVolume = v;
    if (forward_) TrovSoundFacade::setEffectsVolume(v);
  }
  uint32_t otherAudioIsPlaying() override { return otherAudio; }
  // The music's time as the game's clock-timed music player keeps it: it
  // moves with the test's wall clock while the music plays.
  float currentTimeOfBackgroundMusic() override { return static_cast<float>(musicClock.position()); }
  bool isBackgroundMusicPlaying() override { return musicClock.isRunning(); }

  MusicClock musicClock;

  float musicVolume = -1, effectsVolume = -1;

 private:
  void note(const char* what, const std::string& file, float value = 0) {
    if (log) log->push_back({what, file, value});
  }
  bool forward_;
};

// Prepares the shared sound manager over a recording facade.
inline RecordingSoundFacade* prepareRecordingSound(std::vector<SoundCall>* log, bool forward,
                                                   uint32_t otherAudio = 0) {
  TrovSoundManager::purge();
  auto facade = std::make_unique<RecordingSoundFacade>(forward);
  RecordingSoundFacade* raw = facade.get();
  raw->log = log;
  raw->otherAudio = otherAudio;
  TrovSoundManager::prepare(std::move(facade));
  return raw;
}

// The files of the calls of one kind, in order.
inline std::vector<std::string> filesOf(const std::vector<SoundCall>& log, const std::string& what) {
  std::vector<std::string> out;
  for (const auto& c : log)
    if (c.what == what) out.push_back(c.file);
  return out;
}

}  // namespace cb::test
