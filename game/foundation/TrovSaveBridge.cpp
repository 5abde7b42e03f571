// The managers' entry points that read the save data.
#include <algorithm>

#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovSoundManager.h"

namespace cb {

// Defaults until the data manager is prepared.
TrovSaveContext currentSaveContext() {
  TrovSaveContext c;
  TrovDataManager* dm = TrovDataManager::dm();
  if (!dm) return c;
  const TrovStoryData& story = *dm->storyData();
  c.gameMode = dm->gameData()->gameMode;
  c.mapType = dm->gameData()->mapType;
  c.storyIndex = story.selectedIndex;
  c.exIndex = story.story[std::min<size_t>(story.selectedIndex, kTrovStoryCount - 1)].exIndex;
  c.beadIndex = static_cast<int>(dm->beadData()->selectedIndex);
  return c;
}

float TrovSoundManager::savedVolume() const {
  TrovDataManager* dm = TrovDataManager::dm();
  return dm ? dm->gameData()->volumn : 1.0f;
}
void TrovSoundManager::prepareGameSound() { prepareGameSound(currentSaveContext()); }
void TrovSoundManager::prepareBackgroundMusic() { prepareBackgroundMusic(currentSaveContext()); }
void TrovImageManager::prepareGameImage() { prepareGameImage(currentSaveContext()); }
void TrovImageManager::prepareEndingImage() { prepareEndingImage(currentSaveContext()); }
void TrovImageManager::releaseGameImage() { releaseGameImage(currentSaveContext()); }

}  // namespace cb
