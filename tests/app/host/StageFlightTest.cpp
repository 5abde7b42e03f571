// Arcade stages on the host the executable and the benchmarks use, flown by
// the test pilot through the view's touch path: the steady frames of a flown
// stage allocate nothing, and the same seed and touches give the same stage
// frame for frame. The counting operator new is global: this is the one file
// of the program that includes it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/host/StageHost.h"
#include "engine/gl/CCGLView.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/AppController.h"
#include "game/foundation/TrovDataManager.h"
#include "tests/game/foundation/RecordingSound.h"
#include "tests/game/modes/StageTrace.h"
#include "tests/support/CountingNew.h"

namespace cb {
namespace {

constexpr int kWarmUpFrames = 300;
constexpr int kCountedFrames = 240;
constexpr int kMinSteadyFrames = 30;
constexpr int kStageFrames = 60 * 60;  // far more than a level-1 stage takes

class StageFlightTest : public testing::Test {
 protected:
  void SetUp() override {
    sounds_.reserve(1 << 16);
    // The sounds still reach the audio engine (its null output); the test
    // hears which were played.
    auto facade = std::make_unique<test::RecordingSoundFacade>(true);
    facade->log = &sounds_;
    host::HostOptions options;
    options.program = "cb-stage-flight";
    std::string error;
    stages_ = host::StageHost::open(options, CB_RESOURCE_DIR, &error, std::move(facade));
    ASSERT_TRUE(stages_) << error;
  }
  void TearDown() override {
    stages_ = nullptr;
    AutoreleasePool::drainCurrent();
  }

  host::Host& h() { return stages_->host(); }
  void touch(const std::vector<platform::InputEvent>& events) { h().view()->handleInputEvents(events); }

  std::vector<test::SoundCall> sounds_;
  std::unique_ptr<host::StageHost> stages_;
};

TEST_F(StageFlightTest, SteadyFramesOfAFlownStageAllocateNothing) {
  // A frame without a touch, a sound (nothing collected, bumped or crushed)
  // or a task of the run loop steps and draws the whole stage from what its
  // pools hold.
  const CGSize size = h().director()->winSize();
  for (unsigned world = 0; world < 5; ++world) {
    SCOPED_TRACE(AppController::worldName(world));
    TrovGame* g = stages_->startStage(world, 11, 1);
    ASSERT_NE(g, nullptr);
    int touches = 0;
    host::PilotFlight pilot(size, [&](const platform::InputEvent& e) {
      ++touches;
      touch({e});
    });
    int steady = 0;
    for (int f = 0; f < kWarmUpFrames + kCountedFrames; ++f) {
      touches = 0;
      if (pilot.beforeFrame(g) != TrovRunOutcome::Running) break;
      const size_t soundsBefore = sounds_.size();
      allocations = 0;
      counting = f >= kWarmUpFrames;
      // Stepped and drawn, then the run loop's due tasks and timers.
      const size_t ran = h().stepFrame();
      counting = false;
      const long made = allocations.load();
      AutoreleasePool::drainCurrent();
      if (f < kWarmUpFrames || touches > 0 || sounds_.size() != soundsBefore || ran > 0) continue;
      ++steady;
      EXPECT_EQ(made, 0) << "frame " << f;
    }
    pilot.lift();
    // The pilot's taps and the stage's sounds leave fewer; enough remain to
    // say something.
    EXPECT_GE(steady, kMinSteadyFrames);
  }
}

// The host starts a stage in the world it is asked for; the saved world is
// the player's and stays as it was.
TEST_F(StageFlightTest, AStageStartsInItsWorldAndLeavesTheSavedWorld) {
  TrovGameData* saved = TrovDataManager::dm()->gameData();
  saved->mapType = 3;
  for (unsigned world = 0; world < 5; ++world) {
    SCOPED_TRACE(AppController::worldName(world));
    TrovGame* g = stages_->startStage(world, 5, 1);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->mWorld(), nullptr);
    EXPECT_EQ(g->mWorld()->mapType, world);
    EXPECT_EQ(saved->mapType, 3u);
  }
}

TEST_F(StageFlightTest, TheSameSeedAndTouchesGiveTheSameStageFrameForFrame) {
  // The pilot's touches of the first run are played again on the same seed.
  const CGSize size = h().director()->winSize();
  for (unsigned world = 0; world < 5; ++world) {
    SCOPED_TRACE(AppController::worldName(world));
    std::vector<std::vector<platform::InputEvent>> script;
    std::vector<uint64_t> first, second, other;
    TrovGame* g = stages_->startStage(world, 77, 1);
    ASSERT_NE(g, nullptr);
    host::PilotFlight pilot(size, [&](const platform::InputEvent& e) {
      script.back().push_back(e);
      touch({e});
    });
    TrovRunOutcome outcome = TrovRunOutcome::Running;
    for (int f = 0; f < kStageFrames; ++f) {
      script.emplace_back();
      outcome = pilot.beforeFrame(g);
      if (outcome != TrovRunOutcome::Running) break;
      h().stepLogic();
      first.push_back(test::stageHash(g));
    }
    pilot.lift();
    EXPECT_EQ(outcome, TrovRunOutcome::Landed);
    ASSERT_GT(first.size(), 300u);

    auto replay = [&](uint64_t seed, size_t frames, std::vector<uint64_t>* trace) {
      TrovGame* again = stages_->startStage(world, seed, 1);
      if (!again) return TrovRunOutcome::Running;
      platform::InputEvent last{};
      last.type = platform::InputEvent::Type::TouchEnded;
      for (size_t f = 0; f < frames && trovRunOutcome(again) == TrovRunOutcome::Running; ++f) {
        touch(script[f]);
        if (!script[f].empty()) last = script[f].back();
        h().stepLogic();
        trace->push_back(test::stageHash(again));
      }
      // A finger the script left down leaves before the next stage.
      if (last.type == platform::InputEvent::Type::TouchBegan) {
        last.type = platform::InputEvent::Type::TouchEnded;
        touch({last});
      }
      return trovRunOutcome(again);
    };
    EXPECT_EQ(replay(77, first.size(), &second), outcome);
    EXPECT_EQ(first, second);
    // The trace does see the stage: another seed differs at once.
    replay(78, 120, &other);
    ASSERT_EQ(other.size(), 120u);
    EXPECT_NE(std::vector<uint64_t>(first.begin(), first.begin() + 120), other);
  }
}

}  // namespace
}  // namespace cb
