// Ready-made particle effects. Each only sets its properties on creation,
// places itself from the director's window size at that moment, and draws
// with "fire.png" from the texture cache.
#pragma once

#include "engine/render/CCParticleSystemQuad.h"

namespace cb {

#define CB_PARTICLE_PRESET(Name)                                   \
  class Name : public CCParticleSystemQuad {                       \
    CB_OBJECT(Name)                                                \
   public:                                                         \
    static Name* node();                                           \
    static Name* particleWithTotalParticles(unsigned count);       \
    /* initWithTotalParticles with the preset's own count */       \
    bool init() override;                                          \
    bool initWithTotalParticles(unsigned count) override;          \
  };

CB_PARTICLE_PRESET(CCParticleFireworks)
CB_PARTICLE_PRESET(CCParticleFire)
CB_PARTICLE_PRESET(CCParticleSun)
CB_PARTICLE_PRESET(CCParticleGalaxy)
CB_PARTICLE_PRESET(CCParticleFlower)
CB_PARTICLE_PRESET(CCParticleMeteor)
CB_PARTICLE_PRESET(CCParticleSpiral)
CB_PARTICLE_PRESET(CCParticleExplosion)
CB_PARTICLE_PRESET(CCParticleSmoke)
CB_PARTICLE_PRESET(CCParticleSnow)
CB_PARTICLE_PRESET(CCParticleRain)

#undef CB_PARTICLE_PRESET

// The image every preset draws with.
inline constexpr const char* kCCParticlePresetTexture = "fire.png";

}  // namespace cb
