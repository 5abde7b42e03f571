// The story layer: the stage read from its level file, its objects shown in
// file order as they come into view, and the panels after a clear.
#include "game/modes/story/TrovGameStory.h"

#include <cstdio>

#include "engine/scene/CCDirector.h"
#include "engine/scene/CCScene.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovQuests.h"
#include "game/foundation/TrovSceneRegistry.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/modes/story/TrovGameStoryBoss.h"
#include "game/modes/story/TrovGameUIStorySuccess.h"
#include "game/world/TrovBubble.h"
#include "game/world/TrovGate.h"
#include "game/world/TrovGold.h"
#include "game/world/TrovMob.h"
#include "game/world/TrovOutside.h"
#include "game/world/TrovPillar.h"
#include "game/world/TrovSkewerTree.h"

namespace cb {

namespace {

// The mob column of a level is laid out for a window 480 wide.
constexpr float kLevelWidth = 480;
// The event column is shown this far right of its x.
constexpr float kEventOffset = 80;
// The stage ends this far beyond its last object.
constexpr float kEndBeyondLastItem = 480;

// A stage whose level cannot be read is not shown: the menu comes instead.
template <class T>
CCScene* storySceneOrMenu() {
  T* layer = T::node();
  if (!layer) return TrovSceneRegistry::sceneNamed("TrovMain");
  CCScene* scene = CCScene::node();
  if (scene) scene->addChild(layer);
  return scene;
}

}  // namespace

void TrovGameStory::registerScenes() {
  TrovSceneRegistry::registerScene("TrovGameStoryRed", [] { return storySceneOrMenu<TrovGameStoryRed>(); });
  TrovSceneRegistry::registerScene("TrovGameStoryIce", [] { return storySceneOrMenu<TrovGameStoryIce>(); });
  TrovSceneRegistry::registerScene("TrovGameStoryForest", [] { return storySceneOrMenu<TrovGameStoryForest>(); });
  TrovSceneRegistry::registerScene("TrovGameStoryFire", [] { return storySceneOrMenu<TrovGameStoryFire>(); });
  TrovSceneRegistry::registerScene("TrovGameStoryMachine", [] { return storySceneOrMenu<TrovGameStoryMachine>(); });
  TrovGameStoryBoss::registerScenes();
}

TrovGameStory::~TrovGameStory() = default;

void TrovGameStory::selectedStage(unsigned* quest, unsigned* exIndex) {
  *quest = 0;
  *exIndex = 0;
  TrovDataManager* dm = TrovDataManager::dm();
  if (!dm) return;
  const TrovStoryData* story = dm->storyData();
  *quest = story->selectedIndex;
  if (story->selectedIndex < kTrovStoryCount) *exIndex = story->story[story->selectedIndex].exIndex;
}

TrovStoryEntry* TrovGameStory::storyEntry() const {
  TrovDataManager* dm = TrovDataManager::dm();
  if (!dm || quest_ >= kTrovStoryCount) return nullptr;
  return &dm->storyData()->story[quest_];
}

bool TrovGameStory::isNarrowWindow() { return winSize().width == kNarrowWidth; }

bool TrovGameStory::init() {
  selectedStage(&quest_, &exIndex_);
  // No stage without its level: nothing of the game is prepared.
  if (!createMetaData()) return false;
  if (!TrovGame::init()) return false;
  if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->playBackgroundMusicWithLoop(true);
  return true;
}

const TrovGameStory::Pools* TrovGameStory::poolsOfWorld(uint32_t mapType) {
  // clang-format off
  static const Pools kPools[kTrovWorldCount] = {
      {{12, 15}, {25, 30}, {15, 15}},  // Red
      {{12, 14}, {30, 32}, {15, 15}},  // Ice
      {{28, 32}, {30, 34}, {15, 20}},  // Forest
      {{40, 45}, {35, 40}, {18, 20}},  // Fire
      {{10, 12}, {30, 32}, {15, 15}},  // Machine
  };
  // clang-format on
  return mapType < kTrovWorldCount ? &kPools[mapType] : nullptr;
}

bool TrovGameStory::initWithWorld(uint32_t mapType) {
  const Pools* found = poolsOfWorld(mapType);
  if (!found) return false;
  const Pools& pools = *found;
  useWorld(trovWorld(mapType));
  const int column = isNarrowWindow() ? 0 : 1;
  setMNumberOfGold(0);
  setMNumberOfPillar(pools.pillars[column]);
  setMNumberOfStar(pools.stars[column]);
  setMNumberOfBubble(pools.bubbles[column]);
  return TrovGameStory::init();
}

bool TrovGameStory::createMetaData() {
  auto level = std::make_unique<TrovStoryMetaData>();
  std::string error;
  if (!TrovStoryLevel::load(quest_, exIndex_, level.get(), &error)) {
    std::fprintf(stderr, "cinderbramble: story stage %u-%u not played: %s\n", quest_, exIndex_, error.c_str());
    return false;
  }
  mMetaData_ = std::move(level);
  return true;
}

void TrovGameStory::genLevel() {
  if (!mMetaData_) createMetaData();
  float speed = 1.0f;
  float distance = kEndBeyondLastItem;
  if (mMetaData_) {
    mMetaData_->index = 0;
    speed = mMetaData_->speed;
    if (!mMetaData_->items.empty()) distance = mMetaData_->items.back().x + kEndBeyondLastItem;
  }
  mGen_.speedRatio = speed;
  mGen_.distance = distance;
  resetWithSpeedRatio(mGen_.speedRatio, mGen_.distance);
}

void TrovGameStory::checkToGeneratingPillar() {
  if (!mMetaData_) return;
  TrovStoryMetaData& level = *mMetaData_;
  if (level.index >= level.count) return;
  const float width = winSize().width;
  const float travelled = mGen_.distance - (mUI_ ? mUI_->mRemainDistance() : mGen_.distance);
  const float limit = travelled + width;
  while (level.index < level.count && level.items[level.index].x < limit) {
    const TrovStoryMetaItem item = level.items[level.index];
    const float x = item.x - travelled;
    switch (item.type) {
      case kTrovStoryPillar: activatePillarWithPosition(CGPointMake(x, item.y), item.isFlip); break;
      case kTrovStoryStar: activateStarWithPosition(CGPointMake(x, item.y)); break;
      case kTrovStoryMob: activateMobWithPosition(CGPointMake(x + width - kLevelWidth, item.y)); break;
      case kTrovStoryEvent: activateEventWithPosition(CGPointMake(x + kEventOffset, item.y)); break;
      case kTrovStoryBubble: activateBubbleWithPosition(CGPointMake(x, item.y)); break;
      default: break;  // an unknown kind is passed over
    }
    ++level.index;
  }
}

void TrovGameStory::stepForGenPillar(float /*dt*/) { checkToGeneratingPillar(); }

void TrovGameStory::createMob() {
  TrovGame::createMob();
  const uint32_t mapType = mMapType();
  if (!mMobs_ || mapType > kTrovMapMachine) return;
  for (uint32_t i = 0; i < kMobs; ++i) {
    TrovMob* mob = trovMobForWorld(mapType, true);
    if (!mob) continue;
    addChild(mob);
    mMobs_->addObject(mob);
  }
}

void TrovGameStory::tick(float dt) {
  // The stars glitter while the stage waits for its first touch.
  if (!mDidGameBegan_ && !mDidEventOccured_) stepForStarOnlyChangeFrames(dt, dt);
  TrovGame::tick(dt);
}

void TrovGameStory::createGameUISuccess() {
  TrovDataManager* dm = TrovDataManager::dm();
  TrovStoryEntry* e = storyEntry();
  const unsigned bats = mUI_ ? mUI_->mAcquiredBats() : 0;
  if (dm) dm->tempData()->capturedBats = bats;
  if (!e || (e->rewardSend && (e->rewardGolds || e->exIndex != kTrovExStoryCount - 1))) {
    createGameUIStorySuccess();
    return;
  }
  // A bat stage pays its reward only with all the bats caught.
  if (quest_ == kTrovBatQuest && TrovDataManager::isStoryOfCaptureTheBatsAtIndex(e->exIndex) && bats < kBatsToCatch) {
    createGameUIStorySuccess();
    return;
  }
  createGameUIStoryReward();
}

void TrovGameStory::createGameUIStoryReward() {
  TrovGameUIStoryReward* panel = TrovGameUIStoryReward::node();
  if (!panel) {
    // The reward waits for the next landing; the stage's result is shown.
    overlayNotBuilt("reward");
    createGameUIStorySuccess();
    return;
  }
  panel->setDelegate(this);
  addChild(panel, kOverlayZ);
  saveBookings();  // the reward is booked
}

void TrovGameStory::createGameUIStorySuccess() {
  TrovGameUIStorySuccess* panel = TrovGameUIStorySuccess::successWithAcquiredItem(mUI_ ? mUI_->mAcquiredItem() : 0);
  if (!panel) {
    // As the base layer: without its screen the next run starts.
    overlayNotBuilt("success");
    reset();
    return;
  }
  panel->setDelegate(this);
  addChild(panel, kOverlayZ);
  saveBookings();  // the clear, its skewer and its stars are booked
}

void TrovGameStory::doneFromTrovGameUIStoryReward(TrovGameUIStoryReward* panel) {
  if (panel) removeChild(panel, true);
  createGameUIStorySuccess();
}

}  // namespace cb
