// Whole seeded stages in every world: flown by the pilot onto the skewer tree,
// or left alone after the take-off until they crash; and the same seed with
// the same touches gives the same stage frame for frame.
#include "game/foundation/TrovRoundButton.h"
#include "game/world/TrovGameUIFail.h"
#include "game/world/TrovGameUIOverlay.h"
#include "game/world/TrovGameUISuccess.h"
#include "tests/game/modes/ArcadeFixture.h"

namespace cb::test {
namespace {

constexpr int kStageFrames = 60 * 60;  // far more than a level-1 stage takes
constexpr unsigned kWorlds[] = {0, 1, 2, 3, 4};

TEST_F(ArcadeTest, ThePilotLandsOnTheSkewerInEveryWorld) {
  for (unsigned world : kWorlds) {
    SCOPED_TRACE(AppController::worldName(world));
    gameData()->gold = 50;
    TrovGame* g = startStage(world, 1000 + world);
    ASSERT_NE(g, nullptr);
    const TrovGameData before = *gameData();
    TouchScript script;
    ASSERT_EQ(fly(g, kStageFrames, &script), TrovRunOutcome::Landed);
    EXPECT_TRUE(g->mWings()->mDidSucceed());
    // The high point of the drop was more than 10 above the tree's tip.
    const CGRect stab = g->mSkewerTree()->stabRect();
    ASSERT_GT(CGRectGetMaxY(stab), 100) << "a tree without its picture";
    EXPECT_GT(g->mWings()->physics().mHeightHighRecord, CGRectGetMaxY(stab) + 10);
    EXPECT_EQ(childrenOf<TrovGameUISuccess>(g), 1);
    EXPECT_EQ(childrenOf<TrovGameUIFail>(g), 0);
    const unsigned items = g->mUI()->mAcquiredItem();
    // Booked as the overlay opens: a longer skewer, the coins, the next level.
    EXPECT_GT(gameData()->skewer.height, before.skewer.height);
    EXPECT_GE(gameData()->gold, before.gold + items);
    EXPECT_EQ(gameData()->level, before.level + 1);
    // Saved the way the game saves when it is left, and read back.
    ASSERT_TRUE(TrovDataManager::dm()->save());
    AutoreleasePool pool;
    TrovDataManager* read = TrovDataManager::managerWithFolder(Folders::library());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->gameData()->skewer.height, gameData()->skewer.height);
    EXPECT_EQ(read->gameData()->gold, gameData()->gold);
    EXPECT_EQ(read->gameData()->level, gameData()->level);
  }
}

TEST_F(ArcadeTest, AStageLeftAloneAfterTheTakeOffCrashesInEveryWorld) {
  for (unsigned world : kWorlds) {
    SCOPED_TRACE(AppController::worldName(world));
    gameData()->level = 3;
    const uint32_t goldBefore = gameData()->gold;
    TrovGame* g = startStage(world, 2000 + world, 3);
    ASSERT_NE(g, nullptr);
    takeOffOnly(g);
    int frames = 0;
    while (trovRunOutcome(g) == TrovRunOutcome::Running && frames < 60 * 10) {
      stepLogic();
      ++frames;
    }
    ASSERT_EQ(trovRunOutcome(g), TrovRunOutcome::Crashed);
    EXPECT_TRUE(g->mDidEventOccured());
    EXPECT_FALSE(g->mWings()->mDidSucceed());
    // Let the overlay's count run out: one overlay, the coins credited, the
    // level kept.
    for (int i = 0; i < 120; ++i) stepLogic();
    EXPECT_EQ(childrenOf<TrovGameUIFail>(g), 1);
    EXPECT_EQ(gameData()->gold, goldBefore + g->mUI()->mAcquiredItem());
    EXPECT_EQ(gameData()->level, 3u);
  }
}

TEST_F(ArcadeTest, QuittingFromTheOverlayReturnsToTheMainScene) {
  // A finger on the fail overlay's quit button, through the view.
  TrovGame* g = startStage(0, 31);
  ASSERT_NE(g, nullptr);
  takeOffOnly(g);
  int frames = 0;
  while (trovRunOutcome(g) == TrovRunOutcome::Running && frames++ < 600) stepLogic();
  ASSERT_EQ(trovRunOutcome(g), TrovRunOutcome::Crashed);
  for (int i = 0; i < 180; ++i) stepLogic();
  TrovRoundButton* quit = nullptr;
  for (Object* o : *g->children())
    if (auto* fail = dynamic_cast<TrovGameUIFail*>(o))
      quit = dynamic_cast<TrovRoundButton*>(fail->getChildByTag(overlay::kQuit));
  ASSERT_NE(quit, nullptr);
  const CGPoint at = quit->parent()->convertToWorldSpace(quit->position());
  TouchScript tap;
  tap.tap(0, 2, at);
  tap.feed(director_->view(), 0);
  tap.feed(director_->view(), 1);
  stepFrames(2);
  ASSERT_NE(director_->runningScene(), nullptr);
  EXPECT_EQ(director_->runningScene()->tag(), kMainSceneTag);
  // The way back keeps the mode.
  EXPECT_EQ(gameData()->gameMode, static_cast<uint32_t>(kTrovGameModeArcade));
}

}  // namespace
}  // namespace cb::test
