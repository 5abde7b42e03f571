// The game's only way to make sound: which files each screen, world, mode
// and quest loads, one method per game event, the player's sound switch and
// the rule that the game yields to other audio. Everything goes through the
// simple audio facade.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "game/foundation/TrovSaveContext.h"
#include "platform/foundation/Object.h"

namespace cb {

class SimpleAudioEngine;

// The facade calls the manager makes; the real one forwards to the shared
// SimpleAudioEngine, and tests wrap it to see the calls.
class TrovSoundFacade {
 public:
  virtual ~TrovSoundFacade() = default;
  virtual void preloadEffect(const std::string& file);
  virtual void unloadEffect(const std::string& file);
  virtual uint32_t playEffect(const std::string& file, float pitch, float pan, float gain);
  virtual void stopEffect(uint32_t soundId);
  virtual void preloadBackgroundMusic(const std::string& file);
  virtual void playBackgroundMusic(const std::string& file, bool loop);
  virtual void stopBackgroundMusic();
  virtual void pauseBackgroundMusic();
  virtual void resumeBackgroundMusic();
  virtual void setBackgroundMusicLoop(bool loop);
  virtual void setCurrentTimeOfBackgroundMusic(float seconds);
  virtual float currentTimeOfBackgroundMusic();
  virtual bool isBackgroundMusicPlaying();
  virtual void setBackgroundMusicVolume(float volume);
  virtual void setEffectsVolume(float volume);
  // The audio session's "other audio is playing" property.
  virtual uint32_t otherAudioIsPlaying();
};

class TrovSoundManager : public Object {
  CB_OBJECT(TrovSoundManager)
 public:
  // Slots: the file currently loaded for a role (empty: none).
  enum Slot {
    kMusic,
    kPillar, kGround, kGate, kMonster, kScratch1, kScratch2, kFlyingMonster, kMapExtra,
    kExtra1, kExtra2, kExtra3, kExtra4, kExtra5, kExtra6, kExtra7,
    kItem,
    kAbilityBegin, kAbilityEnd, kAbilityRepeat,
    kSlotCount
  };

  static constexpr float kMenuMusicRestart = 110.0f;  // seconds: every later menu start seeks here

  // Makes the shared manager (once); `facade` replaces the real facade (tests).
  static TrovSoundManager* prepare(std::unique_ptr<TrovSoundFacade> facade = nullptr);
  static TrovSoundManager* sm();
  // Drops the shared manager and the process-wide sound state (tests).
  static void purge();

  ~TrovSoundManager() override;
  bool init() override;
  TrovSoundFacade& facade() { return *facade_; }

  // ---- loading ----
  void preloadEffect(const std::string& file, Slot slot);
  void preloadMusic(const std::string& file, Slot slot);
  void unloadEffect(Slot slot);
  const std::string& slot(Slot s) const { return slots_[s]; }

  // The save data's values are read by these...
  void prepareGameSound();
  void prepareBackgroundMusic();
  // ...and given by these.
  void prepareGameSound(const TrovSaveContext& context);
  void prepareBackgroundMusic(const TrovSaveContext& context);
  void prepareMainSound();
  void releaseMainSound();
  void releaseGameSound();
  void prepareCommonSound();
  void releaseCommonSound();
  void prepareEndingSound();
  void prepareAbilitySound(unsigned mapType, int beadIndex);

  // ---- volume ----
  void checkOtherPlaying();
  void setVolumn(float volume);
  void setBackgroundMusicVolumn(float volume);
  float musicFactor() const;
  float effectFactor() const;

  // ---- music ----
  void playBackgroundMusic();
  void playBackgroundMusicWithLoop(bool loop);
  void stopBackgroundMusic();
  void pauseBackgroundMusic();
  void resumBackgroundMusic();
  void setCurrentTimeOfBackgroundMusic(float seconds);
  bool isBackgroundMusicPlaying();
  float currentTime();
  void didBackgroundMusicFishined(Object* sender) { (void)sender; }

  // ---- effects by name ----
  void itemTouched();
  void cancel();
  void done();
  void purchasing();
  void hintSuccess();
  void hintFail();
  void brokenCookie();
  void ignore();
  void storyShrink();
  void storyTick();
  void storyShiny();
  void storyUnlock();
  void storyMix();
  void wingsJump();
  void wingsFlapsMicro();
  void gameOver();
  void bumpToSkewerTree();
  void scratchCloud();
  void scratchGate();
  void countingGold();
  void countingPoint();
  void countingEnd();
  void fallingBonus();
  void success();
  void stopSuccess();
  void stab();
  void mobDead();
  void bubbleLockUp();
  void bubblePop();
  void ghost();
  void ghostAction();
  void wingsFlapsWithVolumn(float volume);
  void wingsSignalWithVolumn(float volume);

  // ---- effects from slots ----
  void bumpToPillar();
  void bumpToGround();
  void bumpToGate();
  void bumpToMob();
  void scratchCave1();
  void scratchCave2();
  void mobFlyingWithVolumn(float gain);
  void mapSubSound();
  void subSound1(float gain);
  void subSound2(float gain);
  void subSound3(float gain);
  void subSound4(float gain);
  void subSound5(float gain);
  void subSound6(float gain);
  void subSound7(float gain);
  void itemEarned();
  void beginAbility();
  void endAbility();
  void repeatAbility();

  // ---- test helpers ----
  unsigned changeIndex();
  bool soundTest();

 private:
  uint32_t play(const std::string& file, float gain = 1.0f);
  uint32_t playSlot(Slot s, float gain = 1.0f);
  float savedVolume() const;

  std::unique_ptr<TrovSoundFacade> facade_;
  std::string slots_[kSlotCount];
  unsigned testIndex_ = 0;
  unsigned max_ = 0;
};

}  // namespace cb
