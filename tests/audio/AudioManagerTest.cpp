/*
 * Tests the audio manager on the sound engine's null output: modes and session categories, its two
 * long-audio channels, mute and volume, seeking, looping and completion, interruptions, a lost
 * output device, activation retries and the app's resign and activate notifications, then the
 * music player on its own. Each fixture case installs a FakeSession as the shared session before
 * asking for the manager, so the manager uses that session and the session can refuse activations.
 * Playback checks wait by pumping the main run loop. Upper bounds on a playing time add the real
 * seconds an Elapsed measured, so a slow machine widens them instead of failing them.
 */
#include <AL/alc.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "audio/CDAudioManager.h"
#include "audio/CDSoundEngine.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/support/FakeClocks.h"

namespace cb {
namespace {

using test::TempDir;
using test::ToneLayout;

// A session whose activation can be made to fail, counting the attempts.
class FakeSession : public AudioSession {
 public:
  // Counts only activations; while failActivations is above zero each one is refused before
  // reaching the base session, so deactivations always go through.
  bool setActive(bool active) override {
    if (active) {
      ++activationAttempts;
      if (failActivations > 0) {
        --failActivations;
        return false;
      }
    }
    return AudioSession::setActive(active);
  }
  // Refusals still to come; each refused attempt takes one off, so a value of 3 lets the fourth
  // attempt reach the base class.
  int failActivations = 0;
  int activationAttempts = 0;
};

// Target of the completion selector: records how often it ran and whether it ran on the thread
// that made it.
class CompletionListener : public Object {
  CB_OBJECT(CompletionListener)
 public:
  void finished() {
    ++calls;
    onMainThread = std::this_thread::get_id() == mainThread;
  }
  // Set when the listener is made, which these tests do on the main thread, so finished() compares
  // the calling thread with it.
  std::thread::id mainThread = std::this_thread::get_id();
  std::atomic<int> calls{0};
  std::atomic<bool> onMainThread{false};
};

// Writes a mono tone of the given length at 8000 Hz unless told otherwise: 0.2 s gives 1600
// frames. The path is empty when the file cannot be written.
std::string tone(const TempDir& dir, const std::string& name, double seconds, int rate = 8000) {
  ToneLayout layout;
  layout.sampleRate = rate;
  layout.frames = static_cast<int>(seconds * rate);
  return test::writeTone(dir, name, layout);
}

// Each poll runs the main run loop once, so work the manager posts there, such as completion
// callbacks, gets done while the test waits.
bool waitPumping(const std::function<bool()>& condition, double seconds = 5.0) {
  return test::waitUntil(condition, seconds, [] { RunLoop::main().runOnce(); });
}

// Real seconds since it was made: how far music playing meanwhile may have
// moved, however long a busy machine kept this thread waiting.
class Elapsed {
 public:
  float seconds() const {
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

class AudioManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Installed before sharedManager() so the manager takes this session, as the delegate check in
    // a later case expects.
    AudioSession::setSharedInstance(&session);
    manager = CDAudioManager::sharedManager();
    // The cases rely on a working engine; without one each stops here.
    ASSERT_TRUE(manager->soundEngine()->functioning());
    music = manager->backgroundMusic();
  }
  void TearDown() override {
    // Ends the shared manager so the next case makes a fresh one on its own FakeSession.
    CDAudioManager::end();
    // The retry wait is static, so a wait one case injects would otherwise reach the next.
    CDAudioManager::setActivationRetryWait(nullptr);
    // Runs whatever is still queued on the main run loop before the session pointer is cleared.
    RunLoop::main().runOnce();
    AudioSession::setSharedInstance(nullptr);
  }

