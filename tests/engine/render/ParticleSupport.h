// Shared pieces of the particle tests: a resource folder holding the image
// the presets load, fixtures around it, still test systems, and a particle
// system that records what its hooks see.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/CCScene.h"
#include "engine/render/CCParticleSystemQuad.h"

#include "engine/files/CCFileUtils.h"
#include "engine/render/CCParticleExamples.h"
#include "engine/render/CCParticleSystem.h"
#include "engine/render/CCTextureCache.h"
#include "platform/foundation/Random.h"
#include "tests/engine/render/RenderSupport.h"
#include "tests/support/DirectorFixture.h"
#include "tests/support/GLFixture.h"
#include "tests/support/TempDir.h"

namespace cb::test {

// Every particle test starts its random stream here.
inline constexpr uint64_t kParticleSeed = 2113;

inline std::vector<uint8_t> solidPixels(unsigned width, unsigned height, std::vector<uint8_t> rgba) {
  std::vector<uint8_t> out;
  for (unsigned i = 0; i < width * height; ++i) out.insert(out.end(), rgba.begin(), rgba.end());
  return out;
}

// Points file lookup and a fresh texture cache at a temporary folder holding
// an opaque white "fire.png"; undoes both when destroyed. Needs GL.
class ParticleResources {
 public:
  static constexpr unsigned kImageSize = 8;

  ParticleResources() {
    writePNG(dir_.file(kCCParticlePresetTexture), kImageSize, kImageSize, PNG_FORMAT_RGBA,
             solidPixels(kImageSize, kImageSize, {255, 255, 255, 255}));
    CCFileUtils::sharedFileUtils()->setBundle(ResourceBundle::bundleWithPath(dir_.path()));
    CCFileUtils::sharedFileUtils()->purgeCachedEntries();
    CCTextureCache::purgeSharedTextureCache();
  }
  ~ParticleResources() {
    CCTextureCache::purgeSharedTextureCache();
    CCFileUtils::sharedFileUtils()->setBundle(ResourceBundle::mainBundle());
    CCFileUtils::sharedFileUtils()->purgeCachedEntries();
  }
  ParticleResources(const ParticleResources&) = delete;
  ParticleResources& operator=(const ParticleResources&) = delete;

  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
};

// GL, a seeded random stream and the resource folder.
class ParticleGLTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    seedRandom(kParticleSeed);
    resources_ = std::make_unique<ParticleResources>();
  }
  void TearDown() override { resources_.reset(); }
  std::unique_ptr<ParticleResources> resources_;
};

// The same with a director; startScene runs an empty scene in a small
// window with a pixel-exact 2D projection.
class ParticleDirectorTest : public DirectorTest {
 protected:
  void SetUp() override {
    DirectorTest::SetUp();
    seedRandom(kParticleSeed);
    resources_ = std::make_unique<ParticleResources>();
  }
  void TearDown() override {
    DirectorTest::TearDown();
    resources_.reset();
  }
  void startScene() {
    attachView(64, 48);
    director_->setProjection(kCCDirectorProjection2D);
    scene_ = CCScene::node();
    director_->runWithScene(scene_);
  }
  std::unique_ptr<ParticleResources> resources_;
  CCScene* scene_ = nullptr;
};

// Still, long-lived particles of one colour and size, drawn with the
// folder's opaque white image; nothing is emitted until asked.
inline CCParticleSystemQuad* stillSystem(unsigned total, float size = 4, ccColor4F colour = {1, 1, 1, 1}) {
  CCParticleSystemQuad* s = CCParticleSystemQuad::particleWithTotalParticles(total);
  s->setTexture(CCTextureCache::sharedTextureCache()->addImage(kCCParticlePresetTexture));
  s->setDuration(kCCParticleDurationInfinity);
  s->setLife(100);
  s->setStartSize(size);
  s->setEndSize(kCCParticleStartSizeEqualToEndSize);
  s->setStartColor(colour);
  s->setEndColor(colour);
  return s;
}

// A system that keeps every particle its update hands to the hook.
class RecordingParticleSystem : public CCParticleSystem {
  CB_OBJECT(RecordingParticleSystem)
 public:
  struct Call {
    unsigned index;  // particleIdx at the call
    CGPoint position;
    sCCParticle particle;
  };

  static RecordingParticleSystem* make(unsigned total) {
    return createAutoreleased<RecordingParticleSystem>(
        [&](RecordingParticleSystem* s) { return s->initWithTotalParticles(total); });
  }

  void updateQuadWithParticle(sCCParticle* particle, const CGPoint& position) override {
    calls.push_back({particleIdx(), position, *particle});
  }
  void postStep() override { ++postSteps; }

  std::vector<Call> calls;
  int postSteps = 0;
};

}  // namespace cb::test
