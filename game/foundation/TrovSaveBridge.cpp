// The managers' entry points that read the save data.
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovSoundManager.h"

namespace cb {

// With no data manager, every field keeps its default. The extended stage is read only for a
// selected quest below kTrovStoryCount and is 0 otherwise, so the story array is never indexed
// past its end.
TrovSaveContext trovSavedContext() {
  TrovSaveContext c;
  TrovDataManager* dm = TrovDataManager::dm();
  if (!dm) return c;
  c.gameMode = dm->gameData()->gameMode;
  c.mapType = dm->gameData()->mapType;
  c.storyIndex = dm->storyData()->selectedIndex;
  c.exIndex = c.storyIndex < kTrovStoryCount ? dm->storyData()->story[c.storyIndex].exIndex : 0;
  c.beadIndex = static_cast<int>(dm->beadData()->selectedIndex);
  return c;
}

// The player's sound switch; on until there is save data.
float TrovSoundManager::savedVolume() const {
  TrovDataManager* dm = TrovDataManager::dm();
  return dm ? dm->gameData()->volumn : 1.0f;
}

// Each of these reads the save data at the moment of the call and passes it to the overload that
// takes a context.
void TrovSoundManager::prepareGameSound() { prepareGameSound(trovSavedContext()); }
void TrovSoundManager::prepareBackgroundMusic() { prepareBackgroundMusic(trovSavedContext()); }
void TrovImageManager::prepareGameImage() { prepareGameImage(trovSavedContext()); }
void TrovImageManager::prepareEndingImage() { prepareEndingImage(trovSavedContext()); }
void TrovImageManager::releaseGameImage() { releaseGameImage(trovSavedContext()); }

}  // namespace cb