  FakeSession session;
  TempDir dir;
  CDAudioManager* manager = nullptr;
  CDLongAudioSource* music = nullptr;
};

// In the table, modes 0 to 4 each pick a category and only mode 0 keeps music off; 7 and -1, out
// of range, get ambient with music on, like mode 2.
TEST_F(AudioManagerTest, ModesChooseTheCategoryAndWhetherMusicPlays) {
  EXPECT_EQ(manager->mode(), kCDModeAmbient) << "unconfigured";
  struct Row {
    int32_t mode;
    const char* category;
    bool music;
  } rows[] = {
      {0, kAudioSessionCategoryAmbient, false},      {1, kAudioSessionCategorySoloAmbient, true},
      {2, kAudioSessionCategoryAmbient, true},       {3, kAudioSessionCategoryPlayback, true},
      {4, kAudioSessionCategoryPlayAndRecord, true}, {7, kAudioSessionCategoryAmbient, true},
      {-1, kAudioSessionCategoryAmbient, true},
  };
  for (const Row& row : rows) {
    manager->setMode(row.mode);
    EXPECT_EQ(manager->audioSessionCategory(), row.category) << row.mode;
    EXPECT_EQ(session.category(), row.category) << row.mode;
    EXPECT_EQ(manager->willPlayBackgroundMusic(), row.music) << row.mode;
  }
  // The refused name leaves the session on the category the last row set, ambient.
  EXPECT_FALSE(manager->audioSessionSetCategory("Loudest")) << "unknown categories are refused";
  EXPECT_EQ(session.category(), kAudioSessionCategoryAmbient);
}

TEST_F(AudioManagerTest, SharedManagerIsMadeOnceAndOwnsEngineAndTwoChannels) {
  EXPECT_EQ(CDAudioManager::sharedManager(), manager);
  EXPECT_EQ(CDAudioManager::sharedManagerState(), kCDManagerCreated);
  EXPECT_EQ(manager->audioSourceForChannel(0), music);
  EXPECT_TRUE(music->backgroundMusic());
  ASSERT_NE(manager->audioSourceForChannel(1), nullptr);
  EXPECT_FALSE(manager->audioSourceForChannel(1)->backgroundMusic());
  // Only channels 0 and 1 exist; 2 gives null.
  EXPECT_EQ(manager->audioSourceForChannel(2), nullptr);
  EXPECT_EQ(session.delegate(), static_cast<AudioSessionDelegate*>(manager));
  EXPECT_FALSE(manager->isDeviceMuted()) << "the null output is a route";
  EXPECT_FALSE(manager->isOtherAudioPlaying());
  session.setOtherAudioIsPlaying(true);
  EXPECT_TRUE(manager->isOtherAudioPlaying());
}

TEST_F(AudioManagerTest, MuteAndEnableReachTheEngineAndTheChannels) {
  manager->setMute(true);
  EXPECT_TRUE(manager->soundEngine()->mute());
  EXPECT_TRUE(music->mute());
  EXPECT_TRUE(manager->audioSourceForChannel(1)->mute());
  // Disabling is checked on the engine and on channel 1 only.
  manager->setEnabled(false);
  EXPECT_FALSE(manager->soundEngine()->enabled());
  EXPECT_FALSE(manager->audioSourceForChannel(1)->enabled());
}

TEST_F(AudioManagerTest, Mode0LoadsTheMusicButNeverPlaysIt) {
  manager->setMode(kCDModeAmbientEffectsOnly);
  // Mode 0 still loads the file and sets it to loop forever, reported as -1 loops, but neither
  // play nor resume starts it.
  manager->playBackgroundMusic(tone(dir, "m.wav", 1.0), true);
  EXPECT_NE(music->audioSourcePlayer(), nullptr);
  EXPECT_EQ(music->numberOfLoops(), -1);
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
  manager->resumeBackgroundMusic();
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
}

TEST_F(AudioManagerTest, MutedManagerStartsNoMusicAndUnmutingRestoresTheVolume) {
  // The volume set before muting is kept: unmuting gives the player 0.6 again. A volume set while
  // muted, 0.2, is stored with the player held at 0 until unmuting applies it.
  music->setVolume(0.6f);
  manager->setMute(true);
  manager->playBackgroundMusic(tone(dir, "m.wav", 1.0), true);
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
  manager->resumeBackgroundMusic();
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
  manager->setMute(false);
  EXPECT_FLOAT_EQ(music->audioSourcePlayer()->volume(), 0.6f);
  manager->resumeBackgroundMusic();
  EXPECT_TRUE(manager->isBackgroundMusicPlaying());
  manager->setMute(true);
  EXPECT_FLOAT_EQ(music->audioSourcePlayer()->volume(), 0.0f);
  music->setVolume(0.2f);  // stored while muted
  EXPECT_FLOAT_EQ(music->audioSourcePlayer()->volume(), 0.0f);
  manager->setMute(false);
  EXPECT_FLOAT_EQ(music->audioSourcePlayer()->volume(), 0.2f);
}

TEST_F(AudioManagerTest, VolumeSetBeforeLoadingIsAppliedAtTheFirstLoad) {
  music->setVolume(0.3f);
  EXPECT_FLOAT_EQ(music->volume(), 0.3f);
  // The first load makes the player and hands it the 0.3 the channel stored.
  manager->preloadBackgroundMusic(tone(dir, "m.wav", 0.5));
  ASSERT_NE(music->audioSourcePlayer(), nullptr);
  EXPECT_FLOAT_EQ(music->audioSourcePlayer()->volume(), 0.3f);
  EXPECT_FALSE(manager->isBackgroundMusicPlaying()) << "preloading does not play";
  manager->resumeBackgroundMusic();
  EXPECT_TRUE(manager->isBackgroundMusicPlaying());
}

// Counts file changes told to a channel's delegate.
class ChannelWatcher : public CDLongAudioSourceDelegate {
 public:
  void cdAudioSourceFileDidChange(CDLongAudioSource*) override { ++fileChanges; }
  int fileChanges = 0;
};

TEST_F(AudioManagerTest, SameFileRestartsOnItsPlayerAndAnotherFileReplacesIt) {
  const std::string first = tone(dir, "a.wav", 3.0);
  const std::string second = tone(dir, "b.wav", 3.0);
  CDLongAudioSource* channel = manager->audioSourceForChannel(1);
  ChannelWatcher watcher;
  // The watcher counts the file changes channel 1 reports, loaded through audioSourceLoad rather
  // than the music calls.
  channel->setDelegate(&watcher);

  manager->audioSourceLoad(first, 1);
  channel->play();
  // Held by a Ref so the first player outlives its replacement and can still be asked for its
  // delegate.
  Ref<MusicPlayer> player(channel->audioSourcePlayer());
  ASSERT_TRUE(waitPumping([&] { return channel->currentTimeOfBackgroundMusic() > 0.2f; }));
  // Loading the same path again keeps the player, pauses and rewinds it, and still counts as a
  // file change.
  manager->audioSourceLoad(first, 1);
  EXPECT_EQ(channel->audioSourcePlayer(), player.get());
  EXPECT_LT(channel->currentTimeOfBackgroundMusic(), 0.01f) << "loaded again: paused and rewound";
  EXPECT_FALSE(channel->isPlaying());
  EXPECT_EQ(watcher.fileChanges, 1);

  // A different path makes a new player, clears the old player's delegate and reports the second
  // change.
  EXPECT_EQ(manager->audioSourceLoad(second, 1), channel);
  EXPECT_NE(channel->audioSourcePlayer(), player.get());
  EXPECT_EQ(player->delegate(), nullptr) << "the old player is let go";
  EXPECT_EQ(channel->audioSourceFilePath(), second);
  EXPECT_EQ(watcher.fileChanges, 2);
  // Cleared before the watcher, a local, goes out of scope.
  channel->setDelegate(nullptr);

  manager->playBackgroundMusic(first, true);
  EXPECT_TRUE(manager->isBackgroundMusicPlaying());
  ASSERT_TRUE(waitPumping([&] { return manager->currentTimeOfBackgroundMusic() > 0.2f; }));
  // Started just before the second play, so the bound allows for music that keeps playing during
  // the call: with 0.05 s elapsed the time must be under 0.2 s.
  const Elapsed restarted;
  manager->playBackgroundMusic(first, true);
  EXPECT_TRUE(manager->isBackgroundMusicPlaying());
  EXPECT_LT(manager->currentTimeOfBackgroundMusic(), 0.15f + restarted.seconds()) << "restarted from the beginning";
}

TEST_F(AudioManagerTest, SeekingSetsAndReportsTheCurrentTime) {
  // A 13 s tone leaves room to seek to 12.5 s; while loaded but not playing the reported time is
  // exactly the one set.
  manager->preloadBackgroundMusic(tone(dir, "long.wav", 13.0));
  manager->setCurrentTimeOfBackgroundMusic(12.5f);
  EXPECT_FLOAT_EQ(manager->currentTimeOfBackgroundMusic(), 12.5f);
  const Elapsed resumed;
  manager->resumeBackgroundMusic();
  const float playing = manager->currentTimeOfBackgroundMusic();
  EXPECT_GE(playing, 12.5f);
  // The slack is 0.3 s past the seek point plus however long this thread waited since just before
  // the call.
  EXPECT_LT(playing, 12.8f + resumed.seconds());
  const Elapsed sought;
  manager->setCurrentTimeOfBackgroundMusic(2.0f);
  EXPECT_GE(manager->currentTimeOfBackgroundMusic(), 2.0f);
  EXPECT_LT(manager->currentTimeOfBackgroundMusic(), 2.3f + sought.seconds());
  const Elapsed rewound;
  manager->rewindBackgroundMusic();
  // Rewinding while playing keeps it playing, from near 0.
  EXPECT_LT(manager->currentTimeOfBackgroundMusic(), 0.3f + rewound.seconds());
  EXPECT_TRUE(manager->isBackgroundMusicPlaying());
}

TEST_F(AudioManagerTest, PauseKeepsThePositionAndResumeGoesOnFromIt) {
  manager->playBackgroundMusic(tone(dir, "m.wav", 3.0), true);
  ASSERT_TRUE(waitPumping([&] { return manager->currentTimeOfBackgroundMusic() > 0.3f; }));
  manager->pauseBackgroundMusic();
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
  const float paused = manager->currentTimeOfBackgroundMusic();
  // Real time passes while paused; the reported time must not move at all.
  sleepFor(0.15);
  EXPECT_FLOAT_EQ(manager->currentTimeOfBackgroundMusic(), paused);
  const Elapsed resumed;
  manager->resumeBackgroundMusic();
  EXPECT_TRUE(manager->isBackgroundMusicPlaying());
  EXPECT_GE(manager->currentTimeOfBackgroundMusic(), paused);
  EXPECT_LT(manager->currentTimeOfBackgroundMusic(), paused + 0.15f + resumed.seconds());
  manager->stopBackgroundMusic();
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
}

TEST_F(AudioManagerTest, PlayingOnceFinishesAndTellsTheListenerOnTheMainThread) {
  Ref<CompletionListener> listener = adopt(new CompletionListener());
  manager->setBackgroundMusicCompletionListener(listener, CB_SEL(CompletionListener, finished));
  // A 0.2 s tone played once, so the listener is called when it ends.
  manager->playBackgroundMusic(tone(dir, "short.wav", 0.2), false);
  EXPECT_TRUE(manager->isBackgroundMusicPlaying());
  ASSERT_TRUE(waitPumping([&] { return listener->calls.load() > 0; }));
  // Waits and runs the loop again to show that no second call arrives.
  sleepFor(0.1);
  RunLoop::main().runOnce();
  EXPECT_EQ(listener->calls.load(), 1);
  EXPECT_TRUE(listener->onMainThread.load());
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
  // A finished piece reports not playing and time 0.
  EXPECT_FLOAT_EQ(manager->currentTimeOfBackgroundMusic(), 0.0f);
}

TEST_F(AudioManagerTest, LoopingForeverOutlastsTheFileAndLoopOffEndsIt) {
  Ref<CompletionListener> listener = adopt(new CompletionListener());
  manager->setBackgroundMusicCompletionListener(listener, CB_SEL(CompletionListener, finished));
  manager->playBackgroundMusic(tone(dir, "short.wav", 0.2), true);
  float latest = 0.0f;
  for (int i = 0; i < 30; ++i) {  // 0.6 s: three passes
    sleepFor(0.02);
    RunLoop::main().runOnce();
    latest = manager->currentTimeOfBackgroundMusic();
    // Every sample stays within one file length, 0.2 s plus 1 ms, so the time wraps at each pass
    // rather than running past the end, and the listener hears nothing.
    EXPECT_LT(latest, 0.2f + 1e-3f);
  }
  EXPECT_TRUE(manager->isBackgroundMusicPlaying());
  EXPECT_EQ(listener->calls.load(), 0);

  // Turning looping off mid-play lets the current pass end normally, so the listener fires within
  // 2 s.
  manager->setBackgroundMusicLoop(false);
  ASSERT_TRUE(waitPumping([&] { return listener->calls.load() > 0; }, 2.0)) << "ends with this pass";
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
}

TEST_F(AudioManagerTest, InterruptionPausesTheMusicAndTheEffectsAndTheEndRestoresBoth) {
  manager->playBackgroundMusic(tone(dir, "m.wav", 3.0), true);
  // The session is made active first so the interruption has something to take down.
  ASSERT_TRUE(manager->audioSessionSetActive(true));
  // Beginning an interruption deactivates the session, clears the current OpenAL context and stops
  // the music; ending it brings all three back.
  session.beginInterruption();
  EXPECT_TRUE(manager->interrupted());
  EXPECT_FALSE(manager->audioSessionActive());
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());

