// Story stages on a headless director: the arcade harness, with the story
// scenes registered and a resource directory of their own, so that a test
// can put its own level files beside the generated resources.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "game/foundation/TrovQuests.h"
#include "game/modes/story/TrovGameStory.h"
#include "game/modes/story/TrovGameUIStoryReward.h"
#include "game/modes/story/TrovGameUIStorySuccess.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/KeyedArchiver.h"
#include "tests/game/modes/ArcadeFixture.h"

namespace cb::test {

// One object of a fixture level.
struct LevelRow {
  Object* type;  // numbers or numeric strings, as the file may hold them
  Object* x;
  Object* y;
  Object* flip;
};

inline Number* num(double v) { return Number::numberWithDouble(v); }
inline Number* integer(int64_t v) { return Number::numberWithInt(v); }
inline String* text(const char* s) { return String::string(s); }

// The bytes of a level archive with `speed` and these rows under "Meta".
inline std::vector<uint8_t> levelArchive(float speed, const std::vector<LevelRow>& rows) {
  AutoreleasePool pool;
  Array* meta = Array::array();
  for (const LevelRow& r : rows) {
    Dictionary* d = Dictionary::dictionary();
    if (r.type) d->setObject(r.type, "Type");
    if (r.x) d->setObject(r.x, "X");
    if (r.y) d->setObject(r.y, "Y");
    if (r.flip) d->setObject(r.flip, "IsFlip");
    meta->addObject(d);
  }
  KeyedArchiver* archiver = KeyedArchiver::archiver();
  archiver->encodeFloat(speed, "Speed");
  archiver->encodeObject(meta, "Meta");
  if (!archiver->finishEncoding()) return {};
  return archiver->encodedData()->vec();
}

class StoryTest : public ArcadeTest {
 protected:
  void SetUp() override {
    ArcadeTest::SetUp();
    // The generated resources seen through links, so that a test may add or
    // replace a level file without touching them.
    namespace fs = std::filesystem;
    for (const fs::directory_entry& e : fs::directory_iterator(CB_RESOURCE_DIR))
      fs::create_symlink(e.path(), fs::path(resources_.path()) / e.path().filename());
    ResourceBundle::mainBundle()->setResourcePath(resources_.path());
    CCFileUtils::sharedFileUtils()->purgeCachedEntries();
    TrovGameStory::registerScenes();
  }

  TrovStoryData* storyData() { return TrovDataManager::dm()->storyData(); }
  TrovBeadData* beadData() { return TrovDataManager::dm()->beadData(); }
  TrovTempData* tempData() { return TrovDataManager::dm()->tempData(); }

  // Replaces a stage's level file in this test's resources (nothing for
  // empty bytes: the file is then missing).
  void putLevel(unsigned quest, unsigned stage, const std::vector<uint8_t>& bytes) {
    namespace fs = std::filesystem;
    const fs::path path = fs::path(resources_.path()) / TrovStoryLevel::fileName(quest, stage);
    fs::remove(path);
    if (bytes.empty()) return;
    AutoreleasePool pool;
    Data::dataWithBytes(bytes.data(), bytes.size())->writeToFile(path.string(), false);
  }

  // Books quest `quest`'s stage `stage` with `bead` (its tutorial seen) and
  // starts its scene on the seeded stream: the story layer after one frame,
  // or nullptr when none is running.
  TrovGameStory* startStory(unsigned quest, unsigned stage, unsigned bead = 0, uint64_t seed = 1) {
    return dynamic_cast<TrovGameStory*>(startQuestStage(quest, stage, bead, seed));
  }
  // The same for any quest's scene (the boss is a game layer of its own).
  TrovGame* startQuestStage(unsigned quest, unsigned stage, unsigned bead = 0, uint64_t seed = 1) {
    const TrovQuest* q = trovQuest(quest);
    if (!q) return nullptr;
    gameData()->gameMode = kTrovGameModeStory;
    gameData()->mapType = q->mapType;
    storyData()->selectedIndex = quest;
    storyData()->story[quest].exIndex = stage;
    beadData()->selectedIndex = bead;
    beadData()->bead[bead].acquired = true;
    beadData()->bead[bead].didUsed = true;
    seedRandom(seed);
    CCScene* scene = TrovSceneRegistry::sceneNamed(q->sceneClass);
    if (!scene) return nullptr;
    director_->replaceScene(scene);
    stepFrames(1);
    AutoreleasePool::drainCurrent();
    return trovGameInScene(director_->runningScene());
  }

  template <class T>
  T* panel(CCNode* g) {
    if (!g || !g->children()) return nullptr;
    for (Object* o : *g->children())
      if (auto* p = dynamic_cast<T*>(o)) return p;
    return nullptr;
  }

  TempDir resources_{"cb-story-resources"};
};

}  // namespace cb::test
