// A scene that shows an outgoing and an incoming scene during a timed change.
// The director only asks whether a scene is of this kind: a transition makes
// the enter and exit calls of the scenes it joins itself.
#pragma once

#include "engine/scene/CCScene.h"

namespace cb {

class CCTransitionScene : public CCScene {
  CB_OBJECT(CCTransitionScene)
 public:
  // Touches are not dispatched while a transition runs; the finished
  // transition switches them back on.
  bool init() override;
};

}  // namespace cb
