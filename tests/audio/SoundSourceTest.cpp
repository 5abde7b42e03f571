/*
 * Exercises the audio layer through its public calls: the float curves behind the property
 * modifiers, the group that passes mute and enable switches on to its members, and the sound
 * sources that a live sound engine hands out. Each fixture test builds a fresh engine, loads sound
 * 0 as a buffer of constant 16-bit mono samples, and asks the engine for a source with that sound
 * attached. Values are read both through the source's accessors and straight from OpenAL, so the
 * stored setting can be told apart from what the device holds. Ownership is tested by dropping
 * references inside AutoreleasePool scopes, so the engine is free to reuse the sources.
 */
#include <gtest/gtest.h>

#include "audio/CDAudioManager.h"
#include "audio/CDPropertyModifier.h"
#include "audio/CDSoundEngine.h"
#include "audio/CDSoundSource.h"

namespace cb {
namespace {

// Each row pins one point of a curve. A tolerance of 0 makes EXPECT_NEAR demand an exact result.
// For example, linear 0 to 10 at t 0.25 must give 2.5, and at t 1.5 it must stop at the end value,
// 10. The exponential rows treat a start at or above the end as falling. Types 7 and -1 must give
// 0 before t reaches 1, and the end value at t 1.
TEST(FloatInterpolatorTest, CurvesByType) {
  struct Row {
    int32_t type;
    float start, end, t, expected, tolerance;
  } rows[] = {
      {kCDInterpolationLinear, 0, 10, 0.25f, 2.5f, 0},
      {kCDInterpolationLinear, 0, 10, 1.5f, 10, 0},
      {kCDInterpolationLinear, 4, 2, 0.5f, 3, 0},
      {kCDInterpolationSCurve, 0, 1, 0.5f, 0.5f, 0},
      {kCDInterpolationSCurve, 0, 1, 0.25f, 0.15625f, 0},
      {kCDInterpolationExponential, 1, 0, 0.1f, 0.5f, 1e-6f},
      {kCDInterpolationExponential, 1, 0, 0.0f, 1.0f, 0},
      {kCDInterpolationExponential, 2, 2, 0.3f, 2.0f, 0},  // flat counts as falling
      {kCDInterpolationExponential, 0, 1, 0.0f, 0.0f, 0},
      {kCDInterpolationExponential, 0, 1, 0.9f, 0.499f, 1e-6f},
      {kCDInterpolationExponential, 0, 1, 1.0f, 1.0f, 0},
      {7, 3, 5, 0.5f, 0.0f, 0},  // unknown type
      {7, 3, 5, 1.0f, 5.0f, 0},
      {-1, 3, 5, 0.0f, 0.0f, 0},
  };
  for (const Row& row : rows) {
    // A fresh curve for each row, so no state carries over from the previous type.
    Ref<CDFloatInterpolator> curve = adopt(new CDFloatInterpolator());
    curve->init(row.type, row.start, row.end);
    EXPECT_NEAR(curve->interpolate(row.t), row.expected, row.tolerance)
        << "type " << row.type << " from " << row.start << " to " << row.end << " at " << row.t;
  }
}

// A member that counts the switches it receives.
class RecordingMember : public Object, public CDAudioInterruptProtocol {
  // Records how often each setter is called, so the group test can tell a real change that was
  // passed on from a repeated one that was dropped.
  CB_OBJECT(RecordingMember)
 public:
  bool mute() const override { return mute_; }
  void setMute(bool value) override {
    mute_ = value;
    ++muteCalls;
  }
  bool enabled() const override { return enabled_; }
  void setEnabled(bool value) override {
    enabled_ = value;
    ++enableCalls;
  }
  // Public counters that the test reads after each group call.
  int muteCalls = 0;
  int enableCalls = 0;

