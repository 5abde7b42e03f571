// Stage generation: the level's record, the pillar rules against a seeded
// stream, the coin band, the monster threshold and the closing coin pattern
// with good, empty and unreadable pattern files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "game/foundation/TrovCommonUtil.h"
#include "game/world/TrovGen.h"
#include "game/world/TrovGoldsPattern.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Values.h"
#include "platform/services/Crypto.h"
#include "platform/services/SettingKeys.h"
#include "tests/game/stage/GameLayerFixture.h"

namespace cb {
namespace {

using test::GameLayerTest;
using test::Pools;

// Each row sits on a level boundary. Speed rises 0.05 a level from 1.545 at level 1, so level 19
// gives 1.545 + 18 × 0.05 = 2.445 and level 30 gives 2.995. From level 31 it is held at 3.0. The
// maximum pillar height is 200 below level 20, 210 from 20, 220 at 40, 230 at 79 and 240 from 80
// upward. The 4000000000 row checks a level close to the uint32 limit.
TEST(GenRules, SpeedAndPillarHeightByLevel) {
  struct Case {
    uint32_t level;
    float speed;
    uint32_t maxHeight;
  } cases[] = {
      {1, 1.545f, 200}, {19, 2.445f, 200}, {20, 2.495f, 210}, {30, 2.995f, 210}, {31, 3.0f, 210},
      {39, 3.0f, 210},  {40, 3.0f, 220},   {79, 3.0f, 230},   {80, 3.0f, 240},   {4000000000u, 3.0f, 240},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(TrovGenRules::speedRatioForLevel(c.level), c.speed, 1e-5f) << c.level;
    EXPECT_EQ(TrovGenRules::maxPillarHeightForLevel(c.level), c.maxHeight) << c.level;
    TrovGen gen;
    // Seeding with the level makes each row's random distance repeatable.
    seedRandom(c.level);
    TrovGenRules::fillForLevel(gen, c.level);
    EXPECT_EQ(gen.pillarHeight.min, 50u);
    EXPECT_EQ(gen.pillarHeight.max, c.maxHeight);
    EXPECT_EQ(gen.pillarInterval.min, 100u);
    EXPECT_EQ(gen.pillarInterval.max, 200u);
    // a x L + 1500 + b with a in 500-1000 and b in 0-200, never wrapped.
    const double l = c.level;
    EXPECT_GE(gen.distance, static_cast<float>(500 * l + 1500)) << c.level;
    EXPECT_LE(gen.distance, static_cast<float>(1000 * l + 1700)) << c.level;
  }
}

TEST(GenRules, SameSeedSameStage) {
  // nextPillar reads prevX, prevHeight and prevFlip from the generator, so the lambda writes each
  // pillar back into them before asking for the next. This makes the stream depend on the seed
  // alone.
  auto lay = [](uint64_t seed) {
    seedRandom(seed);
    TrovGen gen;
    TrovGenRules::fillForLevel(gen, 7);
    std::vector<float> xs{gen.distance};
    for (int i = 0; i < 50; ++i) {
      TrovNextPillar p = TrovGenRules::nextPillar(gen);
      xs.push_back(p.x);
      xs.push_back(p.height);
      gen.prevX = p.x;
      gen.prevHeight = p.height;
      gen.prevFlip = p.flip;
    }
    return xs;
  };
  // The vectors are compared element by element with exact float equality. One seed must replay
  // identically, and a different seed must change at least one value.
  EXPECT_EQ(lay(3), lay(3));
  EXPECT_NE(lay(3), lay(4));
}

// After a same-side run reaches its threshold, the next 8-14 pillars
// alternate strictly; the pillar that started it stayed on its side.
TEST(GenRules, AlternationRunAfterSameSideRun) {
  seedRandom(99);
  TrovGen gen;
  TrovGenRules::fillForLevel(gen, 10);
  int runs = 0;
  // Counts down the pillars of the current alternation run that still have to switch side.
  int forced = 0;  // pillars left that must alternate
  for (int i = 0; i < 3000; ++i) {
    // Both values are read before the call, because nextPillar lowers crossCount by one for every
    // pillar it forces across.
    const uint32_t crossBefore = gen.crossCount;
    const bool prevFlip = gen.prevFlip;
    TrovNextPillar p = TrovGenRules::nextPillar(gen);
    if (forced > 0) {
      EXPECT_NE(p.flip, prevFlip) << "pillar " << i;
      EXPECT_EQ(gen.crossCount, crossBefore - 1);
      --forced;
    } else if (gen.crossCount > 0) {
      EXPECT_EQ(crossBefore, 0u);
      EXPECT_EQ(p.flip, prevFlip) << "the pillar that starts a run stays on its side";
      EXPECT_GE(gen.crossCount, 8u);
      EXPECT_LE(gen.crossCount, 14u);
      EXPECT_EQ(gen.sameCount, 0u);
      // The next crossCount pillars are then checked as forced crossings.
      forced = static_cast<int>(gen.crossCount);
      ++runs;
    }
    // Height by side, gap at least the side's minimum.
    if (p.flip == prevFlip) {
      EXPECT_GE(p.height, 40);
      EXPECT_LE(p.height, 120);
      EXPECT_GE(p.x - gen.prevX, 30);
      EXPECT_LE(p.x - gen.prevX, 80);
    } else {
      EXPECT_GE(p.height, 50);
      EXPECT_LE(p.height, 200);
      EXPECT_GE(p.x - gen.prevX, 100);
    }
    // The pillar is fed back as the previous one, as in SameSeedSameStage.
    gen.prevX = p.x;
    gen.prevHeight = p.height;
    gen.prevFlip = p.flip;
  }
  EXPECT_GT(runs, 50);
}

// When the previous and new heights together exceed 320, the base gap of 100 grows by the excess.
// For example 200 + 180 = 380 adds 60, giving 160, and 240 + 240 = 480 adds 160, giving 260.
TEST(GenRules, GapWidensWhenOppositePillarsWouldOverlap) {
  struct Case {
    float prevHeight, height, gap;
  } cases[] = {
      {200, 180, 160},  // 380 - 320 = 60 more
      {100, 180, 100},
      {140, 180, 100},  // exactly 320: no widening
      {240, 240, 260},
  };
  for (const Case& c : cases) {
    TrovGen gen;
    gen.prevX = 500;
    gen.prevHeight = c.prevHeight;
    gen.prevFlip = false;
    // crossCount 1 forces a side switch. Equal min and max fix the new height and the base gap at
    // 100, so only the widening varies.
    gen.crossCount = 1;  // forces the other side
    gen.pillarHeight = {static_cast<uint32_t>(c.height), static_cast<uint32_t>(c.height)};
    gen.pillarInterval = {100, 100};
    TrovNextPillar p = TrovGenRules::nextPillar(gen);
    EXPECT_TRUE(p.flip);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.x, 500 + c.gap) << c.prevHeight << " " << c.height;
  }
}

TEST(GenRules, CoinBandBetweenPillars) {
  struct Case {
    float prevHeight;
    bool prevFlip;
    float height;
    bool flip;
    float band, base;
  } cases[] = {
      {100, false, 60, false, 220, 100},  // both on the floor: above the higher
      {100, true, 60, true, 220, 0},      // both hanging: below the longer
      {100, false, 120, true, 100, 100},  // floor then ceiling with room between
      {100, true, 120, false, 100, 100},
      {200, false, 180, true, 20, 180},  // overlapping, last on the floor: prevHeight - D
      {200, true, 180, false, 20, 160},  // overlapping, last hanging: height - D
  };
  for (const Case& c : cases) {
    // The last argument is the height the band must fit in. In the first row both pillars stand on
    // the floor: the band starts on the higher one at 100 and spans 320 - 100 = 220. In the third
    // row the band sits between a floor pillar of 100 and a hanging one of 120: 320 - 100 - 120 =
    // 100.
    TrovGoldBand g = TrovGenRules::goldBand(c.prevHeight, c.prevFlip, c.height, c.flip, 320);
    EXPECT_EQ(g.band, c.band) << c.prevHeight << c.prevFlip << c.height << c.flip;
    EXPECT_EQ(g.base, c.base) << c.prevHeight << c.prevFlip << c.height << c.flip;
  }
}

// ---- the game layer's generation

class GenGame : public GameLayerTest {};

// Level 0 is saved first. Building the game must raise it to 1 and write it back. A second manager
// reading the library folder confirms the stored value, not just the in-memory one.
TEST_F(GenGame, LevelZeroBecomesOneAndIsSaved) {
  data()->gameData()->level = 0;
  ASSERT_TRUE(data()->save());
  TrovGame* game = makeGame({0, 0, 0, 10});
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(data()->gameData()->level, 1u);
  // 1.545 is the level 1 speed from the rules table.
  EXPECT_NEAR(game->mGen().speedRatio, 1.545f, 1e-5f);
  TrovDataManager* reread = TrovDataManager::managerWithFolder(Folders::library());
  ASSERT_NE(reread, nullptr);
  ASSERT_TRUE(reread->load());
  EXPECT_EQ(reread->gameData()->level, 1u);
}

TEST_F(GenGame, HigherLevelsRaiseThePillarsAndTheSpeed) {
  const struct {
    uint32_t level;
    uint32_t maxHeight;
    float speed;
  } rows[] = {{20, 210, 2.495f}, {80, 240, 3.0f}, {200, 240, 3.0f}};
  for (const auto& row : rows) {
    const uint32_t level = row.level;
    data()->gameData()->level = level;
    TrovGame* game = makeGame({0, 0, 0, 10});
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->mGen().pillarHeight.max, row.maxHeight);
    EXPECT_NEAR(game->mGen().speedRatio, row.speed, 1e-5f);
    // Each game is removed before the next iteration builds another, so the rows do not share a
    // layer.
    game->removeFromParentAndCleanup(true);
  }
}

