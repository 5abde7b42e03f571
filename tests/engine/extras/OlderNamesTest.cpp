/*
 * Checks that older entry points forward to the current ones. These are the shared scheduler and
 * action manager, the display-FPS and relative-anchor setters, and the array-based sequence and
 * spawn builders. They also include the render-texture image getters, the duration-based animate
 * builders and the shared profiler's timers. Each check compares the older call's result with the
 * current accessor, or with a value the call must produce.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/extras/CCProfiling.h"
#include "engine/extras/CCRenderTexture.h"
#include "engine/render/CCAnimate.h"
#include "engine/render/CCAnimation.h"
#include "engine/render/CCSpriteFrame.h"
#include "engine/render/CCTexture2D.h"
#include "engine/scene/CCActionManager.h"
#include "engine/scene/CCScheduler.h"
#include "tests/engine/extras/ExtrasSupport.h"

using namespace cb;
using namespace cb::test;

namespace {

class OlderNamesTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    attachView(480, 320);
  }
};

TEST_F(OlderNamesTest, ForwardToTheCurrentOperations) {
  EXPECT_EQ(CCScheduler::sharedScheduler(), director_->scheduler());
  EXPECT_EQ(CCActionManager::sharedManager(), director_->actionManager());
  EXPECT_EQ(director_->openGLView(), director_->view());
  director_->setDisplayFPS(true);
  EXPECT_TRUE(director_->displayStats());
  director_->setDisplayFPS(false);

  CCNode* node = CCNode::node();
  // The relative-anchor flag is the inverse of ignoreAnchorPointForPosition.
  node->setIsRelativeAnchorPoint(true);
  EXPECT_FALSE(node->ignoreAnchorPointForPosition());
  EXPECT_TRUE(node->isRelativeAnchorPoint());
  node->setIsRelativeAnchorPoint(false);
  EXPECT_TRUE(node->ignoreAnchorPointForPosition());

  Array* both = Array::arrayWithObjects({CCDelayTime::actionWithDuration(1), CCDelayTime::actionWithDuration(2)});
  // A sequence lasts the sum of its actions, 1 + 2 = 3, while a spawn lasts as long as its longest
  // action, 2. Both builders read the same array.
  EXPECT_FLOAT_EQ(CCSequence::actionsWithArray(both)->duration(), 3);
  EXPECT_FLOAT_EQ(CCSpawn::actionsWithArray(both)->duration(), 2);

  CCRenderTexture* rt = CCRenderTexture::renderTextureWithWidth(8, 8);
  // No PNG data is expected from getUIImageAsDataFromBuffer, while getUIImageFromBuffer gives an
  // image of the texture's 8 pixel width.
  EXPECT_EQ(rt->getUIImageAsDataFromBuffer(kCCImageFormatPNG), nullptr);
  EXPECT_EQ(rt->getUIImageFromBuffer()->width(), 8u);
}

TEST_F(OlderNamesTest, OlderAnimateFormsPlayACopy) {
  std::vector<uint8_t> pixels(4 * 4 * 4, 255);
  Ref<CCTexture2D> texture = adopt(new CCTexture2D());
  ASSERT_TRUE(texture->initWithData(pixels.data(), kCCTexture2DPixelFormat_RGBA8888, 4, 4, CGSizeMake(4, 4)));
  CCAnimation* animation = CCAnimation::animation();
  for (int i = 0; i < 4; ++i) animation->addFrameWithTexture(texture.get(), CGRectMake(0, 0, 4, 4));
  animation->setDelayPerUnit(0.1f);
  // Four frames over 2 seconds give a copy with delayPerUnit 2 / 4 = 0.5 and the restore flag set.
  // The lines after this check that the original keeps 0.1 and a false flag.
  CCAnimate* animate = CCAnimate::actionWithDuration(2, animation, true);
  ASSERT_NE(animate, nullptr);
  EXPECT_FLOAT_EQ(animate->animation()->delayPerUnit(), 0.5f);
  EXPECT_TRUE(animate->animation()->restoreOriginalFrame());
  EXPECT_FLOAT_EQ(animate->duration(), 2);
  EXPECT_FLOAT_EQ(animation->delayPerUnit(), 0.1f);
  EXPECT_FALSE(animation->restoreOriginalFrame());
  EXPECT_TRUE(CCAnimate::actionWithAnimation(animation, true)->animation()->restoreOriginalFrame());
}

TEST_F(OlderNamesTest, ProfilerTimers) {
  CCProfiler* profiler = CCProfiler::sharedProfiler();
  EXPECT_EQ(profiler, CCProfiler::sharedProfiler());
  // A new timer's description shows zero average, max, total and call count, with the min value
  // given in the expected text.
  CCProfilingTimer* timer = profiler->createAndAddTimerWithName("draw");
  EXPECT_EQ(timer->description(),
            "draw ::\tavg: 0.000000ms,\tmin: 10000.000000ms,\tmax: 0.000000ms,\ttotal: 0.00s,\tnr calls: 0");
  timer->numberOfCalls = 3;
  timer->reset();
  EXPECT_EQ(timer->numberOfCalls, 0u);
  // displayTimers writes each active timer's description and a newline to stdout. The match relies
  // on draw being the only active timer on the shared profiler.
  testing::internal::CaptureStdout();
  profiler->displayTimers();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), timer->description() + "\n");
  // Timers are released by name or all at once, and either way activeTimers ends up empty.
  profiler->releaseTimer("draw");
  EXPECT_EQ(profiler->activeTimers()->count(), 0u);
  profiler->createAndAddTimerWithName("a");
  profiler->releaseAllTimers();
  EXPECT_EQ(profiler->activeTimers()->count(), 0u);
}

}  // namespace
