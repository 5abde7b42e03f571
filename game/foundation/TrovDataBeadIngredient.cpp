// The bead and ingredient records: their fields in the archive, and the
// particle colours of the carried ingredient.
#include "engine/render/CCParticleSystem.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovRecordFields.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/KeyedArchiver.h"

namespace cb {

// Reads into a copy of the default table and replaces bead_ only after every read, so a load
// changes the record in one assignment.
void TrovDataManager::loadBeadDataWithUnarchiver(KeyedUnarchiver& coder) {
  TrovBeadData d = trovDefaultBeadData();
  trovReadFields(trovBeadDataFields(), coder, d);
  trovReadEntries(coder, kTrovBeadListKey, trovBeadEntryFields(), d.bead);
  bead_ = d;
}

// The entries go under kTrovBeadListKey, the key the loader reads them from.
void TrovDataManager::saveBeadDataWithArchiver(Coder& c) const {
  trovWriteFields(trovBeadDataFields(), bead_, c);
  trovWriteEntries(c, kTrovBeadListKey, trovBeadEntryFields(), bead_.bead);
}

// Follows the same pattern as the bead load: defaults first, archive fields over them, then one
// assignment to ingredient_.
void TrovDataManager::loadIngredientDataWithUnarchiver(KeyedUnarchiver& coder) {
  TrovIngredientData d = trovDefaultIngredientData();
  trovReadFields(trovIngredientDataFields(), coder, d);
  trovReadEntries(coder, kTrovIngredientListKey, trovIngredientEntryFields(), d.ingredient);
  ingredient_ = d;
}

void TrovDataManager::saveIngredientDataWithArchiver(Coder& c) const {
  trovWriteFields(trovIngredientDataFields(), ingredient_, c);
  trovWriteEntries(c, kTrovIngredientListKey, trovIngredientEntryFields(), ingredient_.ingredient);
}

// One row per ingredient index, giving the start colour, its variance and the end colour. The end
// variance is the same for every ingredient. A null particle or an out-of-range selection leaves
// the particle as it was.
void TrovDataManager::colorOfIngredientParticle(CCParticleSystem* particle) const {
  struct Colors {
    ccColor4F start, startVar, end;
  };
  static const Colors kColors[kTrovIngredientCount] = {
      {{1.0f, 0.78f, 0.1f, 1.0f}, {0, 0.36f, 0, 0.24f}, {0.82f, 0.61f, 0.09f, 0.83f}},
      {{0.62f, 0.86f, 0.42f, 1.0f}, {0.53f, 0, 0.01f, 0.24f}, {0.65f, 0.75f, 0.19f, 0.83f}},
      {{0.94f, 0.49f, 0.23f, 1.0f}, {0, 0.22f, 0, 0.24f}, {0.75f, 0.18f, 0, 0.83f}},
      {{0.94f, 0.9f, 0.82f, 1.0f}, {0, 0.22f, 0, 0.24f}, {0.75f, 0.36f, 0.25f, 0.83f}},
      {{0.94f, 0.64f, 0.32f, 1.0f}, {0, 0.22f, 0, 0.24f}, {0.78f, 0.33f, 0.11f, 0.83f}},
      {{0.96f, 0.67f, 0.33f, 1.0f}, {0, 0.23f, 0, 0.24f}, {0.78f, 0.43f, 0.03f, 0.83f}},
      {{0.96f, 0.67f, 0.33f, 1.0f}, {0, 0.23f, 0, 0.24f}, {0.78f, 0.43f, 0.03f, 0.83f}},
      {{0.96f, 0.56f, 0.32f, 1.0f}, {0, 0.23f, 0, 0.24f}, {1.0f, 0.39f, 0.34f, 0.83f}},
      {{0.96f, 0.95f, 0.94f, 1.0f}, {0, 0.59f, 0, 0.24f}, {1.0f, 0.67f, 0.67f, 0.83f}},
  };
  if (!particle || ingredient_.selectedIndex >= kTrovIngredientCount) return;
  const Colors& c = kColors[ingredient_.selectedIndex];
  particle->setStartColor(c.start);
  particle->setStartColorVar(c.startVar);
  particle->setEndColor(c.end);
  particle->setEndColorVar(ccc4f(0, 0, 0, 0.35f));
}

}  // namespace cb
