/*
 * Tests CCAnimate stepping through a CCAnimation and the CCAnimationCache that names animations.
 * Targets are Probes that record every frame they are shown; Frames builds a three-frame animation
 * with units 1, 2 and 1 of 0.25 s, so one loop lasts 1 s and a dt sequence decides which frames
 * get shown. TearDown drains the autorelease pool and then checks that no Probe is still alive, so
 * an action that kept its target would fail there.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/CCAnimate.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/engine/actions/ActionProbe.h"

using namespace cb;
using namespace cb::test;

namespace {

class AnimateTest : public testing::Test {
 protected:
  void TearDown() override {
    // Draining first releases the autoreleased probes and actions; only then can the live count be
    // zero.
    AutoreleasePool::drainCurrent();
    EXPECT_EQ(Probe::alive, 0);
  }
  Probe* probe() { return Probe::make(); }
};

// Builds an autoreleased CCAnimationFrame through its init; userInfo may be null.
CCAnimationFrame* animationFrame(Object* spriteFrame, float units, Dictionary* userInfo = nullptr) {
  return createAutoreleased<CCAnimationFrame>(
      [&](CCAnimationFrame* f) { return f->initWithSpriteFrame(spriteFrame, units, userInfo); });
}

struct Frames {
  // Each animation() call builds a new list over these same three objects, so frames shown by
  // different animations compare equal by pointer.
  Ref<Object> f[3] = {adopt(new Object()), adopt(new Object()), adopt(new Object())};
  // Units 1, 2, 1 of 0.25 s: the frames start at 0, 0.25 and 0.75 of a loop.
  CCAnimation* animation(unsigned loops, Dictionary* infoOnLast = nullptr) {
    Array* list = Array::array();
    const float units[3] = {1, 2, 1};
    for (int i = 0; i < 3; ++i) {
      list->addObject(animationFrame(f[i], units[i], i == 2 ? infoOnLast : nullptr));
    }
    return CCAnimation::animationWithAnimationFrames(list, 0.25f, loops);
  }
};

}  // namespace

TEST_F(AnimateTest, ShowsAtMostOneDueFramePerStep) {
  Frames fr;
  Object* f0 = fr.f[0];
  Object* f1 = fr.f[1];
  Object* f2 = fr.f[2];
  struct Case {
    const char* what;
    unsigned loops;
    std::vector<float> dts;
    std::vector<Object*> shown;
  } cases[] = {
      {"steady steps", 1, {0, 0.375f, 0.25f, 0.25f, 0.125f}, {f0, f1, f2}},
      {"a late step shows the next due frame only", 1, {0, 0.875f, 0.125f}, {f0, f1, f2}},
      {"two loops", 2, {0, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f}, {f0, f1, f2, f0, f1, f2}},
  };
  for (const Case& c : cases) {
    Probe* p = probe();
    CCAnimate* animate = CCAnimate::actionWithAnimation(fr.animation(c.loops));
    ASSERT_NE(animate, nullptr);
    EXPECT_FLOAT_EQ(animate->duration(), float(c.loops)) << c.what;
    animate->startWithTarget(p);
    for (float dt : c.dts) animate->step(dt);
    EXPECT_TRUE(animate->isDone()) << c.what;
    EXPECT_EQ(p->shownFrames, c.shown) << c.what;
  }
  EXPECT_EQ(CCAnimate::actionWithAnimation(nullptr), nullptr);
}

// With restoreOriginalFrame set, the frame the target had before starting is put back when the
// action stops. Only the last frame carries user info, so exactly one notification is posted, with
// the target as object and that dictionary as user info; the reversed action shows the frames last
// to first.
TEST_F(AnimateTest, RestoresNotifiesAndReverses) {
  Frames fr;
  Ref<Object> original = adopt(new Object());
  Dictionary* info = Dictionary::dictionary();
  info->setObject(Number::numberWithInt(7), "n");

  Probe* p = probe();
  p->setDisplayFrame(original);
  CCAnimation* animation = fr.animation(1, info);
  animation->setRestoreOriginalFrame(true);
  int posted = 0;
  const uint64_t token = NotificationCenter::defaultCenter().addObserver(
      CCAnimationFrameDisplayedNotification, nullptr, [&](Notification* n) {
        ++posted;
        EXPECT_EQ(n->object(), p);
        EXPECT_EQ(n->userInfo(), info);
      });
  runToEnd(CCAnimate::actionWithAnimation(animation), p, 0.1f);
  NotificationCenter::defaultCenter().removeObserverToken(token);
  EXPECT_EQ(posted, 1) << "only the frame with user info posts";
  EXPECT_EQ(p->displayFrame(), original.get()) << "restored on stop";

  Probe* q = probe();
  runToEnd(CCAnimate::actionWithAnimation(fr.animation(1))->reverse(), q, 0.1f);
  EXPECT_EQ(q->shownFrames, (std::vector<Object*>{fr.f[2], fr.f[1], fr.f[0]}));
}

// The copy is a distinct object with the same duration and shows the same frames on a fresh probe.
// Running copies with no target, or with a plain Object that shows no frames, must end without
// effect.
TEST_F(AnimateTest, ACopyShowsTheSameFrames) {
  Frames fr;
  CCAnimate* original = CCAnimate::actionWithAnimation(fr.animation(2));
  ASSERT_NE(original, nullptr);
  Probe* a = probe();
  runToEnd(original, a, 0.1f);
  Ref<CCAnimate> copy = adopt(original->copy());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.get(), original);
  EXPECT_EQ(copy->duration(), original->duration());
  Probe* b = probe();
  runToEnd(copy, b, 0.1f);
  EXPECT_EQ(b->shownFrames, a->shownFrames);
  EXPECT_EQ(b->displayFrame(), a->displayFrame());
  // No target, or one that shows no frames: nothing happens.
  runToEnd(autoreleased(original->copy()), nullptr);
  Ref<Object> plain = adopt(new Object());
  runToEnd(autoreleased(original->copy()), plain);
}

// The cache is one shared object. An animation's duration covers one loop: 2 units times 0.1 s is
// 0.2, whatever its loop count of 3. After a purge the rebuilt cache no longer knows "walk"; the
// final purge leaves no cache with this animation for later tests.
TEST_F(AnimateTest, CacheFindsAnimationsByName) {
  CCAnimationCache* cache = CCAnimationCache::sharedAnimationCache();
  EXPECT_EQ(cache, CCAnimationCache::sharedAnimationCache());
  Ref<CCAnimationFrame> frame = adopt(new CCAnimationFrame());
  Ref<String> spriteFrame(String::string("sprite frame stand-in"));
  frame->initWithSpriteFrame(spriteFrame, 2.0f, nullptr);
  CCAnimation* anim = CCAnimation::animationWithAnimationFrames(Array::arrayWithObjects({frame.get()}), 0.1f, 3);
  cache->addAnimation(anim, "walk");
  EXPECT_EQ(cache->animationByName("walk"), anim);
  EXPECT_EQ(cache->animationByName("run"), nullptr);
  auto* first = dynamic_cast<CCAnimationFrame*>(anim->frames()->objectAtIndex(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->spriteFrame(), spriteFrame.get());
  EXPECT_FLOAT_EQ(anim->duration(), 0.2f);
  CCAnimationCache::purgeSharedAnimationCache();
  EXPECT_EQ(CCAnimationCache::sharedAnimationCache()->animationByName("walk"), nullptr);
  CCAnimationCache::purgeSharedAnimationCache();
}
