// A flown arcade stage allocates nothing in its steady frames: once the pools
// are warm, a frame without a touch and without a sound (nothing collected,
// bumped or crushed) steps and draws the whole stage from what it has. The
// counting operator new is global: this is the one file of the program that
// includes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/modes/ArcadeFixture.h"
#include "tests/support/CountingNew.h"

namespace cb::test {
namespace {

constexpr int kWarmUpFrames = 300;
constexpr int kCountedFrames = 240;
constexpr int kMinSteadyFrames = 30;

TEST_F(ArcadeTest, SteadyFramesOfAFlownStageAllocateNothing) {
  for (unsigned world = 0; world < 5; ++world) {
    SCOPED_TRACE(AppController::worldName(world));
    TrovGame* g = startStage(world, 11);
    ASSERT_NE(g, nullptr);
    sounds_.reserve(1 << 16);
    TrovAutopilotFinger finger;
    const CGSize size = director_->winSize();
    int steady = 0;
    for (int f = 0; f < kWarmUpFrames + kCountedFrames && trovRunOutcome(g) == TrovRunOutcome::Running; ++f) {
      const std::vector<platform::InputEvent> touches = finger.eventsForFrame(g, size);
      director_->view()->handleInputEvents(touches);
      const size_t soundsBefore = sounds_.size();
      allocations = 0;
      counting = f >= kWarmUpFrames;
      stepFrames(1);  // stepped and drawn
      counting = false;
      const long made = allocations.load();
      AutoreleasePool::drainCurrent();
      if (f < kWarmUpFrames || !touches.empty() || sounds_.size() != soundsBefore) continue;
      ++steady;
      EXPECT_EQ(made, 0) << "frame " << f;
    }
    // The pilot's taps and the stage's sounds leave fewer; enough remain to
    // say something.
    EXPECT_GE(steady, kMinSteadyFrames);
  }
}

}  // namespace
}  // namespace cb::test