  session.endInterruption();
  EXPECT_FALSE(manager->interrupted());
  EXPECT_TRUE(manager->audioSessionActive());
  EXPECT_EQ(alcGetCurrentContext(), manager->soundEngine()->openALContext());
  EXPECT_TRUE(manager->isBackgroundMusicPlaying()) << "the channel plays again after the interruption";
}

// The output device going away is an interruption like any other: the same
// recovery brings the music and the effects back with it.
TEST_F(AudioManagerTest, ALostOutputDeviceInterruptsUntilItIsBack) {
  // The probe's two callbacks read these locals: the first reports whether the device is
  // connected, the second counts reset attempts and returns whether a reset works.
  bool connected = true;
  int reconnects = 0;
  bool reconnectWorks = false;
  CDAudioManager::setOutputDeviceProbe({[&] { return connected; }, [&] {
                                          ++reconnects;
                                          return reconnectWorks;
                                        }});
  manager->playBackgroundMusic(tone(dir, "m.wav", 3.0), true);
  ASSERT_TRUE(manager->audioSessionSetActive(true));
  // Each step sets the device state, runs one check and expects the interruption, the music, the
  // context and the reset count to agree. A reset is tried only when a check finds the device
  // still missing after an earlier check lost it: the third step counts one failed reset, the
  // fourth a working one, and the last two add none.
  const struct {
    const char* what;
    bool connected, reconnectWorks;
    bool interrupted;
    int reconnects;
  } steps[] = {
      {"there", true, false, false, 0},
      {"lost", false, false, true, 0},
      {"still lost, reset fails", false, false, true, 1},
      {"reset brings it back", false, true, false, 2},
      {"lost again", false, false, true, 2},
      {"back by itself", true, false, false, 2},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    connected = step.connected;
    reconnectWorks = step.reconnectWorks;
    manager->checkOutputDevice();
    EXPECT_EQ(manager->interrupted(), step.interrupted);
    EXPECT_EQ(session.isInterrupted(), step.interrupted);
    EXPECT_EQ(manager->isBackgroundMusicPlaying(), !step.interrupted);
    EXPECT_EQ(alcGetCurrentContext() != nullptr, !step.interrupted);
    EXPECT_EQ(reconnects, step.reconnects);
  }
  // An empty probe leaves the default check, under which the null output counts as present and the
  // interruption ends.
  CDAudioManager::setOutputDeviceProbe({});
  manager->checkOutputDevice();  // the null output is there
  EXPECT_FALSE(manager->interrupted());
}

TEST_F(AudioManagerTest, ReactivationRetriesWithTheInjectedWait) {
  // In the table, 0 refusals take one attempt and no wait; 3 take 4 attempts and 3 waits; 100 stop
  // at 11 attempts and 10 waits of 0.5 s, leaving the session inactive.
  struct Row {
    int failures;
    int attempts;
    int waits;
    bool active;
  } rows[] = {{0, 1, 0, true}, {3, 4, 3, true}, {100, 11, 10, false}};
  for (const Row& row : rows) {
    std::vector<double> waits;
    // The injected wait only records its argument, so the retries take no real time.
    CDAudioManager::setActivationRetryWait([&](double seconds) { waits.push_back(seconds); });
    session.beginInterruption();
    session.failActivations = row.failures;
    session.activationAttempts = 0;
    session.endInterruption();
    EXPECT_EQ(session.activationAttempts, row.attempts) << row.failures;
    EXPECT_EQ(static_cast<int>(waits.size()), row.waits) << row.failures;
    for (double w : waits) EXPECT_EQ(w, 0.5);
    EXPECT_EQ(manager->audioSessionActive(), row.active);
    EXPECT_EQ(alcGetCurrentContext(), manager->soundEngine()->openALContext()) << "restored regardless";
    // After the last row 89 refusals would remain; clearing them lets the teardown's activations
    // succeed.
    session.failActivations = 0;
  }
}

TEST_F(AudioManagerTest, APlayThatFindsNoContextDuringAnInterruptionBringsItBack) {
  CDSoundEngine* engine = manager->soundEngine();
  std::vector<int16_t> pcm(2205, 0);
  // 2205 silent 16-bit mono samples are 4410 bytes, loaded at 22050 Hz into buffer 0.
  ASSERT_TRUE(engine->loadBufferFromData(0, pcm.data(), AL_FORMAT_MONO16, 4410, 22050));
  manager->audioSessionInterrupted();
  ASSERT_EQ(alcGetCurrentContext(), nullptr);
  // With no current context the play is refused with kSoundNoSource, yet that attempt ends the
  // interruption and restores the context, so the second play gets a source.
  EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, false), kSoundNoSource);
  EXPECT_FALSE(manager->interrupted());
  EXPECT_EQ(alcGetCurrentContext(), engine->openALContext());
  const ALuint again = engine->playSound(0, 0, 1, 0, 1, false);
  EXPECT_NE(again, kSoundNoSource);
  EXPECT_NE(again, kSoundNotPlayed);
}

