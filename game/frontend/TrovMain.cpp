/*
 * Runs the main menu hub: one layer that keeps a scrolling sky behind one panel at a time and
 * swaps panels as their delegates report button presses. Each handler removes the sending panel,
 * updates the saved game mode where needed and creates the next panel. createFirstPanel picks the
 * starting panel from the saved mode, and ensurePanel falls back to it when no panel is left.
 * Story panels come from a name-keyed factory table filled through registerPanel, and stages start
 * by class name through the scene registry, with a "not available" alert whenever a name is
 * missing.
 */
#include "game/frontend/TrovMain.h"

#include <map>

#include "engine/scene/CCDirector.h"
#include "engine/scene/CCScene.h"
#include "game/foundation/TrovBeadsAndQuests.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovGameCenter.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovLocalized.h"
#include "game/foundation/TrovQuests.h"
#include "game/foundation/TrovSceneRegistry.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/frontend/TrovFrontend.h"
#include "game/frontend/TrovInfo.h"
#include "game/frontend/TrovLounge.h"
#include "game/frontend/TrovMainButtons.h"
#include "game/frontend/TrovStore.h"
#include "platform/app/AlertView.h"

namespace cb {

using namespace frontend;

// Indexed by map type 0 to 4, one stage class per world. gameSceneForSavedMode picks the entry
// after the saved map.
const char* const TrovMain::kArcadeClasses[5] = {"TrovGameRed", "TrovGameIce", "TrovGameForest", "TrovGameFire",
                                                 "TrovGameMachine"};
const char* const TrovMain::kInfinityClasses[5] = {"TrovGameInfinityRed", "TrovGameInfinityIce",
                                                   "TrovGameInfinityForest", "TrovGameInfinityFire",
                                                   "TrovGameInfinityMachine"};

namespace {

constexpr unsigned kWorldCount = 5;

// A function-local static, so the table exists on first use regardless of when registrations run.
std::map<std::string, TrovMain::PanelFactory>& panelFactories() {
  static std::map<std::string, TrovMain::PanelFactory> factories;
  return factories;
}

// Returns null without story data or when the saved index is out of range.
TrovStoryEntry* selectedStory() {
  TrovStoryData* s = storyData();
  return s && s->selectedIndex < kTrovStoryCount ? &s->story[s->selectedIndex] : nullptr;
}

bool extendedStoriesEnabled() { return dm() && dm()->isEnabledExtendedStory(); }

}  // namespace

namespace {

// What the player calls the part of the game a scene class belongs to.
std::string partOfTheGame(const std::string& sceneClass) {
  // The checks run in order, so a name containing both "Infinity" and "Boss" reads as the endless
  // mode. Arcade needs a "TrovGame" prefix, and any other name is shown as it is.
  if (sceneClass.find("Infinity") != std::string::npos) return "The endless mode";
  if (sceneClass.find("Boss") != std::string::npos) return "The boss fight";
  if (sceneClass.find("Story") != std::string::npos) return "The story mode";
  if (sceneClass == TrovMain::kTrailerClass) return "The trailer";
  if (sceneClass == TrovMain::kTutorialClass) return "The tutorial";
  if (sceneClass.find("TrovGame") == 0) return "The arcade mode";
  return sceneClass;
}

}  // namespace

// Shows an alert whose message fills "%@" with `what`, plus a single "Done" button.
void trovShowNotAvailable(const std::string& what) {
  app::AlertView::alertWithTitle(trovLocalized("Not available"),
                                 localizedFormat("%@ is not available in this version.", what), nullptr,
                                 trovLocalized("Done"))
      ->show();
}

CCScene* TrovMain::scene() {
  // The scene is returned even when the hub cannot be created, in which case it is empty.
  CCScene* s = CCScene::node();
  if (TrovMain* hub = TrovMain::node()) s->addChild(hub);
  return s;
}

void TrovMain::registerScene() {
  TrovSceneRegistry::registerScene("TrovMain", [] { return TrovMain::scene(); });
}

void TrovMain::registerPanel(const std::string& name, PanelFactory factory) {
  // Null factories are ignored, and registering an existing name replaces its factory.
  if (factory) panelFactories()[name] = std::move(factory);
}

void TrovMain::unregisterPanel(const std::string& name) { panelFactories().erase(name); }

TrovMain::~TrovMain() { mOutside_ = nullptr; }

bool TrovMain::init() {
  if (!CCLayer::init()) return false;
  // The game-service client belongs to the menu's preparation.
  if (!TrovGameCenter::gc()) TrovGameCenter::prepare();
  // Swaps loaded assets from game to menu, releasing game images and sounds before the menu ones
  // are prepared.
  if (TrovImageManager* im = TrovImageManager::im()) {
    im->releaseGameImage();
    im->prepareMainImage();
  }
  if (TrovSoundManager* sm = TrovSoundManager::sm()) {
    sm->releaseGameSound();
    sm->prepareMainSound();
  }
  // A pending brightness puzzle is dropped once the menu is reached.
  if (TrovGameData* g = gameData()) g->backlight.check = false;
  mOutside_ = TrovOutside::node();
  if (mOutside_) {
    // The sky is added before the first panel, so the panel draws above it.
    mOutside_->resetWithSpeedRatio(kSkySpeedRatio);
    mOutside_->setMDidFullDisplayed(true);
    mOutside_->setVisible(true);
    addChild(mOutside_);
  }
  createFirstPanel();
  return true;
}

void TrovMain::onEnter() {
  schedule(CB_SEL(TrovMain, tick));
  CCLayer::onEnter();
}

void TrovMain::onExit() {
  unscheduleAllSelectors();
  CCLayer::onExit();
}

void TrovMain::tick(float dt) {
  if (mOutside_) mOutside_->step(dt);
}

// The panel is the first child that is not the sky. Returns null when only the sky, or nothing, is
// there.
CCNode* TrovMain::panel() const {
  if (!children()) return nullptr;
  for (Object* o : *children())
    if (o != mOutside_.get()) return static_cast<CCNode*>(o);
  return nullptr;
}

void TrovMain::createFirstPanel() {
  TrovGameData* g = gameData();
  // Missing saved data counts as the menu mode, which is why the story branch below can use g
  // without checking it.
  const uint32_t mode = g ? g->gameMode : kTrovGameModeMenu;
  switch (mode) {
    case kTrovGameModeTutorial:
      // The tutorial resets the bead choice to 0 before showing the main buttons.
      if (TrovBeadData* b = beadData()) b->selectedIndex = 0;
      createMainButtons();
      break;
    case kTrovGameModeStory:
      // Without extended stories, the story book opens. With them, the extended panel opens if the
      // star alert was seen, endless mode is enabled, or not every story is cleared; otherwise the
      // main buttons appear.
      if (!extendedStoriesEnabled()) createStory();
      else if (g->didSeenStarAlert || g->infinity.enabled) createExStory();
      else if (!dm()->isAllStoryCleared()) createExStory();
      else createMainButtons();
      break;
    case kTrovGameModeArcade:
    // Arcade and endless mode both open the lounge.
    case kTrovGameModeInfinity: createLounge(); break;
    default: createMainButtons(); break;
  }
}

void TrovMain::addPanel(CCNode* panel) {
  if (panel) addChild(panel);
}

void TrovMain::removePanel(CCNode* sender) {
  if (sender && sender->parent() == this) removeChild(sender, true);
}

void TrovMain::createMainButtons() {
  TrovMainButtons* p = TrovMainButtons::node();
  if (p) p->setDelegate(this);
  addPanel(p);
}

void TrovMain::createInfo() {
  TrovInfo* p = TrovInfo::node();
  if (p) p->setDelegate(this);
  addPanel(p);
}

void TrovMain::createLounge() {
  TrovLounge* p = TrovLounge::node();
  if (p) p->setDelegate(this);
  addPanel(p);
}

// A factory that returns null is treated like a missing one. The player is told, the saved mode
// goes back to the menu and the main buttons appear, so the hub is never left empty.
void TrovMain::createRegisteredPanel(const std::string& name) {
  auto it = panelFactories().find(name);
  CCNode* p = it != panelFactories().end() ? it->second(this) : nullptr;
  if (p) {
    addPanel(p);
    return;
  }
  // Not in this build: say so and stay on the main buttons.
  trovShowNotAvailable(trovLocalized(name == "TrovStory" ? "The story book" : "The extended stories"));
  if (TrovGameData* g = gameData()) g->gameMode = kTrovGameModeMenu;
  createMainButtons();
}

void TrovMain::createStory() { createRegisteredPanel("TrovStory"); }

void TrovMain::createExStory() {
  TrovStoryData* s = storyData();
  // The Nasty Dragon quest skips the extended panel and goes straight to the lounge.
  if (s && s->selectedIndex == kTrovQuestNastyDragon) {
    createLounge();
    return;
  }
  createRegisteredPanel("TrovStoryEx");
}

void TrovMain::createStoreWithCallingIndex(unsigned callingIndex) {
  TrovStore* p = TrovStore::storeWithCallingIndex(callingIndex);
  if (p) p->setDelegate(this);
  addPanel(p);
}

// ---- delegates -------------------------------------------------------------------

void TrovMain::storyFromTrovMainButtons(TrovMainButtons* sender) {
  if (TrovGameData* g = gameData()) {
    // Marks the story hint as seen and switches the saved mode before the story panel opens.
    g->didSeenStoryTouchHand = true;
    g->gameMode = kTrovGameModeStory;
  }
  removePanel(sender);
  createStory();
}

void TrovMain::arcadeFromTrovMainButtons(TrovMainButtons* sender) {
  if (TrovGameData* g = gameData()) g->gameMode = kTrovGameModeArcade;
  removePanel(sender);
  createLounge();
}

void TrovMain::infinityFromTrovMainButtons(TrovMainButtons* sender) {
  if (TrovGameData* g = gameData()) g->gameMode = kTrovGameModeInfinity;
  removePanel(sender);
  createLounge();
}

void TrovMain::infoFromTrovMainButtons(TrovMainButtons* sender) {
  removePanel(sender);
  createInfo();
}

// The current panel stays in place. If the trailer scene is missing, only the alert shows.
void TrovMain::trailerFromTrovMainButtons(TrovMainButtons*) { startScene(kTrailerClass); }

void TrovMain::storeFromTrovMainButtons(TrovMainButtons* sender) {
  // Without payments the tap is ignored and the main buttons stay.
  if (!TrovStore::isAvaliablePayments()) return;
  removePanel(sender);
  createStoreWithCallingIndex(TrovStore::kCallingMainButtons);
}

void TrovMain::backFromTrovInfo(TrovInfo* sender) {
  removePanel(sender);
  createMainButtons();
}

void TrovMain::exStoryFromTrovStory(CCNode* sender) {
  removePanel(sender);
  const bool enabled = extendedStoriesEnabled();
  // Without extended stories, the selected story's exIndex is reset to 0 and the lounge opens
  // instead.
  if (!enabled)
    if (TrovStoryEntry* e = selectedStory()) e->exIndex = 0;
  if (enabled) createExStory();
  else createLounge();
}

void TrovMain::backFromTrovStory(CCNode* sender) {
  if (TrovGameData* g = gameData()) g->gameMode = kTrovGameModeMenu;
  removePanel(sender);
  createMainButtons();
}

void TrovMain::storeFromTrovStory(CCNode* sender) {
  removePanel(sender);
  createStoreWithCallingIndex(TrovStore::kCallingStory);
}

void TrovMain::playFromTrovStoryEx(CCNode* sender) {
  removePanel(sender);
  TrovStoryEntry* e = selectedStory();
  // A non-zero exIndex forces that story's bead and starts the run without the lounge. Otherwise
  // the lounge opens.
  if (e && e->exIndex != 0) {
    if (TrovBeadData* b = beadData()) b->selectedIndex = e->exAbility;
    playStory();
  } else {
    createLounge();
  }
}

void TrovMain::backFromTrovStoryEx(CCNode* sender) {
  removePanel(sender);
  createStory();
}

// If the stage cannot start, playStory's ensurePanel rebuilds the panel for the saved mode, for
// example the lounge again for arcade.
void TrovMain::playFromTrovLounge(TrovLounge* sender) {
  removePanel(sender);
  playStory();
}

void TrovMain::backFromTrovLounge(TrovLounge* sender) {
  removePanel(sender);
  TrovGameData* g = gameData();
  if (!g) return;
  // Arcade and endless mode return to the menu. Story mode returns to the extended or plain story
  // panel, using the same Nasty Dragon exception as createExStory.
  switch (g->gameMode) {
    case kTrovGameModeArcade:
    case kTrovGameModeInfinity:
      g->gameMode = kTrovGameModeMenu;
      createMainButtons();
      break;
    case kTrovGameModeStory: {
      TrovStoryData* s = storyData();
      if (extendedStoriesEnabled() && s && s->selectedIndex != kTrovQuestNastyDragon) createExStory();
      else createStory();
      break;
    }
    default:
      // No panel would be left on the sky.
      ensurePanel();
      break;
  }
}

void TrovMain::storeFromTrovLounge(TrovLounge* sender) {
  removePanel(sender);
  createStoreWithCallingIndex(TrovStore::kCallingLounge);
}

void TrovMain::backFromTrovStore(TrovStore* sender) {
  // A null sender is treated as called from the main buttons.
  const unsigned calling = sender ? sender->mCallingIndex() : TrovStore::kCallingMainButtons;
  removePanel(sender);
  switch (calling) {
    case TrovStore::kCallingLounge: createLounge(); break;
    case TrovStore::kCallingStory: createStory(); break;
    default:
      // Also for an index out of the table: never an empty hub.
      createMainButtons();
      break;
  }
}

// ---- scene start -------------------------------------------------------------------

TrovMain::GameScene TrovMain::gameSceneForSavedMode() {
  // An empty sceneClass means there is nothing to start, and playStory checks for that.
  GameScene next;
  TrovGameData* g = gameData();
  if (!g) return next;
  // Moves to the next world after the saved one, wrapping after the last: map 4 gives 0 and map 1
  // gives 2. Any saved value of 4 or more gives 0.
  const unsigned rotated = g->mapType + 1 >= kWorldCount ? 0 : g->mapType + 1;
  switch (g->gameMode) {
    case kTrovGameModeInfinity: next = {kInfinityClasses[rotated], rotated}; break;
    case kTrovGameModeArcade: next = {kArcadeClasses[rotated], rotated}; break;
    // Story mode uses the selected quest's own class and map, without rotation.
    case kTrovGameModeStory: {
      TrovStoryData* s = storyData();
      if (s && s->selectedIndex < kTrovStoryCount)
        next = {kTrovQuests[s->selectedIndex].sceneClass, kTrovQuests[s->selectedIndex].mapType};
      break;
    }
    default: break;
  }
  return next;
}

void TrovMain::playStory() {
  // The chosen ingredient is marked used before the stage is looked up, so the lounge's New icon
  // for it goes away.
  if (TrovIngredientData* d = ingredientData())
    if (d->selectedIndex < kTrovIngredientCount) d->ingredient[d->selectedIndex].didUsed = true;
  const GameScene next = gameSceneForSavedMode();
  if (next.sceneClass.empty()) {
    ensurePanel();
    return;
  }
  // This check comes before the save, so an unavailable mode leaves the saved map unchanged.
  if (!TrovSceneRegistry::contains(next.sceneClass)) {
    // The mode is not built yet: back to the panel the player came from.
    trovShowNotAvailable(trovLocalized(partOfTheGame(next.sceneClass)));
    ensurePanel();
    return;
  }
  // The player's choice is saved (the next arcade or endless stage goes on
  // from it); the stage itself is built in its own world.
  if (TrovGameData* g = gameData()) g->mapType = next.mapType;
  if (!startScene(next.sceneClass)) ensurePanel();
}

void TrovMain::ensurePanel() {
  // Builds a panel only when none is left, so it is harmless after handlers that already added
  // one.
  if (!panel()) createFirstPanel();
}

bool TrovMain::startScene(const std::string& sceneClass) {
  // Either a missing name or a null scene shows the alert and returns false, and callers then fall
  // back to ensurePanel.
  CCScene* s = TrovSceneRegistry::contains(sceneClass) ? TrovSceneRegistry::sceneNamed(sceneClass) : nullptr;
  if (!s) {
    trovShowNotAvailable(trovLocalized(partOfTheGame(sceneClass)));
    return false;
  }
  CCDirector::sharedDirector()->replaceScene(s);
  return true;
}

}  // namespace cb
