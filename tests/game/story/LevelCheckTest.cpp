// The level checker on the shipped files and on broken copies of them: each
// fault is named by its rule and place.
#include "tests/game/story/StoryFixture.h"
#include "tools/levelcheck/LevelRules.h"

namespace cb::test {
namespace {

// Builds the shipped file's path from CB_RESOURCE_DIR and fileName, for example
// ".../Story0_0.dat".
std::string shipped(unsigned quest, unsigned stage) {
  return std::string(CB_RESOURCE_DIR) + "/" + TrovStoryLevel::fileName(quest, stage);
}

// A failed load is only a non-fatal expectation and still returns the level as read. Callers then
// assert on checkLevel.
TrovStoryMetaData load(unsigned quest, unsigned stage) {
  TrovStoryMetaData level;
  std::string error;
  EXPECT_TRUE(TrovStoryLevel::loadFile(shipped(quest, stage), &level, &error)) << error;
  return level;
}

// Each line ends with a newline; the result is used as a readable failure message.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(StoryLevelCheck, EveryShippedLevelIsARealStage) {
  // The shared data manager is dropped first, so the directory check runs without one left over
  // from an earlier test.
  TrovDataManager::discardShared();
  const std::vector<std::string> broken = levelcheck::checkLevelDirectory(CB_RESOURCE_DIR);
  EXPECT_TRUE(broken.empty()) << joined(broken);
}

TEST(StoryLevelCheck, TheStarsOfEachStageAreTheSavedStarMax) {
  // From the save tables: quest 1 stage 5 counts 70 stars, quest 6 stage 10
  // counts 20 of which the gate holds one.
  EXPECT_EQ(levelcheck::expectedStars(1, 5), 70u);
  // Quest 0 stage 0 counts 10, which is what the "a star short" case below expects in its message.
  EXPECT_EQ(levelcheck::expectedStars(0, 0), 10u);
  EXPECT_EQ(levelcheck::expectedStars(6, 10), 19u);
  EXPECT_EQ(levelcheck::expectedStars(6, 9), 30u);
}

// breakIt mutates a freshly loaded shipped level, and rule is a substring that must appear in the
// checker's output.
struct Breakage {
  const char* name;
  unsigned quest, stage;
  std::function<void(TrovStoryMetaData&)> breakIt;
  const char* rule;
};

TEST(StoryLevelCheck, ABrokenCopyNamesTheRuleItBreaks) {
  // Returns the first item of the given type or nullptr. "a pillar too high" dereferences it
  // directly, so it relies on stage 0_0 holding a pillar.
  auto firstOf = [](TrovStoryMetaData& l, int type) -> TrovStoryMetaItem* {
    for (TrovStoryMetaItem& i : l.items)
      if (i.type == type) return &i;
    return nullptr;
  };
  // Erases only the first match and does nothing when none exists. "no ghost in the dark" repeats
  // it until firstOf finds no event.
  auto removeFirst = [](TrovStoryMetaData& l, int type) {
    for (auto it = l.items.begin(); it != l.items.end(); ++it)
      if (it->type == type) {
        l.items.erase(it);
        return;
      }
  };
  const Breakage cases[] = {
      {"a star short", 0, 0, [&](TrovStoryMetaData& l) { removeFirst(l, kTrovStoryStar); },
       "stars: 9 stars, the stage counts 10"},
      {"a bat short", 6, 4, [&](TrovStoryMetaData& l) { removeFirst(l, kTrovStoryEvent); },
       "events: 2 world events, the stage needs 3 bats"},
      {"no ghost in the dark", 2, 3,
       [&](TrovStoryMetaData& l) {
         while (firstOf(l, kTrovStoryEvent)) removeFirst(l, kTrovStoryEvent);
       },
       "events: 0 world events, the stage needs 1 ghosts"},
      {"an event where none belongs", 4, 0,
       [&](TrovStoryMetaData& l) {
         // Placed at the last item's x, so it keeps the x order and only the event rule fires.
         l.items.push_back({kTrovStoryEvent, l.items.back().x, 160, false});
       },
       "events: 1 world events on a stage without any"},
      {"a pillar too high", 0, 0, [&](TrovStoryMetaData& l) { firstOf(l, kTrovStoryPillar)->y = 290; },
       "passage: the pillar at x"},
      {"out of order", 0, 0, [&](TrovStoryMetaData& l) { l.items[1].x = l.items[0].x - 1; }, "order: item 1 at x"},
      {"an unknown type", 0, 0, [&](TrovStoryMetaData& l) { l.items[0].type = 7; },
       "type: item 0 has the unknown type 7"},
      {"too many stars at once for Red's pool", 2, 0,
       [&](TrovStoryMetaData& l) {
         // 26 stars at x 100000 to 100025 all fall within one 580-point window, one more than the
         // pool's 25.
         for (int i = 0; i < 26; ++i)
           l.items.push_back({kTrovStoryStar, 100000.0f + static_cast<float>(i), 160, false});
       },
       "crowded: 26 stars within 580 points from x 100000, the pool holds 25"},
  };
  for (const Breakage& c : cases) {
    SCOPED_TRACE(c.name);
    TrovStoryMetaData level = load(c.quest, c.stage);
    // The shipped copy must check clean first, so any fault found afterwards comes from breakIt.
    ASSERT_TRUE(levelcheck::checkLevel(c.quest, c.stage, level).empty());
    c.breakIt(level);
    // count is kept equal to items.size() after the mutation, so no second mismatch is reported.
    level.count = static_cast<uint32_t>(level.items.size());
    const std::string found = joined(levelcheck::checkLevel(c.quest, c.stage, level));
    EXPECT_NE(found.find(c.rule), std::string::npos) << found;
  }
}

TEST(StoryLevelCheck, AnUnreadableCopyIsNamedWithItsFile) {
  TempDir dir{"cb-levelcheck"};
  namespace fs = std::filesystem;
  // Copies all kQuests × kStages shipped files, then spoils exactly two.
  for (unsigned q = 0; q < levelcheck::kQuests; ++q)
    for (unsigned s = 0; s < levelcheck::kStages; ++s)
      fs::copy_file(shipped(q, s), fs::path(dir.path()) / TrovStoryLevel::fileName(q, s));
  // One truncated, one gone.
  fs::resize_file(fs::path(dir.path()) / "Story3_8.dat", 40);
  fs::remove(fs::path(dir.path()) / "Story5_10.dat");
  const std::vector<std::string> broken = levelcheck::checkLevelDirectory(dir.path());
  ASSERT_EQ(broken.size(), 2u) << joined(broken);
  // rfind(prefix, 0) == 0 is a prefix test. The results are expected in this order, Story3_8
  // before Story5_10.
  EXPECT_EQ(broken[0].rfind("Story3_8.dat: unreadable: not a keyed archive", 0), 0u) << broken[0];
  EXPECT_EQ(broken[1].rfind("Story5_10.dat: unreadable: ", 0), 0u) << broken[1];
}

}  // namespace
}  // namespace cb::test
