// A long headless run holds on to no more memory than its first few hundred
// frames needed: the driver's per-frame work is let go frame after frame. This
// program reads the process's own peak memory, so it runs on its own.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include "engine/actions/CCActionInterval.h"
#include "engine/render/CCDrawNode.h"
#include "engine/render/CCLabelAtlas.h"
#include "engine/render/CCParticleBatchNode.h"
#include "engine/render/CCSprite.h"
#include "engine/render/CCSpriteBatchNode.h"
#include "engine/render/CCTextureCache.h"
#include "engine/scene/CCScene.h"
#include "tests/engine/render/ParticleSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#define CB_ASAN 1
#endif
#ifdef CB_ASAN
#include <cstddef>
// The sanitizer's own count of the bytes its heap has handed out.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
// Freed blocks wait in a quarantine before reuse, which would count as peak
// memory here; a small one keeps the peak about what is really held.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=4"; }
#endif

namespace cb {
namespace {

using HeadlessMemory = test::ParticleDirectorTest;

// The frames that fill the driver's caches and pools, the frames after them,
// and how much the memory may still move meanwhile (a frame left held would
// add many times that).
constexpr int kSettleFrames = 300;
constexpr int kLaterFrames = 1700;
constexpr double kSlackMb = 8;

long peakResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Bytes the heap hands out now, the driver's included.
double heldMb() {
#ifdef CB_ASAN
  return static_cast<double>(__sanitizer_get_current_allocated_bytes()) / (1024 * 1024);
#else
  return static_cast<double>(mallinfo2().uordblks) / (1024 * 1024);
#endif
}

TEST_F(HeadlessMemory, ThousandsOfFramesHoldNoMoreThanTheFirstHundreds) {
  attachView(480, 320);
  director_->setProjection(kCCDirectorProjection2D);
  scene_ = CCScene::node();
  director_->runWithScene(scene_);
  CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(kCCParticlePresetTexture);
  ASSERT_NE(texture, nullptr);

  // What a game frame has: sprites moving over the whole view, loose and in
  // a batch, particles, shapes and a label whose text changes every frame.
  for (int i = 0; i < 60; ++i) {
    CCSprite* s = CCSprite::spriteWithTexture(texture);
    s->setPosition(CGPointMake(8.0f * i, 5.0f * i));
    s->setScale(8);
    scene_->addChild(s);
    s->runAction(CCRepeatForever::actionWithAction(CCRotateBy::actionWithDuration(1, 360)));
  }
  CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture(texture, 100);
  scene_->addChild(batch);
  for (int i = 0; i < 100; ++i) {
    CCSprite* s = CCSprite::spriteWithTexture(texture);
    s->setPosition(CGPointMake(static_cast<float>(i % 10) * 48, static_cast<float>(i / 10) * 32));
    s->setScale(4);
    batch->addChild(s);
    s->runAction(CCRepeatForever::actionWithAction(CCMoveBy::actionWithDuration(0.5f, CGPointMake(1, 1))));
  }
  CCParticleBatchNode* particleBatch = CCParticleBatchNode::batchNodeWithTexture(texture, 200);
  CCParticleSystemQuad* particles = test::stillSystem(200);
  particles->setLife(0.2f);
  particles->setEmissionRate(1000);
  particleBatch->addChild(particles);
  scene_->addChild(particleBatch);
  CCDrawNode* shapes = CCDrawNode::node();
  shapes->drawDot(CGPointMake(240, 160), 100, {1, 0, 0, 0.5f});
  shapes->drawSegment(CGPointMake(0, 0), CGPointMake(480, 320), 4, {0, 1, 0, 1});
  scene_->addChild(shapes);
  CCLabelAtlas* label = CCLabelAtlas::labelWithString("0000", kCCParticlePresetTexture, 2, 2, '0');
  ASSERT_NE(label, nullptr);
  scene_->addChild(label);
  director_->startAnimation();

  auto run = [&](int frames) {
    for (int f = 0; f < frames; ++f) {
      label->setString(std::to_string(director_->totalFrames() % 10000));
      stepFrames(1);
      AutoreleasePool::drainCurrent();
    }
  };
  run(kSettleFrames);
  const long peakKb = peakResidentKb();
  const double held = heldMb();
  const uint64_t presented = director_->view()->surface()->presentedFrames();
  run(kLaterFrames);
  EXPECT_EQ(director_->view()->surface()->presentedFrames() - presented, static_cast<uint64_t>(kLaterFrames));
  EXPECT_LT(heldMb() - held, kSlackMb) << "held after " << kSettleFrames << " frames: " << held << " MB, after "
                                       << kLaterFrames << " more: " << heldMb() << " MB";
  EXPECT_LT(static_cast<double>(peakResidentKb() - peakKb) / 1024, kSlackMb)
      << "peak after " << kSettleFrames << " frames: " << peakKb / 1024 << " MB, after " << kLaterFrames
      << " more: " << peakResidentKb() / 1024 << " MB";
}

}  // namespace
}  // namespace cb
