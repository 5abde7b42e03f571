// The story data record: its fields in the archive, and the queries and
// names over the quests, their rewards and hints.
#include <algorithm>

#include "game/foundation/TrovBeadsAndQuests.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovRecordFields.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/services/Localization.h"

namespace cb {

namespace {

String* localized(std::string_view key) { return String::string(localizedString(key)); }

// Indexed by reward number; index 0 is "None", which beadNameAtIndex replaces with the common
// bead's name.
const char* const kRewardNames[kTrovBeadCount] = {"None",       "Straight Bead", "Flash Bead", "Micro Bead",
                                                  "Crush Bead", "Calm Bead",     "Ghost Bead", "Dragon Bead"};
constexpr const char* kCommonBeadName = "Common Bead";
constexpr const char* kLastHintName = "Think Different";
constexpr uint32_t kHintCount = 9;
// Hints 1 to 7 name the bead of the same index; hints 0 and 8 have no bead (-1).
constexpr int kBeadIndexOfHint[kHintCount] = {-1, 1, 2, 3, 4, 5, 6, 7, -1};
constexpr const char* kExtendedStoryFormat = "%dth Extended Story";

}  // namespace

// Starts from the defaults, so any field, quest or extended entry missing from the archive keeps
// its default; extra list entries are ignored and entries that are not dictionaries are skipped.
void TrovDataManager::loadStoryDataWithUnarchiver(KeyedUnarchiver& coder) {
  TrovStoryData d = trovDefaultStoryData();
  trovReadFields(trovStoryDataFields(), coder, d);
  Array* quests = trovDecodedList(coder, kTrovStoryListKey);
  for (size_t q = 0; quests && q < kTrovStoryCount && q < quests->count(); ++q) {
    auto* quest = dynamic_cast<Dictionary*>(quests->objectAtIndex(q));
    if (!quest) continue;
    TrovStoryEntry& e = d.story[q];
    trovReadFields(trovStoryEntryFields(), quest, e);
    auto* extended = quest->get<Array>(kTrovExStoryListKey);
    for (size_t k = 0; extended && k < kTrovExStoryCount && k < extended->count(); ++k)
      trovReadFields(trovExStoryEntryFields(), dynamic_cast<Dictionary*>(extended->objectAtIndex(k)), e.exStory[k]);
  }
  // One assignment at the end, so story_ is never left half-read.
  story_ = d;
}

// Writes the same layout the loader reads: the top fields, then one dictionary per quest with its
// extended entries as a list under kTrovExStoryListKey.
void TrovDataManager::saveStoryDataWithArchiver(Coder& c) const {
  trovWriteFields(trovStoryDataFields(), story_, c);
  Array* quests = Array::arrayWithCapacity(kTrovStoryCount);
  for (const TrovStoryEntry& e : story_.story) {
    Dictionary* d = trovFieldsDictionary(trovStoryEntryFields(), e);
    Array* extended = Array::arrayWithCapacity(kTrovExStoryCount);
    for (const TrovExStoryEntry& x : e.exStory) extended->addObject(trovFieldsDictionary(trovExStoryEntryFields(), x));
    d->setObject(extended, kTrovExStoryListKey);
    quests->addObject(d);
  }
  trovEncodeList(c, quests, kTrovStoryListKey);
}

// Adds to *max and *acquired without zeroing them first, so callers start them at 0 or sum over
// several entries; either pointer may be null.
void TrovDataManager::starInfoAtStoryDataItem(const TrovStoryEntry* entry, uint32_t* max, uint32_t* acquired) {
  if (!entry) return;
  for (const TrovExStoryEntry& x : entry->exStory) {
    if (max) *max += x.starMax;
    if (acquired) *acquired += x.starAcquired;
  }
}

// The extended stories open once the Nasty Dragon quest's reward has been sent.
bool TrovDataManager::isEnabledExtendedStory() const { return story_.story[kTrovQuestNastyDragon].rewardSend; }

bool TrovDataManager::isAllMainStoryCleared() const {
  // Only the first kTrovMainStoryCount quests count; the rest of the list is not checked.
  return std::all_of(story_.story.begin(), story_.story.begin() + kTrovMainStoryCount,
                     [](const TrovStoryEntry& e) { return e.rewardSend; });
}

bool TrovDataManager::isAllStoryCleared() const {
  // The same quests as above, here checked on rewardGolds.
  return std::all_of(story_.story.begin(), story_.story.begin() + kTrovMainStoryCount,
                     [](const TrovStoryEntry& e) { return e.rewardGolds; });
}

bool TrovDataManager::isStoryOfCaptureTheBatsAtIndex(uint32_t index) { return index == 0 || index == 4 || index == 9; }

String* TrovDataManager::fullNameOfStory() const {
  if (game_.gameMode != kTrovGameModeStory) return nullptr;
  // A saved index past the end is clamped to the last quest, so a damaged value cannot index out
  // of range.
  uint32_t selected = std::min<uint32_t>(story_.selectedIndex, kTrovStoryCount - 1);
  const TrovStoryEntry& e = story_.story[selected];
  std::string title = localizedString(e.title);
  // The Nasty Dragon quest, and any quest before the extended stories open, shows only its title
  // between dashes.
  if (selected == kTrovQuestNastyDragon || !isEnabledExtendedStory()) return String::string("- " + title + " -");
  return String::string(title + " - " + formatWithNumber(localizedString(kExtendedStoryFormat), e.exIndex));
}

String* TrovDataManager::subNameOfStory() const {
  // Unlike fullNameOfStory this does not check the game mode; it clamps the index the same way.
  uint32_t selected = std::min<uint32_t>(story_.selectedIndex, kTrovStoryCount - 1);
  return String::string("- " + formatWithNumber(localizedString(kExtendedStoryFormat), story_.story[selected].exIndex) +
                        " -");
}

// ---------------------------------------------------------------- names and colours

String* TrovDataManager::rewardNameAtIndex(uint32_t index) {
  // nullptr for any index of kTrovBeadCount or more.
  return index < kTrovBeadCount ? localized(kRewardNames[index]) : nullptr;
}

String* TrovDataManager::beadNameAtIndex(uint32_t index) {
  if (index == 0) return localized(kCommonBeadName);
  return rewardNameAtIndex(index);
}

String* TrovDataManager::hintNameAtHintIndex(uint32_t index) {
  // The last hint has its own name; the other indices reuse the reward names, so hint 0 is "None".
  if (index == kHintCount - 1) return localized(kLastHintName);
  return rewardNameAtIndex(index);
}

// Any index past the table gives -1, the same as a hint with no bead.
int TrovDataManager::beadIndexAtHintIndex(uint32_t index) { return index < kHintCount ? kBeadIndexOfHint[index] : -1; }

ccColor3B TrovDataManager::backlightColorAtRewardIndex(uint32_t index) {
  switch (index) {
    case 0:
    // Rewards 0 and 5 share a colour.
    case 5: return ccc3(180, 255, 210);
    case 1: return ccc3(160, 220, 255);
    case 2: return ccc3(209, 159, 255);
    case 3: return ccc3(255, 195, 135);
    case 4: return ccc3(255, 231, 160);
    case 6: return ccc3(90, 255, 255);
    case 7: return ccc3(255, 145, 159);
    default: return ccc3(255, 255, 255);  // 1000 (the glaring cave) and anything else
  }
}

ccColor3B TrovDataManager::lightColorAtRewardIndex(uint32_t index) {
  switch (index) {
    case 0:
    case 5: return ccc3(210, 255, 150);
    case 1: return ccc3(72, 200, 255);
    case 2: return ccc3(190, 119, 255);
    case 3: return ccc3(255, 156, 60);
    case 4: return ccc3(255, 211, 80);
    case 6: return ccc3(150, 223, 255);
    case 7: return ccc3(255, 145, 159);
    // Unlike the backlight, only 1000 is white here; unknown indices give black.
    case 1000: return ccc3(255, 255, 255);
    default: return ccc3(0, 0, 0);
  }
}

}  // namespace cb
