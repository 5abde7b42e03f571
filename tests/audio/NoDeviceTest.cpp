// The game on a machine without any sound output: everything stays quiet,
// nothing crashes and nothing waits.
#include <gtest/gtest.h>

#include <chrono>

#include "audio/CDAudioManager.h"
#include "audio/CDSoundEngine.h"
#include "audio/SimpleAudioEngine.h"
#include "tests/audio/AudioFixtures.h"

namespace cb {
namespace {

TEST(NoDeviceTest, TheEngineIsNotFunctioningAndRefusesQuietly) {
  Ref<CDSoundEngine> engine = adopt(new CDSoundEngine());
  // init reports success even with no output, so callers cannot use it to detect the missing
  // device; functioning() and a zero source count carry that instead.
  ASSERT_TRUE(engine->init());
  EXPECT_FALSE(engine->functioning());
  EXPECT_EQ(engine->sourceTotal(), 0);
  EXPECT_EQ(engine->openALContext(), nullptr);
  test::TempDir dir;
  const std::string file = test::writeTone(dir, "fx.wav");
  EXPECT_FALSE(engine->loadBuffer(0, file));
  EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, false), kSoundNotPlayed);
  EXPECT_EQ(engine->soundSourceForSound(0, 0), nullptr);
  // Stop calls on sounds, groups and sources that never existed must return quietly.
  engine->stopSound(1);
  engine->stopSourceGroup(0);
  engine->stopAllSounds();
  // Master gain is kept as a plain value with no device; a mute then unmute must give back 0.5
  // rather than 0 or 1.
  engine->setMasterGain(0.5f);
  EXPECT_FLOAT_EQ(engine->masterGain(), 0.5f);
  engine->setMute(true);
  engine->setMute(false);
  EXPECT_FLOAT_EQ(engine->masterGain(), 0.5f);
}

TEST(NoDeviceTest, TheFacadeRunsSilentlyWithoutBlocking) {
  const auto start = std::chrono::steady_clock::now();
  test::TempDir dir;
  const std::string file = test::writeTone(dir, "fx.wav");
  SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
  ASSERT_NE(audio, nullptr);
  // With no route the manager counts the device as muted.
  EXPECT_TRUE(CDAudioManager::sharedManager()->isDeviceMuted()) << "no route";
  EXPECT_EQ(audio->playEffect(file), kSoundNotPlayed);
  EXPECT_EQ(audio->soundSourceForFile(file), nullptr);
  // The music request is accepted, but nothing plays.
  audio->playBackgroundMusic(file);
  EXPECT_FALSE(audio->isBackgroundMusicPlaying());
  audio->setBackgroundMusicVolume(0.3f);
  EXPECT_FLOAT_EQ(audio->backgroundMusicVolume(), 0.3f);
  audio->setEffectsVolume(0.6f);
  EXPECT_FLOAT_EQ(audio->effectsVolume(), 0.6f);
  audio->setMute(true);
  audio->setEnabled(false);
  audio->setEnabled(true);
  audio->pauseBackgroundMusic();
  audio->resumeBackgroundMusic();
  audio->stopBackgroundMusic();
  AudioSession::sharedInstance().beginInterruption();
  AudioSession::sharedInstance().endInterruption();
  // sharedEngine still answers after end, so a second end must also work.
  SimpleAudioEngine::end();
  EXPECT_NE(SimpleAudioEngine::sharedEngine(), nullptr);
  SimpleAudioEngine::end();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Two seconds is ample unless some call waits on the absent device.
  EXPECT_LT(took, 2.0);
}

}  // namespace
}  // namespace cb
