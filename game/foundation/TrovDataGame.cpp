// The game data record: its fields in the archive, and the skewer it keeps.
#include <algorithm>
#include <limits>

#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovRecordFields.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Values.h"

namespace cb {

namespace {
// The skewer passes only above this height, so 15 passes and 14 does not.
constexpr int32_t kSkewerHeightPassed = 14;
// Not in older saves, which read as no transaction granted.
constexpr const char* kGrantedTransactionsKey = "GrantedTransactions";
}  // namespace

void TrovDataManager::loadGameDataWithUnarchiver(KeyedUnarchiver& coder) {
  const float running = bundleVersion();
  TrovGameData g = trovDefaultGameData(running);
  trovReadFields(trovGameDataFields(), coder, g);
  // Entries that are not strings, or are empty, are skipped.
  if (Array* granted = trovDecodedList(coder, kGrantedTransactionsKey))
    for (size_t i = 0; i < granted->count(); ++i)
      if (auto* id = dynamic_cast<String*>(granted->objectAtIndex(i)); id && !id->str().empty())
        g.grantedTransactions.push_back(id->str());
  // A save from a newer version keeps its number; an older one is brought up.
  g.version = std::max(running, g.version);
  game_ = g;
}

void TrovDataManager::saveGameDataWithArchiver(Coder& c) const {
  // The callback turns numbers into scrambled text for the fields the table marks as scrambled.
  trovWriteFields(trovGameDataFields(), game_, c, [this](uint32_t n) { return scrambledText(n); });
  Array* granted = Array::arrayWithCapacity(game_.grantedTransactions.size());
  for (const std::string& id : game_.grantedTransactions) granted->addObject(String::string(id));
  trovEncodeList(c, granted, kGrantedTransactionsKey);
}

void TrovDataManager::stackTheCurrentIngredient() {
  TrovSkewerData& s = game_.skewer;
  // An out-of-range selection is treated as the last ingredient.
  uint32_t selected = std::min<uint32_t>(ingredient_.selectedIndex, kTrovIngredientCount - 1);
  // The sum is taken in 64 bits and clamped to 0..INT32_MAX. For example, a height of 10 plus
  // Tomato's 6 gives 16.
  int64_t height = int64_t(s.height) + ingredient_.ingredient[selected].addingHeight;
  s.height = static_cast<int32_t>(std::clamp<int64_t>(height, 0, INT32_MAX));
  if (s.stackedCount < INT32_MAX) ++s.stackedCount;
  const int32_t size = static_cast<int32_t>(kTrovSkewerBufferSize);
  s.filledCount = std::clamp(s.filledCount, 0, size);
  // The buffer keeps the latest nine ingredients. Once it is full, everything shifts left by one,
  // dropping the oldest, and the new one goes last.
  if (s.filledCount < size) {
    s.buffer[static_cast<size_t>(s.filledCount++)] = static_cast<int32_t>(selected);
  } else {
    std::move(s.buffer.begin() + 1, s.buffer.end(), s.buffer.begin());
    s.buffer[kTrovSkewerBufferSize - 1] = static_cast<int32_t>(selected);
  }
}

bool TrovDataManager::isSkewerHeightPassed() const { return game_.skewer.height > kSkewerHeightPassed; }

}  // namespace cb
