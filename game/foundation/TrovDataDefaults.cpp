// The default tables of a new player.
#include "game/foundation/TrovData.h"
#include "game/foundation/TrovQuests.h"

namespace cb {

namespace {

// The gold every new record starts with.
constexpr uint32_t kStartingGold = 1000;

// The fields are in the order of each kStories row.
struct StoryDefaults {
  uint32_t rewardType, rewardIndex;
  bool hintOpened;
  uint32_t hintIndex, hintPrice, hintForceFailCount, hintMaxFailCount, hintRatio, exAbility;
};

// One row per quest, in TrovQuestIndex order, so row 8 is the boss.
constexpr StoryDefaults kStories[kTrovStoryCount] = {
    {1, 1, true, 0, 0, 0, 0, 0, 0},     {1, 2, false, 1, 2000, 0, 0, 0, 1},       {1, 3, false, 2, 4000, 2, 2, 10, 2},
    {1, 4, false, 3, 4000, 3, 4, 5, 3}, {1, 5, false, 4, 4000, 2, 3, 2, 4},       {1, 6, false, 5, 6000, 5, 7, 7, 5},
    {1, 7, false, 6, 6000, 4, 6, 8, 6}, {5000, 1000, false, 8, 8000, 3, 4, 5, 0}, {0, 0, false, 7, 10000, 8, 10, 5, 0},
};

// The star maximum of each quest's extended stages; the boss row is all zero.
constexpr uint32_t kStarMax[kTrovStoryCount][kTrovExStoryCount] = {
    {10, 20, 20, 20, 20, 40, 10, 20, 40, 20, 30}, {50, 20, 40, 20, 40, 70, 30, 60, 50, 10, 40},
    {30, 10, 10, 20, 10, 40, 30, 40, 20, 30, 30}, {20, 30, 20, 20, 10, 20, 40, 30, 10, 30, 10},
    {30, 20, 10, 10, 20, 40, 10, 20, 40, 20, 50}, {20, 10, 20, 20, 30, 10, 40, 20, 20, 30, 20},
    {40, 30, 10, 10, 20, 30, 30, 20, 20, 30, 20}, {40, 20, 40, 30, 20, 40, 40, 40, 10, 20, 30},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Stage 0 pays kFirstStarRewardGold, and stage k pays k times the step, so stage 1 pays 1000 and
// stage 10 pays 10000.
constexpr uint32_t kFirstStarRewardGold = 2000;
constexpr uint32_t kStarRewardGoldStep = 1000;

constexpr int32_t kBeadSignals[kTrovBeadCount] = {0, 1, 1, 1, 1, 1, 1, 2};

struct IngredientDefaults {
  const char* name;
  int32_t price, addingHeight;
};
constexpr IngredientDefaults kIngredients[kTrovIngredientCount] = {
    {"Pumpkin", 0, 1},        {"Bell Pepper", 3000, 2}, {"Tomato", 7200, 6},
    {"Dumpling", 14400, 12},  {"Meatball", 28800, 24},  {"Chicken", 54000, 45},
    {"Lobster", 72000, 60},   {"Kobe beef", 108000, 90}, {"Truffle", 180000, 150},
};

}  // namespace

// Only version, gold, level and volume are set; every other field keeps its zero, false or empty
// initialiser.
TrovGameData trovDefaultGameData(float runningVersion) {
  TrovGameData g;
  g.version = runningVersion;
  g.gold = kStartingGold;
  g.level = 1;
  g.volumn = 1.0f;
  return g;
}

TrovStoryData trovDefaultStoryData() {
  TrovStoryData d;
  for (size_t q = 0; q < kTrovStoryCount; ++q) {
    const StoryDefaults& s = kStories[q];
    TrovStoryEntry& e = d.story[q];
    // Titles come from kTrovQuests by the same index, so that table needs at least kTrovStoryCount
    // entries.
    e.title = kTrovQuests[q].title;
    e.rewardType = s.rewardType;
    e.rewardIndex = s.rewardIndex;
    e.hintOpened = s.hintOpened;
    e.hintIndex = s.hintIndex;
    e.hintPrice = s.hintPrice;
    e.hintForceFailCount = s.hintForceFailCount;
    e.hintMaxFailCount = s.hintMaxFailCount;
    e.hintRatio = s.hintRatio;
    e.exAbility = s.exAbility;
    for (size_t k = 0; k < kTrovExStoryCount; ++k) {
      TrovExStoryEntry& x = e.exStory[k];
      // Only the first extended stage starts unlocked, and it is already marked as seen.
      x.isUnlock = x.didSeenUnlock = (k == 0);
      x.starRewardGold = k == 0 ? kFirstStarRewardGold : kStarRewardGoldStep * static_cast<uint32_t>(k);
      x.starMax = kStarMax[q][k];
    }
  }
  return d;
}

TrovBeadData trovDefaultBeadData() {
  TrovBeadData d;
  for (size_t i = 0; i < kTrovBeadCount; ++i) {
    // Only bead 0, kTrovBeadNone, starts acquired and used.
    d.bead[i].acquired = d.bead[i].didUsed = (i == 0);
    d.bead[i].signal = kBeadSignals[i];
  }
  return d;
}

TrovIngredientData trovDefaultIngredientData() {
  TrovIngredientData d;
  for (size_t i = 0; i < kTrovIngredientCount; ++i) {
    TrovIngredientEntry& e = d.ingredient[i];
    e.name = kIngredients[i].name;
    // Only the first ingredient starts owned and used; its price is 0.
    e.didAcquired = e.didUsed = (i == 0);
    e.price = kIngredients[i].price;
    e.addingHeight = kIngredients[i].addingHeight;
  }
  return d;
}

}  // namespace cb