TEST_F(GenGame, ResetLaysPillarsUpToTheScreenEdge) {
  TrovGame* game = makeGame({0, 0, 0, 10});
  ASSERT_NE(game, nullptr);
  // Reset lays pillars until the last one is at or beyond x 480.
  EXPECT_GE(game->mGen().prevX, 480);
  int visible = 0;
  // Starting at 200 requires every visible pillar to lie right of x 200 and in strictly increasing
  // x.
  float lastX = 200;
  for (Object* o : *game->mPillars()) {
    auto* p = static_cast<TrovPillar*>(o);
    if (!p->visible()) continue;
    ++visible;
    EXPECT_GT(p->position().x, lastX);
    lastX = p->position().x;
  }
  EXPECT_GE(visible, 2);
  // The rightmost visible pillar is the one recorded as prevX.
  EXPECT_EQ(lastX, game->mGen().prevX);
  // The gate at the stage's end, the tree 500-600 beyond it.
  const float d = game->mGen().distance;
  // The gate sits 50 past the stage distance, and the tree 500-600 past the gate, so at d + 550 to
  // d + 650.
  EXPECT_EQ(game->mGate()->position().x, d + 50);
  EXPECT_GE(game->mSkewerTree()->position().x, d + 550);
  EXPECT_LE(game->mSkewerTree()->position().x, d + 650);
  EXPECT_EQ(game->mUI()->mRemainDistance(), d);
}

