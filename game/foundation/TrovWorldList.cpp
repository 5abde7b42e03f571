/*
 * Shows the five caves as a column of centred labels and starts an arcade game in the cave that
 * was touched. init computes top_, and worldAtPoint turns a touch into a row index against it.
 * startWorld writes the mode and map into the game data before looking up the world's game scene
 * by name.
 */
#include "game/foundation/TrovWorldList.h"

#include "engine/render/CCLabelTTF.h"
#include "engine/scene/CCDirector.h"
#include "engine/scene/CCScene.h"
#include "game/foundation/AppController.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovGameCenter.h"
#include "game/foundation/TrovLocalized.h"
#include "game/foundation/TrovSceneRegistry.h"

namespace cb {

namespace {
constexpr unsigned kWorldCount = 5;
const char* const kWorldTitles[kWorldCount] = {"Red Cave", "Ice Cave", "Forest Cave", "Fire Cave", "Machine Cave"};
}  // namespace

CCScene* TrovWorldList::scene() {
  CCScene* s = CCScene::node();
  if (TrovWorldList* l = TrovWorldList::node()) s->addChild(l);
  return s;
}

void TrovWorldList::registerAsFrontEnd() {
  // Each name is registered only if no scene holds it yet, so scenes already registered under
  // these names are kept.
  for (const char* name : {"TrovMain", "TrovTrailer"})
    if (!TrovSceneRegistry::contains(name)) TrovSceneRegistry::registerScene(name, [] { return TrovWorldList::scene(); });
}

bool TrovWorldList::init() {
  if (!TrovLayer::init()) return false;
  enableTouchOnEnter();
  CGSize win = CCDirector::sharedDirector()->winSize();
  // Centres the five rows vertically: top_ lies half the list's height above the middle of the
  // window.
  top_ = win.height / 2 + kRowHeight * kWorldCount / 2;
  for (unsigned i = 0; i < kWorldCount; ++i) {
    CCLabelTTF* l = CCLabelTTF::labelWithString(trovLocalized(kWorldTitles[i]), "Nougat", 24);
    // A label that fails to build leaves a blank row, but touches still map to that row.
    if (!l) continue;
    l->setPosition(CGPointMake(win.width / 2, top_ - kRowHeight * (i + 0.5f)));
    addChild(l);
  }
  return true;
}

void TrovWorldList::onEnter() {
  TrovLayer::onEnter();
  // The menu's preparation: every stage started from here books its scores
  // and achievements through the client.
  if (!TrovGameCenter::gc()) TrovGameCenter::prepare();
}

int TrovWorldList::worldAtPoint(CGPoint p) const {
  float below = top_ - p.y;
  if (below < 0) return -1;
  // A touch 1.5 rows below top_ gives row 1, the Ice Cave. Rows past the fifth return -1.
  int row = static_cast<int>(below / kRowHeight);
  return row < static_cast<int>(kWorldCount) ? row : -1;
}

void TrovWorldList::startWorld(unsigned mapType) {
  if (mapType >= kWorldCount) return;
  if (TrovDataManager* dm = TrovDataManager::dm()) {
    // The game data is changed before the scene lookup, even when no scene is found.
    dm->gameData()->gameMode = kTrovGameModeArcade;
    dm->gameData()->mapType = mapType;
  }
  // Nothing happens (and that is said once) until the arcade mode is built.
  if (CCScene* s = TrovSceneRegistry::sceneNamed(std::string("TrovGame") + AppController::worldName(mapType)))
    CCDirector::sharedDirector()->replaceScene(s);
}

bool TrovWorldList::ccTouchBegan(CCTouch* touch, CCTouchEvent*) {
  // A touch that starts outside the rows is declined.
  return worldAtPoint(locationPointAtTouch(touch)) >= 0;
}

void TrovWorldList::ccTouchEnded(CCTouch* touch, CCTouchEvent*) {
  // The row is looked up again when the touch ends, so lifting the finger off the rows starts
  // nothing.
  int world = worldAtPoint(locationPointAtTouch(touch));
  if (world >= 0) startWorld(static_cast<unsigned>(world));
}

}  // namespace cb
