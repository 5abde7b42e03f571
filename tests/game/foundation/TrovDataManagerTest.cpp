/*
 * Checks the save-data manager end to end against temporary folders: the defaults of a first
 * launch, that every field survives a save and a reload, the scrambled number text, the name and
 * colour tables, and what happens to damaged, oversized, unreadable or unwritable files. The
 * SaveDataTest fixture provides launch(), path, fileSize, fileExists, takeEveryKeptName and
 * settings_, and as these tests use it, each launch() reads back what earlier saves in the
 * fixture's folder wrote, so a save followed by a launch is a round trip. kQuests, kIngredients
 * and kBeadSignals restate the expected defaults, and expectDefaults compares a manager against
 * them. changeEveryField moves every saved field away from them, so a reload that matches proves
 * each field was written. Damage cases start from a good user.dat through the kDamages functions
 * and each runs in its own temporary folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/render/CCParticleSystem.h"
#include "game/foundation/TrovDataManager.h"
#include "platform/app/AlertView.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/Crypto.h"
#include "platform/services/DurableFile.h"
#include "platform/services/Folders.h"
#include "tests/game/foundation/SaveDataFixture.h"

namespace cb::test {
namespace {

// The default tables, written out independently of the code under test.
struct QuestRow {
  const char* title;
  uint32_t rewardType, rewardIndex;
  bool hintOpened;
  // Default hint price, forced and maximum fail counts, ratio and extended ability of each quest,
  // compared one field at a time in expectDefaults.
  uint32_t hintIndex, hintPrice, forceFail, maxFail, ratio, exAbility;
  // Expected starMax of each of the eleven extended entries; their sum is what
  // starInfoAtStoryDataItem reports as the maximum, for example 430 for Regular Cave.
  uint32_t starMax[11];
};
// One row per story entry in index order; the last row, Nasty Dragon, has no reward and no stars
// at all.
const QuestRow kQuests[9] = {
    {"Let's Go!", 1, 1, true, 0, 0, 0, 0, 0, 0, {10, 20, 20, 20, 20, 40, 10, 20, 40, 20, 30}},
    {"Regular Cave", 1, 2, false, 1, 2000, 0, 0, 0, 1, {50, 20, 40, 20, 40, 70, 30, 60, 50, 10, 40}},
    {"Dark Cave", 1, 3, false, 2, 4000, 2, 2, 10, 2, {30, 10, 10, 20, 10, 40, 30, 40, 20, 30, 30}},
    {"Narrow Cave", 1, 4, false, 3, 4000, 3, 4, 5, 3, {20, 30, 20, 20, 10, 20, 40, 30, 10, 30, 10}},
    {"Blocked Cave", 1, 5, false, 4, 4000, 2, 3, 2, 4, {30, 20, 10, 10, 20, 40, 10, 20, 40, 20, 50}},
    {"Broken Wings", 1, 6, false, 5, 6000, 5, 7, 7, 5, {20, 10, 20, 20, 30, 10, 40, 20, 20, 30, 20}},
    {"Capture The Bats", 1, 7, false, 6, 6000, 4, 6, 8, 6, {40, 30, 10, 10, 20, 30, 30, 20, 20, 30, 20}},
    {"Glaring Cave", 5000, 1000, false, 8, 8000, 3, 4, 5, 0, {40, 20, 40, 30, 20, 40, 40, 40, 10, 20, 30}},
    {"Nasty Dragon", 0, 0, false, 7, 10000, 8, 10, 5, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};
struct IngredientRow {
  const char* name;
  int32_t price, addingHeight;
};
// addingHeight is what stackTheCurrentIngredient adds to the skewer, so the nine heights sum to
// 390, the base of the 391 in TenthIngredientDropsTheOldest.
const IngredientRow kIngredients[9] = {{"Pumpkin", 0, 1},       {"Bell Pepper", 3000, 2},  {"Tomato", 7200, 6},
                                       {"Dumpling", 14400, 12}, {"Meatball", 28800, 24},   {"Chicken", 54000, 45},
                                       {"Lobster", 72000, 60},  {"Kobe beef", 108000, 90}, {"Truffle", 180000, 150}};
// Expected signal of each of the eight beads, indexed like the bead array.
const int32_t kBeadSignals[8] = {0, 1, 1, 1, 1, 1, 1, 2};

// Used both after a first launch and after loads that must reject their input, so any field left
// over from an earlier state fails here.
void expectDefaults(TrovDataManager* m) {
  const TrovGameData& g = *m->gameData();
  EXPECT_FLOAT_EQ(g.version, 1.5f);
  EXPECT_EQ(g.gold, 1000u);
  EXPECT_EQ(g.level, 1u);
  EXPECT_EQ(g.gameMode, 0u);
  EXPECT_EQ(g.mapType, 0u);
  EXPECT_EQ(g.volumn, 1.0f);
  EXPECT_FALSE(g.goldDoubler);
  // Every purchase flag starts false, including the entries that are never saved.
  for (bool p : g.purchasedInApp) EXPECT_FALSE(p);
  EXPECT_FALSE(g.didReviewWritten || g.didSeenTutorial || g.didSeenStoryTouchHand || g.didSeenBossMobs ||
               g.didSeenBossAlert || g.didSeenStarAlert);
  EXPECT_FALSE(g.infinity.enabled || g.infinity.openAlert);
  EXPECT_EQ(g.infinity.recordHigh, 0u);
  EXPECT_EQ(g.infinity.egg, 0u);
  EXPECT_FALSE(g.backlight.check);
  EXPECT_EQ(g.backlight.level, 0.0f);
  EXPECT_EQ(g.backlight.timeInterval, 0.0);
  EXPECT_EQ(g.skewer.height, 0);
  EXPECT_EQ(g.skewer.stackedCount, 0);
  EXPECT_EQ(g.skewer.filledCount, 0);
  for (int32_t i : g.skewer.buffer) EXPECT_EQ(i, 0);

  const TrovStoryData& s = *m->storyData();
  EXPECT_EQ(s.selectedIndex, 0u);
  for (size_t q = 0; q < 9; ++q) {
    SCOPED_TRACE("quest " + std::to_string(q));
    const TrovStoryEntry& e = s.story[q];
    const QuestRow& r = kQuests[q];
    EXPECT_EQ(e.title, r.title);
    EXPECT_EQ(e.rewardType, r.rewardType);
    EXPECT_EQ(e.rewardIndex, r.rewardIndex);
    EXPECT_EQ(e.hintOpened, r.hintOpened);
    EXPECT_EQ(e.hintIndex, r.hintIndex);
    EXPECT_EQ(e.hintPrice, r.hintPrice);
    EXPECT_EQ(e.hintForceFailCount, r.forceFail);
    EXPECT_EQ(e.hintMaxFailCount, r.maxFail);
    EXPECT_EQ(e.hintRatio, r.ratio);
    EXPECT_EQ(e.exAbility, r.exAbility);
    EXPECT_FALSE(e.rewardSend || e.rewardGolds);
    EXPECT_EQ(e.hintFailCount + e.exIndex, 0u);
    for (size_t k = 0; k < 11; ++k) {
      const TrovExStoryEntry& x = e.exStory[k];
      // Only the first extended entry of each quest starts unlocked and already seen.
      EXPECT_EQ(x.isUnlock, k == 0);
      EXPECT_EQ(x.didSeenUnlock, k == 0);
      EXPECT_FALSE(x.starSend);
      // Entry 0 pays 2000, then entry k pays 1000 times k, so entry 1 gives 1000 and entry 10
      // gives 10000.
      EXPECT_EQ(x.starRewardGold, k == 0 ? 2000u : 1000u * k);
      EXPECT_EQ(x.starMax, r.starMax[k]) << "entry " << k;
      EXPECT_EQ(x.starAcquired, 0u);
    }
  }

  const TrovBeadData& b = *m->beadData();
  EXPECT_EQ(b.selectedIndex, 0u);
  for (size_t i = 0; i < 8; ++i) {
    // Only bead 0 starts acquired and used.
    EXPECT_EQ(b.bead[i].acquired, i == 0);
    EXPECT_EQ(b.bead[i].didUsed, i == 0);
    EXPECT_EQ(b.bead[i].signal, kBeadSignals[i]);
  }

  const TrovIngredientData& d = *m->ingredientData();
  EXPECT_EQ(d.selectedIndex, 0u);
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(d.ingredient[i].name, kIngredients[i].name);
    EXPECT_EQ(d.ingredient[i].price, kIngredients[i].price);
    EXPECT_EQ(d.ingredient[i].addingHeight, kIngredients[i].addingHeight);
    // Only the first ingredient, the free pumpkin, starts acquired and used.
    EXPECT_EQ(d.ingredient[i].didAcquired, i == 0);
    EXPECT_EQ(d.ingredient[i].didUsed, i == 0);
  }
}

// Every saved field moved away from its default (entries 7 to 9 of the
// purchases are never saved and stay NO).
void changeEveryField(TrovDataManager* m) {
  TrovGameData& g = *m->gameData();
  // Gold near the top of the 32-bit range, so every digit of its scrambled text must come back
  // after a reload.
  g.gold = 4000000000u;
  g.level = 7;
  g.gameMode = 5;
  g.mapType = 4;
  g.volumn = 0;
  g.goldDoubler = g.didReviewWritten = g.didSeenTutorial = g.didSeenStoryTouchHand = true;
  g.didSeenBossMobs = g.didSeenBossAlert = g.didSeenStarAlert = true;
  // Alternate flags, but only over the purchases the file stores; the rest stay false.
  for (size_t i = 0; i < kTrovStoredPurchaseCount; ++i) g.purchasedInApp[i] = i % 2 == 0;
  g.infinity = {true, true, 477218600u, 99};
  g.backlight = {true, 0.25f, 123456789.5};
  g.skewer.height = 1234567;
  g.skewer.stackedCount = 321;
  g.skewer.filledCount = 9;
  // The buffer holds 8 down to 0, so a slot written to the wrong place shows up on reload.
  for (size_t i = 0; i < 9; ++i) g.skewer.buffer[i] = static_cast<int32_t>(8 - i);
  TrovStoryData& s = *m->storyData();
  s.selectedIndex = 6;
  for (size_t q = 0; q < 9; ++q) {
    TrovStoryEntry& e = s.story[q];
    // v runs from 11 to 19, so each quest gets numeric values that differ from its neighbours'.
    uint32_t v = static_cast<uint32_t>(q) + 11;
    e.title = "Quest " + std::to_string(q);
    e.rewardSend = e.rewardGolds = true;
    e.hintOpened = !e.hintOpened;
    e.rewardType = v;
    e.rewardIndex = v + 1;
    // Hint indices reversed: quest 0 gets 8 and quest 8 gets 0, since q % 9 is q itself here.
    e.hintIndex = 8 - static_cast<uint32_t>(q) % 9;
    e.hintPrice = v * 100;
    e.hintForceFailCount = v + 2;
    e.hintMaxFailCount = v + 3;
    e.hintFailCount = v + 4;
    e.hintRatio = v + 5;
    e.exIndex = 10;
    e.exAbility = 7;
    for (size_t k = 0; k < 11; ++k) {
      TrovExStoryEntry& x = e.exStory[k];
      // Flipping both flags makes entry 0 locked and unseen, and every other entry unlocked and
      // seen.
      x.isUnlock = !x.isUnlock;
      x.didSeenUnlock = !x.didSeenUnlock;
      x.starSend = true;
      x.starRewardGold += 7;
      x.starMax += 3;
      x.starAcquired = static_cast<uint32_t>(k) + 1;
    }
  }
  TrovBeadData& b = *m->beadData();
  b.selectedIndex = 7;
  // Bead signals become -5 down to -12, outside the default range of 0 to 2.
  for (size_t i = 0; i < 8; ++i) b.bead[i] = {i != 0, i != 0, -static_cast<int32_t>(i) - 5};
  TrovIngredientData& d = *m->ingredientData();
  d.selectedIndex = 8;
  // Every ingredient gets a new name, Food 0 to Food 8, flipped flags and new numbers.
  for (size_t i = 0; i < 9; ++i)
    d.ingredient[i] = {"Food " + std::to_string(i), i != 0, i != 0, static_cast<int32_t>(i) * 3 + 1,
                       static_cast<int32_t>(i) + 100};
}

using SaveData = SaveDataTest;

TEST_F(SaveData, FirstLaunchMakesBothFilesAndTheDefaults) {
  TrovDataManager* m = launch();
  ASSERT_TRUE(m);
  EXPECT_EQ(fileSize("security.dat"), 48u);  // 36 identifier bytes and 12 of padding
  EXPECT_TRUE(m->fileExist());
  EXPECT_EQ(m->tempData()->installID.size(), 36u);
  // Apart from the new identifier, every temporary counter starts at zero and the flag false.
  EXPECT_EQ(*m->tempData(), (TrovTempData{m->tempData()->installID, 0, 0, 0, 0, 0, 0, false}));
  expectDefaults(m);
  // The file holds the same defaults.
  TrovDataManager* again = launch();
  // The second manager reads the files the first one wrote, so the identifier must match and the
  // defaults must come back from disk.
  EXPECT_EQ(again->tempData()->installID, m->tempData()->installID);
  expectDefaults(again);
}

TEST_F(SaveData, SecondLaunchReadsBackEveryField) {
  TrovDataManager* first = launch();
  changeEveryField(first);
  ASSERT_TRUE(first->save());
  TrovDataManager* second = launch();
  EXPECT_EQ(*second->gameData(), *first->gameData());
  EXPECT_EQ(*second->storyData(), *first->storyData());
  EXPECT_EQ(*second->beadData(), *first->beadData());
  EXPECT_EQ(*second->ingredientData(), *first->ingredientData());
  // A clean load moves nothing aside.
  EXPECT_FALSE(fileExists("user.dat.bad"));
}

TEST_F(SaveData, StoredVersionOnlyGrows) {
  // Each case saves a forced stored version, then relaunches under another running version; the
  // loaded version is the larger of the two, and the running text is read as a float, so 3.1.4
  // becomes 3.1.
  struct Case {
    float stored;
    const char* running;
    float expected;
  } cases[] = {{1.0f, "1.5", 1.5f}, {2.25f, "1.5", 2.25f}, {1.5f, "1.5", 1.5f}, {0.0f, "3.1.4", 3.1f}};
  for (const auto& c : cases) {
    // The first launch of each round runs at kRunningVersion, so the save is written under a known
    // version before the stored value is forced.
    settings_->set(settings::kShortVersion.name, std::string(kRunningVersion));
    TrovDataManager* m = launch();
    m->gameData()->version = c.stored;
    ASSERT_TRUE(m->save());
    settings_->set(settings::kShortVersion.name, std::string(c.running));
    EXPECT_FLOAT_EQ(launch()->gameData()->version, c.expected) << c.stored << " vs " << c.running;
  }
}

TEST_F(SaveData, ScrambledNumbersSurviveEveryValue) {
  // Values at zero, around the one- and two-digit boundaries and up to the 32-bit maximum all come
  // back from the text form unchanged.
  for (uint32_t n : {0u, 7u, 42u, 99u, 100u, 12345u, 477218599u, 477218600u, 4294967295u}) {
    String* text = TrovDataManager::encryptToStringWithNumber(n);
    EXPECT_EQ(TrovDataManager::decryptToNumberWithString(text), n) << text->str();
  }
  // As the cases show, the text is a digit giving the length of the low part, then the first key,
  // then 9 times n / 100, then the second key, then n % 100 (two digits once n reaches 100), then
  // the third key; for 12345 that is 2, 1111, 123 × 9 = 1107, 222, 45, 33333.
  struct Parts {
    uint32_t n;
    const char* text;
  } parts[] = {
      {12345, "2111111072224533333"},  // the worked example: 2, 1111, 1107, 222, 45, 33333
      {0, "111110222033333"},          // 1, a, mid 0, b, low 0, c
      {7, "111110222733333"},
      {42, "2111102224233333"},
      {100, "2111192220033333"},  // mid 9, low "00"
      {4294967295u, "211113865470482229533333"},
  };
  for (const auto& p : parts) {
    // The three keys are passed explicitly here, so the exact text can be compared, and
    // unscrambleNumber needs no keys to read it back.
    EXPECT_EQ(TrovDataManager::scrambleNumber(p.n, 1111, 222, 33333), p.text);
    EXPECT_EQ(TrovDataManager::unscrambleNumber(p.text), p.n) << p.text;
  }
}

TEST_F(SaveData, EditedScrambledTextReadsAsZero) {
  struct Case {
    const char* text;
    const char* why;
  } cases[] = {
      {"2111111082224533333", "mid 1108 is not a multiple of 9"},
      {"21111999999999999999999992224533333", "absurdly long middle"},
      {"3111111072224533333", "low part of three digits"},
      {"2111", "too short"},
      {"21111110722245x3333", "not digits"},
      {"", "empty"},
  };
  // Every broken layout must give exactly 0 rather than a partial value, the same result a null
  // string gives below.
  for (const auto& c : cases) EXPECT_EQ(TrovDataManager::unscrambleNumber(c.text), 0u) << c.why;
  EXPECT_EQ(TrovDataManager::decryptToNumberWithString(nullptr), 0u);
}

// The extremes and 2^31, where a signed reading would turn negative, must all survive the
// scrambled text through a save and a reload.
TEST_F(SaveData, GoldIsNeverLostBySavingAndLoading) {
  for (uint32_t gold : {0u, 477218600u, 2147483648u, 4294967295u}) {
    TrovDataManager* m = launch();
    m->gameData()->gold = gold;
    m->gameData()->infinity.egg = gold;
    ASSERT_TRUE(m->save());
    TrovDataManager* back = launch();
    EXPECT_EQ(back->gameData()->gold, gold);
    EXPECT_EQ(back->gameData()->infinity.egg, gold);
  }
}

TEST_F(SaveData, TenthIngredientDropsTheOldest) {
  TrovDataManager* m = launch();
  TrovSkewerData& s = m->gameData()->skewer;
  for (uint32_t i = 0; i < 10; ++i) {
    m->ingredientData()->selectedIndex = i % 9;
    m->stackTheCurrentIngredient();
  }
  // Ten stacks cycle through ingredients 0 to 8 and then 0 again: the buffer keeps the last nine
  // in order, filledCount stops at 9 and stackedCount counts all ten.
  EXPECT_EQ(s.filledCount, 9);
  EXPECT_EQ(s.stackedCount, 10);
  EXPECT_EQ(s.buffer, (std::array<int32_t, 9>{1, 2, 3, 4, 5, 6, 7, 8, 0}));
  // Heights 1+2+6+12+24+45+60+90+150 and the pumpkin again.
  EXPECT_EQ(s.height, 391);
  // The two checks below pin the passing height between 14 and 15.
  EXPECT_TRUE(m->isSkewerHeightPassed());
  s.height = 14;
  EXPECT_FALSE(m->isSkewerHeightPassed());
  s.height = 15;
  EXPECT_TRUE(m->isSkewerHeightPassed());
}

TEST_F(SaveData, StoryQueries) {
  TrovDataManager* m = launch();
  TrovStoryData& s = *m->storyData();
  for (uint32_t i = 0; i <= 10; ++i)
    EXPECT_EQ(TrovDataManager::isStoryOfCaptureTheBatsAtIndex(i), i == 0 || i == 4 || i == 9) << i;

  // The maximum sums quest 1's eleven defaults, 50+20+40+20+40+70+30+60+50+10+40 = 430, and
  // acquired adds up starAcquired, here only the 5 set on entry 3.
  uint32_t max = 0, acquired = 0;
  s.story[1].exStory[3].starAcquired = 5;
  TrovDataManager::starInfoAtStoryDataItem(&s.story[1], &max, &acquired);
  EXPECT_EQ(max, 430u);
  EXPECT_EQ(acquired, 5u);

  EXPECT_EQ(m->fullNameOfStory(), nullptr);  // not in the story mode
  m->gameData()->gameMode = kTrovGameModeStory;
  s.selectedIndex = 2;
  // exIndex 3 is not named while extended stories are off; setting rewardSend on quest 8 turns
  // them on, and the same selection then reads as an extended story.
  s.story[2].exIndex = 3;
  EXPECT_EQ(m->fullNameOfStory()->str(), "- Dark Cave -");
  EXPECT_FALSE(m->isEnabledExtendedStory());
  s.story[8].rewardSend = true;
  EXPECT_TRUE(m->isEnabledExtendedStory());
  EXPECT_EQ(m->fullNameOfStory()->str(), "Dark Cave - 3th Extended Story");
  // Quest 8's exIndex is still 0, so it gets the plain form even with extended stories enabled.
  s.selectedIndex = 8;
  EXPECT_EQ(m->fullNameOfStory()->str(), "- Nasty Dragon -");
  s.selectedIndex = 2;
  EXPECT_EQ(m->subNameOfStory()->str(), "- 3th Extended Story -");

  // Main clearance needs rewardSend on quests 0 to 7; full clearance also needs rewardGolds on all
  // of them, checked by setting quest 7 last.
  EXPECT_FALSE(m->isAllMainStoryCleared());
  EXPECT_FALSE(m->isAllStoryCleared());
  for (size_t q = 0; q < 8; ++q) s.story[q].rewardSend = true;
  EXPECT_TRUE(m->isAllMainStoryCleared());
  for (size_t q = 0; q < 7; ++q) s.story[q].rewardGolds = true;
  EXPECT_FALSE(m->isAllStoryCleared());
  s.story[7].rewardGolds = true;
  EXPECT_TRUE(m->isAllStoryCleared());
}

TEST_F(SaveData, NameTables) {
  const char* rewards[] = {"None",       "Straight Bead", "Flash Bead", "Micro Bead",
                           "Crush Bead", "Calm Bead",     "Ghost Bead", "Dragon Bead"};
  // Rewards, beads and hints share names for 1 to 7; bead 0 is Common Bead while reward and hint 0
  // are None.
  for (uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(TrovDataManager::rewardNameAtIndex(i)->str(), rewards[i]);
    EXPECT_EQ(TrovDataManager::beadNameAtIndex(i)->str(), i == 0 ? "Common Bead" : rewards[i]);
    EXPECT_EQ(TrovDataManager::hintNameAtHintIndex(i)->str(), rewards[i]);
  }
  EXPECT_EQ(TrovDataManager::hintNameAtHintIndex(8)->str(), "Think Different");
  // One past the end of each table gives null: 8 for rewards and beads, 9 for hints, whose index 8
  // alone is Think Different.
  EXPECT_EQ(TrovDataManager::rewardNameAtIndex(8), nullptr);
  EXPECT_EQ(TrovDataManager::beadNameAtIndex(8), nullptr);
  EXPECT_EQ(TrovDataManager::hintNameAtHintIndex(9), nullptr);
  // Hints 1 to 7 lead to the bead of the same number; 0 and 8 onward give -1, no bead.
  const int beadOfHint[] = {-1, 1, 2, 3, 4, 5, 6, 7, -1, -1, -1};
  for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(TrovDataManager::beadIndexAtHintIndex(i), beadOfHint[i]) << i;
}

TEST_F(SaveData, RewardColours) {
  struct Row {
    uint32_t index;
    ccColor3B back, light;
  } rows[] = {
      {0, {180, 255, 210}, {210, 255, 150}},    {5, {180, 255, 210}, {210, 255, 150}},
      {1, {160, 220, 255}, {72, 200, 255}},     {2, {209, 159, 255}, {190, 119, 255}},
      {3, {255, 195, 135}, {255, 156, 60}},     {4, {255, 231, 160}, {255, 211, 80}},
      {6, {90, 255, 255}, {150, 223, 255}},     {7, {255, 145, 159}, {255, 145, 159}},
      {1000, {255, 255, 255}, {255, 255, 255}}, {8, {255, 255, 255}, {0, 0, 0}},
      {999, {255, 255, 255}, {0, 0, 0}},
  };
  // Indices 0 and 5 share the green tones, 1000 is white for both, and any other index outside 0
  // to 7, like 8 or 999, gives a white back light with a black light colour.
  for (const auto& r : rows) {
    EXPECT_EQ(TrovDataManager::backlightColorAtRewardIndex(r.index), r.back) << r.index;
    EXPECT_EQ(TrovDataManager::lightColorAtRewardIndex(r.index), r.light) << r.index;
  }
}

TEST_F(SaveData, IngredientParticleColours) {
  TrovDataManager* m = launch();
  // One particle system is reused across the three calls, so the last case shows that an index
  // with no row keeps the colours from the call before.
  CCParticleSystem* p = CCParticleSystem::particleWithTotalParticles(4);
  ASSERT_TRUE(p);
  m->ingredientData()->selectedIndex = 1;
  m->colorOfIngredientParticle(p);
  EXPECT_EQ(p->startColor(), ccc4f(0.62f, 0.86f, 0.42f, 1.0f));
  EXPECT_EQ(p->startColorVar(), ccc4f(0.53f, 0, 0.01f, 0.24f));
  EXPECT_EQ(p->endColor(), ccc4f(0.65f, 0.75f, 0.19f, 0.83f));
  EXPECT_EQ(p->endColorVar(), ccc4f(0, 0, 0, 0.35f));
  m->ingredientData()->selectedIndex = 6;  // shares the row of 5
  m->colorOfIngredientParticle(p);
  EXPECT_EQ(p->startColor(), ccc4f(0.96f, 0.67f, 0.33f, 1.0f));
  EXPECT_EQ(p->endColor(), ccc4f(0.78f, 0.43f, 0.03f, 0.83f));
  m->ingredientData()->selectedIndex = 9;  // nothing set
  m->colorOfIngredientParticle(p);
  EXPECT_EQ(p->startColor(), ccc4f(0.96f, 0.67f, 0.33f, 1.0f));
}

// user.dat encrypted with the other reading of the too-long key still loads.
TEST_F(SaveData, BothKeyRulesLoad) {
  // Each round seals user.dat by hand under one key rule; the next launch must read the gold back
  // without moving the file aside.
  for (auto rule : {crypto::PasswordKeyRule::AllZero, crypto::PasswordKeyRule::FirstBytes}) {
    TrovDataManager* m = launch();
    m->gameData()->gold = 31337;
    Data* plain = m->archivedRecords();
    ASSERT_TRUE(plain);
    Data* sealed = crypto::AES256EncryptWithKey(plain, m->tempData()->installID, rule);
    ASSERT_TRUE(sealed->writeToFile(path("user.dat"), true));
    EXPECT_EQ(launch()->gameData()->gold, 31337u);
    EXPECT_FALSE(fileExists("user.dat.bad"));
  }
}

using Bytes = std::vector<uint8_t>;

// Returns an empty vector when no data comes back, so a missing file compares equal to an empty
// one.
Bytes readBytes(const std::string& p) {
  Data* d = Data::dataWithContentsOfFile(p);
  return d ? d->vec() : Bytes();
}

// Each way a user.dat can be unreadable, made from a good file.
struct Damage {
  const char* what;
  // Gets the good file's bytes and the manager that wrote them, and returns the bytes to put in
  // their place.
  Bytes (*make)(const Bytes& good, TrovDataManager* m);
};
// Cases cover flipped bytes, files cut short or to nothing, and well-formed ciphertext under
// another password or another identifier, or not sealed at all.
const Damage kDamages[] = {
    // Damage inside the archive's values may still read (and is then
    // checked field by field); these two places never do.
    {"damaged start",
     [](const Bytes& good, TrovDataManager*) {
       Bytes b = good;
       // Flips a byte near the start of the file.
       b[3] ^= 0x5A;
       return b;
     }},
    {"damaged padding",
     [](const Bytes& good, TrovDataManager*) {
       Bytes b = good;
       // size - 17 falls in the block just before the last 16 bytes.
       b[b.size() - 17] ^= 0x5A;
       return b;
     }},
    {"truncated", [](const Bytes& good, TrovDataManager*) { return Bytes(good.begin(), good.end() - 7); }},
    {"one block short", [](const Bytes& good, TrovDataManager*) { return Bytes(good.begin(), good.end() - 16); }},
    {"empty", [](const Bytes&, TrovDataManager*) { return Bytes(); }},
    {"foreign",
     [](const Bytes&, TrovDataManager*) {
       // Sealed with a password other than the identifier, around text that is no archive.
       return crypto::AES256EncryptWithKey(Data::dataWithBytes("not a save at all", 17), "PlumWickerHatch")->vec();
     }},
    {"wrong key",
     [](const Bytes&, TrovDataManager* m) {
       // An identifier of the right form that is not this install's.
       return crypto::AES256EncryptWithKey(m->archivedRecords(), "01234567-0000-0000-0000-000000000000")->vec();
     }},
    {"not encrypted", [](const Bytes&, TrovDataManager* m) { return m->archivedRecords()->vec(); }},
};

TEST_F(SaveData, UnreadableSaveGivesDefaultsAndIsKept) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    // A fresh folder for each case, so no file from an earlier case is read.
    TempDir folder("cb-savedata");
    const std::string userFile = folder.file("user.dat");
    TrovDataManager* m = TrovDataManager::managerWithFolder(folder.path());
    m->gameData()->gold = 5;
    ASSERT_TRUE(m->save());
    ::unlink((userFile + ".bak").c_str());  // no earlier save to fall back on
    // The damage is applied to the good save just written, with gold 5.
    Bytes bad = d.make(readBytes(userFile), m);
    ASSERT_TRUE(Data::dataWithVector(bad)->writeToFile(userFile, true));

    TrovDataManager* back = TrovDataManager::managerWithFolder(folder.path());
    // The damaged save is not read in part: gold is the default 1000, not the 5 just saved.
    EXPECT_EQ(back->gameData()->gold, 1000u);
    expectDefaults(back);
    // The damaged bytes are kept unchanged under the .bad name.
    EXPECT_EQ(readBytes(userFile + ".bad"), bad);
    EXPECT_TRUE(back->fileExist());  // a fresh save, readable again
    // A third manager still sees the original identifier, so a bad user.dat leaves security.dat
    // alone.
    EXPECT_EQ(TrovDataManager::managerWithFolder(folder.path())->tempData()->installID, m->tempData()->installID);
  }
}

TEST_F(SaveData, UnreadableSaveFallsBackToThePreviousOne) {
  TrovDataManager* m = launch();
  m->gameData()->gold = 111;
  ASSERT_TRUE(m->save());
  m->gameData()->gold = 222;
  ASSERT_TRUE(m->save());  // user.dat.bak now holds 111
  Bytes bad = readBytes(path("user.dat"));
  // One byte is cut off the newer save, so it cannot be read while the backup still can.
  bad.resize(bad.size() - 1);
  ASSERT_TRUE(Data::dataWithVector(bad)->writeToFile(path("user.dat"), true));
  // The launch falls back to the backup's 111 and keeps the truncated file as .bad.
  EXPECT_EQ(launch()->gameData()->gold, 111u);
  EXPECT_EQ(readBytes(path("user.dat.bad")), bad);

  // A missing user.dat is the same as an unreadable one.
  ::unlink(path("user.dat").c_str());
  EXPECT_EQ(launch()->gameData()->gold, 111u);
  // A second damaged file does not replace the first kept copy.
  ASSERT_TRUE(Data::dataWithBytes("junk", 4)->writeToFile(path("user.dat"), true));
  // This launch reads junk and finds .bad taken, so it keeps the new damage as .1.bad.
  launch();
  EXPECT_EQ(readBytes(path("user.dat.bad")), bad);
  EXPECT_EQ(readBytes(path("user.dat.1.bad")), Bytes({'j', 'u', 'n', 'k'}));
}

TEST_F(SaveData, UnreadableSecurityFileMakesANewIdentifierAndKeepsTheOld) {
  std::string oldID = launch()->tempData()->installID;
  // Eight bytes of plain text cannot decrypt to an identifier.
  ASSERT_TRUE(Data::dataWithBytes("garbage!", 8)->writeToFile(path("security.dat"), true));
  TrovDataManager* m = launch();
  EXPECT_EQ(m->tempData()->installID.size(), 36u);
  EXPECT_NE(m->tempData()->installID, oldID);
  EXPECT_EQ(fileSize("security.dat.bad"), 8u);
  // A new 48-byte security file is written for the new identifier.
  EXPECT_EQ(fileSize("security.dat"), 48u);
  expectDefaults(m);  // the old save cannot be opened without its identifier
  // user.dat was sealed with the old identifier, so it no longer opens and is moved aside too.
  EXPECT_TRUE(fileExists("user.dat.bad"));
}

// The identifier is the save's key and the analytics user id: a
// security.dat that decrypts to anything but the form the game writes is
// unreadable, kept aside, and a new identifier made.
TEST_F(SaveData, OnlyAnIdentifierOfTheGamesFormIsTaken) {
  const struct {
    const char* plain;
    bool taken;
  } cases[] = {
      {"0123ABCD-4567-89EF-0123-456789ABCDEF", true},
      {"0123abcd-4567-89ef-0123-456789abcdef", false},  // not what the game writes
      {"0123ABCD-4567-89EF-0123-456789ABCDEF\n", false},
      {"0123ABCD-4567-89EF-0123-456789ABCDE", false},
      {"0123ABCD+4567-89EF-0123-456789ABCDEF", false},
      {"0123ABCG-4567-89EF-0123-456789ABCDEF", false},
      {"../../etc/passwd", false},
      {"%s%s%s%n", false},
  };
  // Each case seals its text with the settings password, the way the game seals security.dat.
  const std::string password = Settings::current()->get(settings::kDataFilePassword);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    TempDir folder("cb-savedata");
    Data* sealed = crypto::AES256EncryptWithKey(Data::dataWithBytes(c.plain, std::strlen(c.plain)), password);
    ASSERT_TRUE(sealed);
    ASSERT_TRUE(sealed->writeToFile(folder.file("security.dat"), true));
    TrovDataManager* m = TrovDataManager::managerWithFolder(folder.path());
    // The text is taken only in the exact uppercase 8-4-4-4-12 hex form; every other case gets a
    // new identifier.
    EXPECT_EQ(m->tempData()->installID == c.plain, c.taken);
    // Whichever identifier ends up in use, it has the game's form.
    EXPECT_TRUE(TrovDataManager::isInstallIdentifier(m->tempData()->installID));
    // A .bad copy exists exactly when the file was rejected.
    EXPECT_EQ(Data::dataWithContentsOfFile(folder.file("security.dat.bad")) != nullptr, !c.taken);
  }
}

// A save is a few kilobytes: a user.dat past the reader's bound is not read
// whole, even when it would decrypt (here a valid save carrying 2 MiB more).
TEST_F(SaveData, AnOversizedSaveIsNotReadWhole) {
  TrovDataManager* m = launch();
  m->gameData()->gold = 4321;
  KeyedArchiver* a = KeyedArchiver::archiver();
  // The four record groups are archived the way a real save is, so apart from its size the content
  // would load.
  m->saveGameDataWithArchiver(*a);
  m->saveStoryDataWithArchiver(*a);
  m->saveBeadDataWithArchiver(*a);
  m->saveIngredientDataWithArchiver(*a);
  // 2u << 20 is 2,097,152 characters of padding.
  a->encodeObject(String::string(std::string(2u << 20, 'x')), "Padding");
  ASSERT_TRUE(a->finishEncoding());
  // Sealed with the key rule the game uses for user.dat, so only the size can make it unreadable.
  Data* sealed =
      crypto::AES256EncryptWithKey(a->encodedData(), m->tempData()->installID, TrovDataManager::kUserFileKeyRule);
  ASSERT_TRUE(sealed);
  ASSERT_TRUE(sealed->writeToFile(path("user.dat"), true));
  ::unlink(path("user.dat.bak").c_str());
  TrovDataManager* back = launch();
  EXPECT_EQ(back->gameData()->gold, 1000u);  // unreadable: the defaults
  // The whole oversized file is kept aside, not a cut-down part of it.
  EXPECT_GT(fileSize("user.dat.bad"), size_t{2} << 20);
}

// When the damaged file cannot be moved aside (every kept name taken, here
// by folders, since tests may run as root), it is never saved over.
TEST_F(SaveData, ADamagedSaveThatCannotBeMovedAsideIsNotOverwritten) {
  // The first launch writes security.dat, so the second has an identifier to try on the junk.
  launch();
  const Bytes junk = {'j', 'u', 'n', 'k'};
  ASSERT_TRUE(Data::dataWithVector(junk)->writeToFile(path("user.dat"), true));
  ::unlink(path("user.dat.bak").c_str());
  // Every name the damaged file could be moved to is occupied before the launch.
  takeEveryKeptName("user.dat");
  testing::internal::CaptureStderr();
  TrovDataManager* m = launch();
  // With nowhere to move the damaged file, saving is refused instead of writing over it.
  EXPECT_FALSE(m->save());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(readBytes(path("user.dat")), junk);
  EXPECT_NE(said.find("cannot be moved aside"), std::string::npos) << said;
  expectDefaults(m);  // the game still runs, on the defaults
}

TEST_F(SaveData, ASecurityFileThatCannotBeMovedAsideIsNotOverwritten) {
  std::string oldID = launch()->tempData()->installID;
  ASSERT_TRUE(Data::dataWithBytes("garbage!", 8)->writeToFile(path("security.dat"), true));
  takeEveryKeptName("security.dat");
  TrovDataManager* m = launch();
  EXPECT_TRUE(TrovDataManager::isInstallIdentifier(m->tempData()->installID));
  EXPECT_NE(m->tempData()->installID, oldID);
  // The new identifier is used in memory, but saving is refused, so the security file that could
  // not be moved keeps its garbage bytes.
  EXPECT_FALSE(m->save());
  EXPECT_EQ(readBytes(path("security.dat")), Bytes({'g', 'a', 'r', 'b', 'a', 'g', 'e', '!'}));
}

// The message names the copy it kept, also when ".bad" was taken already.
TEST_F(SaveData, TheMessageNamesTheKeptCopy) {
  launch();
  // .bad already holds older damage, so the new damage must go to .1.bad and the message must say
  // so.
  ASSERT_TRUE(Data::dataWithBytes("old", 3)->writeToFile(path("user.dat.bad"), true));
  ASSERT_TRUE(Data::dataWithBytes("junk", 4)->writeToFile(path("user.dat"), true));
  ::unlink(path("user.dat.bak").c_str());
  testing::internal::CaptureStderr();
  launch();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("(kept as " + path("user.dat.1.bad") + ")"), std::string::npos) << said;
  EXPECT_EQ(readBytes(path("user.dat.1.bad")), Bytes({'j', 'u', 'n', 'k'}));
}

// Saving off the frame: the snapshot is what the records held when asked,
// later changes wait for a later save, and a synchronous save lands last.
TEST_F(SaveData, BackgroundSavesKeepTheSnapshotAndTheOrder) {
  TrovDataManager* m = launch();
  m->gameData()->gold = 1111;
  // saveInBackground copies the records at the call; the change made after it stays in memory
  // only.
  m->saveInBackground();
  m->gameData()->gold = 2222;  // after the snapshot
  // Waiting lets the background write finish before the next launch reads the file.
  m->waitForBackgroundSaves();
  EXPECT_EQ(launch()->gameData()->gold, 1111u);
  m->saveInBackground();
  m->gameData()->gold = 3333;
  // A synchronous save that follows a pending background one lands after it, so 3333 is what a
  // launch reads.
  ASSERT_TRUE(m->save());
  EXPECT_EQ(launch()->gameData()->gold, 3333u);
}

TEST_F(SaveData, DataFilePasswordComesFromTheSettings) {
  // The password for security.dat comes from settings, so the file opens with this value directly.
  settings_->set(settings::kDataFilePassword.name, std::string("another password"));
  std::string id = launch()->tempData()->installID;
  Data* file = Data::dataWithContentsOfFile(path("security.dat"));
  Data* plain = crypto::AES256DecryptWithKey(file, "another password");
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::string(plain->bytes(), plain->bytes() + plain->length()), id);
  EXPECT_EQ(launch()->tempData()->installID, id);
}

// An archive written by hand: every field of the wrong type or out of range.
TEST_F(SaveData, MistypedAndOutOfRangeFieldsTakeTheirDefaults) {
  // Each key below holds either the wrong type or a value out of its range; the quest and food
  // dictionaries mix both kinds.
  KeyedArchiver* a = KeyedArchiver::archiver();
  a->encodeObject(String::string("1.0"), "Version");
  a->encodeInt64(99, "GameMode");
  a->encodeInt64(-1, "MapType");
  a->encodeInt64(1000, "Gold");  // a number, not a scrambled text
  a->encodeObject(String::string("x"), "Level");
  a->encodeFloat(std::numeric_limits<float>::infinity(), "Volumn");
  a->encodeFloat(7.5f, "Backlight_Level");
  a->encodeInt64(-3, "SkewerStackedCount");
  a->encodeInt64(77, "SkewerBuffer0");
  a->encodeInt64(12, "Story_SelectedIndex");
  Dictionary* quest = Dictionary::dictionary();
  quest->setObject(Number::numberWithInt(5), "Title");
  quest->setObject(Number::numberWithInt(40), "ExIndex");
  quest->setObject(String::string("yes"), "RewardSend");
  quest->setObject(String::string("no extended stages"), "ExStory");
  // The second element of Story is not a dictionary at all.
  a->encodeObject(Array::arrayWithObjects({quest, String::string("not a quest")}), "Story");
  a->encodeInt64(8, "Bead_SelectedIndex");
  a->encodeObject(String::string("not an array"), "Bead");
  a->encodeInt64(-1, "Ingredient_SelectedIndex");
  Dictionary* food = Dictionary::dictionary();
  food->setObject(Number::numberWithInt(-50), "Price");
  a->encodeObject(Array::arrayWithObjects({food}), "Ingredient");
  ASSERT_TRUE(a->finishEncoding());

  TrovDataManager* m = launch();
  // Changing every field first shows that a load replaces the whole record set, reaching the
  // defaults rather than keeping the changed values.
  changeEveryField(m);
  // The load still reports success; the bad fields are simply not taken.
  ASSERT_TRUE(m->loadRecordsFromArchive(a->encodedData()->bytes(), a->encodedData()->length()));
  expectDefaults(m);
}

// A real field's bounds are compared as reals: the version's upper bound is
// the largest float, far beyond any 64-bit integer, so versions up to it load
// as saved (when newer than the running one) and what lies outside
// [0, FLT_MAX] leaves the running version.
TEST_F(SaveData, TheVersionLoadsAcrossTheWholeFloatRange) {
  // The running version must be below 2.5 so that the first case is newer and loads as saved.
  const float kRunning = launch()->gameData()->version;
  ASSERT_LT(kRunning, 2.5f);
  struct Case {
    float saved, loaded;
  } cases[] = {
      {2.5f, 2.5f},
      {9.3e18f, 9.3e18f},  // just past the largest 64-bit integer
      {1.0e30f, 1.0e30f},
      {FLT_MAX, FLT_MAX},
      {-1.0f, kRunning},
      {std::numeric_limits<float>::infinity(), kRunning},
      {std::numeric_limits<float>::quiet_NaN(), kRunning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    KeyedArchiver* a = KeyedArchiver::archiver();
    // Only the Version key is written; every other record keeps its default.
    a->encodeFloat(c.saved, "Version");
    ASSERT_TRUE(a->finishEncoding());
    TrovDataManager* m = launch();
    ASSERT_TRUE(m->loadRecordsFromArchive(a->encodedData()->bytes(), a->encodedData()->length()));
    EXPECT_EQ(m->gameData()->version, c.loaded);
  }
}

TEST_F(SaveData, CountsAreClampedIntoRange) {
  KeyedArchiver* a = KeyedArchiver::archiver();
  // 42 is more than the nine-slot buffer and becomes 9; the double 1e30 becomes INT32_MAX instead
  // of wrapping.
  a->encodeInt64(42, "SkewerFilledCount");
  a->encodeDouble(1e30, "SkewerStackedCount");
  ASSERT_TRUE(a->finishEncoding());
  TrovDataManager* m = launch();
  ASSERT_TRUE(m->loadRecordsFromArchive(a->encodedData()->bytes(), a->encodedData()->length()));
  EXPECT_EQ(m->gameData()->skewer.filledCount, 9);
  EXPECT_EQ(m->gameData()->skewer.stackedCount, INT32_MAX);
}

TEST_F(SaveData, ResetKeepsAddressesAndTheIdentifier) {
  TrovDataManager* m = launch();
  TrovGameData* game = m->gameData();
  TrovStoryData* story = m->storyData();
  TrovBeadData* bead = m->beadData();
  TrovIngredientData* ingredient = m->ingredientData();
  TrovTempData* temp = m->tempData();
  // A pointer deep inside a story entry shows that reset rewrites the records in place rather than
  // replacing them.
  TrovExStoryEntry* extended = &story->story[3].exStory[4];
  std::string id = temp->installID;
  changeEveryField(m);
  // The counters are raised so that reset can be seen to zero them while the identifier stays.
  temp->arcadeFailCount = 3;
  temp->storyTipCount = 2;
  ASSERT_TRUE(m->save());
  Bytes security = readBytes(path("security.dat"));

  m->reset();
  EXPECT_EQ(m->gameData(), game);
  EXPECT_EQ(m->storyData(), story);
  EXPECT_EQ(m->beadData(), bead);
  EXPECT_EQ(m->ingredientData(), ingredient);
  EXPECT_EQ(&m->storyData()->story[3].exStory[4], extended);
  // Equal only with the identifier kept and every counter back to zero.
  EXPECT_EQ(*temp, (TrovTempData{id, 0, 0, 0, 0, 0, 0}));
  expectDefaults(m);
  game->gold = 77;  // writing through a kept pointer reaches the record
  EXPECT_EQ(m->gameData()->gold, 77u);
  // reset leaves security.dat byte for byte as it was.
  EXPECT_EQ(readBytes(path("security.dat")), security);
  expectDefaults(TrovDataManager::managerWithFolder(dir_.path()));  // reset saved
}

TEST_F(SaveData, FailedSaveKeepsTheOldFileAndSaysSo) {
  TrovDataManager* m = launch();
  m->gameData()->gold = 10;
  ASSERT_TRUE(m->save());
  Bytes before = readBytes(path("user.dat"));
  // A folder where the temporary file would go cannot be written: a name
  // clash stands in for a full disk, since tests may run as root.
  TempDir other("cb-savedata");
  // Moving the whole data folder away makes the save's target folder disappear.
  ASSERT_EQ(::rename(dir_.path().c_str(), (other.path() + "/moved").c_str()), 0);
  m->gameData()->gold = 20;
  EXPECT_FALSE(m->save());
  ASSERT_EQ(::rename((other.path() + "/moved").c_str(), dir_.path().c_str()), 0);
  // The earlier user.dat, moved back with its folder, is unchanged.
  EXPECT_EQ(readBytes(path("user.dat")), before);
  EXPECT_EQ(m->gameData()->gold, 20u);  // the game goes on
}

// Saves that fail are told to the player once, in the game, with the folder
// and the reason; later saves try again and the first that succeeds writes
// everything; a failure after that is told again.
TEST_F(SaveData, FailingSavesAreToldOnceAndTheFirstThatSucceedsKeepsAll) {
  app::AlertCenter& alerts = app::AlertCenter::shared();
  alerts.clear();
  // Runs queued main-loop work until a pass handles nothing, so an alert posted from the
  // background save is delivered before the count.
  auto drainRunLoop = [] {
    while (RunLoop::main().runOnce(0) > 0) {
    }
  };
  TrovDataManager* m = launch();
  // The folder gone stands in for one that cannot be written (tests may run
  // as root, who writes into a read-only folder).
  TempDir other("cb-savedata");
  const std::string away = other.path() + "/moved";
  ASSERT_EQ(::rename(dir_.path().c_str(), away.c_str()), 0);
  m->gameData()->gold = 20;
  EXPECT_FALSE(m->save());
  // This change goes only through the background save, which also fails.
  m->storyData()->selectedIndex = 5;
  m->saveInBackground();
  m->waitForBackgroundSaves();
  drainRunLoop();
  m->gameData()->gold = 30;
  EXPECT_FALSE(m->save());
  // Three failed saves, one of them in the background, give a single alert.
  ASSERT_EQ(alerts.history().size(), 1u) << "told once";
  const std::string told = alerts.history()[0].message;
  EXPECT_NE(told.find(dir_.path()), std::string::npos) << told;
  // The folder is gone, so the reason given is ENOENT's text.
  EXPECT_NE(told.find(std::strerror(ENOENT)), std::string::npos) << told;
  ASSERT_EQ(::rename(away.c_str(), dir_.path().c_str()), 0);
  // The first save after the folder returns writes the latest state, including the change from the
  // failed background save.
  ASSERT_TRUE(m->save());
  TrovDataManager* next = launch();
  EXPECT_EQ(next->gameData()->gold, 30u);
  EXPECT_EQ(next->storyData()->selectedIndex, 5u);
  ASSERT_EQ(::rename(dir_.path().c_str(), away.c_str()), 0);
  EXPECT_FALSE(m->save());
  ASSERT_EQ(::rename(away.c_str(), dir_.path().c_str()), 0);
  EXPECT_EQ(alerts.history().size(), 2u) << "a new failure is told again";
  alerts.clear();
}

// A saved file that is there but cannot be read (a pipe in its place here),
// or settings that cannot be read while the player's own password sealed the
// save, make nothing: no new identifier, no backup or defaults saved over
// the save. The run plays from the backup or the defaults, saves nothing and
// says so once; with the file back, the next launch has the progress.
TEST_F(SaveData, ASaveThatCannotBeReadIsLeftAsItIsAndNothingIsSaved) {
  struct Row {
    const char* name;
    const char* file;  // replaced by a pipe for one launch
    bool withoutUserFile;
    bool unreadableSettings;
    uint32_t playedGold;  // what the run holds: the backup's or the defaults'
  } rows[] = {
      {"security.dat", "security.dat", false, false, 1000},
      {"user.dat", "user.dat", false, false, 500},
      {"user.dat.bak, with user.dat gone", "user.dat.bak", true, false, 1000},
      {"the settings holding the password", nullptr, false, true, 1000},
  };
  app::AlertCenter& alerts = app::AlertCenter::shared();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir folder("cb-savedata");
    // With the player's own password sealing the files, settings that cannot be read leave the key
    // for security.dat unknown.
    settings_->set(settings::kDataFilePassword.name, std::string("the player's own"));
    TrovDataManager* m = TrovDataManager::managerWithFolder(folder.path());
    m->gameData()->gold = 500;
    ASSERT_TRUE(m->save());
    m->gameData()->gold = 66024;
    ASSERT_TRUE(m->save());  // the backup holds 500
    if (row.withoutUserFile) {
      ASSERT_EQ(::unlink(folder.file("user.dat").c_str()), 0);
    }
    const Bytes security = readBytes(folder.file("security.dat")), user = readBytes(folder.file("user.dat"));
    Bytes kept;
    if (row.file) {
      kept = readBytes(folder.file(row.file));
      ASSERT_EQ(::unlink(folder.file(row.file).c_str()), 0);
      // The file's bytes are kept, then it is replaced by a named pipe of the same name.
      ASSERT_EQ(::mkfifo(folder.file(row.file).c_str(), 0600), 0);
    }
    if (row.unreadableSettings) {
      const std::string pipe = folder.file("settings.toml");
      ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
      // The current settings now come from a named pipe instead of a file.
      Settings::setCurrent(Settings::fromFile(pipe));
    }
    alerts.clear();
    TrovDataManager* faulted = TrovDataManager::managerWithFolder(folder.path());
    // The run plays on the backup's 500 only when user.dat itself is the pipe; in the other rows
    // it plays on the defaults.
    EXPECT_EQ(faulted->gameData()->gold, row.playedGold);
    faulted->gameData()->gold = 7;
    // A run that could not read its files writes no save at all.
    EXPECT_FALSE(faulted->save());
    EXPECT_EQ(alerts.history().size(), 1u) << "told once";
    if (!alerts.history().empty()) {
      const std::string told = alerts.history()[0].message;
      EXPECT_NE(told.find(folder.path()), std::string::npos) << told;
    }
    alerts.clear();
    if (row.file) {
      struct stat st {};
      // The pipe is still there, so nothing renamed it or wrote over it.
      EXPECT_TRUE(::stat(folder.file(row.file).c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "not left as it was";
      ASSERT_EQ(::unlink(folder.file(row.file).c_str()), 0);
      // The original bytes are put back for the final launch.
      ASSERT_TRUE(Data::dataWithVector(kept)->writeToFile(folder.file(row.file), true));
    }
    EXPECT_EQ(readBytes(folder.file("security.dat")), security);
    EXPECT_EQ(readBytes(folder.file("user.dat")), user);
    Settings::setCurrent(settings_);
    // With everything readable again the progress returns: 66024 from user.dat, or the backup's
    // 500 where user.dat was removed.
    EXPECT_EQ(TrovDataManager::managerWithFolder(folder.path())->gameData()->gold, row.withoutUserFile ? 500u : 66024u);
  }
}

// A save is never sealed with an identifier that did not reach the disk: on
// a first run whose folder cannot be written, the first save that can be
// written also writes the identifier.
TEST_F(SaveData, NoSaveIsSealedWithAnIdentifierThatIsNotOnDisk) {
  const std::string blocked = dir_.file("blocked");
  // A regular file named blocked sits where the data folder's parent should be, so Library cannot
  // be made.
  dir_.write("blocked", "a file where the folder should be");
  TrovDataManager* m = TrovDataManager::managerWithFolder(blocked + "/Library");
  m->gameData()->gold = 66000;
  EXPECT_FALSE(m->save());
  ASSERT_EQ(::unlink(blocked.c_str()), 0);
  ASSERT_EQ(::mkdir(blocked.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((blocked + "/Library").c_str(), 0700), 0);
  // Once the folders exist the save succeeds; the fresh manager can read the gold only if
  // security.dat was written with the identifier that sealed user.dat.
  ASSERT_TRUE(m->save());
  EXPECT_EQ(TrovDataManager::managerWithFolder(blocked + "/Library")->gameData()->gold, 66000u);
  app::AlertCenter::shared().clear();
}

// The paid transactions granted are kept with the goods.
TEST_F(SaveData, GrantedTransactionsAreKeptWithTheGoods) {
  TrovDataManager* m = launch();
  EXPECT_TRUE(m->gameData()->grantedTransactions.empty());
  // The granted list goes to disk and back with the rest of the game data.
  m->gameData()->grantedTransactions = {"T7", "T9"};
  ASSERT_TRUE(m->save());
  EXPECT_EQ(launch()->gameData()->grantedTransactions, (std::vector<std::string>{"T7", "T9"}));
}

TEST_F(SaveData, SharedManager) {
  TrovDataManager::discardShared();
  // With the shared manager discarded, dm() gives null until prepare runs.
  EXPECT_EQ(TrovDataManager::dm(), nullptr);
  Folders::setDataDirectory(dir_.path());
  TrovDataManager::prepare();
  TrovDataManager* m = TrovDataManager::dm();
  ASSERT_TRUE(m);
  // A second prepare keeps the same instance.
  TrovDataManager::prepare();
  EXPECT_EQ(TrovDataManager::dm(), m);
  // The shared manager works in Library under the data directory, and preparing it already writes
  // security.dat there.
  EXPECT_EQ(m->folder(), dir_.path() + "/Library");
  EXPECT_TRUE(fileExists("Library/security.dat"));
  TrovDataManager::discardShared();
  // The data directory is reset so later tests do not inherit it.
  Folders::setDataDirectory("");
}

}  // namespace
}  // namespace cb::test
