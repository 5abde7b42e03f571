// Every shipped story stage flown from a fresh save by the pilot, with the
// bead its quest gives, onto the skewer tree: through the dark, the breaks,
// the three bats and the shrunk passage of the closed gate.
#include "tests/game/story/StoryFixture.h"
#include "tests/game/story/StoryPilot.h"

namespace cb::test {
namespace {

constexpr int kStageFrames = 60 * 120;

class StoryPilotTest : public StoryTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(StoryPilotTest, EveryStageOfTheQuestIsFlownOntoTheSkewer) {
  const unsigned quest = GetParam();
  std::string failures;
  for (unsigned stage = 0; stage < kTrovExStoryCount; ++stage) {
    SCOPED_TRACE(TrovStoryLevel::fileName(quest, stage));
    TrovDataManager::dm()->reset();
    const unsigned bead = storyData()->story[quest].exAbility;
    TrovGameStory* g = startStory(quest, stage, bead, 500 + stage);
    ASSERT_NE(g, nullptr);
    TouchScript script;
    const TrovRunOutcome outcome = flyStory(
        g, kStageFrames, &script, [&](const TouchScript* s, int f) { stepLogic(s, static_cast<unsigned>(f)); });
    if (outcome != TrovRunOutcome::Landed) {
      failures += TrovStoryLevel::fileName(quest, stage) +
                  (outcome == TrovRunOutcome::Crashed ? " crashed" : " ran out") + " at " +
                  std::to_string(g->mGen().distance - g->mUI()->mRemainDistance()) + " of " +
                  std::to_string(g->mGen().distance) + "\n";
      continue;
    }
    if (quest == kTrovBatQuest && TrovDataManager::isStoryOfCaptureTheBatsAtIndex(stage)) {
      if (g->mUI()->mAcquiredBats() != 3)
        failures +=
            TrovStoryLevel::fileName(quest, stage) + " caught " + std::to_string(g->mUI()->mAcquiredBats()) + " bats\n";
    }
    if (auto* fire = dynamic_cast<TrovGameStoryFire*>(g)) {
      if (TrovGameStoryFire::isBrokenWingsStage(quest, stage) && fire->mBrokenStep() == TrovGameStoryFire::kIdle)
        failures += TrovStoryLevel::fileName(quest, stage) + " never broke\n";
    }
  }
  EXPECT_TRUE(failures.empty()) << failures;
}

INSTANTIATE_TEST_SUITE_P(Quests, StoryPilotTest, ::testing::Range(0u, 8u));

}  // namespace
}  // namespace cb::test
