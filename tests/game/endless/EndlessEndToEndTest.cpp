// Whole endless runs in every world: the pilot flies past three speed-ups,
// then lets go on purpose; the record and the leaderboard are booked and are
// still there after a restart.
#include "tests/game/endless/EndlessFixture.h"

namespace cb::test {
namespace {

constexpr float kGoal = 3000;
constexpr int kMaxFlightFrames = 60 * 30;
constexpr int kMaxFallFrames = 60 * 10;

bool eggInView(TrovGameInfinity* g) {
  for (Object* o : *g->mEggs()) {
    auto* egg = static_cast<TrovEgg*>(o);
    if (egg->visible() && !egg->mDidObtained() && egg->mBody()->position().x > 150 && egg->mBody()->position().x < 450)
      return true;
  }
  return false;
}

TEST_F(EndlessTest, ThePilotFliesPast3000mInEveryWorldThenCrashesOnPurpose) {
  for (unsigned world : {0u, 1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(AppController::worldName(world));
    AutoreleasePool pool;
    gameData()->infinity.recordHigh = 0;
    // The ghost bead, never fired: its gauge stays full.
    TrovGameInfinity* g = startRun(world, 3000 + world, 2, 6);
    ASSERT_NE(g, nullptr);
    TrovAutopilotFinger finger;
    TouchScript script;
    bool down = false;
    bool shot = false;
    int f = 0;
    for (; f < kMaxFlightFrames && trovRunOutcome(g) == TrovRunOutcome::Running && !g->mDidEventOccured(); ++f) {
      if (g->mUI()->mRemainDistance() >= kGoal && g->mSpeedForBalancing() >= 0.149f) break;
      if (!shot && g->mUI()->mRemainDistance() > 1000 && eggInView(g)) {
        shot = true;
        screenshot("endless-" + std::string(AppController::worldName(world)));
      }
      const bool want = finger.wantsDown(g);
      if (want != down) {
        if (want) script.down(f, kFlyFinger, kFlyPoint);
        else script.up(f, kFlyFinger, kFlyPoint);
        down = want;
      }
      stepLogic(&script, f);
    }
    ASSERT_FALSE(g->mDidEventOccured()) << "crashed at " << g->mUI()->mRemainDistance() << " m";
    ASSERT_GE(g->mUI()->mRemainDistance(), kGoal);
    // Three speed-ups: the cave runs 7.5 % faster.
    EXPECT_NEAR(g->scrollTimeRatio(), 1.075, 1e-6);
    // Let go: the wings fall to the floor and the run ends.
    if (down) script.up(f, kFlyFinger, kFlyPoint);
    for (int i = 0; i < kMaxFallFrames && trovRunOutcome(g) == TrovRunOutcome::Running; ++i, ++f) stepLogic(&script, f);
    ASSERT_EQ(trovRunOutcome(g), TrovRunOutcome::Crashed);
    settle();
    const uint32_t flown = static_cast<uint32_t>(g->mUI()->mRemainDistance());
    EXPECT_GE(flown, static_cast<uint32_t>(kGoal));
    EXPECT_EQ(gameData()->infinity.recordHigh, flown);
    EXPECT_EQ(TrovDataManager::dm()->tempData()->infinityDistance, flown);
    // A restart: the save file and the game service's file read again.
    ASSERT_TRUE(TrovDataManager::dm()->save());
    TrovDataManager* read = TrovDataManager::managerWithFolder(Folders::library());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->gameData()->infinity.recordHigh, flown);
    const std::string store = GameService::shared().storePath();
    GameService::shared().reset();
    GameService::shared().setStorePath(store);
    EXPECT_EQ(GameService::shared().bestScore("GC_Leader_Infinity_Distance"), std::optional<int64_t>(flown));
    // The next world on a board of its own (a board keeps only its best).
    GameService::shared().setStorePath(dir_.file("Library/board" + std::to_string(world) + ".plist"));
    TrovGameCenter::purge();
    TrovGameCenter::prepare();
    settle();
  }
}

}  // namespace
}  // namespace cb::test
