// The root node of one screen: ignores its anchor for positioning, anchor
// (0.5, 0.5), as large as the window.
#pragma once

#include "engine/scene/CCNode.h"

namespace cb {

class CCScene : public CCNode {
  CB_OBJECT(CCScene)
 public:
  static CCScene* node();
  bool init() override;
};

}  // namespace cb