TEST_F(GenGame, FullPoolDropsTheRequestSilently) {
  // With the first pool size at 2, five coin requests leave only two coins visible. The other
  // three are dropped without error.
  TrovGame* game = makeGame({2, 0, 0, 10});
  ASSERT_NE(game, nullptr);
  for (int i = 0; i < 5; ++i) game->activateGoldWithPosition(CGPointMake(300 + i, 100));
  int visible = 0;
  for (Object* o : *game->mGolds()) visible += static_cast<TrovGold*>(o)->visible() ? 1 : 0;
  EXPECT_EQ(visible, 2);
}

TEST_F(GenGame, MonsterThresholdAdvancesEvenWithoutAMonster) {
  TrovGame* game = makeGame({0, 0, 0, 10});
  ASSERT_NE(game, nullptr);
  TrovMobEgg* egg = TrovMobEgg::mobWithParticle(false);
  ASSERT_NE(egg, nullptr);
  game->addChild(egg);
  // The egg is placed in the mob list so genMobWithNextX has a creature to show.
  game->mMobs()->addObject(egg);
  egg->resetWithSpeedRatio(1);
  const float d = game->mGen().distance;
  // Not yet travelled far enough: nothing happens, nothing is drawn.
  game->setMNextRegenMobDistance(500);
  game->mUI()->setMRemainDistance(d - 400);
  game->genMobWithNextX(600, 0, 100);
  EXPECT_EQ(game->mNextRegenMobDistance(), 500);
  EXPECT_FALSE(egg->visible());
  // Past it: the threshold moves on 500-800 whether the coin toss brings one.
  int came = 0;
  for (int i = 0; i < 40; ++i) {
    egg->setVisible(false);
    const float before = game->mNextRegenMobDistance();
    // Remaining distance is set so the travelled distance is one past the current threshold.
    game->mUI()->setMRemainDistance(d - before - 1);
    game->genMobWithNextX(game->mGen().prevX + 100, 0, 100);
    const float step = game->mNextRegenMobDistance() - before;
    EXPECT_GE(step, 500);
    EXPECT_LE(step, 800);
    if (egg->visible()) {
      ++came;
      // A shown egg must be placed beyond 580, which is the 480 screen width plus 100.
      EXPECT_EQ(egg->position().x > 480 + 100, true);
    }
  }
  // The egg appears by chance, so only loose bounds are checked over 40 tries.
  EXPECT_GT(came, 5);
  EXPECT_LT(came, 35);
}

