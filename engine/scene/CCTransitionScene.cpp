#include "engine/scene/CCTransitionScene.h"

#include "engine/scene/CCDirector.h"
#include "engine/touch/CCTouchDispatcher.h"

namespace cb {

bool CCTransitionScene::init() {
  if (!CCScene::init()) return false;
  if (CCTouchDispatcher* dispatcher = CCDirector::sharedDirector()->touchDispatcher())
    dispatcher->setDispatchEvents(false);
  return true;
}

}  // namespace cb
