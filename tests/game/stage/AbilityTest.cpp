// The bead abilities: the charge and run cycle of each, the turning points
// the delegate hears and when, the effect animations, fades, the repeat
// sound, the slowed world's ratio and making them by name.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "game/foundation/TrovServices.h"
#include "game/world/TrovAbility.h"
#include "tests/game/foundation/RecordingSound.h"
#include "tests/game/stage/AbilityFixture.h"

namespace cb {
namespace {

constexpr float kAbilityStep = 1.0f / 60;
constexpr const char* kRepeatFile = "Ability_Repeat.caf";

// Steps that a duration takes at 60 steps a second: sums of 1/60 may land a
// hair either side of the exact boundary.
testing::AssertionResult AboutSteps(int steps, float seconds) {
  // The duration is rounded to whole steps at 60 a second, and one extra step is allowed because
  // summed 1/60 steps can fall just short of the boundary; 0.2 s gives 12, so 12 or 13 steps pass.
  const int exact = static_cast<int>(std::lround(seconds * 60));
  if (steps == exact || steps == exact + 1) return testing::AssertionSuccess();
  return testing::AssertionFailure() << steps << " steps, expected " << exact << " (+1) for " << seconds << " s";
}

// Each case gets fresh managers, the ability frames in the frame cache, and a sound recorder that
// logs into sounds_, so repeats() can count plays.
class AbilityTest : public test::GameTest {
 protected:
  // A fresh set of the game's managers for each case.
  TrovScopedServices services_;
  void SetUp() override {
    GameTest::SetUp();
    test::addAbilityFrames();
    test::prepareRecordingSound(&sounds_, false);
    // The repeat file is preloaded under kAbilityRepeat after the recorder is installed, so its
    // plays show up in sounds_ under kRepeatFile.
    TrovSoundManager::sm()->preloadEffect(kRepeatFile, TrovSoundManager::kAbilityRepeat);
  }
  void TearDown() override {
    // The services are cleared before the base fixture tears down.
    services_.clear();
    GameTest::TearDown();
  }

  // A fresh ability, reset, with a fresh delegate.
  TrovAbility* make(const char* name) {
    // Resets the delegate to its defaults, which empties calls, sets now back to 0 and drops both
    // callbacks, so nothing from an earlier ability is counted.
    delegate_ = {};
    TrovAbility* a = trovAbilityWithClassName(name);
    if (a) {
      a->setDelegate(&delegate_);
      // The delegate is set before reset, and a null from an unknown name or missing frames is
      // returned untouched.
      a->reset();
    }
    return a;
  }
  void step(TrovAbility* a, float dt = kAbilityStep) {
    // now is raised before stepping, so a callback heard during the n-th step records n.
    ++delegate_.now;
    a->step(dt);
  }
  // Steps until `done` holds; the steps taken, or -1 after `limit`.
  int stepUntil(TrovAbility* a, const std::function<bool()>& done, int limit = 2000) {
    // Counting starts at 1, so the result includes the step on which done first held; a done that
    // holds after one step gives 1.
    for (int n = 1; n <= limit; ++n) {
      step(a);
      if (done()) return n;
    }
    return -1;
  }
  int repeats() const {
    int n = 0;
    for (const auto& c : sounds_) n += c.what == "play" && c.file == kRepeatFile;
    return n;
  }

