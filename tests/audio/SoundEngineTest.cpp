/*
 * Tests CDSoundEngine directly on OpenAL's null output, together with CDBufferManager and
 * CDUtilities. Each fixture test builds its own engine with makeEngine and loads silence from kPcm
 * into buffer rows; plays are then checked by reading OpenAL source state. Covered are source
 * groups and how members are picked, growth of the buffer table and reads of it from another
 * thread, and the two refusal values kSoundNotPlayed and kSoundNoSource. Also covered are mute and
 * gain, unloading, the lost-context and load-complete notifications, reuse of buffer ids, path
 * resolution in the bundle, and a device with no context.
 */
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>

#include "audio/CDSoundEngine.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/audio/SourceChecks.h"

namespace cb {
namespace {

using test::isSourceName;
using test::sourceState;
using test::TempDir;
using test::ToneLayout;
using test::writeTone;

// A short block of silence: enough for OpenAL to accept a buffer.
const std::vector<uint8_t> kPcm(4410, 0);

// Static settings such as the device opener and the mixer rate must be in place before this is
// called.
Ref<CDSoundEngine> makeEngine() {
  Ref<CDSoundEngine> engine = adopt(new CDSoundEngine());
  engine->init();
  return engine;
}

// 4410 bytes of mono 16-bit samples at 22050 Hz are 2205 frames, a tenth of a second.
bool loadSilence(CDSoundEngine* engine, int soundId) {
  return engine->loadBufferFromData(soundId, kPcm.data(), AL_FORMAT_MONO16, static_cast<ALsizei>(kPcm.size()), 22050);
}

class SoundEngineTest : public testing::Test {
 protected:
  void SetUp() override {
    engine = makeEngine();
    ASSERT_TRUE(engine->functioning()) << "the tests run on OpenAL's null output";
  }
  // Loads a looping-friendly buffer into id 0.
  void loadSound0() { ASSERT_TRUE(loadSilence(engine, 0)); }
  // The arguments after the group are pitch, pan and gain, then looping, as the test of those
  // values below reads them back.
  ALuint play(int group, bool loop = true) { return engine->playSound(0, group, 1.0f, 0.0f, 1.0f, loop); }

