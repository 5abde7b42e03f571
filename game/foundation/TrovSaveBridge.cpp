// The managers' entry points that read the save data.
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovSoundManager.h"

namespace cb {

TrovSaveContext currentSaveContext() { return TrovSaveContext{}; }

float TrovSoundManager::savedVolume() const { return 1.0f; }
void TrovSoundManager::prepareGameSound() { prepareGameSound(currentSaveContext()); }
void TrovSoundManager::prepareBackgroundMusic() { prepareBackgroundMusic(currentSaveContext()); }
void TrovImageManager::prepareGameImage() { prepareGameImage(currentSaveContext()); }
void TrovImageManager::prepareEndingImage() { prepareEndingImage(currentSaveContext()); }
void TrovImageManager::releaseGameImage() { releaseGameImage(currentSaveContext()); }

}  // namespace cb