TEST_F(AudioManagerTest, ResigningStopsMusicAndBecomingActiveResumesWhatPlayed) {
  manager->setResignBehavior(kCDResignStopAndResume, true);
  manager->setResignBehavior(kCDResignStopAndResume, true);  // observes once
  // Playback mode makes the category change visible: resigning drops the session to ambient and
  // becoming active brings playback back.
  manager->setMode(kCDModePlayback);
  manager->playBackgroundMusic(tone(dir, "m.wav", 3.0), true);
  ASSERT_TRUE(waitPumping([&] { return manager->currentTimeOfBackgroundMusic() > 0.2f; }));

  NotificationCenter::defaultCenter().postNotificationName(kAppWillResignActiveNotification, nullptr);
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
  EXPECT_EQ(session.category(), kAudioSessionCategoryAmbient);
  const float stoppedAt = manager->currentTimeOfBackgroundMusic();
  NotificationCenter::defaultCenter().postNotificationName(kAppDidBecomeActiveNotification, nullptr);
  EXPECT_EQ(session.category(), kAudioSessionCategoryPlayback) << "the mode's category comes back";
  EXPECT_TRUE(manager->isBackgroundMusicPlaying());
  EXPECT_GE(manager->currentTimeOfBackgroundMusic(), stoppedAt);

  // Music paused before resigning is not resumed on becoming active.
  manager->pauseBackgroundMusic();
  NotificationCenter::defaultCenter().postNotificationName(kAppWillResignActiveNotification, nullptr);
  NotificationCenter::defaultCenter().postNotificationName(kAppDidBecomeActiveNotification, nullptr);
  EXPECT_FALSE(manager->isBackgroundMusicPlaying()) << "paused music stays paused";

  manager->resumeBackgroundMusic();
  // Termination stops music that was playing.
  NotificationCenter::defaultCenter().postNotificationName(kAppWillTerminateNotification, nullptr);
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
}

