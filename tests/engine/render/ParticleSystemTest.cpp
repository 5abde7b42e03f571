// The emitter's simulation: emission, ageing, both modes' motion,
// interpolation and position types. No GL: the recording system stands in
// for a drawing subclass.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/scene/CCNode.h"
#include "tests/engine/render/ParticleSupport.h"

using namespace cb;
using test::RecordingParticleSystem;

namespace {

// Float sums of a few steps stay within this of the exact value.
constexpr float kTolerance = 1e-4f;

// Every test starts from the same random seed, so any varied start values drawn while particles
// are added repeat from run to run.
class ParticleSystemTest : public testing::Test {
 protected:
  void SetUp() override { seedRandom(test::kParticleSeed); }

  // Emits forever at `rate` per second; particles live `life` seconds
  // exactly and sit still at the origin.
  static RecordingParticleSystem* steady(unsigned total, float rate, float life) {
    RecordingParticleSystem* s = RecordingParticleSystem::make(total);
    // An infinite duration keeps the system active until stopSystem, so only the rate and the pool
    // size limit emission.
    s->setDuration(kCCParticleDurationInfinity);
    s->setEmissionRate(rate);
    s->setLife(life);
    // Equal start and end colours and an end size of -1 leave colour and size unchanged over a
    // particle's life, unless a test sets them again.
    s->setStartColor({1, 1, 1, 1});
    s->setEndColor({1, 1, 1, 1});
    s->setStartSize(4);
    s->setEndSize(kCCParticleStartSizeEqualToEndSize);
    return s;
  }

