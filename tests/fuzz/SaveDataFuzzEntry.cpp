/*
 * Loads one decrypted save file into a fresh TrovDataManager and, when the loader accepts it,
 * checks every field that the rest of the game indexes with. It then calls
 * stackTheCurrentIngredient on the loaded state, archives the records, and loads them into a
 * second manager. All four record groups must compare equal across that save and load.
 */
#include "tests/fuzz/SaveDataFuzzEntry.h"

#include <cstdio>
#include <cstdlib>

#include "game/foundation/TrovDataManager.h"
#include "platform/foundation/Values.h"
#include "tests/fuzz/FuzzCheck.h"

namespace cb::fuzz {

namespace {

// What the loader promises the rest of the game, whatever the file held.
void checkRanges(TrovDataManager* m) {
  const TrovGameData& g = *m->gameData();
  check(g.gameMode <= kTrovGameModeEnding && g.mapType <= kTrovMapMachine, "mode or map out of range");
  check(g.volumn >= 0 && g.volumn <= 1 && g.backlight.level >= 0 && g.backlight.level <= 1, "level out of range");
  check(g.skewer.filledCount >= 0 && g.skewer.filledCount <= 9 && g.skewer.height >= 0 && g.skewer.stackedCount >= 0,
        "skewer counts out of range");
  // The skewer's buffer entries must stay in 0 to 8, the same bound as filledCount.
  for (int32_t i : g.skewer.buffer) check(i >= 0 && i < 9, "skewer entry out of range");
  check(m->storyData()->selectedIndex < kTrovStoryCount, "story index out of range");
  for (const auto& e : m->storyData()->story)
    check(e.exIndex < kTrovExStoryCount && e.hintIndex < 9 && e.exAbility < kTrovBeadCount, "quest index out of range");
  check(m->beadData()->selectedIndex < kTrovBeadCount, "bead index out of range");
  check(m->ingredientData()->selectedIndex < kTrovIngredientCount, "ingredient index out of range");
}

}  // namespace

int saveDataFuzzOne(const uint8_t* data, size_t size) {
  AutoreleasePool pool;
  Ref<TrovDataManager> m = adopt(new TrovDataManager());
  // A refused file is an acceptable outcome and needs no further check.
  if (!m->loadRecordsFromArchive(data, size)) return 0;
  checkRanges(m);
  m->stackTheCurrentIngredient();  // the buffer and indices it trusts are in range
  // What was read saves and reads back the same.
  Data* again = m->archivedRecords();
  check(again != nullptr, "loaded records cannot be archived");
  // A second, independent manager, so the comparison is between records that share no state.
  Ref<TrovDataManager> copy = adopt(new TrovDataManager());
  check(copy->loadRecordsFromArchive(again->bytes(), again->length()), "saved records cannot be read");
  // Each record type's equality operator compares the whole group, so one changed field anywhere
  // fails the check.
  check(*copy->gameData() == *m->gameData() && *copy->storyData() == *m->storyData() &&
            *copy->beadData() == *m->beadData() && *copy->ingredientData() == *m->ingredientData(),
        "records changed by a save and load");
  return 0;
}

}  // namespace cb::fuzz
