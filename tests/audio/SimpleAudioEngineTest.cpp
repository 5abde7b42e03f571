/*
 * Exercises SimpleAudioEngine as a facade over the shared CDAudioManager and its sound engine.
 * Effects come back as OpenAL source names, music goes to the manager's background channel, and
 * volume, mute and enable settings reach the manager and OpenAL. The fixture takes the shared
 * engine and writes a one-second effect and a quarter-second song into a temporary directory, and
 * TearDown calls end() so each test gets a new engine. Failed files are checked for being
 * remembered and reported once, and a last case exits a child process without end().
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "audio/AudioSession.h"
#include "audio/CDAudioManager.h"
#include "audio/CDSoundEngine.h"
#include "audio/CDSoundSource.h"
#include "audio/SimpleAudioEngine.h"
#include "platform/foundation/RunLoop.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/audio/SourceChecks.h"

namespace cb {
namespace {

using test::isSourceName;
using test::sourceState;
using test::TempDir;
using test::ToneLayout;

// Counts completion callbacks delivered by selector to this object; the count is read between
// run-loop turns.
class Finished : public Object {
  CB_OBJECT(Finished)
 public:
  void musicFinished() { ++calls; }
  int calls = 0;
};

class SimpleAudioEngineTest : public testing::Test {
 protected:
  // Asserting that the sound engine functions stops each test at once on a machine without OpenAL
  // output, instead of failing every expectation.
  void SetUp() override {
    audio = SimpleAudioEngine::sharedEngine();
    ASSERT_NE(audio, nullptr);
    ASSERT_TRUE(CDAudioManager::sharedManager()->soundEngine()->functioning());
    ToneLayout effect;
    effect.frames = 22050;  // one second: still sounding while a test looks
    effectFile = test::writeTone(dir, "effect.wav", effect);
    ToneLayout song;
    song.sampleRate = 8000;
    song.frames = 2000;  // 0.25 s
    musicFile = test::writeTone(dir, "song.ogg", song);
  }
  void TearDown() override {
    // end() tears down the shared engine so the next sharedEngine() call builds a new one; the
    // run-loop turn lets work queued on the main loop run before the next test.
    SimpleAudioEngine::end();
    RunLoop::main().runOnce();
  }

  TempDir dir;
  SimpleAudioEngine* audio = nullptr;
  std::string effectFile;
  std::string musicFile;
};

TEST_F(SimpleAudioEngineTest, SharedEngineIsOneObjectOverTheSharedManager) {
  EXPECT_EQ(SimpleAudioEngine::sharedEngine(), audio);
  EXPECT_TRUE(audio->willPlayBackgroundMusic());
  EXPECT_TRUE(audio->enabled());
  EXPECT_FALSE(audio->mute());
}

TEST_F(SimpleAudioEngineTest, PlayEffectGivesASourceNameThatStopEffectStops) {
  const ALuint source = audio->playEffect(effectFile);
  ASSERT_TRUE(isSourceName(source));
  EXPECT_EQ(sourceState(source), AL_PLAYING);
  ALint looping = AL_TRUE;
  alGetSourcei(source, AL_LOOPING, &looping);
  // Effects play once unless asked otherwise.
  EXPECT_EQ(looping, AL_FALSE);
  audio->stopEffect(source);
  EXPECT_EQ(sourceState(source), AL_STOPPED);

  const ALuint pitched = audio->playEffect(effectFile, 2.0f, 0.5f, 0.25f);
  ASSERT_TRUE(isSourceName(pitched));
  float pitch = 0;
  alGetSourcef(pitched, AL_PITCH, &pitch);
  EXPECT_FLOAT_EQ(pitch, 2.0f);

  audio->unloadEffect(effectFile);
  EXPECT_EQ(sourceState(pitched), AL_STOPPED) << "unloading detaches the sound from its sources";
  EXPECT_TRUE(isSourceName(audio->playEffect(effectFile))) << "and the next play loads it again";
}

TEST_F(SimpleAudioEngineTest, AMissingEffectIsNotReadAgainUntilItIsUnloaded) {
  const std::string late = dir.file("late.wav");
  // A path that does not exist is refused both by play and by preload, and no sound source is
  // handed out for it.
  EXPECT_EQ(audio->playEffect(late), kSoundNotPlayed);
  audio->preloadEffect(late);
  EXPECT_EQ(audio->playEffect(late), kSoundNotPlayed);
  EXPECT_EQ(audio->soundSourceForFile(late), nullptr);

  // The file appears, but the failure is remembered: no disk access per play.
  ASSERT_TRUE(test::writeTone(late, ToneLayout{}));
  EXPECT_EQ(audio->playEffect(late), kSoundNotPlayed);

  // Unloading clears the remembered failure, so the now existing file is read on the next play.
  audio->unloadEffect(late);
  EXPECT_TRUE(isSourceName(audio->playEffect(late)));
}

// A sound or music file that is there but cannot be read or decoded is named
// on stderr, once however often it is asked for.
TEST_F(SimpleAudioEngineTest, AFileThatCannotBeReadIsNamedOnce) {
  struct Use {
    const char* what;
    // Each use asks for the bad path twice, with an unload or a good file in between that makes it
    // read again; the output must still name it once.
    std::function<void(const std::string&)> askTwice;
  } uses[] = {
      {"effect",
       [&](const std::string& path) {
         audio->playEffect(path);
         audio->unloadEffect(path);  // forgets the failure: read again
         audio->playEffect(path);
       }},
      {"music",
       [&](const std::string& path) {
         audio->playBackgroundMusic(path);
         audio->playBackgroundMusic(musicFile);
         audio->playBackgroundMusic(path);
       }},
  };
  for (const Use& use : uses) {
    const std::string noise = dir.write(std::string(use.what) + "-noise.wav", "not a sound");
    // A directory exists but cannot be read as a sound, giving a second kind of unusable file next
    // to the text file.
    const std::string folder = dir.file(std::string(use.what) + "-folder.ogg");
    std::filesystem::create_directory(folder);
    for (const std::string& path : {noise, folder}) {
      testing::internal::CaptureStderr();
      use.askTwice(path);
      const std::string said = testing::internal::GetCapturedStderr();
      size_t lines = 0;
      // Counts every occurrence of the path; the noise and folder paths of a use differ, so
      // neither is found inside the other's messages.
      for (size_t at = said.find(path); at != std::string::npos; at = said.find(path, at + 1)) ++lines;
      EXPECT_EQ(lines, 1u) << use.what << " " << path << ":\n" << said;
    }
  }
}

// An effect the engine could not take for the moment is not given up on.
TEST_F(SimpleAudioEngineTest, AnEffectRefusedDuringAnInterruptionPlaysAfterIt) {
  AudioSession::sharedInstance().beginInterruption();
  // During the interruption play returns kSoundNotPlayed without marking the effect failed, since
  // it plays once the interruption ends.
  EXPECT_EQ(audio->playEffect(effectFile), kSoundNotPlayed);
  AudioSession::sharedInstance().endInterruption();
  EXPECT_TRUE(isSourceName(audio->playEffect(effectFile)));
  // An error left pending by a volume OpenAL refuses is not the next load's.
  audio->setEffectsVolume(-1.0f);
  const std::string other = test::writeTone(dir, "other.wav", ToneLayout{});
  EXPECT_TRUE(isSourceName(audio->playEffect(other)));
  audio->setEffectsVolume(1.0f);
}

TEST_F(SimpleAudioEngineTest, VolumesRoundTripEvenBeforeAnyMusic) {
  audio->setEffectsVolume(0.5f);
  EXPECT_FLOAT_EQ(audio->effectsVolume(), 0.5f);
  float listener = 0;
  // The effects volume is the OpenAL listener gain, read back here directly.
  alGetListenerf(AL_GAIN, &listener);
  EXPECT_FLOAT_EQ(listener, 0.5f);
  audio->setBackgroundMusicVolume(0.3f);
  // The music volume is kept even though no music has been loaded yet.
  EXPECT_FLOAT_EQ(audio->backgroundMusicVolume(), 0.3f);
}

TEST_F(SimpleAudioEngineTest, MuteAndEnableReachTheManagerOnlyOnAChange) {
  CDAudioManager* manager = CDAudioManager::sharedManager();
  audio->setMute(true);
  EXPECT_TRUE(manager->mute());
  manager->setMute(false);
  audio->setMute(true);  // no change for the facade: the manager is not called
  EXPECT_FALSE(manager->mute());

  // Disabling goes through to the manager, and plays are refused until enabling again.
  audio->setEnabled(false);
  EXPECT_FALSE(manager->enabled());
  EXPECT_EQ(audio->playEffect(effectFile), kSoundNotPlayed);
  audio->setEnabled(true);
  EXPECT_TRUE(isSourceName(audio->playEffect(effectFile)));
}

TEST_F(SimpleAudioEngineTest, MusicCallsGoToTheBackgroundChannel) {
  audio->preloadBackgroundMusic(musicFile);
  EXPECT_FALSE(audio->isBackgroundMusicPlaying());
  // Preloading does not start playback; resume starts the preloaded piece.
  audio->resumeBackgroundMusic();
  EXPECT_TRUE(audio->isBackgroundMusicPlaying());
  audio->pauseBackgroundMusic();
  EXPECT_FALSE(audio->isBackgroundMusicPlaying());
  // Seeking works while paused and reads back exactly.
  audio->setCurrentTimeOfBackgroundMusic(0.125f);
  EXPECT_FLOAT_EQ(audio->currentTimeOfBackgroundMusic(), 0.125f);
  audio->rewindBackgroundMusic();
  EXPECT_FLOAT_EQ(audio->currentTimeOfBackgroundMusic(), 0.0f);
  audio->playBackgroundMusic(musicFile);
  EXPECT_EQ(CDAudioManager::sharedManager()->backgroundMusic()->numberOfLoops(), -1) << "loops by default";
  EXPECT_TRUE(audio->isBackgroundMusicPlaying());
  audio->stopBackgroundMusic();
  EXPECT_FALSE(audio->isBackgroundMusicPlaying());
}

TEST_F(SimpleAudioEngineTest, LoopOffAfterPlayingEndsTheMusicAtItsEnd) {
  Ref<Finished> listener = adopt(new Finished());
  audio->setBackgroundMusicCompletionListener(listener, CB_SEL(Finished, musicFinished));
  audio->playBackgroundMusic(musicFile);
  // Looping is switched off after play began, so the piece must end at its end rather than repeat.
  audio->setBackgroundMusicLoop(false);
  // The wait turns the main run loop on each poll, giving the completion callback its chance to
  // run.
  ASSERT_TRUE(test::waitUntil([&] { return listener->calls > 0; }, 5.0,
                              [] { RunLoop::main().runOnce(); }));
  EXPECT_FALSE(audio->isBackgroundMusicPlaying());
  // Passing false for looping gives zero loops, against the -1 of the default.
  audio->playBackgroundMusic(musicFile, false);
  EXPECT_EQ(CDAudioManager::sharedManager()->backgroundMusic()->numberOfLoops(), 0);
}

TEST_F(SimpleAudioEngineTest, ASoundSourceKeepsItsSourceFromEffects) {
  Ref<CDSoundSource> held;
  {
    // The pool is drained at the end of the block, after which held keeps the sound source alive.
    AutoreleasePool pool;
    held = audio->soundSourceForFile(effectFile);
  }
  ASSERT_TRUE(held);
  EXPECT_FLOAT_EQ(held->gain(), 1.0f);
  EXPECT_FALSE(held->looping());
  const ALuint heldName = held->sourceId();
  // While held lives, twice as many plays as there are sources never hand out its source, so the
  // effects rotation skips it.
  for (int i = 0; i < 2 * CDSoundEngine::kMaxSources; ++i) EXPECT_NE(audio->playEffect(effectFile), heldName);
  // Dropping the last reference gives the source back; one full round of plays must reach it
  // again.
  held = nullptr;
  bool taken = false;
  for (int i = 0; i < CDSoundEngine::kMaxSources && !taken; ++i) taken = audio->playEffect(effectFile) == heldName;
  EXPECT_TRUE(taken);
}

TEST_F(SimpleAudioEngineTest, EndThenAFreshEngineWorksFromScratch) {
  audio->preloadEffect(effectFile);
  audio->playBackgroundMusic(musicFile);
  audio->setEffectsVolume(0.4f);
  const ALuint before = audio->playEffect(effectFile);
  ASSERT_TRUE(isSourceName(before));

  SimpleAudioEngine::end();
  EXPECT_EQ(alcGetCurrentContext(), nullptr) << "the old context is gone";

  audio = SimpleAudioEngine::sharedEngine();
  ASSERT_NE(audio, nullptr);
  CDSoundEngine* engine = CDAudioManager::sharedManager()->soundEngine();
  EXPECT_TRUE(engine->functioning());
  // The new engine's context is the current one.
  EXPECT_EQ(alcGetCurrentContext(), engine->openALContext());
  EXPECT_FLOAT_EQ(audio->effectsVolume(), 1.0f) << "a new engine";
  EXPECT_FALSE(audio->isBackgroundMusicPlaying());
  EXPECT_TRUE(isSourceName(audio->playEffect(effectFile)));
  audio->playBackgroundMusic(musicFile);
  EXPECT_TRUE(audio->isBackgroundMusicPlaying());
}

// A program that made the engine (or the manager alone) and exits without
// ending it: the static objects go in their own order, and the child must
// still exit cleanly (the sanitizers fail it otherwise).
TEST(SimpleAudioEngineExit, ExitingWithoutEndIsClean) {
  // The threadsafe style runs the child as a fresh execution of the test program, so it starts
  // without the parent's audio objects.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    bool (*start)();
  } cases[] = {
      {"the engine",
       [] {
         SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
         if (!audio) return false;
         audio->setEffectsVolume(0.5f);
         return CDAudioManager::sharedManager()->soundEngine()->functioning();
       }},
      {"the manager alone", [] { return CDAudioManager::sharedManager()->soundEngine()->functioning(); }},
  };
  for (const Case& c : cases) {
    // std::exit runs the static destructors under test; code 3 marks a start that failed, distinct
    // from the expected 0.
    EXPECT_EXIT(std::exit(c.start() ? 0 : 3), testing::ExitedWithCode(0), "") << c.what;
  }
}

}  // namespace
}  // namespace cb