TEST_F(AudioManagerTest, ResignBehaviour2StopsAndDoesNotResume) {
  manager->setResignBehavior(kCDResignStop, false);
  manager->playBackgroundMusic(tone(dir, "m.wav", 3.0), true);
  NotificationCenter::defaultCenter().postNotificationName(kAppWillResignActiveNotification, nullptr);
  EXPECT_TRUE(manager->isBackgroundMusicPlaying()) << "not observing without autoHandle";
  // Called directly, the handlers stop the music, and with kCDResignStop becoming active does not
  // resume it.
  manager->applicationWillResignActive();
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
  manager->applicationDidBecomeActive();
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
}

TEST_F(AudioManagerTest, AMusicFileThatCannotBeOpenedLeavesTheChannelQuiet) {
  ChannelWatcher watcher;
  music->setDelegate(&watcher);  // the manager's own delegate role is not needed here
  // A missing file leaves the channel in state 1 with no player; pausing and setting the volume
  // then run with no player and report no file change.
  manager->playBackgroundMusic(dir.file("missing.mp3"), true);
  EXPECT_EQ(music->state(), 1);
  EXPECT_EQ(music->audioSourcePlayer(), nullptr);
  EXPECT_FALSE(manager->isBackgroundMusicPlaying());
  // Its time still runs, on the wall clock, for scenes timed by the music.
  EXPECT_LT(manager->currentTimeOfBackgroundMusic(), 0.5f);
  manager->pauseBackgroundMusic();
  music->setVolume(0.5f);
  EXPECT_EQ(watcher.fileChanges, 0);
  // The channel's delegate goes back to the manager before the watcher leaves scope.
  music->setDelegate(manager);
}