 private:
  bool mute_ = false;
  // Starts enabled and unmuted, so that a group which sets its own state on a new member shows up
  // in these fields.
  bool enabled_ = true;
};

TEST(InterruptTargetGroupTest, PassesChangesOnceAndStartsNewMembersWithTheGroupState) {
  Ref<CDAudioInterruptTargetGroup> group = adopt(new CDAudioInterruptTargetGroup());
  group->init();
  Ref<RecordingMember> first = adopt(new RecordingMember());
  group->addAudioInterruptTarget(first);
  // A plain string does not implement the interrupt protocol, so the group must ignore it and its
  // count must stay at 1.
  group->addAudioInterruptTarget(String::string("not a member"));
  EXPECT_EQ(group->count(), 1u);
  // One reference is the test's `first` and the other is held by the group.
  EXPECT_EQ(first->retainCount(), 2u) << "the group retains its members";

  // Adding a member may already have called setMute on it, so counting starts from here.
  const int callsAfterAdding = first->muteCalls;
  group->setMute(true);
  // The same value a second time must not reach the member: the check below allows exactly one
  // more call.
  group->setMute(true);
  EXPECT_TRUE(first->mute());
  EXPECT_EQ(first->muteCalls, callsAfterAdding + 1);

  Ref<RecordingMember> late = adopt(new RecordingMember());
  group->addAudioInterruptTarget(late);
  EXPECT_TRUE(late->mute()) << "a member added after muting starts muted";

  group->setEnabled(false);
  EXPECT_FALSE(first->enabled());
  EXPECT_FALSE(late->enabled());

  Ref<RecordingMember> lookalike = adopt(new RecordingMember());
  group->removeAudioInterruptTarget(lookalike);  // not a member: nothing happens
  group->removeAudioInterruptTarget(first);
  EXPECT_EQ(group->count(), 1u);
  group->setMute(false);
  EXPECT_TRUE(first->mute()) << "removed members are left alone";
  EXPECT_FALSE(late->mute());
}

// Builds a modifier of the given type on `target`. It returns null when init refuses the target,
// which is how the refusal checks at the end of the modifier test read the result.
template <class Modifier>
Ref<CDPropertyModifier> make(Object* target, float from, float to) {
  Ref<Modifier> modifier = adopt(new Modifier());
  return modifier->init(target, kCDInterpolationLinear, from, to) ? Ref<CDPropertyModifier>(modifier) : nullptr;
}

class SoundSourceTest : public testing::Test {
 protected:
  // Setup fails the test when there is no working audio device. Sound 0 gets 22050 samples of
  // value 1000 at 44100 Hz.
  void SetUp() override {
    engine = adopt(new CDSoundEngine());
    engine->init();
    ASSERT_TRUE(engine->functioning());
    std::vector<int16_t> pcm(22050, 1000);
    ASSERT_TRUE(engine->loadBufferFromData(0, pcm.data(), AL_FORMAT_MONO16, 44100, 22050));
  }
  CDSoundSource* source() {
    // Sound 0 in group 0. EXPECT_NE records a failure but still returns the null, so callers that
    // go on to use the source assert first.
    CDSoundSource* s = engine->soundSourceForSound(0, 0);
    EXPECT_NE(s, nullptr);
    return s;
  }
  static float alGain(CDSoundSource* s) {
    // Starts at -1, outside every gain the tests expect, so an unread value cannot pass as 0 or
    // 0.3.
    float gain = -1;
    alGetSourcef(s->sourceId(), AL_GAIN, &gain);
    return gain;
  }

  Ref<CDSoundEngine> engine;
};

TEST_F(SoundSourceTest, StartsWithNeutralSettingsAndTheSoundAttached) {
  CDSoundSource* s = source();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->soundId(), 0);
  EXPECT_FLOAT_EQ(s->pitch(), 1.0f);
  EXPECT_FLOAT_EQ(s->pan(), 0.0f);
  EXPECT_FLOAT_EQ(s->gain(), 1.0f);
  EXPECT_FALSE(s->looping());
  // Unknown sound ids and group ids both give null rather than a source.
  EXPECT_FLOAT_EQ(s->durationInSeconds(), 1.0f);
  EXPECT_EQ(engine->soundSourceForSound(9, 0), nullptr) << "no sound loaded in id 9";
  EXPECT_EQ(engine->soundSourceForSound(0, 4), nullptr) << "no group 4";
}

TEST_F(SoundSourceTest, TransportAndSettings) {
  CDSoundSource* s = source();
  s->setLooping(true);
  s->setPan(0.4f);
  s->setPitch(0.5f);
  EXPECT_TRUE(s->looping());
  EXPECT_FLOAT_EQ(s->pan(), 0.4f);
  EXPECT_FLOAT_EQ(s->pitch(), 0.5f);
  EXPECT_TRUE(s->play());
  EXPECT_TRUE(s->isPlaying());
  EXPECT_TRUE(s->pause());
  EXPECT_FALSE(s->isPlaying());
  EXPECT_TRUE(s->rewind());
  EXPECT_TRUE(s->play());
  EXPECT_TRUE(s->stop());
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->lastError(), AL_NO_ERROR);

