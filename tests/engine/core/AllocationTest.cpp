// The frame's logic (scheduler, action manager, node visit) must not allocate
// in steady state. This program counts every operator new while armed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/core/CCAction.h"
#include "engine/core/CCActionInterval.h"
#include "engine/core/CCDirector.h"
#include "engine/core/CCNode.h"
#include "engine/core/CCScene.h"
#include "engine/core/CCScheduler.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

// Counts only while the flag is armed, so allocations made before and after the measured frames
// are ignored. Relaxed ordering is enough because only the total is read, after counting is
// switched off. A zero-byte request still asks malloc for one byte, since operator new must return
// a distinct non-null pointer.
void* countedAlloc(std::size_t n) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

// Replacing the global operators routes every plain and array new in the program, the engine's
// included, through the counter. Each delete form, sized ones too, frees with free() to match
// malloc.
void* operator new(std::size_t n) { return countedAlloc(n); }
void* operator new[](std::size_t n) { return countedAlloc(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace cb;

namespace {

struct Busy : CCNode {
  CB_OBJECT(Busy)
 public:
  int updates = 0, ticks = 0;
  void update(float) override { ++updates; }
  void tick(float) { ++ticks; }
};

// Moves its target a little on every step.
struct Drift : CCActionInterval {
  CB_OBJECT(Drift)
 public:
  void update(float t) override {
    auto* node = static_cast<CCNode*>(target_);
    node->setPosition(CGPointMake(t, t));
  }
};

}  // namespace

TEST(Allocation, SteadyFramesAllocateNothing) {
  CCDirector* director = CCDirector::sharedDirector();
  CCScene* scene = CCScene::node();
  Busy* first = nullptr;
  for (int i = 0; i < 20; ++i) {
    Busy* node = createAutoreleased<Busy>();
    // z orders cycle through -1, 0, 1 and update priorities through -2..2, so the children need
    // sorting and several updates share a priority.
    scene->addChild(node, i % 3 - 1);
    node->scheduleUpdateWithPriority(i % 5 - 2);
    node->schedule(CB_SEL(Busy, tick), 0.05f);
    Ref<Drift> drift = adopt(new Drift());
    drift->initWithDuration(0.5f);
    node->runAction(CCRepeatForever::actionWithAction(drift));
    if (!first) first = node;
  }
  scene->onEnter();
  // Warm up: first ticks, the matrix stacks and the child sort.
  for (int i = 0; i < 5; ++i) {
    director->scheduler()->update(1.0f / 60);
    scene->visit();
  }

  counting = true;
  for (int i = 0; i < 1000; ++i) {
    director->scheduler()->update(1.0f / 60);
    scene->visit();
  }
  counting = false;

  EXPECT_EQ(allocations.load(), 0);
  // Five warm-up frames plus 1000 counted ones give 1005 calls, one per scheduler update.
  EXPECT_EQ(first->updates, 1005);
  // 1000 frames of 1/60 s are about 16.7 s, which at 0.05 s per tick is about 333 ticks; 300
  // leaves room for rounding.
  EXPECT_GT(first->ticks, 300);
  scene->onExit();
  scene->cleanup();
}
