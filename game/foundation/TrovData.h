// The game's records of progress and settings. The manager owns one of each
// for the life of the process and hands out pointers; everything else reads
// and writes the fields in place. The records never move: reset refills them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cb {

inline constexpr size_t kTrovStoryCount = 9;         // quest 8 is the dragon boss
inline constexpr size_t kTrovMainStoryCount = 8;
inline constexpr size_t kTrovExStoryCount = 11;      // extended stages of each quest
inline constexpr size_t kTrovBeadCount = 8;
inline constexpr size_t kTrovIngredientCount = 9;
inline constexpr size_t kTrovSkewerBufferSize = 9;
inline constexpr size_t kTrovPurchaseCount = 10;
inline constexpr size_t kTrovStoredPurchaseCount = 7;  // entries 7 to 9 are never saved

enum TrovGameMode : uint32_t {
  kTrovGameModeMenu = 0,
  kTrovGameModeTrailer = 1,
  kTrovGameModeTutorial = 2,
  kTrovGameModeStory = 3,
  kTrovGameModeArcade = 4,
  kTrovGameModeInfinity = 5,
  kTrovGameModeEnding = 6,
};

enum TrovMapType : uint32_t {
  kTrovMapRed = 0,
  kTrovMapIce = 1,
  kTrovMapForest = 2,
  kTrovMapFire = 3,
  kTrovMapMachine = 4,
};

struct TrovInfinityData {
  bool enabled = false;
  bool openAlert = false;
  uint32_t recordHigh = 0;  // metres; saved scrambled
  uint32_t egg = 0;         // saved scrambled
  bool operator==(const TrovInfinityData&) const = default;
};

struct TrovBacklightData {
  bool check = false;
  float level = 0;
  double timeInterval = 0;  // seconds since 2001-01-01
  bool operator==(const TrovBacklightData&) const = default;
};

struct TrovSkewerData {
  int32_t height = 0;  // saved scrambled
  int32_t stackedCount = 0;
  int32_t filledCount = 0;  // used entries of buffer, 0 to 9
  std::array<int32_t, kTrovSkewerBufferSize> buffer{};  // ingredient indices, oldest first
  bool operator==(const TrovSkewerData&) const = default;
};

struct TrovGameData {
  float version = 0;
  uint32_t gold = 0;  // saved scrambled
  uint32_t level = 0;
  uint32_t gameMode = 0;  // TrovGameMode
  uint32_t mapType = 0;   // TrovMapType
  float volumn = 0;       // 1.0 sound on, 0.0 off
  bool goldDoubler = false;
  std::array<bool, kTrovPurchaseCount> purchasedInApp{};
  bool didReviewWritten = false;
  bool didSeenTutorial = false;
  bool didSeenStoryTouchHand = false;
  bool didSeenBossMobs = false;
  bool didSeenBossAlert = false;
  bool didSeenStarAlert = false;
  TrovInfinityData infinity;
  TrovBacklightData backlight;
  TrovSkewerData skewer;
  // Paid transactions whose goods are in this record but that the payment
  // queue may still hand over: granted again they are only finished.
  std::vector<std::string> grantedTransactions;
  bool operator==(const TrovGameData&) const = default;
};

struct TrovExStoryEntry {
  bool isUnlock = false;
  bool didSeenUnlock = false;
  bool starSend = false;
  uint32_t starRewardGold = 0;
  uint32_t starMax = 0;
  uint32_t starAcquired = 0;
  bool operator==(const TrovExStoryEntry&) const = default;
};

struct TrovStoryEntry {
  std::string title;  // also its localization key
  bool rewardSend = false;
  uint32_t rewardType = 0;
  uint32_t rewardIndex = 0;
  bool rewardGolds = false;
  bool hintOpened = false;
  uint32_t hintIndex = 0;
  uint32_t hintPrice = 0;
  uint32_t hintForceFailCount = 0;
  uint32_t hintMaxFailCount = 0;
  uint32_t hintFailCount = 0;
  uint32_t hintRatio = 0;
  std::array<TrovExStoryEntry, kTrovExStoryCount> exStory{};
  uint32_t exIndex = 0;
  uint32_t exAbility = 0;
  bool operator==(const TrovStoryEntry&) const = default;
};

struct TrovStoryData {
  std::array<TrovStoryEntry, kTrovStoryCount> story{};
  uint32_t selectedIndex = 0;
  bool operator==(const TrovStoryData&) const = default;
};

struct TrovBeadEntry {
  bool acquired = false;
  bool didUsed = false;
  int32_t signal = 0;
  bool operator==(const TrovBeadEntry&) const = default;
};

struct TrovBeadData {
  std::array<TrovBeadEntry, kTrovBeadCount> bead{};
  uint32_t selectedIndex = 0;
  bool operator==(const TrovBeadData&) const = default;
};

struct TrovIngredientEntry {
  std::string name;
  bool didAcquired = false;
  bool didUsed = false;
  int32_t price = 0;
  int32_t addingHeight = 0;
  bool operator==(const TrovIngredientEntry&) const = default;
};

struct TrovIngredientData {
  std::array<TrovIngredientEntry, kTrovIngredientCount> ingredient{};
  uint32_t selectedIndex = 0;
  bool operator==(const TrovIngredientData&) const = default;
};

// Never saved.
struct TrovTempData {
  std::string installID;
  uint32_t infinityDistance = 0;     // metres of the last endless-mode run
  uint32_t capturedBats = 0;         // bats caught in the last story stage
  int32_t arcadeFailCount = 0;       // arcade failures in a row
  int32_t arcadeSuccessCount = 0;    // arcade successes in a row
  int32_t storyTipCount = 0;
  int32_t failCountSinceGameLayer = 0;
  bool infinityRecordBroken = false;  // the last endless-mode run set a new record
  bool operator==(const TrovTempData&) const = default;
};

// The default tables.
TrovGameData trovDefaultGameData(float runningVersion);
TrovStoryData trovDefaultStoryData();
TrovBeadData trovDefaultBeadData();
TrovIngredientData trovDefaultIngredientData();

}  // namespace cb