// ---------------------------------------------------------------------------

TEST(AudioManagerLifecycle, CreatedAsynchronouslyOnceAndAnnounced) {
  // Creation can be seen only once per process, so a manager made by an earlier case skips this
  // one.
  if (CDAudioManager::sharedManagerState() != kCDManagerNotCreated) GTEST_SKIP() << "needs a fresh process";
  std::atomic<int> announced{0};
  std::atomic<bool> offMainThread{false};
  const std::thread::id mainThread = std::this_thread::get_id();
  const uint64_t token = NotificationCenter::defaultCenter().addObserver(
      kCDN_AudioManagerInitialised, nullptr, [&](Notification*) {
        offMainThread = std::this_thread::get_id() != mainThread;
        ++announced;
      });
  CDAudioManager::initAsynchronously(kCDModePlayback);
  CDAudioManager::initAsynchronously(kCDModeSoloAmbient);  // already under way: ignored
  CDAudioManager* manager = CDAudioManager::sharedManager();  // waits on the class lock or makes it
  // After the announcement arrives, a further 0.05 s shows that no second one follows.
  ASSERT_TRUE(test::waitUntil([&] { return announced.load() > 0; }));
  EXPECT_EQ(CDAudioManager::sharedManager(), manager);
  EXPECT_EQ(manager->mode(), kCDModePlayback);
  EXPECT_EQ(CDAudioManager::sharedManagerState(), kCDManagerCreated);
  sleepFor(0.05);
  EXPECT_EQ(announced.load(), 1);
  NotificationCenter::defaultCenter().removeObserverToken(token);
  CDAudioManager::end();
  EXPECT_EQ(CDAudioManager::sharedManagerState(), kCDManagerCreated) << "end leaves the state";
  // The configured mode outlives the manager: the next cases of this
  // process get the default one again.
  CDAudioManager::configure(kCDModeAmbient);
}

