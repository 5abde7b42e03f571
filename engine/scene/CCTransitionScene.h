// A scene that shows an outgoing and an incoming scene during a timed change,
// then hands the incoming scene to the director. The director only asks
// whether a scene is of this kind: a transition makes the enter and exit
// calls of the scenes it joins itself. The animated kinds live in
// engine/extras.
#pragma once

#include "engine/scene/CCScene.h"

namespace cb {

class CCTransitionScene : public CCScene {
  CB_OBJECT(CCTransitionScene)
 public:
  static CCTransitionScene* transitionWithDuration(float t, CCScene* scene);

  CCTransitionScene();
  ~CCTransitionScene() override;
  // Takes the director's running scene as the outgoing one.
  virtual bool initWithDuration(float t, CCScene* scene);

  // Which scene is drawn last; the base puts the incoming scene on top.
  virtual void sceneOrder();
  void draw() override;
  // Touches stop here, while the transition runs, not when it is made: one
  // that is made but never run must not leave every touch off.
  void onEnter() override;
  void onExit() override;
  void cleanup() override;

  // Puts both scenes back to rest and swaps them in on the next frame.
  virtual void finish();
  void setNewScene(float dt);
  void hideOutShowIn();

  CCScene* inScene() const;
  CCScene* outScene() const;
  float duration() const { return duration_; }
  bool inSceneOnTop() const { return inSceneOnTop_; }

 protected:
  Ref<CCScene> inScene_;
  Ref<CCScene> outScene_;
  float duration_ = 0;
  bool inSceneOnTop_ = false;
  bool sendCleanupToScene_ = false;
};

}  // namespace cb
