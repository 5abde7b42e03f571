// The ready-made effects, built in a 480 x 320 window.
#include <gtest/gtest.h>

#include <functional>

#include "engine/render/CCParticleExamples.h"
#include "tests/engine/render/ParticleSupport.h"

using namespace cb;

namespace {

// Window size the presets are built for; centred presets are expected at (kW / 2, kH / 2) = (240,
// 160).
constexpr float kW = 480, kH = 320;

class ParticlePresetTest : public test::ParticleDirectorTest {
 protected:
  // The view is attached before any preset is made, because the expected positions below depend on
  // the window size, e.g. snow at kH + 10 = 330.
  void SetUp() override {
    ParticleDirectorTest::SetUp();
    attachView(kW, kH);
  }
};

// Each row lists what one preset's node() must report. For all but snow and rain the rate is
// totalParticles over life, e.g. fireworks 1500 / 3.5 ≈ 428.57 and smoke 200 / 4 = 50; the
// explosion emits its 700 within a 0.1 s duration, 7000 per second.
TEST_F(ParticlePresetTest, EveryPresetIsBuilt) {
  struct Row {
    const char* name;
    std::function<CCParticleSystemQuad*()> make;
    unsigned count;
    float duration;
    float rate;
    CGPoint position;
    CGPoint posVar;
    float life;
    bool additive;
  } rows[] = {
      {"fireworks", [] { return CCParticleFireworks::node(); }, 1500, -1, 1500 / 3.5f, {240, 160}, {0, 0}, 3.5f, false},
      {"fire", [] { return CCParticleFire::node(); }, 250, -1, 250 / 3.f, {240, 60}, {40, 20}, 3, true},
      {"sun", [] { return CCParticleSun::node(); }, 350, -1, 350, {240, 160}, {0, 0}, 1, true},
      {"galaxy", [] { return CCParticleGalaxy::node(); }, 200, -1, 50, {240, 160}, {0, 0}, 4, true},
      {"flower", [] { return CCParticleFlower::node(); }, 250, -1, 62.5f, {240, 160}, {0, 0}, 4, true},
      {"meteor", [] { return CCParticleMeteor::node(); }, 150, -1, 75, {240, 160}, {0, 0}, 2, true},
      {"spiral", [] { return CCParticleSpiral::node(); }, 500, -1, 500 / 12.f, {240, 160}, {0, 0}, 12, false},
      {"explosion", [] { return CCParticleExplosion::node(); }, 700, 0.1f, 7000, {240, 160}, {0, 0}, 5, false},
      {"smoke", [] { return CCParticleSmoke::node(); }, 200, -1, 50, {240, 0}, {20, 0}, 4, false},
      {"snow", [] { return CCParticleSnow::node(); }, 700, -1, 10, {240, kH + 10}, {240, 0}, 45, false},
      {"rain", [] { return CCParticleRain::node(); }, 1000, -1, 20, {240, kH}, {240, 0}, 4.5f, false},
  };
  // Loaded once before the loop so each preset's texture can be compared with this one cached
  // object.
  CCTexture2D* fire = CCTextureCache::sharedTextureCache()->addImage(kCCParticlePresetTexture);
  ASSERT_NE(fire, nullptr);
  for (const Row& r : rows) {
    CCParticleSystemQuad* s = r.make();
    ASSERT_NE(s, nullptr) << r.name;
    EXPECT_EQ(s->totalParticles(), r.count) << r.name;
    EXPECT_EQ(s->duration(), r.duration) << r.name;
    // A tolerance of 0.01 absorbs the rounding of rates such as 250 / 3.
    EXPECT_NEAR(s->emissionRate(), r.rate, 0.01f) << r.name;
    EXPECT_EQ(s->position(), r.position) << r.name;
    EXPECT_EQ(s->posVar(), r.posVar) << r.name;
    EXPECT_EQ(s->life(), r.life) << r.name;
    EXPECT_EQ(s->blendAdditive(), r.additive) << r.name;
    EXPECT_EQ(s->emitterMode(), kCCParticleModeGravity) << r.name;
    EXPECT_EQ(s->endSize(), kCCParticleStartSizeEqualToEndSize) << r.name;
    EXPECT_EQ(s->texture(), fire) << r.name;
    // Every preset shows something within a second.
    for (int i = 0; i < 60; ++i) s->update(1.0f / 60);
    // After 60 steps of 1/60 s, one simulated second.
    EXPECT_GT(s->particleCount(), 0u) << r.name;
  }
}

TEST_F(ParticlePresetTest, SettingsThatDifferBetweenPresets) {
  CCParticleFire* fire = CCParticleFire::node();
  EXPECT_EQ(fire->startColor(), ccc4f(0.76f, 0.25f, 0.12f, 1));
  EXPECT_EQ(fire->startSize(), 54);
  EXPECT_EQ(fire->startSizeVar(), 10);
  EXPECT_EQ(fire->tangentialAccel(), 0);  // not set by the fire
  // The fire takes the texture before additive blending, the sun after it.
  EXPECT_TRUE(fire->doesOpacityModifyRGB());
  EXPECT_FALSE(CCParticleSun::node()->doesOpacityModifyRGB());

  CCParticleGalaxy* galaxy = CCParticleGalaxy::node();
  EXPECT_EQ(galaxy->radialAccel(), -80);
  EXPECT_EQ(galaxy->tangentialAccel(), 80);
  EXPECT_EQ(galaxy->angleVar(), 360);

  CCParticleRain* rain = CCParticleRain::node();
  EXPECT_EQ(rain->gravity(), CGPointMake(10, -10));
  EXPECT_EQ(rain->angle(), -90);
  EXPECT_EQ(rain->endColor(), ccc4f(0.7f, 0.8f, 1, 0.5f));

  // Another count keeps the settings; the per-life rate follows the count.
  CCParticleSmoke* smoke = CCParticleSmoke::particleWithTotalParticles(40);
  ASSERT_NE(smoke, nullptr);
  EXPECT_EQ(smoke->totalParticles(), 40u);
  // 40 particles over the smoke's life of 4 s give 10 per second, a fifth of the 50 its default
  // 200 give.
  EXPECT_EQ(smoke->emissionRate(), 10);
  EXPECT_EQ(smoke->speed(), 25);
}

TEST_F(ParticlePresetTest, TheExplosionIsABurst) {
  CCParticleExplosion* e = CCParticleExplosion::node();
  // Seven steps of 1/60 s reach about 0.117 s, past the 0.1 s duration, so the emitter must have
  // stopped after about 700 emissions.
  for (int i = 0; i < 7; ++i) e->update(1.0f / 60);
  EXPECT_FALSE(e->active());
  EXPECT_GE(e->particleCount(), 690u);  // 7000 per second for a tenth of a second
  for (int i = 0; i < 170; ++i) e->update(1.0f / 60);  // about 3 s
  // The 177 steps so far come to about 2.95 s, below the shortest life of 3 s.
  EXPECT_GT(e->particleCount(), 0u);  // lives of 5 +- 2 s
  for (int i = 0; i < 250; ++i) e->update(1.0f / 60);
  // 427 steps in all come to about 7.1 s, past the longest life of 7 s, so every particle has
  // died.
  EXPECT_EQ(e->particleCount(), 0u);
}

}  // namespace
