// The sound manager against the real audio facade on OpenAL's null output,
// with every call written down: what each screen, world, mode, quest and
// bead loads and releases, the music choice, the volume rule and the slots.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "game/foundation/TrovServices.h"
#include "audio/SimpleAudioEngine.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovSoundManager.h"
#include "platform/services/Folders.h"
#include "tests/support/TempDir.h"
#include "platform/foundation/Random.h"
#include "tests/game/foundation/RecordingSound.h"

namespace cb {
namespace {

using S = TrovSoundManager;

// Each case runs on fresh managers and a new recording facade. The facade writes every audio call
// into log_, so the cases can compare loads, plays and volumes by file name.
class SoundManagerTest : public testing::Test {
 protected:
  // A fresh set of the game's managers for each case.
  TrovScopedServices services_;
  void SetUp() override { facade_ = test::prepareRecordingSound(&log_, true); }
  void TearDown() override {
    services_.clear();
    SimpleAudioEngine::end();
  }
  S* sm() { return S::sm(); }

  std::vector<test::SoundCall> log_;
  test::RecordingSoundFacade* facade_ = nullptr;
};

TEST_F(SoundManagerTest, MenuMusicStartsAtTheBeginningOnlyOnce) {
  // The first menu start plays the lounge track from its beginning (no seek). It resumes the music
  // once and preloads twelve effects in a fixed order.
  sm()->prepareMainSound();
  EXPECT_EQ(test::filesOf(log_, "music"), std::vector<std::string>{"BackgroundMusic_Lounge.mp3"});
  EXPECT_TRUE(test::filesOf(log_, "seek").empty());
  EXPECT_EQ(test::filesOf(log_, "resumeMusic").size(), 1u);
  EXPECT_EQ(test::filesOf(log_, "preload"),
            (std::vector<std::string>{"Button_Cancel.caf", "Button_OK.caf", "Button_Items.caf", "Purchasing.caf",
                                      "HintSuccess.caf", "HintFail.caf", "BrokenCookie.caf", "Ignore.caf",
                                      "Lock_Shrink.caf", "Lock_Tick.caf", "Lock_Shiny.caf", "Lock_Unlock.caf"}));
  log_.clear();
  // Releasing the menu makes ten unloads and skips the two button sounds and Ignore.caf. The last
  // unload is StoryExample.caf, which the preload list above never named.
  sm()->releaseMainSound();
  auto unloaded = test::filesOf(log_, "unload");
  std::set<std::string> kept{"Button_Cancel.caf", "Button_OK.caf", "Ignore.caf"};
  for (const auto& f : unloaded) EXPECT_FALSE(kept.count(f)) << f;
  EXPECT_EQ(unloaded.size(), 10u);
  EXPECT_EQ(unloaded.back(), "StoryExample.caf");
  log_.clear();
  sm()->prepareMainSound();
  // A later start makes more than two calls. The loop keeps only the result of the last seek in
  // the log, and that seek must be to 110 seconds.
  ASSERT_EQ(log_.size() > 2, true);
  bool seeked = false;
  for (const auto& c : log_)
    if (c.what == "seek") seeked = c.value == 110.0f;
  EXPECT_TRUE(seeked) << "every later start seeks to 110 s";
}

TEST_F(SoundManagerTest, WorldSetsBySlot) {
  struct Row {
    unsigned map;
    std::map<S::Slot, std::string> slots;
  };
  // Each row is an arcade game (mode 4) on the world given by the second context field. Only the
  // listed slots are checked; an empty string means the slot holds nothing, as every checked slot
  // does for world 5.
  const Row rows[] = {
      {0, {{S::kPillar, "Bump_RedPillar.caf"}, {S::kGround, "Bump_RedPillar.caf"}, {S::kGate, "Bump_RedPillar.caf"},
           {S::kMonster, "Bump_Common.caf"}, {S::kScratch1, "Scratch_Red1.caf"}, {S::kScratch2, "Scratch_Red2.caf"},
           {S::kMapExtra, ""}, {S::kFlyingMonster, "Mob_Flying_Egg.caf"}}},
      {1, {{S::kPillar, "Bump_IcePillar.caf"}, {S::kGround, "Bump_IcePillar.caf"}, {S::kGate, "Bump_IcePillar.caf"},
           {S::kScratch1, "Scratch_Ice.caf"}, {S::kScratch2, ""}, {S::kFlyingMonster, "Mob_Flying_Penguin.caf"}}},
      {2, {{S::kPillar, "Bump_ForestPillar.caf"}, {S::kGround, "Bump_Common.caf"}, {S::kGate, "Bump_RedPillar.caf"},
           {S::kScratch1, "Scratch_Forest.caf"}, {S::kFlyingMonster, "Mob_Flying_Monkey.caf"}}},
      {3, {{S::kPillar, "Bump_FirePillar.caf"}, {S::kGround, "Bump_Common.caf"}, {S::kGate, "Bump_RedPillar.caf"},
           {S::kScratch1, "Scratch_Gate.caf"}, {S::kFlyingMonster, "Mob_Flying_Starfish.caf"}}},
      {4, {{S::kPillar, "Bump_MachinePillar.caf"}, {S::kGround, "Bump_Common.caf"}, {S::kGate, "Bump_Common.caf"},
           {S::kScratch1, "Scratch_Gate.caf"}, {S::kMapExtra, "Multi_Machine1.caf"},
           {S::kFlyingMonster, "Mob_Flying_Bee.caf"}}},
      {5, {{S::kPillar, ""}, {S::kGround, ""}, {S::kFlyingMonster, ""}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.map);
    // Each row starts on a freshly prepared recording facade.
    test::prepareRecordingSound(&log_, true);
    sm()->prepareGameSound(TrovSaveContext{4, row.map, 0, 0, 0});
    for (const auto& [slot, file] : row.slots) EXPECT_EQ(sm()->slot(slot), file) << slot;
  }
}

TEST_F(SoundManagerTest, ModesQuestsAndBeads) {
  struct Row {
    const char* name;
    TrovSaveContext c;
    std::map<S::Slot, std::string> slots;
    std::vector<std::string> alsoPreloaded;
  };
  // The context reads as mode, world, quest, ex index and bead, with modes 2 tutorial, 3 story, 4
  // arcade and 5 endless. A bead's begin sound depends on the world as well: bead 4 on world 7
  // gets none. alsoPreloaded names files that must appear among the preloads, in any order.
  const Row rows[] = {
      {"tutorial", {2, 2, 0, 0, 0}, {{S::kExtra1, "Ability_Crush_Forest.caf"}, {S::kItem, ""}}, {}},
      {"arcade", {4, 0, 0, 0, 0}, {{S::kItem, "Acquiring_Gold.caf"}}, {}},
      {"endless", {5, 0, 0, 0, 0}, {{S::kItem, "Acquiring_Egg.caf"}}, {}},
      {"story quest 2", {3, 0, 2, 0, 0}, {{S::kItem, "Acquiring_Star.caf"}},
       {"Ghost.caf", "GhostAction.caf", "BubbleLockUp.caf", "BubblePop.caf"}},
      {"story quest 5", {3, 3, 5, 0, 0},
       {{S::kExtra1, "Wings_Broken.caf"}, {S::kExtra2, "Wings_BrokenBeep.caf"}, {S::kExtra3, "Wings_BrokenFire.caf"},
        {S::kExtra4, "Wings_Healing.caf"}, {S::kExtra5, ""}},
       {}},
      {"story quest 6", {3, 1, 6, 0, 0},
       {{S::kExtra1, "Story_Bat_Catched.caf"}, {S::kExtra2, "Story_Bat_Runaway.caf"}}, {}},
      {"story quest 7", {3, 2, 7, 0, 0}, {{S::kExtra1, "Story_Glaring.caf"}}, {}},
      {"story quest 8", {3, 0, 8, 0, 0},
       {{S::kExtra1, "Dragon_Appearance.caf"}, {S::kExtra7, "Dragon_Dead.caf"}, {S::kItem, "Acquiring_Star.caf"}},
       {}},
      {"bead 1", {4, 0, 0, 0, 1}, {{S::kAbilityRepeat, "Ability_Retain.caf"}, {S::kAbilityBegin, ""}}, {}},
      {"bead 2", {4, 0, 0, 0, 2}, {{S::kAbilityBegin, "Ability_Flash.caf"}}, {}},
      {"bead 3", {4, 0, 0, 0, 3},
       {{S::kAbilityBegin, "Ability_Micro_Begin.caf"}, {S::kAbilityEnd, "Ability_Micro_End.caf"}},
       {"WingsFlaps_Micro.caf", "Wings_Flaps_Micro.caf"}},
      {"bead 4 on Fire", {4, 3, 0, 0, 4}, {{S::kAbilityBegin, "Ability_Crush_Fire.caf"}}, {}},
      {"bead 4 past the worlds", {4, 7, 0, 0, 4}, {{S::kAbilityBegin, ""}}, {}},
      {"bead 5", {4, 0, 0, 0, 5},
       {{S::kAbilityBegin, "Ability_Delay_Begin.caf"}, {S::kAbilityEnd, "Ability_Delay_End.caf"}}, {}},
      {"bead 6", {4, 0, 0, 0, 6}, {{S::kAbilityBegin, "Ability_Ghost_Begin.caf"}}, {}},
      {"bead 7 on Machine", {4, 4, 0, 0, 7},
       {{S::kAbilityRepeat, "Ability_Dragon.caf"}, {S::kAbilityBegin, "Ability_Dragon_Machine.caf"}}, {}},
      {"bead 9", {4, 0, 0, 0, 9}, {{S::kAbilityBegin, ""}, {S::kAbilityRepeat, ""}}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    log_.clear();
    test::prepareRecordingSound(&log_, true);
    sm()->prepareGameSound(row.c);
    for (const auto& [slot, file] : row.slots) EXPECT_EQ(sm()->slot(slot), file) << slot;
    auto preloaded = test::filesOf(log_, "preload");
    std::set<std::string> all(preloaded.begin(), preloaded.end());
    for (const auto& f : row.alsoPreloaded) EXPECT_TRUE(all.count(f)) << f;
    // Every game loads the common set.
    EXPECT_TRUE(all.count("Result_Success.caf"));
  }
}

// Mode 1 loads only the trailer music: no effect is preloaded and the world slots stay empty, even
// though a world and a bead are given.
TEST_F(SoundManagerTest, TrailerLoadsItsMusicOnly) {
  sm()->prepareGameSound(TrovSaveContext{1, 2, 0, 0, 3});
  EXPECT_EQ(test::filesOf(log_, "music"), std::vector<std::string>{"BackgroundMusic_Trailer.mp3"});
  EXPECT_TRUE(test::filesOf(log_, "preload").empty());
  EXPECT_EQ(sm()->slot(S::kPillar), "");
}

// Story music follows the quest. Quests 0, 3 and 6 give track 0; 1 and 5 give track 1; 2 gives
// track 2; 4 and 7 give track 3; quest 8 gives the boss track whatever its ex index. For quest 4,
// a nonzero ex index picks the track instead: 1 and 2 give 0, 3 and 4 give 1, 5 and 7 give 2, 8
// and 10 give 3.
TEST_F(SoundManagerTest, MusicChoice) {
  struct Row {
    TrovSaveContext c;
    const char* track;  // nullptr: the music slot stays as it was
  } rows[] = {
      {{2, 0, 0, 0, 0}, "BackgroundMusic_0.mp3"},  {{3, 0, 8, 0, 0}, "BackgroundMusic_Boss.mp3"},
      {{3, 0, 8, 9, 0}, "BackgroundMusic_Boss.mp3"}, {{3, 0, 0, 0, 0}, "BackgroundMusic_0.mp3"},
      {{3, 0, 1, 0, 0}, "BackgroundMusic_1.mp3"},  {{3, 0, 2, 0, 0}, "BackgroundMusic_2.mp3"},
      {{3, 0, 3, 0, 0}, "BackgroundMusic_0.mp3"},  {{3, 0, 4, 0, 0}, "BackgroundMusic_3.mp3"},
      {{3, 0, 5, 0, 0}, "BackgroundMusic_1.mp3"},  {{3, 0, 6, 0, 0}, "BackgroundMusic_0.mp3"},
      {{3, 0, 7, 0, 0}, "BackgroundMusic_3.mp3"},  {{3, 0, 4, 1, 0}, "BackgroundMusic_0.mp3"},
      {{3, 0, 4, 2, 0}, "BackgroundMusic_0.mp3"},  {{3, 0, 4, 3, 0}, "BackgroundMusic_1.mp3"},
      {{3, 0, 4, 4, 0}, "BackgroundMusic_1.mp3"},  {{3, 0, 4, 5, 0}, "BackgroundMusic_2.mp3"},
      {{3, 0, 4, 7, 0}, "BackgroundMusic_2.mp3"},  {{3, 0, 4, 8, 0}, "BackgroundMusic_3.mp3"},
      {{3, 0, 4, 10, 0}, "BackgroundMusic_3.mp3"}, {{5, 0, 0, 0, 0}, "BackgroundMusic_3.mp3"},
      {{0, 0, 0, 0, 0}, nullptr},                   {{6, 0, 0, 0, 0}, nullptr},
  };
  for (const Row& r : rows) {
    // Loading a known track first lets the rows with no track show that modes 0 and 6 leave the
    // music slot untouched.
    sm()->preloadMusic("Before.mp3", S::kMusic);
    sm()->prepareBackgroundMusic(r.c);
    EXPECT_EQ(sm()->slot(S::kMusic), r.track ? r.track : "Before.mp3")
        << r.c.gameMode << " quest " << r.c.storyIndex << " ex " << r.c.exIndex;
  }
  // Arcade draws one of four anew every time.
  seedRandom(11);
  std::set<std::string> tracks;
  for (int i = 0; i < 64; ++i) {
    sm()->prepareBackgroundMusic(TrovSaveContext{4, 0, 0, 0, 0});
    tracks.insert(sm()->slot(S::kMusic));
  }
  EXPECT_EQ(tracks, (std::set<std::string>{"BackgroundMusic_0.mp3", "BackgroundMusic_1.mp3", "BackgroundMusic_2.mp3",
                                           "BackgroundMusic_3.mp3"}));
}

TEST_F(SoundManagerTest, ReleasingAGameEmptiesEverySlotButTheMusic) {
  // Story quest 8 with bead 7 on world 0 fills many slots, the boss music among them.
  sm()->prepareGameSound(TrovSaveContext{3, 0, 8, 0, 7});
  std::string music = sm()->slot(S::kMusic);
  log_.clear();
  sm()->releaseGameSound();
  // Every slot from kPillar up to kSlotCount is emptied. The boss track survives in kMusic, so
  // kMusic lies outside that range.
  for (int s = S::kPillar; s < S::kSlotCount; ++s) EXPECT_EQ(sm()->slot(static_cast<S::Slot>(s)), "") << s;
  EXPECT_EQ(sm()->slot(S::kMusic), music);
  auto unloaded = test::filesOf(log_, "unload");
  std::set<std::string> all(unloaded.begin(), unloaded.end());
  // The unloads cover files from the quest, the bead, the item, the story set and the world alike.
  for (const char* f : {"Dragon_Dead.caf", "Ability_Dragon_Red.caf", "Acquiring_Star.caf", "Stab.caf", "Ghost.caf",
                        "BubblePop.caf", "Bump_RedPillar.caf"})
    EXPECT_TRUE(all.count(f)) << f;
  log_.clear();
  sm()->unloadEffect(S::kPillar);  // an empty slot unloads nothing
  EXPECT_TRUE(log_.empty());
}

TEST_F(SoundManagerTest, EndingSounds) {
  // The ending sets the staff-roll music and the item slot, and preloads exactly two effects, the
  // item sound first.
  sm()->prepareEndingSound();
  EXPECT_EQ(sm()->slot(S::kMusic), "BackgroundMusic_StaffRoll.mp3");
  EXPECT_EQ(sm()->slot(S::kItem), "Acquiring_Cloud.caf");
  EXPECT_EQ(test::filesOf(log_, "preload"), (std::vector<std::string>{"Acquiring_Cloud.caf", "Scratch_Cloud.caf"}));
}

TEST_F(SoundManagerTest, TheGameYieldsToOtherAudio) {
  EXPECT_FLOAT_EQ(facade_->musicVolume, 1.0f);
  EXPECT_FLOAT_EQ(facade_->effectsVolume, 1.0f);
  // While other audio plays, the music is muted and the effects are halved; setVolumn(0) then
  // mutes the effects as well.
  facade_->otherAudio = 1;
  sm()->checkOtherPlaying();
  EXPECT_FLOAT_EQ(facade_->musicVolume, 0.0f);
  EXPECT_FLOAT_EQ(facade_->effectsVolume, 0.5f);
  sm()->setVolumn(0);
  EXPECT_FLOAT_EQ(facade_->musicVolume, 0.0f);
  EXPECT_FLOAT_EQ(facade_->effectsVolume, 0.0f);
  facade_->otherAudio = 0;
  sm()->checkOtherPlaying();
  // Once the other audio stops, both volumes read 1 again despite the earlier setVolumn(0).
  EXPECT_FLOAT_EQ(facade_->musicVolume, 1.0f);
  EXPECT_FLOAT_EQ(facade_->effectsVolume, 1.0f);
}

TEST_F(SoundManagerTest, TheSoundSwitchOfTheSaveSilencesEverything) {
  test::TempDir dir;
  // A data manager on a temporary folder, so its save can hold the sound switch that
  // checkOtherPlaying reads.
  Folders::setDataDirectory(dir.file("data"));
  TrovDataManager::discardShared();
  TrovDataManager::prepare();
  TrovDataManager::dm()->gameData()->volumn = 0.0f;
  facade_->otherAudio = 1;
  sm()->checkOtherPlaying();
  // With the save's volumn at 0, even the halved effects fall to 0. Set back to 1, the usual
  // mute-and-halve returns.
  EXPECT_FLOAT_EQ(facade_->musicVolume, 0.0f);
  EXPECT_FLOAT_EQ(facade_->effectsVolume, 0.0f);
  TrovDataManager::dm()->gameData()->volumn = 1.0f;
  sm()->checkOtherPlaying();
  EXPECT_FLOAT_EQ(facade_->musicVolume, 0.0f);
  EXPECT_FLOAT_EQ(facade_->effectsVolume, 0.5f);
  // The game's own context comes from the save as well.
  TrovDataManager::dm()->gameData()->gameMode = 5;
  // Called without a context, the manager takes the mode from the save: mode 5 loads the endless
  // item sound.
  sm()->prepareGameSound();
  EXPECT_EQ(sm()->slot(S::kItem), "Acquiring_Egg.caf");
  // The shared manager and the data folder are reset, so later cases do not see this save.
  TrovDataManager::discardShared();
  Folders::setDataDirectory("");
}

TEST_F(SoundManagerTest, EffectsPlayWithTheirGains) {
  // Each call hands a gain to the facade. Wing flaps asked for at 1.0 reach it as 0.3, the signal
  // keeps its 0.4, and the extra slot plays at the 0.7 given.
  sm()->wingsFlapsWithVolumn(1.0f);
  sm()->wingsSignalWithVolumn(0.4f);
  sm()->bumpToPillar();  // empty slot: the facade is given nothing
  // Filling kExtra1 gives subSound1 something to play.
  sm()->preloadEffect("Story_Glaring.caf", S::kExtra1);
  sm()->subSound1(0.7f);
  std::vector<test::SoundCall> plays;
  for (const auto& c : log_)
    if (c.what == "play") plays.push_back(c);
  // Three plays rather than four, because the empty pillar slot produced none.
  ASSERT_EQ(plays.size(), 3u);
  EXPECT_EQ(plays[0].file, "Wings_Flaps.caf");
  EXPECT_FLOAT_EQ(plays[0].value, 0.3f);
  EXPECT_FLOAT_EQ(plays[1].value, 0.4f);
  EXPECT_EQ(plays[2].file, "Story_Glaring.caf");
  EXPECT_FLOAT_EQ(plays[2].value, 0.7f);
}

TEST_F(SoundManagerTest, StopSuccessStopsThatVeryEffect) {
  sm()->success();
  // The facade numbers effects in order, so the last id handed out belongs to the success sound.
  uint32_t id = facade_->nextId - 1;
  sm()->stab();
  sm()->countingGold();
  // Two later effects do not change which sound is stopped: the stop carries the success id.
  sm()->stopSuccess();
  ASSERT_EQ(log_.back().what, "stop");
  EXPECT_FLOAT_EQ(log_.back().value, static_cast<float>(id));
}

TEST_F(SoundManagerTest, TheSoundTestCyclesItsIndexAndPlaysTheEndSound) {
  std::vector<unsigned> seen;
  // changeIndex steps before returning, so the first call gives 1, and after 5 it wraps to 0.
  for (int i = 0; i < 7; ++i) seen.push_back(sm()->changeIndex());
  EXPECT_EQ(seen, (std::vector<unsigned>{1, 2, 3, 4, 5, 0, 1}));
  EXPECT_TRUE(sm()->soundTest());
  EXPECT_EQ(test::filesOf(log_, "play"), std::vector<std::string>{"Result_End.caf"});
}

}  // namespace
}  // namespace cb