// Near the end the pillars stop and one pattern is laid 80 points after the
// last of them, once.
TEST_F(GenGame, ClosingPatternLaidOnceAfterTheLastPillar) {
  TrovGame* game = makeGame({100, 0, 0, 10});
  ASSERT_NE(game, nullptr);
  const TrovGoldsPatternTable& table = game->mGoldsPatterns();
  ASSERT_FALSE(table.empty()) << "the generated GoldsPatterns.dat";
  // 1100 is the remaining distance at or below which pillars stop.
  const float limit = 480 + 620;
  auto visibleGolds = [&] {
    std::vector<CGPoint> at;
    for (Object* o : *game->mGolds()) {
      auto* g = static_cast<TrovGold*>(o);
      if (g->visible()) at.push_back(g->mBody()->position());
    }
    return at;
  };
  // Every coin is hidden first, so only coins laid by the step are seen afterwards.
  for (Object* o : *game->mGolds()) static_cast<TrovGold*>(o)->setVisible(false);

  // Still far from the end: the cave scrolls and pillars keep coming.
  game->mUI()->setMRemainDistance(limit + 1);
  const float x0 = game->mGen().prevX;
  game->stepForGenPillar(test::kStep);
  // One step far from the end must not advance prevX by a whole point or more, and the pattern
  // flag stays clear.
  EXPECT_LT(game->mGen().prevX, x0 + 1);
  EXPECT_FALSE(game->mDidShowedGoldsPatterns());

  // At the limit: no more pillars, the pattern comes at once.
  game->mUI()->setMRemainDistance(limit);
  for (Object* o : *game->mGolds()) static_cast<TrovGold*>(o)->setVisible(false);
  const float lastX = game->mGen().prevX;
  game->stepForGenPillar(test::kStep);
  // At the limit no pillar is added, so prevX keeps its value.
  EXPECT_EQ(game->mGen().prevX, lastX);
  EXPECT_TRUE(game->mDidShowedGoldsPatterns());
  std::vector<CGPoint> laid = visibleGolds();
  ASSERT_FALSE(laid.empty());
  bool matches = false;
  // A pattern matches when it has as many points as coins laid, and each coin sits at lastX + 80
  // plus the point's x. In y every coin must share one offset y0, taken from the first coin. For
  // example, a first point at y 0 and a first coin at y 150 give y0 = 150, which must lie in
  // 100-220.
  for (const TrovGoldsPattern& p : table) {
    if (p.points.size() != laid.size()) continue;
    bool same = true;
    const float y0 = laid[0].y - p.points[0].y;
    for (size_t i = 0; i < laid.size() && same; ++i)
      same = laid[i].x == lastX + 80 + p.points[i].x && laid[i].y == y0 + p.points[i].y;
    matches = matches || same;
    if (same) {
      EXPECT_GE(y0, 100);
      EXPECT_LE(y0, 220);
    }
  }
  EXPECT_TRUE(matches);

  // Later frames lay nothing more and no pillar.
  for (Object* o : *game->mGolds()) static_cast<TrovGold*>(o)->setVisible(false);
  // The pattern flag keeps thirty further steps from laying coins or pillars.
  for (int i = 0; i < 30; ++i) game->stepForGenPillar(test::kStep);
  EXPECT_TRUE(visibleGolds().empty());
  EXPECT_EQ(game->mGen().prevX, lastX);
}

