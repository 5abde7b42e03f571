// What the mixer actually wrote: OpenAL's wave writer records the output to
// a file, in which an effect's tone and the music's tone must both be heard,
// and a piece told to stop looping is heard once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "audio/CDAudioManager.h"
#include "audio/SimpleAudioEngine.h"
#include "platform/foundation/RunLoop.h"
#include "tests/audio/AudioFixtures.h"

namespace cb {
namespace {

// OpenAL reads its configuration once, at its first call: every case records
// into the same file, which closing the device completes and the next device
// opened starts afresh.
class WaveOutput {
 public:
  static WaveOutput& shared() {
    static WaveOutput output;
    return output;
  }
  // The left channel of what was mixed since the device opened; read after
  // the device is closed.
  std::vector<double> left(int* rate) const {
    SF_INFO info{};
    SNDFILE* file = sf_open(path_.c_str(), SFM_READ, &info);
    if (!file) return {};
    std::vector<double> interleaved(static_cast<size_t>(info.frames) * info.channels);
    sf_readf_double(file, interleaved.data(), info.frames);
    sf_close(file);
    std::vector<double> out(static_cast<size_t>(info.frames));
    for (size_t i = 0; i < out.size(); ++i) out[i] = interleaved[i * info.channels];
    *rate = info.samplerate;
    return out;
  }
  const std::string& path() const { return path_; }

 private:
  WaveOutput() : path_(dir_.file("mixed.wav")) {
    const std::string config = dir_.file("alsoft.conf");
    std::ofstream(config) << "[general]\ndrivers = wave\n[wave]\nfile = " << path_ << "\n";
    setenv("ALSOFT_DRIVERS", "wave", 1);
    setenv("ALSOFT_CONF", config.c_str(), 1);
  }
  test::TempDir dir_;
  std::string path_;
};

// Power of one frequency in a run of samples (Goertzel).
double tonePower(const std::vector<double>& samples, size_t begin, size_t end, double frequency, double rate) {
  const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / rate);
  double previous = 0.0, beforePrevious = 0.0;
  for (size_t i = begin; i < end; ++i) {
    const double current = samples[i] + coefficient * previous - beforePrevious;
    beforePrevious = previous;
    previous = current;
  }
  return previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
}

// A tone counts as heard when it stands this far above a frequency nobody
// played; leakage of a clean sine into a distant bin stays far below it.
constexpr double kHeardRatio = 1000.0;

TEST(OutputTest, EffectAndMusicTonesReachTheMixedOutput) {
  // OpenAL reads its configuration at its first call, which is still ahead.
  WaveOutput& output = WaveOutput::shared();
  test::TempDir dir;

  test::ToneLayout effect;
  effect.sampleRate = 44100;
  effect.frames = 44100 * 3 / 10;
  effect.frequency = 440.0;
  const std::string effectFile = test::writeTone(dir, "effect.wav", effect);
  test::ToneLayout song = effect;
  song.frequency = 880.0;
  const std::string musicFile = test::writeTone(dir, "song.wav", song);

  SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
  const ALuint source = audio->playEffect(effectFile);
  ASSERT_NE(source, kSoundNotPlayed);
  ASSERT_NE(source, kSoundNoSource);
  ASSERT_TRUE(test::waitUntil([&] {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_STOPPED;
  }));

  // Effects silenced: the music mixes apart from the effects' gain.
  audio->setEffectsVolume(0.0f);
  audio->playBackgroundMusic(musicFile, false);
  ASSERT_TRUE(audio->isBackgroundMusicPlaying());
  ASSERT_TRUE(test::waitUntil([&] { return !audio->isBackgroundMusicPlaying(); }));
  test::waitUntil([] { return false; }, 0.1);  // let the last period reach the file
  SimpleAudioEngine::end();                    // closing the device completes the file

  int samplerate = 0;
  const std::vector<double> left = output.left(&samplerate);
  ASSERT_GT(left.size(), static_cast<size_t>(samplerate / 2)) << "at least half a second was mixed";

  const double rate = samplerate;
  const double silence = tonePower(left, 0, left.size(), 1500.0, rate) + 1e-12;
  EXPECT_GT(tonePower(left, 0, left.size(), 440.0, rate), kHeardRatio * silence) << "the effect";
  EXPECT_GT(tonePower(left, 0, left.size(), 880.0, rate), kHeardRatio * silence) << "the music";

  // The effect came first, the music after it.
  const size_t window = static_cast<size_t>(rate / 10);
  size_t loudest440 = 0, loudest880 = 0;
  double best440 = 0, best880 = 0;
  for (size_t at = 0; at + window <= left.size(); at += window) {
    const double p440 = tonePower(left, at, at + window, 440.0, rate);
    const double p880 = tonePower(left, at, at + window, 880.0, rate);
    if (p440 > best440) best440 = p440, loudest440 = at;
    if (p880 > best880) best880 = p880, loudest880 = at;
  }
  EXPECT_LT(loudest440, loudest880);
}

class CompletionListener : public Object {
  CB_OBJECT(CompletionListener)
 public:
  void finished() { ++calls; }
  std::atomic<int> calls{0};
};

// Looping switched off right after the music starts, while repeats of it are
// already queued: the piece is heard once, and then its end is announced.
// Measured in what was mixed, so a slow machine's late wake-ups (silence
// between queued buffers, a late announcement) change nothing.
TEST(OutputTest, LoopOffRightAfterPlayStopsAtTheEndInsteadOfLooping) {
  WaveOutput& output = WaveOutput::shared();
  test::TempDir dir;
  test::ToneLayout layout;
  layout.sampleRate = 8000;
  layout.frames = 4000;  // half a second: a pass and its repeats fit in the player's first buffers
  const std::string file = test::writeTone(dir, "short.wav", layout);

  CDAudioManager* manager = CDAudioManager::sharedManager();
  Ref<CompletionListener> listener = adopt(new CompletionListener());
  manager->setBackgroundMusicCompletionListener(listener, CB_SEL(CompletionListener, finished));
  manager->playBackgroundMusic(file, true);
  manager->setBackgroundMusicLoop(false);
  ASSERT_TRUE(test::waitUntil([&] { return listener->calls.load() > 0; }, 30.0, [] { RunLoop::main().runOnce(); }))
      << "the end of the piece was announced";
  CDAudioManager::end();  // closing the device completes the file

  int rate = 0;
  const std::vector<double> left = output.left(&rate);
  ASSERT_GT(rate, 0);
  // A sine of amplitude A carries A^2/2 per sample: the energy over that
  // tells how many samples of the tone were mixed, gaps or not.
  double peak = 0, energy = 0;
  for (double v : left) {
    peak = std::max(peak, std::fabs(v));
    energy += v * v;
  }
  ASSERT_GT(peak, 0.0) << "the music was heard";
  const double heardSeconds = energy / (peak * peak / 2) / rate;
  EXPECT_NEAR(heardSeconds, 0.5, 0.05) << "one pass, not two";
  EXPECT_EQ(listener->calls.load(), 1);
}

}  // namespace
}  // namespace cb