  Ref<CDSoundEngine> engine;
};

TEST_F(SoundEngineTest, StartsWithOneGroupOfEveryGeneratedSource) {
  // A fresh engine holds all generated sources in a single group and a buffer table of 64 rows.
  EXPECT_EQ(engine->sourceTotal(), CDSoundEngine::kMaxSources);
  EXPECT_EQ(engine->sourceGroupTotal(), 1u);
  EXPECT_EQ(engine->bufferTotal(), 64);
  EXPECT_TRUE(engine->getGainWorks());
  EXPECT_TRUE(engine->enabled());
  EXPECT_FALSE(engine->mute());
  EXPECT_NE(engine->openALContext(), nullptr);
}

// The process's first engine makes one context ahead for the first music
// player on its device: taken once, only for that device; later engines
// make none. In a child program of its own: an earlier case (or repeat) in
// this one has made the first engine.
TEST(SoundEngineSpareContext, TheFirstEngineMakesOneForItsOwnDevice) {
  // Each EXPECT_EXIT child is a fresh run of the test program, so the engine made inside is the
  // first of that process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Failures inside the lambda would not reach the parent, so they become the exit code the parent
  // checks.
  EXPECT_EXIT(
      {
        [] {
          Ref<CDSoundEngine> engine = makeEngine();
        ASSERT_NE(engine->openALContext(), nullptr);
        ALCdevice* device = alcGetContextsDevice(engine->openALContext());
        EXPECT_EQ(CDSoundEngine::takeSpareContext(nullptr), nullptr);
        ALCcontext* spare = CDSoundEngine::takeSpareContext(device);
        ASSERT_NE(spare, nullptr);
        // The spare is a separate context on the same device as the engine's own.
        EXPECT_NE(spare, engine->openALContext());
        EXPECT_EQ(alcGetContextsDevice(spare), device);
        // A second take on the same device finds none: the spare is handed out once.
        EXPECT_EQ(CDSoundEngine::takeSpareContext(device), nullptr);
        // Once taken, the spare belongs to the caller, which destroys it here.
        alcDestroyContext(spare);
        engine = nullptr;
        Ref<CDSoundEngine> later = makeEngine();
        ASSERT_NE(later->openALContext(), nullptr);
        // An engine made after the first one leaves no spare for its device.
        EXPECT_EQ(CDSoundEngine::takeSpareContext(alcGetContextsDevice(later->openALContext())), nullptr);
        }();
        std::exit(testing::Test::HasFailure() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(SoundEngineMixerRate, TheRateSetBeforeCreationIsTheContextsFrequency) {
  struct Row {
    float rate;
    ALCint frequency;
  } rows[] = {{22050.0f, 22050}, {48000.0f, 48000}, {44100.0f, 44100}};
  for (const Row& row : rows) {
    // The rate is a static setting read when an engine is made, so each row builds its own engine;
    // the last row leaves 44100 in place for later engines.
    CDSoundEngine::setMixerSampleRate(row.rate);
    Ref<CDSoundEngine> engine = makeEngine();
    ALCint frequency = 0;
    alcGetIntegerv(alcGetContextsDevice(engine->openALContext()), ALC_FREQUENCY, 1, &frequency);
    EXPECT_EQ(frequency, row.frequency);
  }
}

TEST(SoundEngineGrowth, BufferTableGrowsToTheNextStepOf16AboveTheId) {
  // The new total is (id / 16 + 1) * 16. Id 63 gives 64, the starting size; 64 gives 80; 100 gives
  // 7 steps of 16, which is 112.
  struct Row {
    int soundId;
    int expectedTotal;
  } rows[] = {{63, 64}, {64, 80}, {79, 80}, {80, 96}, {100, 112}};
  for (const Row& row : rows) {
    Ref<CDSoundEngine> engine = makeEngine();
    ASSERT_TRUE(loadSilence(engine, 0));
    const float before = engine->bufferDurationInSeconds(0);
    EXPECT_TRUE(loadSilence(engine, row.soundId)) << row.soundId;
    EXPECT_EQ(engine->bufferTotal(), row.expectedTotal) << row.soundId;
    EXPECT_TRUE(engine->validateBufferId(row.soundId));
    // Rows already loaded survive the move of the table.
    EXPECT_TRUE(engine->validateBufferId(0));
    EXPECT_EQ(engine->bufferDurationInSeconds(0), before);
    // Valid ids run up to the total minus one, so the total itself is out of range.
    EXPECT_FALSE(engine->validateBufferId(row.expectedTotal));
  }
}

TEST_F(SoundEngineTest, AnErrorLeftByAnotherCallIsNotTheLoads) {
  engine->setMasterGain(-1.0f);  // OpenAL refuses it and keeps the error
  EXPECT_TRUE(loadSilence(engine, 0));
  // The load reports no error of its own even though the refused gain left one pending before it.
  EXPECT_EQ(engine->lastErrorCode(), AL_NO_ERROR);
  engine->setMasterGain(1.0f);
  // A missing or undecodable file is the file's failure; one the engine
  // cannot take without its context is not.
  TempDir dir;
  const std::string good = writeTone(dir, "good.wav", ToneLayout{});
  const std::string junk = dir.write("junk.wav", std::string("not a sound"));
  const struct {
    std::string path;
    bool current;
    bool loaded, fileUnusable;
  } rows[] = {
      {dir.file("missing.wav"), true, false, true},
      {junk, true, false, true},
      {dir.path(), true, false, true},  // a directory
      {good, false, false, false},
      {good, true, true, false},
  };
  // Each row loads into buffer 1 and checks both the result and the out-flag that tells a bad file
  // from a failure of the engine.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    // Detaching the context makes the good file's load fail for a reason that is not the file's;
    // the context is made current again at the end of every row.
    if (!r.current) alcMakeContextCurrent(nullptr);
    // The flag starts at the opposite of the expected value, so each row proves the load writes
    // it.
    bool fileUnusable = !r.fileUnusable;
    EXPECT_EQ(engine->loadBuffer(1, r.path, &fileUnusable), r.loaded);
    EXPECT_EQ(fileUnusable, r.fileUnusable);
    alcMakeContextCurrent(engine->openALContext());
  }
}

TEST_F(SoundEngineTest, LoadingRefusesNegativeIdsAndMarksNullDataFailed) {
  // Negative ids are refused without touching the table.
  EXPECT_FALSE(loadSilence(engine, -1));
  // Null data fails the load and leaves row 3 marked failed, which validateBufferId reports as
  // invalid.
  EXPECT_FALSE(engine->loadBufferFromData(3, nullptr, AL_FORMAT_MONO16, 100, 22050));
  EXPECT_FALSE(engine->validateBufferId(3));
  // A failed row can be loaded again.
  EXPECT_TRUE(loadSilence(engine, 3));
  EXPECT_TRUE(engine->validateBufferId(3));
  // A format OpenAL rejects leaves the row failed and the error recorded.
  EXPECT_FALSE(engine->loadBufferFromData(4, kPcm.data(), 0x7777, 100, 22050));
  EXPECT_NE(engine->lastErrorCode(), AL_NO_ERROR);
  EXPECT_FALSE(engine->validateBufferId(4));
}

TEST_F(SoundEngineTest, PlayRefusesWithTheRightSentinel) {
  loadSound0();
  // Null data with zero size marks row 1 failed, distinct from row 2, which was never loaded.
  ASSERT_FALSE(engine->loadBufferFromData(1, nullptr, AL_FORMAT_MONO16, 0, 22050));  // row 1 failed
  // Problems with the sound id return kSoundNotPlayed; problems with the group return
  // kSoundNoSource.
  struct Row {
    const char* what;
    int soundId;
    int group;
    uint32_t expected;
  } rows[] = {
      {"empty row", 2, 0, kSoundNotPlayed},     {"failed row", 1, 0, kSoundNotPlayed},
      {"id beyond the table", 500, 0, kSoundNotPlayed}, {"negative id", -1, 0, kSoundNotPlayed},
      {"group beyond the table", 0, 5, kSoundNoSource}, {"negative group", 0, -1, kSoundNoSource},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(engine->playSound(row.soundId, row.group, 1.0f, 0.0f, 1.0f, false), row.expected) << row.what;
  }

  // A disabled group refuses with kSoundNotPlayed, not kSoundNoSource, even though the sound is
  // fine.
  engine->setSourceGroupEnabled(0, false);
  EXPECT_FALSE(engine->sourceGroupEnabled(0));
  EXPECT_EQ(play(0), kSoundNotPlayed) << "blocked group";
  engine->setSourceGroupEnabled(0, true);
  EXPECT_TRUE(isSourceName(play(0)));

  // Disabling the engine blocks playing only.
  engine->setEnabled(false);
  EXPECT_EQ(play(0), kSoundNotPlayed) << "disabled engine";
  EXPECT_TRUE(loadSilence(engine, 5)) << "a disabled engine still loads";
  engine->setEnabled(true);
  EXPECT_TRUE(isSourceName(play(0)));
}

TEST_F(SoundEngineTest, PlaySetsPitchGainLoopAndPanAsThePosition) {
  loadSound0();
  // Pan -0.7 becomes the x coordinate of the source position.
  const ALuint source = engine->playSound(0, 0, 1.5f, -0.7f, 0.25f, true);
  ASSERT_TRUE(isSourceName(source));
  float pitch = 0, gain = 0, position[3] = {0, 0, 0};
  ALint looping = 0;
  alGetSourcef(source, AL_PITCH, &pitch);
  alGetSourcef(source, AL_GAIN, &gain);
  alGetSourcei(source, AL_LOOPING, &looping);
  alGetSourcefv(source, AL_POSITION, position);
  EXPECT_FLOAT_EQ(pitch, 1.5f);
  EXPECT_FLOAT_EQ(gain, 0.25f);
  EXPECT_EQ(looping, AL_TRUE);
  EXPECT_FLOAT_EQ(position[0], -0.7f);
  EXPECT_EQ(sourceState(source), AL_PLAYING);
  engine->stopSound(source);
  EXPECT_EQ(sourceState(source), AL_STOPPED);
}

TEST_F(SoundEngineTest, InterruptibleGroupTakesPlayingMembersInRotation) {
  loadSound0();
  const int groups[] = {4, 28};
  engine->defineSourceGroups(groups, 2);
  ASSERT_EQ(engine->sourceGroupTotal(), 2u);
  std::vector<ALuint> names;
  // Five plays go into a four-member group. The first four take different members, and the fifth
  // wraps around to member 0.
  for (int i = 0; i < 5; ++i) names.push_back(play(0));
  EXPECT_EQ(std::set<ALuint>(names.begin(), names.begin() + 4).size(), 4u);
  for (ALuint name : names) EXPECT_TRUE(isSourceName(name));
  EXPECT_EQ(names[4], names[0]) << "the fifth play takes member 0 again";
  // All four are still playing, so the fifth play interrupted member 0 rather than finding a
  // silent one.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sourceState(names[i]), AL_PLAYING);
  // Group 1 has its own members.
  const ALuint other = play(1);
  EXPECT_EQ(std::count(names.begin(), names.end(), other), 0);
}

TEST_F(SoundEngineTest, NonInterruptibleGroupTakesOnlySilentMembers) {
  loadSound0();
  const int groups[] = {2, 30};
  engine->defineSourceGroups(groups, 2);
  // A non-interruptible group hands out only members that are not playing.
  engine->setSourceGroupNonInterruptible(0, true);
  engine->setSourceGroupNonInterruptible(7, true);  // ignored
  const ALuint first = play(0);
  const ALuint second = play(0);
  ASSERT_TRUE(isSourceName(first));
  ASSERT_TRUE(isSourceName(second));
  // Both members are busy looping, so the third play finds no source.
  EXPECT_EQ(play(0), kSoundNoSource);
  engine->stopSound(first);
  // Stopping the first frees exactly that member for the next play.
  EXPECT_EQ(play(0), first);
  // Stopping the group stops every member.
  engine->stopSourceGroup(0);
  EXPECT_EQ(sourceState(first), AL_STOPPED);
  EXPECT_EQ(sourceState(second), AL_STOPPED);
}

TEST_F(SoundEngineTest, LockedMembersAreSkippedAndAFailedSearchKeepsTheStart) {
  loadSound0();
  const int groups[] = {4, 28};
  engine->defineSourceGroups(groups, 2);
  const ALuint member0 = play(0);  // the next search starts at member 1
  // Indexes 0 to 3 are taken as group 0's four sources; locking all of them leaves the group
  // nothing to give.
  for (int i = 0; i < 4; ++i) engine->_lockSource(i, true);
  // The failed search does not advance the start, so the next search begins again at member 1.
  EXPECT_EQ(play(0), kSoundNoSource);
  for (int i = 0; i < 4; ++i) engine->_lockSource(i, false);

  // Only member 2 stays locked for the rotation that follows.
  engine->_lockSource(2, true);
  const ALuint member1 = play(0);
  const ALuint member3 = play(0);
  EXPECT_NE(member1, member0);
  EXPECT_NE(member3, member1);
  EXPECT_EQ(play(0), member0) << "member 2 is locked, so member 0 follows member 3";
}

TEST_F(SoundEngineTest, DefineSourceGroupsCountsNonNumbersAsEmptyAndRefusesTooManySources) {
  loadSound0();
  // The String in the middle becomes group 1 with no members, which is why play(1) finds no source
  // while group 2 works.
  engine->defineSourceGroups(Array::arrayWithObjects(
      {Number::numberWithInt(2), String::string("three"), Number::numberWithInt(3)}));
  ASSERT_EQ(engine->sourceGroupTotal(), 3u);
  EXPECT_EQ(play(1), kSoundNoSource) << "a group without members";
  EXPECT_TRUE(isSourceName(play(2)));

  const int tooMany[] = {20, 20};
  // Sizes adding to 40 exceed the generated sources, so the whole definition is refused and the
  // three earlier groups remain.
  engine->defineSourceGroups(tooMany, 2);
  EXPECT_EQ(engine->sourceGroupTotal(), 3u) << "members beyond the generated sources are refused";
}

TEST_F(SoundEngineTest, DurationSizeAndFrequencyByFormat) {
  // Duration is bytes over channels times bytes per sample times frequency. 44100 bytes of mono
  // 16-bit at 22050 Hz are 44100 / (1 * 2 * 22050) = 1 s, and 8820 bytes at 44100 Hz are 8820 /
  // 88200 = 0.1 s.
  struct Row {
    ALenum format;
    ALsizei bytes;
    ALsizei freq;
    float seconds;
  } rows[] = {
      {AL_FORMAT_MONO8, 22050, 22050, 1.0f},
      {AL_FORMAT_MONO16, 44100, 22050, 1.0f},
      {AL_FORMAT_STEREO8, 44100, 22050, 1.0f},
      {AL_FORMAT_STEREO16, 176400, 44100, 1.0f},  // 44100 frames of 16-bit stereo
      {AL_FORMAT_MONO16, 8820, 44100, 0.1f},
  };
  int soundId = 0;
  for (const Row& row : rows) {
    // Only the byte count matters to these readings; the fill value is not checked.
    std::vector<uint8_t> pcm(row.bytes, 0x80);
    ASSERT_TRUE(engine->loadBufferFromData(soundId, pcm.data(), row.format, row.bytes, row.freq));
    EXPECT_FLOAT_EQ(engine->bufferDurationInSeconds(soundId), row.seconds) << soundId;
    EXPECT_EQ(engine->bufferSizeInBytes(soundId), row.bytes);
    EXPECT_EQ(engine->bufferFrequencyInHertz(soundId), row.freq);
    ++soundId;
  }
  // Row 5 lies in the table but was never loaded, and id 999 lies beyond it; both read as -1.
  EXPECT_EQ(engine->bufferDurationInSeconds(soundId), -1.0f);
  EXPECT_EQ(engine->bufferSizeInBytes(soundId), -1);
  EXPECT_EQ(engine->bufferFrequencyInHertz(999), -1);
}

TEST_F(SoundEngineTest, MuteKeepsTheGainToRestore) {
  // Reads the OpenAL listener gain, which is what mute changes.
  auto listenerGain = [] {
    float gain = -1;
    alGetListenerf(AL_GAIN, &gain);
    return gain;
  };
  engine->setMasterGain(0.8f);
  EXPECT_FLOAT_EQ(engine->masterGain(), 0.8f);
  // Muting zeroes the listener gain while masterGain keeps reporting the value to restore.
  engine->setMute(true);
  EXPECT_FLOAT_EQ(listenerGain(), 0.0f);
  EXPECT_FLOAT_EQ(engine->masterGain(), 0.8f);
  engine->setMute(false);
  EXPECT_FLOAT_EQ(listenerGain(), 0.8f) << "mute and unmute without a change restores the gain";

  engine->setMute(true);
  // A gain set while muted is remembered without reaching the listener, and unmuting applies it.
  engine->setMasterGain(0.5f);
  EXPECT_FLOAT_EQ(listenerGain(), 0.0f);
  EXPECT_FLOAT_EQ(engine->masterGain(), 0.5f);
  engine->setMute(true);  // no change
  engine->setMute(false);
  EXPECT_FLOAT_EQ(listenerGain(), 0.5f);
}

TEST_F(SoundEngineTest, UnloadStopsAndDetachesSourcesAndEmptiesTheRow) {
  loadSound0();
  const ALuint source = play(0);
  ASSERT_EQ(sourceState(source), AL_PLAYING);
  // Unloading a buffer that a playing source uses first stops that source and detaches the buffer
  // from it, so AL_BUFFER reads 0 afterwards.
  EXPECT_TRUE(engine->unloadBuffer(0));
  EXPECT_EQ(sourceState(source), AL_STOPPED);
  ALint attached = -1;
  alGetSourcei(source, AL_BUFFER, &attached);
  EXPECT_EQ(attached, 0);
  EXPECT_FALSE(engine->validateBufferId(0));
  EXPECT_EQ(play(0), kSoundNotPlayed);
  // Ids outside the table, 64 here and -1, report false.
  EXPECT_FALSE(engine->unloadBuffer(64));
  EXPECT_FALSE(engine->unloadBuffer(-1));
  loadSound0();
  EXPECT_TRUE(isSourceName(play(0)));
}

TEST_F(SoundEngineTest, LosingTheContextPostsBadAlContext) {
  loadSound0();
  int posted = 0;
  // The observer counts posts of kCDN_BadAlContext; the token removes it before the count is
  // checked.
  const uint64_t token = NotificationCenter::defaultCenter().addObserver(kCDN_BadAlContext, nullptr,
                                                                         [&](Notification*) { ++posted; });
  alcMakeContextCurrent(nullptr);
  // With no current context the play cannot get a source, so it returns kSoundNoSource and posts
  // the notification once.
  EXPECT_EQ(play(0), kSoundNoSource);
  alcMakeContextCurrent(engine->openALContext());
  NotificationCenter::defaultCenter().removeObserverToken(token);
  EXPECT_EQ(posted, 1);
  // Making the engine's context current again is enough for plays to work.
  EXPECT_TRUE(isSourceName(play(0)));
}

// ---------------------------------------------------------------------------
// Buffer manager

class BufferManagerTest : public SoundEngineTest {
 protected:
  // The buffer manager works on the fixture's engine, handing out ids into its table.
  void SetUp() override {
    SoundEngineTest::SetUp();
    manager = adopt(new CDBufferManager());
    manager->initWithEngine(engine);
  }
  std::string tone(const std::string& name) { return writeTone(dir, name); }

  TempDir dir;
  Ref<CDBufferManager> manager;
};

TEST_F(BufferManagerTest, ReusesReleasedIdsLastFreedFirst) {
  std::vector<std::string> files;
  for (int i = 0; i < 6; ++i) files.push_back(tone("fx" + std::to_string(i) + ".wav"));
  // With true, an unknown file is loaded under the next free id, here 0 to 5 in order.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(manager->bufferForFile(files[i], true), i);

  // Releasing unloads the row in the engine and frees the id. With false, an unknown file is only
  // looked up, giving -1.
  manager->releaseBufferForFile(files[3]);
  manager->releaseBufferForFile(files[5]);
  EXPECT_FALSE(engine->validateBufferId(3));
  EXPECT_EQ(manager->bufferForFile(files[3], false), -1);
  // Freed ids come back last freed first: 5, then 3, and only then the next new id, 6.
  EXPECT_EQ(manager->bufferForFile(tone("new1.wav"), true), 5);
  EXPECT_EQ(manager->bufferForFile(tone("new2.wav"), true), 3);
  EXPECT_EQ(manager->bufferForFile(tone("new3.wav"), true), 6);
}

TEST_F(BufferManagerTest, KnownFilesAreNotLoadedAgainAndFailuresGiveTheirIdBack) {
  const std::string file = tone("once.wav");
  ASSERT_EQ(manager->bufferForFile(file, true), 0);
  // Deleting the file shows that the second request is answered from what the manager remembers.
  std::filesystem::remove(file);  // a second load would now fail
  EXPECT_EQ(manager->bufferForFile(file, true), 0);

  // A missing file fails with -1 whether or not loading is asked for.
  EXPECT_EQ(manager->bufferForFile(dir.file("missing.wav"), true), -1);
  EXPECT_EQ(manager->bufferForFile(dir.file("missing.wav"), false), -1);
  // Releasing a file never loaded leaves the free ids as they are.
  manager->releaseBufferForFile(dir.file("never-loaded.wav"));
  EXPECT_EQ(manager->bufferForFile(tone("next.wav"), true), 1) << "the failed load returned id 1";
  EXPECT_EQ(manager->bufferForFile(tone("after.wav"), true), 2);
}

// ---------------------------------------------------------------------------
// Asynchronous loading

TEST_F(BufferManagerTest, AsynchronousLoadingReportsProgressAndNotifiesOnce) {
  // These are atomics because the observer runs on the loader thread while the main thread polls.
  std::atomic<int> notifications{0};
  std::atomic<float> progressAtNotification{-1.0f};
  std::atomic<bool> onLoaderThread{false};
  const std::thread::id mainThread = std::this_thread::get_id();
  const uint64_t token = NotificationCenter::defaultCenter().addObserver(
      kCDN_AsynchLoadComplete, nullptr, [&](Notification* n) {
        EXPECT_EQ(n->object(), nullptr);
        // Progress is sampled at notification time and must already read 1.0.
        progressAtNotification = engine->asynchLoadProgress();
        onLoaderThread = std::this_thread::get_id() != mainThread;
        ++notifications;
      });

  Array* requests = Array::array();
  // Id 0 loads, id 1 fails on a missing file, and id 70 grows the table from 64 to 80 rows.
  requests->addObject(CDBufferLoadRequest::requestWithSoundId(0, tone("a.wav")));
  requests->addObject(CDBufferLoadRequest::requestWithSoundId(1, dir.file("missing.wav")));
  requests->addObject(CDBufferLoadRequest::requestWithSoundId(70, tone("b.wav")));
  engine->loadBuffersAsynchronously(requests);

  ASSERT_TRUE(test::waitUntil([&] { return notifications.load() > 0; }));
  // A short wait after the first notification gives a second one time to arrive, so a count of one
  // means one.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  NotificationCenter::defaultCenter().removeObserverToken(token);
  EXPECT_EQ(notifications.load(), 1);
  EXPECT_EQ(progressAtNotification.load(), 1.0f);
  EXPECT_TRUE(onLoaderThread.load());
  EXPECT_TRUE(engine->validateBufferId(0));
  EXPECT_FALSE(engine->validateBufferId(1)) << "failures are not reported, only left unloaded";
  EXPECT_TRUE(engine->validateBufferId(70));
  EXPECT_EQ(engine->bufferTotal(), 80);
}

// The loader grows (moves) the buffer table while the main thread keeps
// reading it; under AddressSanitizer an unguarded read shows up here.
TEST_F(BufferManagerTest, MainThreadReadsWhileTheLoaderGrowsTheTable) {
  loadSound0();
  const std::string file = tone("grow.wav");
  Array* requests = Array::array();
  constexpr int kRequests = 40;
  // Ids 80, 96 and so on up to 704 each lie beyond the current table, so every request makes the
  // table grow and move.
  for (int i = 1; i <= kRequests; ++i) {
    requests->addObject(CDBufferLoadRequest::requestWithSoundId(64 + 16 * i, file));
  }
  std::atomic<bool> done{false};
  const uint64_t token = NotificationCenter::defaultCenter().addObserver(kCDN_AsynchLoadComplete, nullptr,
                                                                         [&](Notification*) { done = true; });
  engine->loadBuffersAsynchronously(requests);
  float lastProgress = 0.0f;
  // The main thread keeps reading row 0 and playing it until the completion arrives, and progress
  // must never go down.
  while (!done.load()) {
    EXPECT_TRUE(engine->validateBufferId(0));
    EXPECT_GT(engine->bufferDurationInSeconds(0), 0.0f);
    engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, false);
    const float progress = engine->asynchLoadProgress();
    EXPECT_GE(progress, lastProgress);
    lastProgress = progress;
  }
  NotificationCenter::defaultCenter().removeObserverToken(token);
  // The last id, 704, gives 704 / 16 + 1 = 45 steps of 16, which is 720 rows, or 64 + 16 * 40 +
  // 16.
  EXPECT_EQ(engine->bufferTotal(), 64 + 16 * kRequests + 16);
  for (int i = 1; i <= kRequests; ++i) EXPECT_TRUE(engine->validateBufferId(64 + 16 * i));
}

// The same with loads straight from another thread: many moves of a growing
// table while the main thread reads rows as fast as it can.
TEST_F(SoundEngineTest, ReadsDuringManyTableMovesSeeWholeRows) {
  loadSound0();
  const float duration = engine->bufferDurationInSeconds(0);
  constexpr int kGrowths = 2000;
  std::atomic<bool> done{false};
  // Each load places silence at an id one step of 16 past the table, forcing 2000 growths from a
  // plain thread without the asynchronous loader.
  std::thread loader([&] {
    for (int i = 1; i <= kGrowths; ++i) loadSilence(engine, 64 + 16 * i);
    done = true;
  });
  long reads = 0;
  while (!done.load()) {
    // ASSERT stops at the first row that reads wrong instead of flooding the output from a tight
    // loop.
    ASSERT_TRUE(engine->validateBufferId(0));
    ASSERT_EQ(engine->bufferDurationInSeconds(0), duration);
    ASSERT_EQ(engine->bufferSizeInBytes(0), static_cast<ALsizei>(kPcm.size()));
    ++reads;
  }
  loader.join();
  // At least one read must have happened while the loader was still running.
  EXPECT_GT(reads, 0);
  // The last id, 64 + 32000, gives 2005 steps of 16, which is 32080 rows.
  EXPECT_EQ(engine->bufferTotal(), 64 + 16 * kGrowths + 16);
}

// ---------------------------------------------------------------------------
// Paths

TEST(CDUtilitiesTest, ResolvesRelativeNamesInTheBundle) {
  TempDir bundle;
  std::filesystem::create_directories(bundle.file("sfx"));
  ASSERT_FALSE(writeTone(bundle, "sfx/boom.wav").empty());
  const std::string previous = CDUtilities::bundleResourcePath();
  // The bundle path is process-wide, so the previous value is put back after the rows.
  CDUtilities::setBundleResourcePath(bundle.path());
  // An absolute path is returned as given. A relative one becomes the bundle path only when the
  // file exists there; otherwise it comes back unchanged, as does the empty string.
  struct Row {
    std::string in;
    std::string out;
  } rows[] = {
      {"/abs/where/x.wav", "/abs/where/x.wav"},
      {"sfx/boom.wav", bundle.file("sfx/boom.wav")},
      {"boom.wav", "boom.wav"},  // not at the top of the bundle
      {"", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(CDUtilities::fullPathFromRelativePath(row.in), row.out) << row.in;
  CDUtilities::setBundleResourcePath(previous);
}

// ---------------------------------------------------------------------------
// A device on which no context can be made

ALCdevice* openLoopbackDevice() {
  // The loopback opener is an OpenAL Soft extension looked up by name; without it the opener
  // returns no device.
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  return open ? open(nullptr) : nullptr;
}

TEST(SoundEngineWithoutContext, ReportsNotFunctioningAndStaysQuiet) {
  // A loopback device refuses a context without its sample format, so the
  // engine gets a device but no source.
  CDSoundEngine::setDeviceOpener(openLoopbackDevice);
  Ref<CDSoundEngine> engine = makeEngine();
  // The opener is reset right after the engine is made, so later engines use the default device.
  CDSoundEngine::setDeviceOpener(nullptr);
  EXPECT_EQ(engine->openALContext(), nullptr);
  // Without a context no sources were generated, so the engine reports zero sources and not
  // functioning.
  EXPECT_EQ(engine->sourceTotal(), 0);
  EXPECT_FALSE(engine->functioning());
  EXPECT_FALSE(engine->getGainWorks());
  EXPECT_FALSE(loadSilence(engine, 0));
  // Loading fails, and a play of the unloaded id returns kSoundNotPlayed.
  EXPECT_EQ(engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), kSoundNotPlayed);
  EXPECT_EQ(engine->soundSourceForSound(0, 0), nullptr);
  // Stopping everything and stopping a group must run quietly with no sources behind them.
  engine->stopAllSounds();
  engine->stopSourceGroup(0);
}

}  // namespace
}  // namespace cb