  std::vector<test::SoundCall> sounds_;
  test::RecordingAbilityDelegate delegate_;
};

// The expected build and timing of one bead; frames is the frame count, and fps is checked against
// mFps and used by the tests as seconds per frame.
struct Bead {
  const char* name;
  float run;     // seconds
  float charge;  // seconds
  unsigned frames;
  float fps;
  CGPoint offset;
  GLenum src, dst;
  bool loops;    // the effect loops while it runs instead of playing once
  bool repeats;  // hums while it runs
};

// A run of 0 (Crush) means the ability ends on its first step instead of lasting a set time.
const Bead kBeads[] = {
    {"TrovAbilityStraight", 4, 5, 9, 0.03f, {2, 0}, GL_ONE, GL_ONE, true, true},
    {"TrovAbilityMicro", 4, 5, 9, 0.04f, {0, -2}, GL_ONE, GL_ONE, false, false},
    {"TrovAbilityCrush", 0, 5, 20, 0.03f, {0, -2}, GL_ONE, GL_ONE, false, false},
    {"TrovAbilityDelay", 6, 10, 17, 0.04f, {0, 0}, GL_ONE_MINUS_DST_COLOR, GL_ONE, true, false},
    {"TrovAbilityGhost", 3, 5, 19, 0.04f, {1, 22}, GL_ONE, GL_ONE, false, false},
    {"TrovAbilityDragon", 3, 5, 12, 0.04f, {0, 0}, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, true, true},
};

TEST_F(AbilityTest, EveryBeadRunsThenChargesThenTellsItIsReady) {
  for (const Bead& b : kBeads) {
    SCOPED_TRACE(b.name);
    AutoreleasePool pool;
    sounds_.clear();
    Ref<TrovAbility> a(make(b.name));
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->className(), b.name);
    EXPECT_EQ(a->mFrames()->count(), b.frames);
    EXPECT_FLOAT_EQ(a->mFps(), b.fps);
    EXPECT_EQ(a->mAbilityOffset().x, b.offset.x);
    EXPECT_EQ(a->mAbilityOffset().y, b.offset.y);
    EXPECT_EQ(a->blendFunc().src, b.src);
    EXPECT_EQ(a->blendFunc().dst, b.dst);

    // Reset: hidden, charged, idle however long it is stepped.
    EXPECT_FALSE(a->visible());
    EXPECT_TRUE(a->mIsFireAvailable());
    EXPECT_FALSE(a->mIsRunning());
    EXPECT_EQ(a->charge(), 1.0f);
    EXPECT_EQ(a->mDelayRatio(), 1.0f);
    // Thirty idle steps must neither call the delegate nor drain the charge.
    for (int i = 0; i < 30; ++i) step(a);
    EXPECT_TRUE(delegate_.calls.empty());
    EXPECT_EQ(a->charge(), 1.0f);

    a->fireAbility();
    // Step numbers now count from the firing.
    delegate_.now = 0;
    EXPECT_TRUE(a->visible());
    EXPECT_TRUE(a->mIsRunning());
    EXPECT_FALSE(a->mIsFireAvailable());
    EXPECT_EQ(a->mFrameIndex(), 0u);

    // The gauge empties while it runs.
    float last = a->charge();
    bool wrapped = false;
    unsigned lastIndex = 0;
    // Each step checks that the charge never rises, and it marks a wrap when a visible frame index
    // drops below the last one.
    const int ran = stepUntil(a, [&] {
      EXPECT_LE(a->charge(), last);
      last = a->charge();
      if (a->visible() && a->mFrameIndex() < lastIndex) wrapped = true;
      lastIndex = a->mFrameIndex();
      return delegate_.count("end") > 0;
    });
    if (b.run == 0) {
      EXPECT_EQ(ran, 1);
    } else {
      // Straight, for example, runs 4 s, which is 240 or 241 steps.
      EXPECT_TRUE(AboutSteps(ran, b.run));
    }
    EXPECT_FALSE(a->mIsRunning());
    EXPECT_EQ(a->charge(), 0.0f);
    // Looping effects start over and are still on screen at the end of the run.
    if (b.run > 0) {
      // Only looping effects wrap, and only they are still visible when the run ends.
      EXPECT_EQ(wrapped, b.loops);
      EXPECT_EQ(a->visible(), b.loops);
    }

    // Then the gauge fills, and the delegate hears once that it is ready.
    last = a->charge();
    const int charged = stepUntil(a, [&] {
      EXPECT_GE(a->charge(), last);
      last = a->charge();
      return delegate_.count("ready") > 0;
    });
    // Delay, for example, charges 10 s, which is 600 or 601 steps.
    EXPECT_TRUE(AboutSteps(charged, b.charge));
    EXPECT_TRUE(a->mIsFireAvailable());
    EXPECT_GE(a->charge(), 1.0f);
    // A further second of steps proves that end and ready each came exactly once.
    for (int i = 0; i < 60; ++i) step(a);
    EXPECT_EQ(delegate_.count("end"), 1);
    EXPECT_EQ(delegate_.count("ready"), 1);
    EXPECT_FALSE(a->visible());
    EXPECT_EQ(repeats() > 0, b.repeats);
  }
}

TEST_F(AbilityTest, CrushEndsOneStepAfterFiringWhileItsTwentyFramesPlayOn) {
  AutoreleasePool pool;
  Ref<TrovAbility> a(make("TrovAbilityCrush"));
  ASSERT_NE(a, nullptr);
  a->fireAbility();
  step(a);
  // Crush reports its end on the very first step while the effect stays on screen.
  ASSERT_EQ(delegate_.calls.size(), 1u);
  EXPECT_EQ(delegate_.calls[0].what, "end");
  EXPECT_EQ(delegate_.calls[0].step, 1);
  EXPECT_FALSE(a->mIsRunning());
  EXPECT_TRUE(a->visible());

  // One frame at most per step, each shown in turn, hidden after the last.
  unsigned shown = 0;
  const int hidden = stepUntil(a, [&] {
    if (a->visible()) {
      // The frame index may advance by at most one per step.
      EXPECT_LE(a->mFrameIndex(), shown + 1);
      shown = a->mFrameIndex();
    }
    return !a->visible();
  });
  // The last index is 19, the twentieth frame.
  EXPECT_EQ(shown, 19u);
  // The step that ended the run plus the steps until hiding make the whole animation: 20 frames at
  // 0.03 s is 0.6 s, or 36 steps.
  EXPECT_TRUE(AboutSteps(hidden + 1, 0.6f));
  EXPECT_EQ(delegate_.count("end"), 1);
}

TEST_F(AbilityTest, BurstAnimationsHideWhileTheAbilityKeepsRunning) {
  struct Row {
    const char* name;
    float burst;  // the frames' length in seconds
    float run;
  };
  // The burst length is the frame count times 0.04 s: Micro's 0.36 s is 22 steps, and Ghost's 0.76
  // s is 46.
  const Row rows[] = {{"TrovAbilityMicro", 9 * 0.04f, 4}, {"TrovAbilityGhost", 19 * 0.04f, 3}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    AutoreleasePool pool;
    Ref<TrovAbility> a(make(r.name));
    ASSERT_NE(a, nullptr);
    a->fireAbility();
    const int hidden = stepUntil(a, [&] { return !a->visible(); });
    EXPECT_TRUE(AboutSteps(hidden, r.burst));
    EXPECT_TRUE(a->mIsRunning());
    EXPECT_TRUE(delegate_.calls.empty());
    const int ended = stepUntil(a, [&] { return !a->mIsRunning(); });
    // The steps to hide and the steps to end together make up the full run from firing.
    EXPECT_TRUE(AboutSteps(hidden + ended, r.run));
    EXPECT_EQ(delegate_.count("end"), 1);
    EXPECT_FALSE(a->visible());
  }
}

TEST_F(AbilityTest, StoppingEarlyRestartsTheChargeFromZero) {
  struct Row {
    const char* name;
    bool fades;  // the effect shrinks or fades away over 0.2 s
  };
  const Row rows[] = {{"TrovAbilityStraight", true},
                      {"TrovAbilityMicro", false},
                      {"TrovAbilityDelay", false},
                      {"TrovAbilityGhost", false},
                      {"TrovAbilityDragon", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    AutoreleasePool pool;
    Ref<TrovAbility> a(make(r.name));
    ASSERT_NE(a, nullptr);
    a->fireAbility();
    // Thirty steps is half a second, well inside every listed run.
    for (int i = 0; i < 30; ++i) step(a);
    ASSERT_TRUE(a->mIsRunning());
    a->stopAbility();
    EXPECT_EQ(delegate_.count("end"), 1);
    EXPECT_FALSE(a->mIsRunning());
    EXPECT_EQ(a->charge(), 0.0f);
    // The count restarts, so firstStep("ready") is measured from the stop.
    delegate_.now = 0;
    if (r.fades) {
      const int gone = stepUntil(a, [&] { return !a->visible(); });
      // The fade of 0.2 s is 12 steps, and one step either side is allowed.
      EXPECT_GE(gone, 11);
      EXPECT_LE(gone, 13);
      EXPECT_EQ(a->opacity(), 0);
    }
    const int ready = stepUntil(a, [&] { return a->mIsFireAvailable(); });
    // Charging after a stop takes the full mChargingDuration, not what the run had left.
    EXPECT_TRUE(AboutSteps(delegate_.firstStep("ready"), a->mChargingDuration()));
    EXPECT_GT(ready, 0);
    EXPECT_EQ(delegate_.count("end"), 1);  // the original run time is forgotten
    EXPECT_FALSE(a->visible());
    EXPECT_EQ(a->mDelayRatio(), 1.0f);
  }
}

TEST_F(AbilityTest, StoppingBeforeTheFirstStepStillHidesTheEffect) {
  for (const char* name : {"TrovAbilityStraight", "TrovAbilityDelay", "TrovAbilityDragon"}) {
    SCOPED_TRACE(name);
    AutoreleasePool pool;
    Ref<TrovAbility> a(make(name));
    ASSERT_NE(a, nullptr);
    a->fireAbility();
    a->stopAbility();
    // A single step after a stop that came before any step must still hide the effect and leave
    // the ratio at 1.
    step(a);
    EXPECT_FALSE(a->visible());
    EXPECT_EQ(a->mDelayRatio(), 1.0f);
  }
}

TEST_F(AbilityTest, RepeatSoundPlaysOnTheFirstStepThenByItsPeriod) {
  struct Row {
    const char* name;
    float period;
    int afterFirst, afterPeriod, afterMore;  // plays after each of the three steps
  };
  // The straight hum comes at the period or later, the dragon's only after it.
  const Row rows[] = {{"TrovAbilityStraight", 0.433f, 1, 2, 2}, {"TrovAbilityDragon", 1.1f, 1, 1, 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    AutoreleasePool pool;
    sounds_.clear();
    Ref<TrovAbility> a(make(r.name));
    ASSERT_NE(a, nullptr);
    a->fireAbility();
    step(a);
    EXPECT_EQ(repeats(), r.afterFirst);
    // A step of exactly one period.
    step(a, r.period);
    EXPECT_EQ(repeats(), r.afterPeriod);
    // A tiny step just past the period; the dragon's second hum comes only here.
    step(a, 0.001f);
    EXPECT_EQ(repeats(), r.afterMore);
  }
}

TEST_F(AbilityTest, StraightHumsEveryTwentySixStepsAndFadesInOverAFifthOfASecond) {
  AutoreleasePool pool;
  Ref<TrovAbility> a(make("TrovAbilityStraight"));
  ASSERT_NE(a, nullptr);
  a->fireAbility();
  EXPECT_EQ(a->opacity(), 0);
  std::vector<int> plays;
  int opaqueAt = -1;
  for (int n = 1; n <= 100; ++n) {
    const int before = repeats();
    step(a);
    if (repeats() > before) plays.push_back(n);
    if (opaqueAt < 0 && a->opacity() == 255) opaqueAt = n;
  }
  // The hum plays on the first step and then every 26 steps; 26/60 s is just over the 0.433 s
  // period.
  EXPECT_EQ(plays, (std::vector<int>{1, 27, 53, 79}));
  // Full opacity comes at 0.2 s, which is 12 or 13 steps.
  EXPECT_TRUE(AboutSteps(opaqueAt, 0.2f));
}

TEST_F(AbilityTest, DelayRatioIsExactlyHalfOnceFadedInAndExactlyOneAtRest) {
  AutoreleasePool pool;
  Ref<TrovAbility> a(make("TrovAbilityDelay"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->mDelayRatio(), 1.0f);
  // Two cycles show that a second firing slows and restores the world just as the first did.
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    // The delegate is cleared here because make is not called again.
    delegate_ = {};
    a->fireAbility();
    float last = 1.0f;
    const int slowed = stepUntil(a, [&] {
      EXPECT_LE(a->mDelayRatio(), last);
      EXPECT_GE(a->mDelayRatio(), 0.5f);
      last = a->mDelayRatio();
      return a->opacity() == 255;
    });
    // Fading in takes 1/3 s, which is 20 steps, and the ratio falls steadily to exactly 0.5.
    EXPECT_TRUE(AboutSteps(slowed, 1.0f / 3));
    EXPECT_EQ(a->mDelayRatio(), 0.5f);
    const int ended = stepUntil(a, [&] {
      EXPECT_EQ(a->mDelayRatio(), 0.5f);
      return !a->mIsRunning();
    });
    // The whole run is 6 s, which is 360 steps, counted from firing.
    EXPECT_TRUE(AboutSteps(slowed + ended, 6));
    last = 0.5f;
    const int rested = stepUntil(a, [&] {
      EXPECT_GE(a->mDelayRatio(), last);
      last = a->mDelayRatio();
      return !a->visible();
    });
    // Fading out also takes 1/3 s, and the ratio climbs back to exactly 1.
    EXPECT_TRUE(AboutSteps(rested, 1.0f / 3));
    EXPECT_EQ(a->mDelayRatio(), 1.0f);
    EXPECT_EQ(a->opacity(), 0);
    stepUntil(a, [&] { return a->mIsFireAvailable(); });
    EXPECT_EQ(a->mDelayRatio(), 1.0f);
  }
  // Stopped halfway through the fade-in, the world speeds up again.
  a->fireAbility();
  // Ten steps is about halfway through the 20-step fade-in.
  for (int i = 0; i < 10; ++i) step(a);
  EXPECT_GT(a->mDelayRatio(), 0.5f);
  EXPECT_LT(a->mDelayRatio(), 1.0f);
  a->stopAbility();
  stepUntil(a, [&] { return !a->visible(); });
  EXPECT_EQ(a->mDelayRatio(), 1.0f);
  a->reset();
  EXPECT_EQ(a->mDelayRatio(), 1.0f);
}

TEST_F(AbilityTest, DragonShrinksAwayAfterItsRun) {
  AutoreleasePool pool;
  Ref<TrovAbility> a(make("TrovAbilityDragon"));
  ASSERT_NE(a, nullptr);
  // After reset the dragon has zero scale and opacity until it is fired.
  EXPECT_EQ(a->scale(), 0.0f);
  EXPECT_EQ(a->opacity(), 0);
  a->fireAbility();
  EXPECT_EQ(a->scale(), 1.0f);
  stepUntil(a, [&] { return !a->mIsRunning(); });
  EXPECT_EQ(a->scale(), 1.0f);
  EXPECT_EQ(a->opacity(), 255);
  float last = 1.0f;
  const int gone = stepUntil(a, [&] {
    EXPECT_LE(a->scale(), last);
    last = a->scale();
    return !a->visible();
  });
  // It shrinks away over 0.2 s, which is 12 or 13 steps.
  EXPECT_TRUE(AboutSteps(gone, 0.2f));
  EXPECT_EQ(a->scale(), 0.0f);
  EXPECT_EQ(a->opacity(), 0);
}

TEST_F(AbilityTest, DelegateMayFireAgainTheMomentItHearsReady) {
  AutoreleasePool pool;
  Ref<TrovAbility> a(make("TrovAbilityMicro"));
  ASSERT_NE(a, nullptr);
  // Firing again from inside the ready callback must be accepted at once, while the ready flag is
  // still set.
  delegate_.onReady = [](TrovAbility* ability) {
    EXPECT_TRUE(ability->mIsFireAvailable());
    ability->fireAbility();
  };
  a->fireAbility();
  stepUntil(a, [&] { return delegate_.count("ready") > 0; });
  EXPECT_TRUE(a->mIsRunning());
  EXPECT_FALSE(a->mIsFireAvailable());
  EXPECT_TRUE(a->visible());
  delegate_.onReady = nullptr;
  // The refired run counts from the ready step and lasts Micro's 4 s until the second end.
  const int ran = stepUntil(a, [&] { return delegate_.count("end") == 2; });
  EXPECT_TRUE(AboutSteps(ran, 4));
}

TEST_F(AbilityTest, OnlyRegisteredNamesMakeAnAbility) {
  AutoreleasePool pool;
  for (const Bead& b : kBeads) {
    TrovAbility* a = trovAbilityWithClassName(b.name);
    ASSERT_NE(a, nullptr) << b.name;
    EXPECT_STREQ(a->className(), b.name);
  }
  // Near misses all fail: the empty name, the base class, an unlisted name, wrong case, a trailing
  // space or newline, and a class that is not an ability.
  for (const char* name : {"", "TrovAbility", "TrovAbilityHeadlight", "trovabilitycrush", "TrovAbilityCrush ",
                           "TrovHelp", "TrovAbilityStraight\n"}) {
    EXPECT_EQ(trovAbilityWithClassName(name), nullptr) << '"' << name << '"';
  }
}

TEST_F(AbilityTest, MissingFramesGiveNoAbility) {
  AutoreleasePool pool;
  // Removing Crush's last frame (index 19) is enough to make Crush fail both by name and by
  // node(), while Micro, which needs none of Crush's frames, is still made.
  CCSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrameByName("Crush19.png");
  EXPECT_EQ(trovAbilityWithClassName("TrovAbilityCrush"), nullptr);
  EXPECT_EQ(TrovAbilityCrush::node(), nullptr);
  EXPECT_NE(trovAbilityWithClassName("TrovAbilityMicro"), nullptr);
}

}  // namespace
}  // namespace cb