TEST(MusicPlayerTest, PlayersNeedAReadableFileAndAnOutput) {
  TempDir dir;
  ToneLayout three;
  three.channels = 3;
  // A three-channel file is refused, as are a missing file and an empty path.
  EXPECT_EQ(MusicPlayer::playerWithContentsOfFile(test::writeTone(dir, "three.wav", three)), nullptr);
  EXPECT_EQ(MusicPlayer::playerWithContentsOfFile(dir.file("missing.ogg")), nullptr);
  EXPECT_EQ(MusicPlayer::playerWithContentsOfFile(""), nullptr);

  // With no context a mono file still opens, reports its 0.5 s and seeks, but cannot prepare or
  // play; a seek to 9.0 gives 0.5.
  ASSERT_EQ(alcGetCurrentContext(), nullptr) << "no engine exists in this test";
  MusicPlayer* player = MusicPlayer::playerWithContentsOfFile(tone(dir, "m.wav", 0.5));
  ASSERT_NE(player, nullptr);
  EXPECT_DOUBLE_EQ(player->duration(), 0.5);
  EXPECT_FALSE(player->prepareToPlay());
  EXPECT_FALSE(player->play());
  EXPECT_FALSE(player->isPlaying());
  player->setCurrentTime(0.25);
  EXPECT_DOUBLE_EQ(player->currentTime(), 0.25);
  player->setCurrentTime(9.0);
  EXPECT_DOUBLE_EQ(player->currentTime(), 0.5) << "clamped to the file";
}

// Interruptions reach players from the session's thread while their owners
// release them on another: a player is either kept alive for the call or
// skipped, never used while it is destroyed.
TEST(MusicPlayerTest, InterruptionsRaceWithPlayersGoingAway) {
  TempDir dir;
  const std::string file = tone(dir, "m.wav", 0.1);
  std::atomic<bool> stop{false};
  std::thread interrupter([&] {
    while (!stop.load()) {
      MusicPlayer::interruptAll();
      MusicPlayer::endInterruptionAll();
    }
  });
  for (int i = 0; i < 200; ++i) {
    // Each of 200 players is made and dropped at once, while the other thread interrupts and ends
    // interruptions on all players in a loop.
    Ref<MusicPlayer> player = adopt(new MusicPlayer());
    ASSERT_TRUE(player->initWithContentsOfFile(file));
    // Dropping the last reference here is what races with the interrupter's walk over live
    // players.
    player = nullptr;
  }
  stop.store(true);
  interrupter.join();
}