  // A disabled source refuses to play, and disabling a playing source stops it.
  s->setEnabled(false);
  EXPECT_FALSE(s->play());
  s->setEnabled(true);
  EXPECT_TRUE(s->play());
  s->setEnabled(false);
  EXPECT_FALSE(s->isPlaying()) << "disabling stops it";
}

TEST_F(SoundSourceTest, MutedSourceKeepsGainChangesForUnmuting) {
  CDSoundSource* s = source();
  // While muted, OpenAL holds 0 but setGain still stores the new value. Unmuting then applies the
  // stored 0.3, not the 0.8 set before muting.
  s->setGain(0.8f);
  s->setMute(true);
  EXPECT_FLOAT_EQ(alGain(s), 0.0f);
  s->setGain(0.3f);
  EXPECT_FLOAT_EQ(alGain(s), 0.0f);
  EXPECT_FLOAT_EQ(s->gain(), 0.3f);
  s->setMute(false);
  EXPECT_FLOAT_EQ(alGain(s), 0.3f);
}

TEST_F(SoundSourceTest, HeldSourceIsNeverTakenByPlaysUntilReleased) {
  Ref<CDSoundSource> held;
  {
    // Draining this pool drops the autoreleased reference that source() returned, so `held` is the
    // only reference the test keeps.
    AutoreleasePool pool;  // so that dropping `held` releases it for good
    held = source();
  }
  const ALuint heldName = held->sourceId();
  // Twice the engine's source count in plays: the held source must never be handed out, however
  // often the others are reused.
  for (int i = 0; i < 2 * CDSoundEngine::kMaxSources; ++i) {
    EXPECT_NE(engine->playSound(0, 0, 1, 0, 1, false), heldName);
  }
  held = nullptr;
  bool taken = false;
  // Once released, the held source must come back within one round over all sources.
  for (int i = 0; i < CDSoundEngine::kMaxSources && !taken; ++i) {
    taken = engine->playSound(0, 0, 1, 0, 1, false) == heldName;
  }
  EXPECT_TRUE(taken);
}

// A source given back while paused must play the next effect's sound, not
// resume the old one.
TEST_F(SoundSourceTest, APausedSourceGivenBackPlaysTheNewSound) {
  std::vector<int16_t> other(22050, -1000);
  ASSERT_TRUE(engine->loadBufferFromData(1, other.data(), AL_FORMAT_MONO16, 44100, 22050));
  const int groups[] = {1, 31};
  // Defines two source groups so that group 1 exists for the probe below.
  engine->defineSourceGroups(groups, 2);
  ALuint name = 0;
  {
    AutoreleasePool pool;
    Ref<CDSoundSource> s(source());
    name = s->sourceId();
    ASSERT_TRUE(s->play());
    // Leaving the scope drains the pool and releases the paused source back to the engine.
    ASSERT_TRUE(s->pause());
  }
  // The next play in group 0 must reuse that source, start it, and attach sound 1's buffer. The
  // buffer is compared with the one seen on a group 1 source that holds sound 1.
  EXPECT_EQ(engine->playSound(1, 0, 1, 0, 1, false), name);
  ALint buffer = 0;
  alGetSourcei(name, AL_BUFFER, &buffer);
  ALint playing = 0;
  alGetSourcei(name, AL_SOURCE_STATE, &playing);
  EXPECT_EQ(playing, AL_PLAYING);
  Ref<CDSoundSource> probe(engine->soundSourceForSound(1, 1));  // any source with sound 1 attached
  ASSERT_TRUE(probe);
  ALint soundOneBuffer = 0;
  alGetSourcei(probe->sourceId(), AL_BUFFER, &soundOneBuffer);
  EXPECT_EQ(buffer, soundOneBuffer);
}

