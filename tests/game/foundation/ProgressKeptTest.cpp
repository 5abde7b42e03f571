// The executable keeps the player's progress through a kill: the test pilot
// lands a level-1 arcade stage, the process is killed (SIGKILL) as soon as
// the save shows the run's bookings, and the next launch still has them,
// with the stage's score in the local game service.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "game/foundation/TrovDataManager.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Values.h"
#include "platform/services/SettingKeys.h"
#include "platform/services/Settings.h"
#include "tests/game/foundation/GameProcess.h"
#include "tests/support/TempDir.h"

namespace cb {
namespace {

// The records in a data folder as they are on disk now, read without writing
// anything there (the game may be running).
std::optional<TrovGameData> savedGame(const std::string& library) {
  AutoreleasePool pool;
  auto id = TrovDataManager::readSecurityFile(library + "/security.dat",
                                              std::string(settings::kDataFilePassword.defaultValue));
  if (!id) return std::nullopt;
  Data* plain = TrovDataManager::decryptUserFile(Data::dataWithContentsOfFile(library + "/user.dat"), *id);
  if (!plain) return std::nullopt;
  Ref<TrovDataManager> m = adopt(new TrovDataManager());
  if (!m->loadRecordsFromArchive(plain->bytes(), plain->length())) return std::nullopt;
  return *m->gameData();
}

TEST(ProgressKeptTest, AKillRightAfterALandedRunKeepsItsBookings) {
  test::TempDir dir("cb-progress");
  const std::string data = dir.file("data"), library = data + "/Library";
  {
    test::GameProcess game({"--headless", "--fly", "0,1", "--frames", "100000000", "--data-dir", data, "--screenshot",
                            dir.file("shot.png")},
                           dir.file("out.txt"));
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(test::waitFor([&] { return game.output().find("the test pilot") != std::string::npos; }, 120))
        << game.output();
    ASSERT_NE(game.output().find("landed on the skewer"), std::string::npos) << game.output();
    // Level 1 landed: level 2 is booked, with the stacked ingredient.
    EXPECT_TRUE(test::waitFor(
        [&] {
          auto g = savedGame(library);
          return g && g->level == 2;
        },
        30))
        << "the landed run never reached user.dat while the game ran";
    game.signal(SIGKILL);
    const int status = game.wait();
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  {
    // The next launch reads the save (and writes it back as it was).
    test::GameProcess again({"--headless", "--frames", "5", "--data-dir", data, "--screenshot", dir.file("shot.png")},
                            dir.file("out2.txt"));
    const int status = again.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  auto g = savedGame(library);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->level, 2u);
  EXPECT_GT(g->skewer.height, 0);
  EXPECT_EQ(g->skewer.stackedCount, 1);
  // The stage's score went through the local game service.
  AutoreleasePool pool;
  auto* service = dynamic_cast<Dictionary*>(PropertyList::readFile(library + "/gameservice.plist"));
  ASSERT_NE(service, nullptr);
  auto* scores = service->get<Dictionary>("Scores");
  ASSERT_NE(scores, nullptr);
  auto* height = scores->get<Number>("GC_Leader_Skewer_Height");
  ASSERT_NE(height, nullptr);
  EXPECT_EQ(height->longLongValue(), g->skewer.height);
}

}  // namespace
}  // namespace cb
