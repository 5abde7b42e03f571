/*
 * Builds the scene root: after the node defaults it positions by its origin, anchors at the centre
 * and takes the director's window size.
 */
#include "engine/scene/CCScene.h"

#include "engine/scene/CCDirector.h"

namespace cb {

CCScene* CCScene::node() { return createAutoreleased<CCScene>(); }

bool CCScene::init() {
  if (!CCNode::init()) return false;
  setIgnoreAnchorPointForPosition(true);
  setAnchorPoint(CGPointMake(0.5f, 0.5f));
  setContentSize(CCDirector::sharedDirector()->winSize());
  return true;
}

}  // namespace cb