  // One particle added at once, then moved by one update of dt.
  static sCCParticle stepOne(RecordingParticleSystem* s, float dt) {
    // With a rate of 0, update adds nothing, so the one particle added by hand is the only one the
    // hook can record.
    s->setEmissionRate(0);
    EXPECT_TRUE(s->addParticle());
    s->update(dt);
    EXPECT_EQ(s->calls.size(), 1u);
    // The check falls back to an empty particle when nothing was recorded, so a failed count is
    // reported instead of reading back() of an empty vector.
    return s->calls.empty() ? sCCParticle{} : s->calls.back().particle;
  }
};

TEST_F(ParticleSystemTest, CreationDefaults) {
  RecordingParticleSystem* s = RecordingParticleSystem::make(7);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->active());
  EXPECT_EQ(s->totalParticles(), 7u);
  EXPECT_EQ(s->allocatedParticles(), 7u);
  EXPECT_EQ(s->particleCount(), 0u);
  EXPECT_EQ(s->blendFunc(), (ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
  EXPECT_EQ(s->positionType(), kCCPositionTypeFree);
  EXPECT_EQ(s->emitterMode(), kCCParticleModeGravity);
  EXPECT_FALSE(s->autoRemoveOnFinish());
  EXPECT_EQ(s->duration(), 0);
  EXPECT_EQ(s->emissionRate(), 0);
  EXPECT_EQ(s->texture(), nullptr);

  // The base class, built through the autorelease factory without a pool size, takes the default
  // total.
  CCParticleSystem* plain = createAutoreleased<CCParticleSystem>();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->totalParticles(), CCParticleSystem::kDefaultTotalParticles);
  // A pool that cannot be allocated gives no system.
  EXPECT_EQ(CCParticleSystem::particleWithTotalParticles(0xFFFFFFFFu), nullptr);
}

TEST_F(ParticleSystemTest, EmissionCountsOverTime) {
  // Each row gives a rate, a pool size, the update lengths, and the live count and leftover emit
  // counter expected afterwards.
  struct Row {
    const char* what;
    float rate;
    unsigned total;
    std::vector<float> steps;
    unsigned count;
    float counter;
  } rows[] = {
      {"0.25 s at 10 per second: 0.25 and 0.15 emit, 0.05 stays", 10, 100, {0.25f}, 2, 0.05f},
      {"a counter exactly at the interval emits nothing", 4, 100, {0.25f}, 0, 0.25f},
      {"more time past the interval emits", 4, 100, {0.25f, 0.01f}, 1, 0.01f},
      {"a full pool stops emitting and keeps its counter", 100, 3, {1, 1}, 3, 0.97f},
      {"rate 0 emits nothing", 0, 100, {1}, 0, 0},
  };
  for (const Row& r : rows) {
    // A life of 100 s means nothing dies, so the count is the number emitted.
    RecordingParticleSystem* s = steady(r.total, r.rate, 100);
    for (float dt : r.steps) s->update(dt);
    EXPECT_EQ(s->particleCount(), r.count) << r.what;
    EXPECT_NEAR(s->emitCounter(), r.counter, kTolerance) << r.what;
    // isFull is expected exactly when the count has reached the pool size.
    EXPECT_EQ(s->isFull(), r.count == r.total) << r.what;
  }
}

TEST_F(ParticleSystemTest, DurationStopsEmission) {
  // 61 per second emits one particle in each 1/60 s update.
  RecordingParticleSystem* s = steady(100, 61, 10);
  s->setDuration(0.08f);
  for (int frame = 1; frame <= 5; ++frame) {
    EXPECT_TRUE(s->active()) << "before update " << frame;
    s->update(1.0f / 60);
    EXPECT_EQ(s->particleCount(), static_cast<unsigned>(frame)) << "update " << frame;
  }
  EXPECT_FALSE(s->active());  // elapsed 0.0833 > 0.08
  // Elapsed is expected to be held at the duration, not the 0.0833 reached, and the emit counter
  // cleared. The next update then emits nothing.
  EXPECT_EQ(s->elapsed(), 0.08f);
  EXPECT_EQ(s->emitCounter(), 0);
  s->update(1.0f / 60);
  EXPECT_EQ(s->particleCount(), 5u);

  // resetSystem restarts emission and clears the elapsed time, but it does not remove the five
  // live particles.
  s->resetSystem();
  EXPECT_TRUE(s->active());
  EXPECT_EQ(s->elapsed(), 0);
}

TEST_F(ParticleSystemTest, ForeverUntilStoppedThenLiveParticlesFadeOut) {
  // At 30 per second with a 0.5 s life, about 15 particles stay alive once the system is steady.
  RecordingParticleSystem* s = steady(100, 30, 0.5f);
  for (int i = 0; i < 600; ++i) s->update(1.0f / 60);
  EXPECT_TRUE(s->active());
  EXPECT_GT(s->particleCount(), 10u);
  s->stopSystem();
  EXPECT_FALSE(s->active());
  const unsigned live = s->particleCount();
  // After 0.25 s, only particles older than 0.25 s have died. After a further 0.26 s, even the
  // youngest is past its 0.5 s life.
  s->update(0.25f);
  EXPECT_GT(s->particleCount(), 0u);
  EXPECT_LT(s->particleCount(), live);
  s->update(0.26f);
  EXPECT_EQ(s->particleCount(), 0u);
}

TEST_F(ParticleSystemTest, DeadParticlesGiveTheirSlotToTheLastLiveOne) {
  // A rate of 0 means only hand-added particles exist, and each one takes the life set just before
  // its addParticle.
  RecordingParticleSystem* s = steady(10, 0, 0);
  for (float life : {0.3f, 0.1f, 0.5f}) {
    s->setLife(life);
    ASSERT_TRUE(s->addParticle());
  }
  s->update(0.2f);
  // The second died; the third moved into its slot and was updated in the same pass.
  ASSERT_EQ(s->particleCount(), 2u);
  ASSERT_EQ(s->calls.size(), 2u);
  EXPECT_EQ(s->calls[0].index, 0u);
  // Slot 0 went from 0.3 to 0.1 after 0.2 s.
  EXPECT_NEAR(s->calls[0].particle.timeToLive, 0.1f, kTolerance);
  EXPECT_EQ(s->calls[1].index, 1u);
  // The moved particle went from 0.5 to 0.3, so it was aged in the same pass rather than skipped
  // after the swap.
  EXPECT_NEAR(s->calls[1].particle.timeToLive, 0.3f, kTolerance);
  EXPECT_NEAR(s->particles()[1].timeToLive, 0.3f, kTolerance);
  // The index ends equal to the live count.
  EXPECT_EQ(s->particleIdx(), 2u);
}

TEST_F(ParticleSystemTest, ResetKillsEveryLiveParticleOnTheNextUpdate) {
  RecordingParticleSystem* s = steady(100, 30, 10);
  // 1.01 s rather than 1 s keeps the thirtieth emission clear of the exact-interval case, which
  // emits nothing.
  s->update(1.01f);
  ASSERT_EQ(s->particleCount(), 30u);
  s->resetSystem();
  // Reset leaves the index at 30. The particles are only killed by the next update, and that
  // update calls no hook for them.
  EXPECT_EQ(s->particleIdx(), 30u);
  s->calls.clear();
  s->updateWithNoTime();
  EXPECT_EQ(s->particleCount(), 0u);
  EXPECT_TRUE(s->calls.empty());
}

TEST_F(ParticleSystemTest, AutoRemoveLeavesTheParentWhenTheLastParticleDies) {
  for (bool autoRemove : {true, false}) {
    CCNode* parent = CCNode::node();
    // A Ref holds the system so that the checks still reach it after auto-removal takes it out of
    // its parent.
    Ref<RecordingParticleSystem> s(steady(100, 100, 0.3f));
    s->setDuration(0.05f);
    s->setAutoRemoveOnFinish(autoRemove);
    parent->addChild(s, 0, 0);
    s->update(0.1f);
    ASSERT_FALSE(s->active());
    ASSERT_GT(s->particleCount(), 0u);
    int updates = 1;
    // The limit of 20 updates ends the loop if the particles never die.
    while (s->particleCount() > 0 && updates < 20) {
      EXPECT_EQ(s->parent(), parent) << "still emitting particles, update " << updates;
      s->update(0.1f);
      ++updates;
    }
    EXPECT_EQ(s->particleCount(), 0u);
    EXPECT_EQ(updates, 4) << "particles of 0.3 s die in the fourth update of 0.1 s";
    if (autoRemove) {
      EXPECT_EQ(s->parent(), nullptr);
      EXPECT_EQ(parent->children()->count(), 0u);
    } else {
      EXPECT_EQ(s->parent(), parent);
    }
  }
}

TEST_F(ParticleSystemTest, AnInvisibleSystemEmitsButDoesNotAge) {
  RecordingParticleSystem* s = steady(100, 8, 1);
  s->setVisible(false);
  // The interval is 0.125, and 0.125 is not greater than it, so that remainder waits. The second
  // update raises the counter to 0.375 and emits at 0.375 and 0.25.
  s->update(0.25f);  // 8 per second: one at 0.25, 0.125 stays
  s->update(0.25f);  // two more
  EXPECT_EQ(s->particleCount(), 3u);
  // An invisible system skips the per-particle pass: no hook calls, no ageing. The post-step still
  // runs on each update.
  EXPECT_TRUE(s->calls.empty());
  EXPECT_EQ(s->postSteps, 2);
  for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(s->particles()[i].timeToLive, 1.0f) << i;

  s->setVisible(true);
  // The counter reaches 0.625 and emits four times, leaving 0.125. Particle 0 ages only by this
  // update, from 1 to 0.5.
  s->update(0.5f);
  EXPECT_EQ(s->calls.size(), 3u + 4u);  // the three waiting ones and four new ones
  EXPECT_EQ(s->particles()[0].timeToLive, 0.5f);
}

TEST_F(ParticleSystemTest, GravityModeMotion) {
  // Acceleration is added to dir before the move. For example, speed 100 at 0 degrees gives dir
  // (100, 0); gravity (0, -10) times 0.5 s makes it (100, -5); then pos += dir times 0.5 gives
  // (50, -2.5).
  struct Row {
    const char* what;
    CGPoint source;
    float speed, angle, radial, tangential;
    CGPoint gravity;
    float dt;
    CGPoint pos, dir;
  } rows[] = {
      {"at exactly the origin only gravity pushes", {0, 0}, 100, 0, 1000, 1000, {0, -10}, 0.5f, {50, -2.5f}, {100, -5}},
      {"straight up at 90 degrees", {0, 0}, 20, 90, 0, 0, {0, 0}, 0.5f, {0, 10}, {0, 20}},
      {"radial acceleration pushes away from the origin", {10, 0}, 0, 0, 100, 0, {0, 0}, 0.1f, {11, 0}, {10, 0}},
      {"tangential acceleration pushes at right angles", {10, 0}, 0, 0, 0, 100, {0, 0}, 0.1f, {10, 1}, {0, 10}},
  };
  for (const Row& r : rows) {
    RecordingParticleSystem* s = steady(4, 0, 10);
    // Grouped keeps the particle's position relative to the system, so it starts at the source
    // position.
    s->setPositionType(kCCPositionTypeGrouped);
    s->setSourcePosition(r.source);
    s->setSpeed(r.speed);
    s->setAngle(r.angle);
    s->setRadialAccel(r.radial);
    s->setTangentialAccel(r.tangential);
    s->setGravity(r.gravity);
    const sCCParticle p = stepOne(s, r.dt);
    EXPECT_NEAR(p.pos.x, r.pos.x, kTolerance) << r.what;
    EXPECT_NEAR(p.pos.y, r.pos.y, kTolerance) << r.what;
    EXPECT_NEAR(p.modeA.dir.x, r.dir.x, kTolerance) << r.what;
    EXPECT_NEAR(p.modeA.dir.y, r.dir.y, kTolerance) << r.what;
  }
}

TEST_F(ParticleSystemTest, RadiusModeMotion) {
  // The angle grows by 90 degrees per second. The radius changes by (end - start) / life per
  // second, here (0 - 100) / 2 = -50, reaching 50 after 1 s. The position is -(cos a, sin a) times
  // the radius, so a quarter turn at radius 50 gives (0, -50).
  struct Row {
    const char* what;
    float endRadius;
    CGPoint pos;
    float radius;
  } rows[] = {
      {"shrinks towards the end radius while turning", 0, {0, -50}, 50},
      {"an end radius of -1 keeps the start radius", kCCParticleStartRadiusEqualToEndRadius, {0, -100}, 100},
  };
  for (const Row& r : rows) {
    RecordingParticleSystem* s = steady(4, 0, 2);
    s->setPositionType(kCCPositionTypeGrouped);
    s->setEmitterMode(kCCParticleModeRadius);
    s->setStartRadius(100);
    s->setEndRadius(r.endRadius);
    s->setRotatePerSecond(90);
    s->setAngle(0);
    const sCCParticle p = stepOne(s, 1);  // a quarter turn
    EXPECT_NEAR(p.modeB.angle, 1.5707961f, kTolerance) << r.what;
    EXPECT_NEAR(p.modeB.radius, r.radius, kTolerance) << r.what;
    EXPECT_NEAR(p.pos.x, r.pos.x, kTolerance) << r.what;
    EXPECT_NEAR(p.pos.y, r.pos.y, kTolerance) << r.what;
  }
}

TEST_F(ParticleSystemTest, ColourSizeAndSpinInterpolateOverTheLife) {
  // Over a 1 s life, a quarter of the way from (1, 0, 0, 1) to (0, 0, 1, 0) gives r = 0.75, b =
  // 0.25 and a = 0.75, and the spin from 0 to 90 gives 22.5.
  struct Row {
    const char* what;
    float endSize;
    float sizeAfterHalf;
  } rows[] = {
      {"shrinks towards the end size", 2, 6},
      {"an end size of -1 keeps the start size", kCCParticleStartSizeEqualToEndSize, 10},
      {"a negative end size counts as 0", -5, 5},
  };
  for (const Row& r : rows) {
    RecordingParticleSystem* s = steady(4, 0, 1);
    s->setStartColor({1, 0, 0, 1});
    s->setEndColor({0, 0, 1, 0});
    s->setStartSize(10);
    s->setEndSize(r.endSize);
    s->setStartSpin(0);
    s->setEndSpin(90);
    ASSERT_TRUE(s->addParticle());
    s->update(0.25f);
    const sCCParticle& quarter = s->calls.back().particle;
    EXPECT_NEAR(quarter.color.r, 0.75f, kTolerance) << r.what;
    EXPECT_NEAR(quarter.color.b, 0.25f, kTolerance) << r.what;
    EXPECT_NEAR(quarter.color.a, 0.75f, kTolerance) << r.what;
    EXPECT_NEAR(quarter.rotation, 22.5f, kTolerance) << r.what;
    s->update(0.25f);
    EXPECT_NEAR(s->calls.back().particle.size, r.sizeAfterHalf, kTolerance) << r.what;
  }

  // Shrinking to 0 never goes below it, whatever the last step's length.
  RecordingParticleSystem* s = steady(4, 0, 1);
  s->setStartSize(10);
  s->setEndSize(0);
  ASSERT_TRUE(s->addParticle());
  s->particles()[0].timeToLive = 2;  // outlives its size change
  // Six updates of 0.3 s run 1.8 s, past the 1 s in which the size falls from 10 to 0. Unclamped
  // it would reach -8.
  for (int i = 0; i < 6; ++i) s->update(0.3f);
  EXPECT_EQ(s->calls.back().particle.size, 0);
}

TEST_F(ParticleSystemTest, VariedStartValuesStayInTheirRanges) {
  RecordingParticleSystem* s = steady(500, 0, 1);
  // The life varies between 1 - 2 and 1 + 2. The colour 0.5 plus or minus 1 must be clamped to [0,
  // 1], and the size 4 plus or minus 8 to [0, 12].
  s->setLifeVar(2);  // some lives below 0 become 0
  s->setStartColor({0.5f, 0.5f, 0.5f, 0.5f});
  s->setStartColorVar({1, 1, 1, 1});
  s->setStartSizeVar(8);
  // A speed of 1 gives dir a length, so atan2 can recover the emission angle of 90 plus or minus
  // 10 degrees. The factor below converts radians back to degrees.
  s->setAngle(90);
  s->setAngleVar(10);
  s->setSpeed(1);
  bool sawZeroLife = false;
  for (unsigned i = 0; i < 500; ++i) {
    ASSERT_TRUE(s->addParticle());
    const sCCParticle& p = s->particles()[i];
    EXPECT_GE(p.timeToLive, 0);
    sawZeroLife |= p.timeToLive == 0;
    for (float c : {p.color.r, p.color.g, p.color.b, p.color.a}) {
      EXPECT_GE(c, 0);
      EXPECT_LE(c, 1);
    }
    EXPECT_GE(p.size, 0);
    EXPECT_LE(p.size, 12);
    const float degrees = std::atan2(p.modeA.dir.y, p.modeA.dir.x) / 0.01745329f;
    EXPECT_GE(degrees, 80 - kTolerance);
    EXPECT_LT(degrees, 100 + kTolerance);
  }
  EXPECT_TRUE(sawZeroLife);
  EXPECT_FALSE(s->addParticle());  // full
  // A particle of no life dies on the next update without reaching the hook.
  s->update(0);
  for (const auto& call : s->calls) EXPECT_GT(call.particle.timeToLive, 0);
}

TEST_F(ParticleSystemTest, PositionTypesAfterTheSystemAndItsParentMove) {
  struct Row {
    CCParticlePositionType type;
    const char* what;
    CGPoint drawnAt;  // the system moved by (10, 0), its parent by (0, 20)
  } rows[] = {
      {kCCPositionTypeFree, "free: stays where it was emitted in the world", {-10, -20}},
      {kCCPositionTypeRelative, "relative: stays inside the parent, follows the parent", {-10, 0}},
      {kCCPositionTypeGrouped, "grouped: moves with the system", {0, 0}},
  };
  for (const Row& r : rows) {
    CCNode* parent = CCNode::node();
    parent->setPosition({100, 100});
    RecordingParticleSystem* s = steady(4, 0, 10);
    s->setPosition({5, 5});
    parent->addChild(s, 0, 0);
    s->setPositionType(r.type);
    ASSERT_TRUE(s->addParticle());
    // The system then moves by (10, 0) within its parent and the parent by (0, 20) in the world.
    // updateWithNoTime draws without ageing, so only these moves show.
    s->setPosition({15, 5});
    parent->setPosition({100, 120});
    s->updateWithNoTime();
    ASSERT_EQ(s->calls.size(), 1u) << r.what;
    EXPECT_NEAR(s->calls[0].position.x, r.drawnAt.x, kTolerance) << r.what;
    EXPECT_NEAR(s->calls[0].position.y, r.drawnAt.y, kTolerance) << r.what;
  }
}

TEST_F(ParticleSystemTest, ScaleAndRotationMarkTheSystemUntilTheNextUpdate) {
  RecordingParticleSystem* s = steady(4, 0, 1);
  void (*changes[])(CCParticleSystem*) = {
      [](CCParticleSystem* p) { p->setScale(2); },
      [](CCParticleSystem* p) { p->setScaleX(2); },
      [](CCParticleSystem* p) { p->setScaleY(2); },
      [](CCParticleSystem* p) { p->setRotation(30); },
  };
  // Each of the four changes sets the flag, and an update of length 0 clears it before the next
  // change.
  for (auto change : changes) {
    change(s);
    EXPECT_TRUE(s->transformSystemDirty());
    s->update(0);
    EXPECT_FALSE(s->transformSystemDirty());
  }
  // setScale and then setScaleY both leave scaleY at 2, and the last rotation set was 30.
  EXPECT_EQ(s->scaleY(), 2);
  EXPECT_EQ(s->rotation(), 30);
}

TEST_F(ParticleSystemTest, BlendFunctionFollowsTheTexturelessRules) {
  RecordingParticleSystem* s = steady(4, 0, 1);
  // Without a texture, additive blending is expected to be (SRC_ALPHA, ONE) and normal blending
  // the premultiplied (ONE, ONE_MINUS_SRC_ALPHA).
  s->setBlendAdditive(true);
  EXPECT_TRUE(s->blendAdditive());
  EXPECT_EQ(s->blendFunc(), (ccBlendFunc{GL_SRC_ALPHA, GL_ONE}));
  s->setBlendAdditive(false);
  EXPECT_EQ(s->blendFunc(), (ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
  s->setOpacityModifyRGB(true);
  s->setBlendFunc({GL_ONE, GL_ONE});
  EXPECT_FALSE(s->doesOpacityModifyRGB());  // cleared by updateBlendFunc
}

// The same seed replays the same simulation; another seed does not.
TEST_F(ParticleSystemTest, SeededRunsRepeat) {
  // Each run reseeds and then simulates 2 s at 60 updates per second, with varied life, speed,
  // angle and radial acceleration. Every recorded drawn position is collected in order.
  auto run = [](uint64_t seed) {
    seedRandom(seed);
    RecordingParticleSystem* s = steady(200, 60, 2);
    s->setLifeVar(1);
    s->setSpeed(50);
    s->setSpeedVar(20);
    s->setAngleVar(180);
    s->setGravity({0, -30});
    s->setRadialAccelVar(10);
    for (int i = 0; i < 120; ++i) s->update(1.0f / 60);
    std::vector<float> trace;
    for (const auto& c : s->calls) {
      trace.push_back(c.position.x);
      trace.push_back(c.position.y);
    }
    return trace;
  };
  const std::vector<float> first = run(7);
  // More than 1000 floats makes sure the traces are long enough to tell seeds apart, since two
  // empty traces would compare equal.
  EXPECT_GT(first.size(), 1000u);
  EXPECT_EQ(run(7), first);
  EXPECT_NE(run(8), first);
}

}  // namespace