TEST(MusicPlayerTest, CompletionGoesThroughTheInstalledDispatcher) {
  // The manager's own timers (the output device's check) run on the main run
  // loop too: on a manual clock they wait for the test, however long a busy
  // machine takes to play the piece.
  test::ScopedManualClock clock;
  // Outside the fixture, the manager is made with no shared session installed.
  AudioSession::setSharedInstance(nullptr);
  CDAudioManager* manager = CDAudioManager::sharedManager();
  std::vector<MusicPlayer::Task> delivered;
  std::mutex deliveredLock;
  // The dispatcher only queues each completion task, under a lock since another thread fills the
  // vector while the test polls, so the test decides when tasks run.
  MusicPlayer::setMainThreadDispatcher([&](MusicPlayer::Task task) {
    std::lock_guard<std::mutex> lock(deliveredLock);
    delivered.push_back(std::move(task));
  });
  Ref<CompletionListener> listener = adopt(new CompletionListener());
  manager->setBackgroundMusicCompletionListener(listener, CB_SEL(CompletionListener, finished));
  TempDir dir;
  manager->playBackgroundMusic(tone(dir, "short.wav", 0.1), false);
  ASSERT_TRUE(test::waitUntil([&] {
    std::lock_guard<std::mutex> lock(deliveredLock);
    return !delivered.empty();
  }));
  // Nothing went to the main run loop, and the listener runs only once the queued tasks are run by
  // hand.
  EXPECT_EQ(RunLoop::main().runOnce(), 0u) << "the main run loop is not used";
  EXPECT_EQ(listener->calls.load(), 0);
  for (MusicPlayer::Task& task : delivered) task();
  EXPECT_EQ(listener->calls.load(), 1);
  // Cleared so later completions are not pushed into this case's vector after it is gone.
  MusicPlayer::setMainThreadDispatcher(nullptr);
  CDAudioManager::end();
}

}  // namespace
}  // namespace cb

namespace cb {
namespace {

// Headless, the process runs on a manual wall clock that the frames move: the
// music's time moves with it, exactly, whether the music plays on an output,
// or could not be loaded at all.
TEST_F(AudioManagerTest, OnAManualClockTheMusicTimeMovesWithTheFramesEvenWithoutTheFile) {
  // The manual clock starts at 100 s; the music's time is counted from when play begins, not from
  // the clock's origin.
  ManualWallClock wall(100.0);
  WallClock::setCurrent(&wall);
  struct Row {
    const char* name;
    std::string file;
  };
  // Each row plays for 60 steps of 1/60 s, reaching 1.0 s, pauses through 5 s, seeks to 21.3 s and
  // runs 0.5 s more to reach 21.8 s, for a loaded file and a missing one alike.
  const Row rows[] = {
      {"loaded", tone(dir, "clocked.wav", 30.0)},
      {"missing", (std::string(dir.path()) + "/no-such-music.wav")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    manager->playBackgroundMusic(r.file, true);
    for (int f = 0; f < 60; ++f) wall.advance(1.0 / 60);
    EXPECT_NEAR(manager->currentTimeOfBackgroundMusic(), 1.0f, 1e-3f);
    manager->pauseBackgroundMusic();
    wall.advance(5.0);
    EXPECT_NEAR(manager->currentTimeOfBackgroundMusic(), 1.0f, 1e-3f) << "paused, it stands";
    manager->setCurrentTimeOfBackgroundMusic(21.3f);
    manager->resumeBackgroundMusic();
    wall.advance(0.5);
    EXPECT_NEAR(manager->currentTimeOfBackgroundMusic(), 21.8f, 1e-3f);
    manager->stopBackgroundMusic();
  }
  // Clears the process's clock, which would otherwise point at this local after the case.
  WallClock::setCurrent(nullptr);
}

}  // namespace
}  // namespace cb
