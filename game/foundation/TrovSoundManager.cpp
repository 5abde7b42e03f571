/*
 * Decides which sound files are loaded for the menu, each game mode, world, quest and bead, plays
 * them per game event, and sets the volumes. Every engine call goes through facade_, so a test can
 * swap in its own facade and watch the calls. Slot-based effects remember their file in slots_,
 * which lets releaseGameSound and the slot-playing methods work without knowing the mode. Effects
 * loaded only by name are played by name and are released from the file lists. The menu-music
 * flag, the volume factors and the success sound's id live in the services' shared sound state,
 * not in the manager.
 */
#include "game/foundation/TrovSoundManager.h"

#include <cstdio>

#include "audio/AudioSession.h"
#include "audio/CDAudioTypes.h"
#include "audio/SimpleAudioEngine.h"
#include "game/foundation/TrovBeadsAndQuests.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovData.h"
#include "game/foundation/TrovServices.h"

namespace cb {

// ---- the real facade --------------------------------------------------------

namespace {
// Looked up again on every call, so the facade holds no engine pointer of its own.
SimpleAudioEngine* engine() { return SimpleAudioEngine::sharedEngine(); }
}  // namespace

void TrovSoundFacade::preloadEffect(const std::string& f) { engine()->preloadEffect(f); }
void TrovSoundFacade::unloadEffect(const std::string& f) { engine()->unloadEffect(f); }
// Returns the engine's id for the playing effect; only success() keeps one, so that stopSuccess
// can stop it.
uint32_t TrovSoundFacade::playEffect(const std::string& f, float pitch, float pan, float gain) {
  return engine()->playEffect(f, pitch, pan, gain);
}
void TrovSoundFacade::stopEffect(uint32_t id) { engine()->stopEffect(id); }
void TrovSoundFacade::preloadBackgroundMusic(const std::string& f) { engine()->preloadBackgroundMusic(f); }
void TrovSoundFacade::playBackgroundMusic(const std::string& f, bool loop) { engine()->playBackgroundMusic(f, loop); }
void TrovSoundFacade::stopBackgroundMusic() { engine()->stopBackgroundMusic(); }
void TrovSoundFacade::pauseBackgroundMusic() { engine()->pauseBackgroundMusic(); }
void TrovSoundFacade::resumeBackgroundMusic() { engine()->resumeBackgroundMusic(); }
void TrovSoundFacade::setBackgroundMusicLoop(bool loop) { engine()->setBackgroundMusicLoop(loop); }
void TrovSoundFacade::setCurrentTimeOfBackgroundMusic(float s) { engine()->setCurrentTimeOfBackgroundMusic(s); }
float TrovSoundFacade::currentTimeOfBackgroundMusic() { return engine()->currentTimeOfBackgroundMusic(); }
bool TrovSoundFacade::isBackgroundMusicPlaying() { return engine()->isBackgroundMusicPlaying(); }
void TrovSoundFacade::setBackgroundMusicVolume(float v) { engine()->setBackgroundMusicVolume(v); }
void TrovSoundFacade::setEffectsVolume(float v) { engine()->setEffectsVolume(v); }
// Asks the audio session rather than the engine; checkOtherPlaying treats any nonzero value as
// other audio playing.
uint32_t TrovSoundFacade::otherAudioIsPlaying() { return AudioSession::sharedInstance().otherAudioIsPlaying(); }

// ---- process-wide state -----------------------------------------------------

namespace {

// Shared through TrovServices, so these values are read and written by whichever manager exists,
// and purge() drops them along with the manager.
TrovSoundState& state() { return TrovServices::current().sound; }

// Loaded by name for the menu, with no slot; the menu's button and lock methods play them by name.
const char* const kMainEffects[] = {
    "Button_Cancel.caf", "Button_OK.caf",   "Button_Items.caf", "Purchasing.caf",
    "HintSuccess.caf",   "HintFail.caf",    "BrokenCookie.caf", "Ignore.caf",
    "Lock_Shrink.caf",   "Lock_Tick.caf",   "Lock_Shiny.caf",   "Lock_Unlock.caf",
};
// Cancel, OK and Ignore stay: every screen uses them.
const char* const kMainReleased[] = {
    "Button_Items.caf", "Purchasing.caf", "HintSuccess.caf", "HintFail.caf",     "BrokenCookie.caf",
    "Lock_Shrink.caf",  "Lock_Tick.caf",  "Lock_Shiny.caf",  "Lock_Unlock.caf", "StoryExample.caf",
};
// Loaded by name for every game except the trailer and unloaded by releaseCommonSound; the
// matching play methods use these exact names.
const char* const kCommonEffects[] = {
    "Wings_Jump.caf",        "Wings_Flaps.caf",          "Wings_Flaps_Micro.caf", "Wings_AntennaSignal.caf",
    "GameOver.caf",          "Bump_Skewers.caf",         "Scratch_Cloud.caf",     "Scratch_Gate.caf",
    "Result_Golds.caf",      "Result_Points.caf",        "Result_End.caf",        "Result_AppearMultiple.caf",
    "Result_Success.caf",    "Stab.caf",                 "Mob_Dead.caf",
};
// Unloaded by name in releaseGameSound, whatever quest loaded them, since Dark Cave and story mode
// load them without slots.
const char* const kStoryEffects[] = {"Ghost.caf", "GhostAction.caf", "BubbleLockUp.caf", "BubblePop.caf"};

constexpr unsigned kWorlds = 5;
// Each member feeds the slot of the same name; nullptr means that world leaves the slot as it was.
struct WorldSounds {
  const char* pillar;
  const char* ground;
  const char* gate;
  const char* monster;
  const char* scratch1;
  const char* scratch2;
  const char* mapExtra;
  const char* flyingMonster;
};
// Indexed by mapType 0 to 4. One file can fill several slots: world 0 puts Bump_RedPillar.caf in
// pillar, ground and gate, so releaseGameSound unloads that file once per slot.
const WorldSounds kWorldSounds[kWorlds] = {
    {"Bump_RedPillar.caf", "Bump_RedPillar.caf", "Bump_RedPillar.caf", "Bump_Common.caf", "Scratch_Red1.caf",
     "Scratch_Red2.caf", nullptr, "Mob_Flying_Egg.caf"},
    {"Bump_IcePillar.caf", "Bump_IcePillar.caf", "Bump_IcePillar.caf", "Bump_Common.caf", "Scratch_Ice.caf", nullptr,
     nullptr, "Mob_Flying_Penguin.caf"},
    {"Bump_ForestPillar.caf", "Bump_Common.caf", "Bump_RedPillar.caf", "Bump_Common.caf", "Scratch_Forest.caf",
     nullptr, nullptr, "Mob_Flying_Monkey.caf"},
    {"Bump_FirePillar.caf", "Bump_Common.caf", "Bump_RedPillar.caf", "Bump_Common.caf", "Scratch_Gate.caf", nullptr,
     nullptr, "Mob_Flying_Starfish.caf"},
    {"Bump_MachinePillar.caf", "Bump_Common.caf", "Bump_Common.caf", "Bump_Common.caf", "Scratch_Gate.caf", nullptr,
     "Multi_Machine1.caf", "Mob_Flying_Bee.caf"},
};
// Indexed by mapType like kWorldSounds; prepareAbilitySound reads both tables only after checking
// mapType < kWorlds.
const char* const kCrushByWorld[kWorlds] = {"Ability_Crush_Red.caf", "Ability_Crush_Ice.caf",
                                            "Ability_Crush_Forest.caf", "Ability_Crush_Fire.caf",
                                            "Ability_Crush_Machine.caf"};
const char* const kDragonByWorld[kWorlds] = {"Ability_Dragon_Red.caf", "Ability_Dragon_Ice.caf",
                                             "Ability_Dragon_Forest.caf", "Ability_Dragon_Fire.caf",
                                             "Ability_Dragon_Machine.caf"};

}  // namespace

// ---- life ---------------------------------------------------------------------

TrovSoundManager* TrovSoundManager::prepare(std::unique_ptr<TrovSoundFacade> facade) {
  TrovServices& services = TrovServices::current();
  // The lambda is given the services' sounds slot and stores the manager there only if init()
  // succeeds; if the slot stays empty, sm() keeps returning null.
  return services.prepareOnce(services.sounds, [&](Ref<TrovSoundManager>& slot) {
    Ref<TrovSoundManager> m = adopt(new TrovSoundManager());
    // A null facade argument means the real engine-backed facade.
    m->facade_ = facade ? std::move(facade) : std::make_unique<TrovSoundFacade>();
    if (m->init()) slot = m;
  });
}

// Null until prepare has filled the slot, and again after purge.
TrovSoundManager* TrovSoundManager::sm() { return TrovServices::current().sounds.get(); }

void TrovSoundManager::purge() { TrovServices::current().clearSounds(); }

TrovSoundManager::~TrovSoundManager() = default;

bool TrovSoundManager::init() {
  // Guards a manager built without going through prepare.
  if (!facade_) facade_ = std::make_unique<TrovSoundFacade>();
  // Sets the volume factors and applies the volume as soon as the manager exists.
  checkOtherPlaying();
  return true;
}

// ---- loading ----------------------------------------------------------------

void TrovSoundManager::preloadEffect(const std::string& file, Slot s) {
  // Overwriting a slot does not unload the file it held; only unloadEffect(Slot) unloads a slot's
  // file.
  slots_[s] = file;
  facade_->preloadEffect(file);
}

void TrovSoundManager::preloadMusic(const std::string& file, Slot s) {
  slots_[s] = file;
  facade_->preloadBackgroundMusic(file);
}

void TrovSoundManager::unloadEffect(Slot s) {
  // An empty slot was never filled or was already released, so a second unload does nothing.
  if (slots_[s].empty()) return;
  facade_->unloadEffect(slots_[s]);
  // Clearing it also makes playSlot return kSoundNotPlayed until the slot is filled again.
  slots_[s].clear();
}

void TrovSoundManager::prepareMainSound() {
  preloadMusic("BackgroundMusic_Lounge.mp3", kMusic);
  setBackgroundMusicVolumn(1.0f);
  facade_->setBackgroundMusicLoop(true);
  // The first menu visit plays the lounge music from the start; every later one seeks to 110 s
  // (kMenuMusicRestart).
  if (state().menuMusicPlayed) setCurrentTimeOfBackgroundMusic(kMenuMusicRestart);
  else state().menuMusicPlayed = true;
  resumBackgroundMusic();
  // Effects are loaded after the music has been started.
  for (const char* f : kMainEffects) facade_->preloadEffect(f);
}

void TrovSoundManager::releaseMainSound() {
  stopBackgroundMusic();
  // Only kMainReleased is unloaded, so effects left out of that list stay loaded after the menu.
  for (const char* f : kMainReleased) facade_->unloadEffect(f);
}

void TrovSoundManager::prepareGameSound(const TrovSaveContext& c) {
  // The trailer gets only its music: no world, common, ability or mode sounds.
  if (c.gameMode == kTrovGameModeTrailer) {
    preloadMusic("BackgroundMusic_Trailer.mp3", kMusic);
    return;
  }
  // An out-of-range mapType skips the world slots, and they keep what they held, but the rest of
  // the game's sounds still load.
  if (c.mapType < kWorlds) {
    const WorldSounds& w = kWorldSounds[c.mapType];
    const std::pair<Slot, const char*> fill[] = {
        {kPillar, w.pillar},     {kGround, w.ground},     {kGate, w.gate},         {kMonster, w.monster},
        {kScratch1, w.scratch1}, {kScratch2, w.scratch2}, {kMapExtra, w.mapExtra}, {kFlyingMonster, w.flyingMonster},
    };
    // Null entries are skipped, so for example kScratch2 is filled only in world 0 and kMapExtra
    // only in world 4.
    for (auto& [s, file] : fill)
      if (file) preloadEffect(file, s);
  }
  prepareBackgroundMusic(c);
  prepareCommonSound();
  // Crush and dragon beads pick their begin sound from mapType, so the same world index reaches
  // both tables.
  prepareAbilitySound(c.mapType, c.beadIndex);

  switch (c.gameMode) {
    // The tutorial borrows the forest crush sound as its first extra, played through subSound1.
    case kTrovGameModeTutorial: preloadEffect("Ability_Crush_Forest.caf", kExtra1); break;
    case kTrovGameModeArcade: preloadEffect("Acquiring_Gold.caf", kItem); break;
    case kTrovGameModeInfinity: preloadEffect("Acquiring_Egg.caf", kItem); break;
    case kTrovGameModeStory: {
      // Gives the listed files consecutive slots from kExtra1, so subSoundN plays the Nth file:
      // Nasty Dragon's seven files fill kExtra1 through kExtra7.
      auto extras = [&](std::initializer_list<const char*> files) {
        int s = kExtra1;
        for (const char* f : files) preloadEffect(f, static_cast<Slot>(s++));
      };
      switch (c.storyIndex) {
        case kTrovQuestDarkCave:
          // Dark Cave's ghost sounds take no slot; ghost() and ghostAction() play them by name.
          facade_->preloadEffect("Ghost.caf");
          facade_->preloadEffect("GhostAction.caf");
          break;
        case kTrovQuestBrokenWings:
          extras({"Wings_Broken.caf", "Wings_BrokenBeep.caf", "Wings_BrokenFire.caf", "Wings_Healing.caf"});
          break;
        case kTrovQuestCaptureTheBats: extras({"Story_Bat_Catched.caf", "Story_Bat_Runaway.caf"}); break;
        case kTrovQuestGlaringCave: extras({"Story_Glaring.caf"}); break;
        case kTrovQuestNastyDragon:
          extras({"Dragon_Appearance.caf", "Dragon_Command.caf", "Dragon_Damage.caf", "Dragon_Flaps.caf",
                  "Dragon_Laser.caf", "Dragon_LaserHit.caf", "Dragon_Dead.caf"});
          break;
        default: break;
      }
      // Every story quest, including ones with no case here, gets the star pickup in kItem and the
      // bubble sounds by name.
      preloadEffect("Acquiring_Star.caf", kItem);
      facade_->preloadEffect("BubbleLockUp.caf");
      facade_->preloadEffect("BubblePop.caf");
      break;
    }
    default: break;
  }
}

void TrovSoundManager::prepareBackgroundMusic(const TrovSaveContext& c) {
  std::string track;
  switch (c.gameMode) {
    case kTrovGameModeTutorial: track = "BackgroundMusic_0.mp3"; break;
    case kTrovGameModeStory:
      // The dragon quest always gets the boss track, whatever exIndex holds.
      if (c.storyIndex == kTrovQuestNastyDragon) {
        track = "BackgroundMusic_Boss.mp3";
      } else if (c.exIndex == 0) {
        // Maps the quest index to a track number: storyIndex 4 gives BackgroundMusic_3.mp3. An
        // index of 8 or more leaves track empty, so no music is loaded.
        static const int kByQuest[8] = {0, 1, 2, 0, 3, 1, 0, 3};
        if (c.storyIndex < 8) track = "BackgroundMusic_" + std::to_string(kByQuest[c.storyIndex]) + ".mp3";
      } else {
        // exIndex 1 or 2 gives track 0, 3 or 4 gives 1, 5 to 7 gives 2 and 8 or more gives 3;
        // exIndex 6, for example, loads BackgroundMusic_2.mp3.
        int n = c.exIndex <= 2 ? 0 : c.exIndex <= 4 ? 1 : c.exIndex <= 7 ? 2 : 3;
        track = "BackgroundMusic_" + std::to_string(n) + ".mp3";
      }
      break;
    case kTrovGameModeArcade:
      // The track number comes from TrovCommonUtil::randWithMinValue(0, 3), so it can change from
      // one arcade game to the next.
      track = "BackgroundMusic_" + std::to_string(TrovCommonUtil::randWithMinValue(0, 3)) + ".mp3";
      break;
    case kTrovGameModeInfinity: track = "BackgroundMusic_3.mp3"; break;
    default: break;
  }
  // Modes with no track, and story indexes outside the table, keep whatever kMusic already held.
  if (track.empty()) return;
  preloadMusic(track, kMusic);
  // Sets the volume through the shared manager when there is one, and through this object
  // otherwise.
  if (TrovSoundManager* shared = sm()) shared->setBackgroundMusicVolumn(1.0f);
  else setBackgroundMusicVolumn(1.0f);
}

void TrovSoundManager::prepareAbilitySound(unsigned m, int bead) {
  switch (bead) {
    case kTrovBeadStraight: preloadEffect("Ability_Retain.caf", kAbilityRepeat); break;
    case kTrovBeadHeadlight: preloadEffect("Ability_Flash.caf", kAbilityBegin); break;
    case kTrovBeadMicro:
      preloadEffect("Ability_Micro_Begin.caf", kAbilityBegin);
      preloadEffect("Ability_Micro_End.caf", kAbilityEnd);
      facade_->preloadEffect("WingsFlaps_Micro.caf");
      break;
    case kTrovBeadCrush:
      // The crush bead has no begin sound when the world index is out of range.
      if (m < kWorlds) preloadEffect(kCrushByWorld[m], kAbilityBegin);
      break;
    case kTrovBeadDelay:
      preloadEffect("Ability_Delay_Begin.caf", kAbilityBegin);
      preloadEffect("Ability_Delay_End.caf", kAbilityEnd);
      break;
    case kTrovBeadGhost: preloadEffect("Ability_Ghost_Begin.caf", kAbilityBegin); break;
    case kTrovBeadDragon:
      preloadEffect("Ability_Dragon.caf", kAbilityRepeat);
      // The dragon bead always gets its repeat sound; its begin sound depends on the world.
      if (m < kWorlds) preloadEffect(kDragonByWorld[m], kAbilityBegin);
      break;
    default: break;
  }
}

void TrovSoundManager::prepareCommonSound() {
  for (const char* f : kCommonEffects) facade_->preloadEffect(f);
}

void TrovSoundManager::releaseCommonSound() {
  for (const char* f : kCommonEffects) facade_->unloadEffect(f);
}

void TrovSoundManager::releaseGameSound() {
  releaseCommonSound();
  // Every slot except kMusic, so the music loaded for the game stays in kMusic.
  for (Slot s : {kAbilityBegin, kAbilityEnd, kAbilityRepeat, kItem, kPillar, kGround, kGate, kMonster, kScratch1,
                 kScratch2, kFlyingMonster, kMapExtra, kExtra1, kExtra2, kExtra3, kExtra4, kExtra5, kExtra6, kExtra7})
    unloadEffect(s);
  // Story effects are released even when the game was not a story, since they were loaded by name.
  for (const char* f : kStoryEffects) facade_->unloadEffect(f);
}

void TrovSoundManager::prepareEndingSound() {
  preloadMusic("BackgroundMusic_StaffRoll.mp3", kMusic);
  preloadEffect("Acquiring_Cloud.caf", kItem);
  facade_->preloadEffect("Scratch_Cloud.caf");
}

// ---- volume -------------------------------------------------------------------

void TrovSoundManager::checkOtherPlaying() {
  // The factors are reset first, so audio from another app that has stopped no longer lowers the
  // game's sound.
  state().musicFactor = 1.0f;
  state().effectFactor = 1.0f;
  // While other audio plays, the game's music is silent and its effects play at half volume.
  if (facade_->otherAudioIsPlaying() != 0) {
    state().musicFactor = 0.0f;
    state().effectFactor = 0.5f;
  }
  // Applies the new factors at once through setVolumn.
  setVolumn(savedVolume());
}

void TrovSoundManager::setVolumn(float v) {
  setBackgroundMusicVolumn(v);
  // Effects get the factor times v: with v = 0.8 and other audio playing, the effects volume is
  // 0.4.
  facade_->setEffectsVolume(state().effectFactor * v);
}

void TrovSoundManager::setBackgroundMusicVolumn(float v) {
  // Music volume is savedVolume() times v times the music factor, so it is 0 whenever other audio
  // is playing.
  facade_->setBackgroundMusicVolume(savedVolume() * v * state().musicFactor);
}

float TrovSoundManager::musicFactor() const { return state().musicFactor; }
float TrovSoundManager::effectFactor() const { return state().effectFactor; }

// ---- music ----------------------------------------------------------------------

void TrovSoundManager::playBackgroundMusic() {
  // Does nothing until some prepare call has filled kMusic; this form always loops.
  if (!slots_[kMusic].empty()) facade_->playBackgroundMusic(slots_[kMusic], true);
}
void TrovSoundManager::playBackgroundMusicWithLoop(bool loop) {
  if (!slots_[kMusic].empty()) facade_->playBackgroundMusic(slots_[kMusic], loop);
}
void TrovSoundManager::stopBackgroundMusic() { facade_->stopBackgroundMusic(); }
void TrovSoundManager::pauseBackgroundMusic() { facade_->pauseBackgroundMusic(); }
void TrovSoundManager::resumBackgroundMusic() { facade_->resumeBackgroundMusic(); }
void TrovSoundManager::setCurrentTimeOfBackgroundMusic(float s) { facade_->setCurrentTimeOfBackgroundMusic(s); }
bool TrovSoundManager::isBackgroundMusicPlaying() { return facade_->isBackgroundMusicPlaying(); }
float TrovSoundManager::currentTime() { return facade_->currentTimeOfBackgroundMusic(); }

// ---- effects --------------------------------------------------------------------

uint32_t TrovSoundManager::play(const std::string& file, float gain) { return facade_->playEffect(file, 1.0f, 0.0f, gain); }

uint32_t TrovSoundManager::playSlot(Slot s, float gain) {
  // kSoundNotPlayed tells the caller that the slot was empty, so no engine call was made.
  if (slots_[s].empty()) return kSoundNotPlayed;
  return play(slots_[s], gain);
}

void TrovSoundManager::itemTouched() { play("Button_Items.caf"); }
void TrovSoundManager::cancel() { play("Button_Cancel.caf"); }
void TrovSoundManager::done() { play("Button_OK.caf"); }
void TrovSoundManager::purchasing() { play("Purchasing.caf"); }
void TrovSoundManager::hintSuccess() { play("HintSuccess.caf"); }
void TrovSoundManager::hintFail() { play("HintFail.caf"); }
void TrovSoundManager::brokenCookie() { play("BrokenCookie.caf"); }
void TrovSoundManager::ignore() { play("Ignore.caf"); }
void TrovSoundManager::storyShrink() { play("StoryShrink.caf"); }
void TrovSoundManager::storyTick() { play("StoryTick.caf"); }
void TrovSoundManager::storyShiny() { play("StoryShiny.caf"); }
void TrovSoundManager::storyUnlock() { play("StoryUnlock.caf"); }
void TrovSoundManager::storyMix() { play("StoryMix.caf"); }
void TrovSoundManager::wingsJump() { play("Wings_Jump.caf"); }
// The sounds played several times a second (the flaps, the antenna's signal,
// the result counters) keep their names made once: a long name would be a
// new string at every play.
void TrovSoundManager::wingsFlapsMicro() {
  static const std::string kName = "Wings_Flaps_Micro.caf";
  play(kName);
}
void TrovSoundManager::gameOver() { play("GameOver.caf"); }
void TrovSoundManager::bumpToSkewerTree() { play("Bump_Skewers.caf"); }
void TrovSoundManager::scratchCloud() { play("Scratch_Cloud.caf"); }
void TrovSoundManager::scratchGate() { play("Scratch_Gate.caf"); }
void TrovSoundManager::countingGold() {
  static const std::string kName = "Result_Golds.caf";
  play(kName);
}
void TrovSoundManager::countingPoint() {
  static const std::string kName = "Result_Points.caf";
  play(kName);
}
void TrovSoundManager::countingEnd() { play("Result_End.caf"); }
void TrovSoundManager::fallingBonus() { play("Result_AppearMultiple.caf"); }
// Keeps the id in the shared state, so stopSuccess stops only the latest success sound.
void TrovSoundManager::success() { state().successId = play("Result_Success.caf"); }
void TrovSoundManager::stopSuccess() { facade_->stopEffect(state().successId); }
void TrovSoundManager::stab() { play("Stab.caf"); }
void TrovSoundManager::mobDead() { play("Mob_Dead.caf"); }
void TrovSoundManager::bubbleLockUp() { play("BubbleLockUp.caf"); }
void TrovSoundManager::bubblePop() { play("BubblePop.caf"); }
void TrovSoundManager::ghost() { play("Ghost.caf"); }
void TrovSoundManager::ghostAction() { play("GhostAction.caf"); }
void TrovSoundManager::wingsFlapsWithVolumn(float v) {
  static const std::string kName = "Wings_Flaps.caf";
  // Flaps are played at 30% of the given volume: v = 1 gives a gain of 0.3.
  play(kName, v * 0.3f);
}
void TrovSoundManager::wingsSignalWithVolumn(float v) {
  static const std::string kName = "Wings_AntennaSignal.caf";
  play(kName, v);
}

void TrovSoundManager::bumpToPillar() { playSlot(kPillar); }
void TrovSoundManager::bumpToGround() { playSlot(kGround); }
void TrovSoundManager::bumpToGate() { playSlot(kGate); }
void TrovSoundManager::bumpToMob() { playSlot(kMonster); }
void TrovSoundManager::scratchCave1() { playSlot(kScratch1); }
void TrovSoundManager::scratchCave2() { playSlot(kScratch2); }
void TrovSoundManager::mobFlyingWithVolumn(float gain) { playSlot(kFlyingMonster, gain); }
void TrovSoundManager::mapSubSound() { playSlot(kMapExtra); }
void TrovSoundManager::subSound1(float gain) { playSlot(kExtra1, gain); }
void TrovSoundManager::subSound2(float gain) { playSlot(kExtra2, gain); }
void TrovSoundManager::subSound3(float gain) { playSlot(kExtra3, gain); }
void TrovSoundManager::subSound4(float gain) { playSlot(kExtra4, gain); }
void TrovSoundManager::subSound5(float gain) { playSlot(kExtra5, gain); }
void TrovSoundManager::subSound6(float gain) { playSlot(kExtra6, gain); }
void TrovSoundManager::subSound7(float gain) { playSlot(kExtra7, gain); }
void TrovSoundManager::itemEarned() { playSlot(kItem); }
void TrovSoundManager::beginAbility() { playSlot(kAbilityBegin); }
void TrovSoundManager::endAbility() { playSlot(kAbilityEnd); }
void TrovSoundManager::repeatAbility() { playSlot(kAbilityRepeat); }

unsigned TrovSoundManager::changeIndex() {
  // The index runs 1, 2, 3, 4, 5 and then 0 again: when testIndex_ is 5, incrementing it gives 6,
  // which wraps to 0.
  max_ = 6;
  if (++testIndex_ >= max_) testIndex_ = 0;
  return testIndex_;
}

bool TrovSoundManager::soundTest() {
  // Always plays the result end sound and always reports success.
  play("Result_End.caf");
  return true;
}

}  // namespace cb
