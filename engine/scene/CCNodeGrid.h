// What the node visit needs of a grid effect: whether it is active, and the
// hooks around drawing the node's subtree. This base draws no effect; the
// grid meshes (CCGridBase in engine/extras, which owns textures) derive from it.
#pragma once

#include "platform/foundation/Object.h"

namespace cb {

class CCNode;

class CCNodeGrid : public Object {
  CB_OBJECT(CCNodeGrid)
 public:
  // True while a grid effect is attached and running on the node.
  bool active() const { return active_; }
  virtual void setActive(bool active) { active_ = active; }

  // Called by visit before the node's transform while active.
  virtual void beforeDraw() {}
  // Called by visit after the subtree has been drawn while active.
  virtual void afterDraw(CCNode* target) { (void)target; }

 protected:
  bool active_ = false;
};

}  // namespace cb