// With an empty table the flag is still set and no coin shows. Seeding with 5, drawing one number,
// reseeding and stepping, then drawing again must give the same number. This proves the step drew
// nothing from the random stream.
TEST_F(GenGame, EmptyPatternTableLaysNothingAndDrawsNothing) {
  TrovGame* game = makeGame({100, 0, 0, 10});
  ASSERT_NE(game, nullptr);
  game->setMGoldsPatterns({});
  for (Object* o : *game->mGolds()) static_cast<TrovGold*>(o)->setVisible(false);
  game->mUI()->setMRemainDistance(100);
  seedRandom(5);
  const uint32_t next = TrovCommonUtil::randWithMinValue(0, 1000000);
  seedRandom(5);
  game->stepForGenPillar(test::kStep);
  EXPECT_TRUE(game->mDidShowedGoldsPatterns());
  for (Object* o : *game->mGolds()) EXPECT_FALSE(static_cast<TrovGold*>(o)->visible());
  EXPECT_EQ(TrovCommonUtil::randWithMinValue(0, 1000000), next);
}

// ---- the pattern file

Data* archiveWithMeta(Object* meta) {
  // The object goes into a keyed archive under "Meta". A null meta gives an archive without that
  // key, which serves the "no Meta" case. A failed encoding returns null.
  KeyedArchiver* a = KeyedArchiver::archiver();
  if (meta) a->encodeObject(meta, "Meta");
  if (!a->finishEncoding()) return nullptr;
  return a->encodedData();
}

// Wraps each text, such as "{0, 0}", as a string, since the pattern file stores points as strings.
Array* points(std::initializer_list<const char*> texts) {
  Array* a = Array::array();
  for (const char* t : texts) a->addObject(String::string(t));
  return a;
}

TEST(GoldsPatternFile, ReadsPatternsInOrder) {
  AutoreleasePool pool;
  Array* meta = Array::arrayWithObjects({points({"{0, 0}", "{28, -20}"}), points({"{1.5,2}"})});
  // The data is sealed with "pw", the same password then passed to the reader.
  Data* sealed = crypto::AES256EncryptWithKey(archiveWithMeta(meta), "pw");
  std::string why;
  TrovGoldsPatternTable t = TrovGoldsPatterns::tableWithFileData(sealed, "pw", &why);
  ASSERT_EQ(t.size(), 2u);
  ASSERT_EQ(t[0].points.size(), 2u);
  EXPECT_EQ(t[0].points[1].x, 28);
  EXPECT_EQ(t[0].points[1].y, -20);
  EXPECT_EQ(t[1].points[0].x, 1.5f);
  // A fully read file leaves the reason empty.
  EXPECT_TRUE(why.empty()) << why;
}

