/*
 * Initialising a transition scene also stops the shared director's touch dispatcher, when there is
 * one, from dispatching events.
 */
#include "engine/core/CCTransitionScene.h"

#include "engine/core/CCDirector.h"
#include "engine/core/touch/CCTouchDispatcher.h"

namespace cb {

bool CCTransitionScene::init() {
  if (!CCScene::init()) return false;
  if (CCTouchDispatcher* dispatcher = CCDirector::sharedDirector()->touchDispatcher())
    dispatcher->setDispatchEvents(false);
  return true;
}

}  // namespace cb
