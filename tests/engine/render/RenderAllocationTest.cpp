// Drawing sprites, batches, atlas labels, particles and draw nodes must not
// allocate once their frames are steady. This program counts every operator
// new while armed.
#include <gtest/gtest.h>

#include "engine/actions/CCActionInterval.h"
#include "engine/render/CCAnimate.h"
#include "engine/render/CCDrawNode.h"
#include "engine/render/CCLabelAtlas.h"
#include "engine/render/CCParticleBatchNode.h"
#include "engine/render/CCSprite.h"
#include "engine/render/CCSpriteBatchNode.h"
#include "engine/render/CCSpriteFrame.h"
#include "engine/render/CCTextureCache.h"
#include "engine/render/Image.h"
#include "tests/engine/render/ParticleSupport.h"
#include "tests/support/CountingNew.h"

namespace cb {
namespace {

using RenderAllocation = test::ParticleDirectorTest;

TEST_F(RenderAllocation, SteadyFramesAllocateNothing) {
  startScene();
  CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(kCCParticlePresetTexture);
  ASSERT_NE(texture, nullptr);

  // Sprites moving on their own and inside a batch node.
  CCSprite* loose = CCSprite::spriteWithTexture(texture);
  scene_->addChild(loose);
  loose->runAction(CCRepeatForever::actionWithAction(CCRotateBy::actionWithDuration(1, 360)));
  CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture(texture, 8);
  scene_->addChild(batch);
  for (int i = 0; i < 8; ++i) {
    CCSprite* s = CCSprite::spriteWithTexture(texture);
    batch->addChild(s, i % 3);
    s->runAction(CCRepeatForever::actionWithAction(CCMoveBy::actionWithDuration(0.5f, CGPointMake(1, 1))));
  }
  // A sprite flipping through frames of the texture, loop after loop.
  Array* frames = Array::array();
  for (int i = 0; i < 3; ++i) frames->addObject(CCSpriteFrame::frameWithTexture(texture, CGRectMake(i, 0, 1, 1)));
  CCSprite* animated = CCSprite::spriteWithTexture(texture);
  scene_->addChild(animated);
  animated->runAction(CCRepeatForever::actionWithAction(
      CCAnimate::actionWithAnimation(CCAnimation::animationWithSpriteFrames(frames, 0.05f))));
  // An atlas label whose text stays as it is.
  CCLabelAtlas* label = CCLabelAtlas::labelWithString("0123", kCCParticlePresetTexture, 2, 2, '0');
  ASSERT_NE(label, nullptr);
  scene_->addChild(label);
  // Particles drawn alone and through a batch node, born and dying every frame.
  CCParticleSystemQuad* alone = test::stillSystem(50);
  alone->setLife(0.05f);
  alone->setEmissionRate(600);
  scene_->addChild(alone);
  CCParticleBatchNode* particleBatch = CCParticleBatchNode::batchNodeWithTexture(texture, 50);
  CCParticleSystemQuad* batched = test::stillSystem(50);
  batched->setLife(0.05f);
  batched->setEmissionRate(600);
  particleBatch->addChild(batched);
  scene_->addChild(particleBatch);
  // A draw node drawn again without changes.
  CCDrawNode* shapes = CCDrawNode::node();
  shapes->drawDot(CGPointMake(10, 10), 3, {1, 0, 0, 1});
  shapes->drawSegment(CGPointMake(0, 0), CGPointMake(20, 5), 1, {0, 1, 0, 1});
  scene_->addChild(shapes);

  director_->startAnimation();
  // Warm up: the first frames size the particle pools, buffers and stacks.
  stepFrames(30);
  AutoreleasePool::drainCurrent();
  const unsigned framesBefore = director_->totalFrames();
  allocations = 0;
  counting = true;
  stepFrames(60);
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_EQ(director_->totalFrames(), framesBefore + 60);
  EXPECT_GT(alone->particleCount(), 0u);
  EXPECT_GT(batched->particleCount(), 0u);
}

// Frames of a sheet look their texture up by file name on every change; a
// name too long to be stored inline must not be copied for it.
TEST_F(RenderAllocation, FramesOfLongNamedSheetsChangeWithoutAllocating) {
  startScene();
  const std::string sheet = "AbilityStraightSheet.png";
  ASSERT_GT(sheet.size(), std::string().capacity()) << "longer than a string holds without the heap";
  std::vector<uint8_t> pixels(8 * 2 * 4, 255);
  Image* image = Image::imageWithRGBA(8, 2, std::move(pixels), ImageAlphaInfo::None);
  ASSERT_NE(CCTextureCache::sharedTextureCache()->addCGImage(image, sheet), nullptr);
  Array* frames = Array::array();
  for (int i = 0; i < 4; ++i) {
    frames->addObject(CCSpriteFrame::frameWithTextureFilename(sheet, CGRectMake(i * 2.0f, 0, 2, 2)));
  }
  CCSprite* animated = CCSprite::spriteWithSpriteFrame(static_cast<CCSpriteFrame*>(frames->objectAtIndex(0)));
  scene_->addChild(animated);
  // One frame change per drawn frame.
  animated->runAction(CCRepeatForever::actionWithAction(
      CCAnimate::actionWithAnimation(CCAnimation::animationWithSpriteFrames(frames, 1.0f / 60))));

  director_->startAnimation();
  stepFrames(10);
  AutoreleasePool::drainCurrent();
  allocations = 0;
  counting = true;
  for (int i = 0; i < 60; ++i) {
    stepFrames(1);
    AutoreleasePool::drainCurrent();
  }
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_EQ(animated->texture(), CCTextureCache::sharedTextureCache()->textureForKey(sheet));
}

}  // namespace
}  // namespace cb
