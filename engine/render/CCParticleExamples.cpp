/*
 * Sets up a family of ready-made gravity-mode particle effects from one table of presets. Each
 * Preset lists the values an effect sets, and applyPreset writes them onto a CCParticleSystemQuad
 * in a fixed order. The macro gives each effect class init, which uses the preset's particle
 * count, and initWithTotalParticles, which first runs the quad system's own init and then applies
 * the preset. Positions are computed from the director's window size at the moment of creation, so
 * they do not follow later changes of window size.
 */
#include "engine/render/CCParticleExamples.h"

#include <optional>

#include "engine/scene/CCDirector.h"
#include "engine/render/CCTextureCache.h"

namespace cb {

namespace {

// A base value and the spread a particle's value may vary by, in either direction.
struct Range {
  float value = 0, variance = 0;
};

// w x wFactor + dx, h x hFactor + dy, from the window size in points.
struct Placement {
  // Fractions of the window plus offsets in points. For kFire on a 480 x 320 window, {0.5, 0, 0,
  // 60} gives (240, 60).
  float wFactor = 0, hFactor = 0, dx = 0, dy = 0;
  // A placement with zero factors ignores the window, so Placement{0, 0, 40, 20} is always (40,
  // 20).
  CGPoint in(CGSize win) const { return {win.width * wFactor + dx, win.height * hFactor + dy}; }
};
// Centre of the window.
constexpr Placement kCentre{0.5f, 0.5f, 0, 0};

// How the emission rate is derived: from the particle count and life, from the count and duration,
// or a fixed value.
enum class Rate { PerLife, PerDuration, Fixed };

// What a preset sets, in the order it sets it. Empty optionals are values the
// preset leaves alone.
struct Preset {
  // Pool size used by init; particleWithTotalParticles replaces it.
  unsigned count;
  float duration;
  CGPoint gravity;
  Range speed;
  // Left unset for presets that keep the system's default radial acceleration.
  std::optional<Range> radialAccel;
  std::optional<Range> tangentialAccel;
  Range angle;
  Placement position;
  // Unset means the position variance is not written; Placement{} writes (0, 0).
  std::optional<Placement> posVar;
  Range life;
  // Only the start size is set, and the end size always equals it in applyPreset.
  Range startSize;
  Rate rate;
  // Read only with Rate::Fixed, in particles per second.
  float fixedRate;
  ccColor4F startColor, startColorVar, endColor, endColorVar;
  // True selects the additive blend; false selects one of the two alpha blends.
  bool additive;
  bool additiveFirst;  // set before everything else, so the texture keeps opacityModifyRGB off
};

// Colour variance that leaves every channel fixed.
constexpr ccColor4F kNoVariance{0, 0, 0, 0};
// End colour that fades to black at full alpha.
constexpr ccColor4F kOpaqueBlack{0, 0, 0, 1};

// clang-format off
const Preset kFireworks{1500, kCCParticleDurationInfinity, {0, -90}, {180, 50}, Range{0, 0}, std::nullopt,
    {90, 20}, kCentre, std::nullopt, {3.5f, 1}, {8, 2}, Rate::PerLife, 0,
    {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0.1f}, {0.1f, 0.1f, 0.1f, 0.2f}, {0.1f, 0.1f, 0.1f, 0.2f}, false, false};
// Fire sits at the bottom centre of the window, 60 points up, and is spread 40 by 20 points.
const Preset kFire{250, kCCParticleDurationInfinity, {0, 0}, {60, 20}, Range{0, 0}, std::nullopt,
    {90, 10}, {0.5f, 0, 0, 60}, Placement{0, 0, 40, 20}, {3, 0.25f}, {54, 10}, Rate::PerLife, 0,
    {0.76f, 0.25f, 0.12f, 1}, kNoVariance, kOpaqueBlack, kNoVariance, true, false};
// The only preset with additiveFirst, so its blend is chosen before its texture.
const Preset kSun{350, kCCParticleDurationInfinity, {0, 0}, {20, 5}, Range{0, 0}, std::nullopt,
    {90, 360}, kCentre, Placement{}, {1, 0.5f}, {30, 10}, Rate::PerLife, 0,
    {0.76f, 0.25f, 0.12f, 1}, kNoVariance, kOpaqueBlack, kNoVariance, true, true};
// Inward radial and sideways tangential acceleration bend the particles into a swirl.
const Preset kGalaxy{200, kCCParticleDurationInfinity, {0, 0}, {60, 10}, Range{-80, 0}, Range{80, 0},
    {90, 360}, kCentre, Placement{}, {4, 1}, {37, 10}, Rate::PerLife, 0,
    {0.12f, 0.25f, 0.76f, 1}, kNoVariance, kOpaqueBlack, kNoVariance, true, false};
const Preset kFlower{250, kCCParticleDurationInfinity, {0, 0}, {80, 10}, Range{-60, 0}, Range{15, 0},
    {90, 360}, kCentre, Placement{}, {4, 1}, {30, 10}, Rate::PerLife, 0,
    {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, kOpaqueBlack, kNoVariance, true, false};
// Gravity of (-200, 200) pulls the particles up and to the left.
const Preset kMeteor{150, kCCParticleDurationInfinity, {-200, 200}, {15, 5}, Range{0, 0}, Range{0, 0},
    {90, 360}, kCentre, Placement{}, {2, 1}, {60, 10}, Rate::PerLife, 0,
    {0.2f, 0.4f, 0.7f, 1}, {0, 0, 0.2f, 0.1f}, kOpaqueBlack, kNoVariance, true, false};
// Spiral is the one preset whose end colour keeps full alpha.
const Preset kSpiral{500, kCCParticleDurationInfinity, {0, 0}, {150, 0}, Range{-380, 0}, Range{45, 0},
    {90, 0}, kCentre, Placement{}, {12, 0}, {20, 0}, Rate::PerLife, 0,
    {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0}, false, false};
// The 0.1 s duration with a per-duration rate gives 700 / 0.1 = 7000 particles per second, which
// fills the pool in that time, after which the system stops.
const Preset kExplosion{700, 0.1f, {0, 0}, {70, 40}, Range{0, 0}, Range{0, 0},
    {90, 360}, kCentre, Placement{}, {5, 2}, {15, 10}, Rate::PerDuration, 0,
    {0.7f, 0.1f, 0.2f, 1}, {0.5f, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 0}, false, false};
// Smoke rises from the bottom centre and is spread 20 points sideways.
const Preset kSmoke{200, kCCParticleDurationInfinity, {0, 0}, {25, 10}, Range{0, 0}, std::nullopt,
    {90, 5}, {0.5f, 0, 0, 0}, Placement{0, 0, 20, 0}, {4, 1}, {60, 10}, Rate::PerLife, 0,
    {0.8f, 0.8f, 0.8f, 1}, {0.02f, 0.02f, 0.02f, 0}, kOpaqueBlack, kNoVariance, false, false};
// Snow starts 10 points above the top edge, spread across half the window width, and falls at an
// angle of -90 degrees.
const Preset kSnow{700, kCCParticleDurationInfinity, {0, -1}, {5, 1}, Range{0, 1}, Range{0, 1},
    {-90, 5}, {0.5f, 1, 0, 10}, Placement{0.5f, 0, 0, 0}, {45, 15}, {10, 5}, Rate::Fixed, 10,
    {1, 1, 1, 1}, kNoVariance, {1, 1, 1, 0}, kNoVariance, false, false};
// Rain uses a fixed 20 per second and gravity that drifts right and down.
const Preset kRain{1000, kCCParticleDurationInfinity, {10, -10}, {130, 30}, Range{0, 1}, Range{0, 1},
    {-90, 5}, {0.5f, 1, 0, 0}, Placement{0.5f, 0, 0, 0}, {4.5f, 0}, {4, 2}, Rate::Fixed, 20,
    {0.7f, 0.8f, 1, 1}, kNoVariance, {0.7f, 0.8f, 1, 0.5f}, kNoVariance, false, false};
// clang-format on

void applyPreset(CCParticleSystemQuad* s, const Preset& p) {
  // With additiveFirst, the additive blend is already in place when the texture is set, so a
  // premultiplied texture does not switch opacityModifyRGB on through the default blend.
  if (p.additiveFirst) s->setBlendAdditive(p.additive);
  s->setDuration(p.duration);
  // Every preset uses gravity mode; the gravity, speed and acceleration setters below apply to
  // that mode.
  s->setEmitterMode(kCCParticleModeGravity);
  s->setGravity(p.gravity);
  s->setSpeed(p.speed.value);
  s->setSpeedVar(p.speed.variance);
  if (p.radialAccel) {
    s->setRadialAccel(p.radialAccel->value);
    s->setRadialAccelVar(p.radialAccel->variance);
  }
  if (p.tangentialAccel) {
    s->setTangentialAccel(p.tangentialAccel->value);
    s->setTangentialAccelVar(p.tangentialAccel->variance);
  }
  s->setAngle(p.angle.value);
  s->setAngleVar(p.angle.variance);
  // Read once, so the position is fixed in points at creation.
  const CGSize win = CCDirector::sharedDirector()->winSize();
  s->setPosition(p.position.in(win));
  if (p.posVar) s->setPosVar(p.posVar->in(win));
  s->setLife(p.life.value);
  s->setLifeVar(p.life.variance);
  s->setStartSize(p.startSize.value);
  s->setStartSizeVar(p.startSize.variance);
  // The sentinel end size makes initParticle give every particle a size change of 0.
  s->setEndSize(kCCParticleStartSizeEqualToEndSize);
  // Uses the pool the system actually has, which particleWithTotalParticles may have changed, not
  // the preset's count.
  const auto total = static_cast<float>(s->totalParticles());
  switch (p.rate) {
    // Keeps the pool about full over one lifespan. For kFire, 250 / 3 gives about 83 particles per
    // second.
    case Rate::PerLife: s->setEmissionRate(total / p.life.value); break;
    case Rate::PerDuration: s->setEmissionRate(total / p.duration); break;
    case Rate::Fixed: s->setEmissionRate(p.fixedRate); break;
  }
  s->setStartColor(p.startColor);
  s->setStartColorVar(p.startColorVar);
  s->setEndColor(p.endColor);
  s->setEndColorVar(p.endColorVar);
  // The same image is added for every preset; the texture cache resolves it.
  s->setTexture(CCTextureCache::sharedTextureCache()->addImage(kCCParticlePresetTexture));
  // Set after the texture so the final blend matches the preset. For false, setBlendAdditive picks
  // straight alpha when the texture is not premultiplied and the premultiplied blend otherwise.
  if (!p.additiveFirst) s->setBlendAdditive(p.additive);
}

}  // namespace

// Each generated initWithTotalParticles runs the quad system's init first, so the pool exists
// before applyPreset reads totalParticles for the rate. A failed base init returns false without
// applying the preset.
#define CB_PARTICLE_PRESET_DEFINE(Name, settings)                                                      \
  Name* Name::node() { return createAutoreleased<Name>(); }                                            \
  Name* Name::particleWithTotalParticles(unsigned count) {                                             \
    return createAutoreleased<Name>([&](Name* s) { return s->initWithTotalParticles(count); });        \
  }                                                                                                    \
  bool Name::init() { return initWithTotalParticles(settings.count); }                                 \
  bool Name::initWithTotalParticles(unsigned count) {                                                  \
    if (!CCParticleSystemQuad::initWithTotalParticles(count)) return false;                            \
    applyPreset(this, settings);                                                                       \
    return true;                                                                                       \
  }

// Defines the four creation and init methods for each effect class declared in the header.
CB_PARTICLE_PRESET_DEFINE(CCParticleFireworks, kFireworks)
CB_PARTICLE_PRESET_DEFINE(CCParticleFire, kFire)
CB_PARTICLE_PRESET_DEFINE(CCParticleSun, kSun)
CB_PARTICLE_PRESET_DEFINE(CCParticleGalaxy, kGalaxy)
CB_PARTICLE_PRESET_DEFINE(CCParticleFlower, kFlower)
CB_PARTICLE_PRESET_DEFINE(CCParticleMeteor, kMeteor)
CB_PARTICLE_PRESET_DEFINE(CCParticleSpiral, kSpiral)
CB_PARTICLE_PRESET_DEFINE(CCParticleExplosion, kExplosion)
CB_PARTICLE_PRESET_DEFINE(CCParticleSmoke, kSmoke)
CB_PARTICLE_PRESET_DEFINE(CCParticleSnow, kSnow)
CB_PARTICLE_PRESET_DEFINE(CCParticleRain, kRain)

#undef CB_PARTICLE_PRESET_DEFINE

}  // namespace cb