TEST_F(SoundSourceTest, FaderDrivesGainAndStopsOnlyAtCompletion) {
  CDSoundSource* s = source();
  s->setLooping(true);
  ASSERT_TRUE(s->play());
  // Linear from 1 to 0, so modify(t) sets gain to 1 - t: 0.25 gives 0.75, and 0.5 gives 0.5.
  CDSoundSourceFader* fader = createAutoreleased<CDSoundSourceFader>(
      [&](CDSoundSourceFader* f) { return f->init(s, kCDInterpolationLinear, 1.0f, 0.0f); });
  ASSERT_NE(fader, nullptr);
  fader->setStopTargetWhenComplete(true);
  fader->modify(0.25f);
  EXPECT_FLOAT_EQ(s->gain(), 0.75f);
  // Just short of 1 the looping source must still be playing. Only t of exactly 1 counts as
  // completion and stops it.
  fader->modify(0.999f);
  EXPECT_TRUE(s->isPlaying());
  fader->modify(0.5f);  // going back is allowed
  EXPECT_FLOAT_EQ(s->gain(), 0.5f);
  fader->modify(1.0f);
  EXPECT_FLOAT_EQ(s->gain(), 0.0f);
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(SoundSourceTest, ModifiersDriveTheirPropertyAndRefuseOtherTargets) {
  CDSoundSource* s = source();
  Ref<CDPropertyModifier> panner = make<CDSoundSourcePanner>(s, -1.0f, 1.0f);
  Ref<CDPropertyModifier> bender = make<CDSoundSourcePitchBender>(s, 1.0f, 2.0f);
  Ref<CDPropertyModifier> engineFader = make<CDSoundEngineFader>(engine, 1.0f, 0.0f);
  Ref<CDLongAudioSource> channel = adopt(new CDLongAudioSource());
  channel->init();
  Ref<CDPropertyModifier> channelFader = make<CDLongAudioSourceFader>(channel, 0.0f, 1.0f);
  ASSERT_TRUE(panner && bender && engineFader && channelFader);

  // Each result is start + t·(end − start). Panner: -1 + 0.75·2 = 0.5. Bender: 1 + 0.5·1 = 1.5.
  // Engine fader: 1 − 0.5 = 0.5. Channel fader: 0 + 0.25 = 0.25.
  panner->modify(0.75f);
  bender->modify(0.5f);
  engineFader->modify(0.5f);
  channelFader->modify(0.25f);
  EXPECT_FLOAT_EQ(s->pan(), 0.5f);
  EXPECT_FLOAT_EQ(panner->_getTargetProperty(), 0.5f);
  EXPECT_FLOAT_EQ(s->pitch(), 1.5f);
  EXPECT_FLOAT_EQ(engine->masterGain(), 0.5f);
  EXPECT_FLOAT_EQ(channel->volume(), 0.25f);
  EXPECT_FLOAT_EQ(channelFader->_getTargetProperty(), 0.25f);

  // Start and end changes reach the curve.
  panner->setEndValue(0.0f);
  // The panner now runs from -1 to 0 on the S-curve. At t 0.5 the S-curve gives the midpoint, as
  // in the first test's row, so pan becomes -0.5.
  panner->setInterpolationType(kCDInterpolationSCurve);
  panner->modify(0.5f);
  EXPECT_FLOAT_EQ(s->pan(), -0.5f);
  EXPECT_EQ(panner->interpolationType(), kCDInterpolationSCurve);

  // init checks the target's type and rejects an engine, a sound source for the engine fader, and
  // null, so make returns null in each case.
  EXPECT_FALSE(make<CDSoundSourceFader>(engine, 0, 1)) << "an engine is not a sound source";
  EXPECT_FALSE(make<CDSoundEngineFader>(s, 0, 1));
  EXPECT_FALSE(make<CDLongAudioSourceFader>(nullptr, 0, 1));
  EXPECT_STREQ(engineFader->_allowableType(), "CDSoundEngine");
}

}  // namespace
}  // namespace cb