// Every case must yield a reason, even the last one, where one pattern survives. In that case a
// plain string in place of a list, a point without braces and a nan coordinate are each skipped,
// and only the "{1, 2}" pattern is kept.
TEST(GoldsPatternFile, BadFilesGiveNoPatternWithAReason) {
  AutoreleasePool pool;
  Data* good = archiveWithMeta(Array::arrayWithObjects({points({"{0, 0}"})}));
  struct Case {
    const char* name;
    Data* file;
    size_t patterns;
  } cases[] = {
      {"missing", nullptr, 0},
      {"empty", Data::data(), 0},
      {"not encrypted", Data::dataWithBytes("hello world, not a data file", 28), 0},
      {"wrong password", crypto::AES256EncryptWithKey(good, "other"), 0},
      {"encrypted garbage", crypto::AES256EncryptWithKey(Data::dataWithBytes("garbage", 7), "pw"), 0},
      {"no Meta", crypto::AES256EncryptWithKey(archiveWithMeta(nullptr), "pw"), 0},
      {"Meta not a list", crypto::AES256EncryptWithKey(archiveWithMeta(String::string("x")), "pw"), 0},
      {"empty list", crypto::AES256EncryptWithKey(archiveWithMeta(Array::array()), "pw"), 0},
      {"bad entries left out",
       crypto::AES256EncryptWithKey(
           archiveWithMeta(Array::arrayWithObjects(
               {points({"{1, 2}"}), String::string("{3, 4}"), points({"3, 4"}), points({"{nan, 1}"})})),
           "pw"),
       1},
  };
  for (const Case& c : cases) {
    std::string why;
    TrovGoldsPatternTable t = TrovGoldsPatterns::tableWithFileData(c.file, "pw", &why);
    EXPECT_EQ(t.size(), c.patterns) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
  }
}

// A missing file gives an empty table and exactly one stderr line naming the file. An unencrypted
// file also gives exactly one line. The generated resource must read with the default password and
// print nothing.
TEST_F(GenGame, UnreadableBundleFileMeansNoPatternAndOneLine) {
  test::TempDir empty{"cb-nopatterns"};
  ResourceBundle::mainBundle()->setResourcePath(empty.path());
  testing::internal::CaptureStderr();
  TrovGoldsPatternTable missing = TrovGoldsPatterns::tableFromBundle();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(missing.empty());
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("GoldsPatterns.dat"), std::string::npos);

  std::ofstream(empty.file("GoldsPatterns.dat")) << "not encrypted";
  testing::internal::CaptureStderr();
  EXPECT_TRUE(TrovGoldsPatterns::tableFromBundle().empty());
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

  // The generated file reads cleanly with the default password.
  ResourceBundle::mainBundle()->setResourcePath(CB_STAGE_RESOURCE_DIR);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(TrovGoldsPatterns::tableFromBundle().empty());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A stage without patterns still plays to its end.
TEST_F(GenGame, GameWithoutPatternFilePlaysOn) {
  // The copy links every stage resource except GoldsPatterns.dat, so only the pattern file is
  // absent.
  test::TempDir copy{"cb-nopatterns"};
  for (const auto& e : std::filesystem::directory_iterator(CB_STAGE_RESOURCE_DIR))
    if (e.path().filename() != "GoldsPatterns.dat")
      std::filesystem::create_symlink(e.path(), copy.path() + "/" + e.path().filename().string());
  ResourceBundle::mainBundle()->setResourcePath(copy.path());
  testing::internal::CaptureStderr();
  TrovGame* game = makeGame({100, 0, 0, 10});
  // Captures and discards the expected complaint about the absent file.
  testing::internal::GetCapturedStderr();
  ASSERT_NE(game, nullptr);
  EXPECT_TRUE(game->mGoldsPatterns().empty());
  // 50 is below the 1100 limit, so the closing step runs and sets the flag even with no patterns.
  game->mUI()->setMRemainDistance(50);
  game->stepForGenPillar(test::kStep);
  EXPECT_TRUE(game->mDidShowedGoldsPatterns());
}

}  // namespace
}  // namespace cb
