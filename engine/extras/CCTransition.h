// Scene transitions animated with node actions: rotate-zoom, jump-zoom,
// move-in, slide-in, shrink-grow, the camera flips and the colour fade. The
// protocol they follow (scene order, enter and exit calls, finish and the
// swap one frame later) is CCTransitionScene's.
#pragma once

#include "engine/scene/CCTransitionScene.h"
#include "engine/base/ccTypes.h"
#include "engine/extras/CCGrid.h"

namespace cb {

class CCActionInterval;

// Each transition class makes its own kind through transitionWithDuration.
#define CB_TRANSITION_FACTORY(Name)                                                         \
  static Name* transitionWithDuration(float t, CCScene* scene) {                            \
    return createAutoreleased<Name>([&](Name* x) { return x->initWithDuration(t, scene); }); \
  }

enum tOrientation {
  kOrientationLeftOver = 0,
  kOrientationRightOver = 1,
  kOrientationUpOver = 0,
  kOrientationDownOver = 1,
};

class CCTransitionSceneOriented : public CCTransitionScene {
  CB_OBJECT(CCTransitionSceneOriented)
 public:
  static CCTransitionSceneOriented* transitionWithDuration(float t, CCScene* scene, tOrientation orientation);
  using CCTransitionScene::initWithDuration;
  virtual bool initWithDuration(float t, CCScene* scene, tOrientation orientation);
  tOrientation orientation() const { return orientation_; }

 protected:
  tOrientation orientation_ = kOrientationLeftOver;
};

#define CB_ORIENTED_TRANSITION_FACTORY(Name)                                                                  \
  CB_TRANSITION_FACTORY(Name)                                                                                 \
  static Name* transitionWithDuration(float t, CCScene* scene, tOrientation o) {                              \
    return createAutoreleased<Name>([&](Name* x) { return x->initWithDuration(t, scene, o); });                \
  }

class CCTransitionRotoZoom : public CCTransitionScene {
  CB_OBJECT(CCTransitionRotoZoom)
 public:
  CB_TRANSITION_FACTORY(CCTransitionRotoZoom)
  void onEnter() override;
};

class CCTransitionJumpZoom : public CCTransitionScene {
  CB_OBJECT(CCTransitionJumpZoom)
 public:
  CB_TRANSITION_FACTORY(CCTransitionJumpZoom)
  void onEnter() override;
};

// The incoming scene moves in from the left over the still outgoing one.
class CCTransitionMoveInL : public CCTransitionScene {
  CB_OBJECT(CCTransitionMoveInL)
 public:
  CB_TRANSITION_FACTORY(CCTransitionMoveInL)
  void onEnter() override;
  // Places the incoming scene before the move.
  virtual void initScenes();
  virtual CCActionInterval* action();
  virtual CCActionInterval* easeActionWithAction(CCActionInterval* action);
};

class CCTransitionMoveInR : public CCTransitionMoveInL {
  CB_OBJECT(CCTransitionMoveInR)
 public:
  CB_TRANSITION_FACTORY(CCTransitionMoveInR)
  void initScenes() override;
};

class CCTransitionMoveInT : public CCTransitionMoveInL {
  CB_OBJECT(CCTransitionMoveInT)
 public:
  CB_TRANSITION_FACTORY(CCTransitionMoveInT)
  void initScenes() override;
};

class CCTransitionMoveInB : public CCTransitionMoveInL {
  CB_OBJECT(CCTransitionMoveInB)
 public:
  CB_TRANSITION_FACTORY(CCTransitionMoveInB)
  void initScenes() override;
};

// Both scenes slide by the same amount; the outgoing one is pushed away.
class CCTransitionSlideInL : public CCTransitionScene {
  CB_OBJECT(CCTransitionSlideInL)
 public:
  CB_TRANSITION_FACTORY(CCTransitionSlideInL)
  void sceneOrder() override;
  void onEnter() override;
  virtual void initScenes();
  virtual CCActionInterval* action();
  virtual CCActionInterval* easeActionWithAction(CCActionInterval* action);
};

class CCTransitionSlideInR : public CCTransitionSlideInL {
  CB_OBJECT(CCTransitionSlideInR)
 public:
  CB_TRANSITION_FACTORY(CCTransitionSlideInR)
  void sceneOrder() override;
  void initScenes() override;
  CCActionInterval* action() override;
};

class CCTransitionSlideInT : public CCTransitionSlideInL {
  CB_OBJECT(CCTransitionSlideInT)
 public:
  CB_TRANSITION_FACTORY(CCTransitionSlideInT)
  void sceneOrder() override;
  void initScenes() override;
  CCActionInterval* action() override;
};

class CCTransitionSlideInB : public CCTransitionSlideInL {
  CB_OBJECT(CCTransitionSlideInB)
 public:
  CB_TRANSITION_FACTORY(CCTransitionSlideInB)
  void sceneOrder() override;
  void initScenes() override;
  CCActionInterval* action() override;
};

class CCTransitionShrinkGrow : public CCTransitionScene {
  CB_OBJECT(CCTransitionShrinkGrow)
 public:
  CB_TRANSITION_FACTORY(CCTransitionShrinkGrow)
  void onEnter() override;
  virtual CCActionInterval* easeActionWithAction(CCActionInterval* action);
};

// The flips turn each scene half way with the orbit camera; the incoming
// scene shows when the outgoing one has turned edge-on.
class CCTransitionFlipX : public CCTransitionSceneOriented {
  CB_OBJECT(CCTransitionFlipX)
 public:
  CB_ORIENTED_TRANSITION_FACTORY(CCTransitionFlipX)
  void onEnter() override;
};

class CCTransitionFlipY : public CCTransitionSceneOriented {
  CB_OBJECT(CCTransitionFlipY)
 public:
  CB_ORIENTED_TRANSITION_FACTORY(CCTransitionFlipY)
  void onEnter() override;
};

class CCTransitionFlipAngular : public CCTransitionSceneOriented {
  CB_OBJECT(CCTransitionFlipAngular)
 public:
  CB_ORIENTED_TRANSITION_FACTORY(CCTransitionFlipAngular)
  void onEnter() override;
};

class CCTransitionZoomFlipX : public CCTransitionSceneOriented {
  CB_OBJECT(CCTransitionZoomFlipX)
 public:
  CB_ORIENTED_TRANSITION_FACTORY(CCTransitionZoomFlipX)
  void onEnter() override;
};

class CCTransitionZoomFlipY : public CCTransitionSceneOriented {
  CB_OBJECT(CCTransitionZoomFlipY)
 public:
  CB_ORIENTED_TRANSITION_FACTORY(CCTransitionZoomFlipY)
  void onEnter() override;
};

class CCTransitionZoomFlipAngular : public CCTransitionSceneOriented {
  CB_OBJECT(CCTransitionZoomFlipAngular)
 public:
  CB_ORIENTED_TRANSITION_FACTORY(CCTransitionZoomFlipAngular)
  void onEnter() override;
};

// Fades to a colour, swaps the scenes, and fades back.
class CCTransitionFade : public CCTransitionScene {
  CB_OBJECT(CCTransitionFade)
 public:
  static constexpr int kSceneFadeTag = static_cast<int>(0xFADEFADEu);

  CB_TRANSITION_FACTORY(CCTransitionFade)
  static CCTransitionFade* transitionWithDuration(float t, CCScene* scene, const ccColor3B& color);
  bool initWithDuration(float t, CCScene* scene) override;  // black
  virtual bool initWithDuration(float t, CCScene* scene, const ccColor3B& color);
  void onEnter() override;
  void onExit() override;
  ccColor4B color() const { return color_; }

 protected:
  ccColor4B color_{0, 0, 0, 0};
};

// Cross-fades snapshots of the two scenes taken when it starts.
class CCTransitionCrossFade : public CCTransitionScene {
  CB_OBJECT(CCTransitionCrossFade)
 public:
  CB_TRANSITION_FACTORY(CCTransitionCrossFade)
  void draw() override {}  // the snapshots are drawn instead of the scenes
  void onEnter() override;
  void onExit() override;
};

// ---- grid transitions -----------------------------------------------------------

// Turns the outgoing scene's tiles off in random order.
class CCTransitionTurnOffTiles : public CCTransitionScene {
  CB_OBJECT(CCTransitionTurnOffTiles)
 public:
  CB_TRANSITION_FACTORY(CCTransitionTurnOffTiles)
  void sceneOrder() override;
  void onEnter() override;
  virtual CCActionInterval* easeActionWithAction(CCActionInterval* action);
};

// Splits the picture into three columns that slide apart and back.
class CCTransitionSplitCols : public CCTransitionScene {
  CB_OBJECT(CCTransitionSplitCols)
 public:
  CB_TRANSITION_FACTORY(CCTransitionSplitCols)
  void onEnter() override;
  virtual CCActionInterval* action();
  virtual CCActionInterval* easeActionWithAction(CCActionInterval* action);
};

class CCTransitionSplitRows : public CCTransitionSplitCols {
  CB_OBJECT(CCTransitionSplitRows)
 public:
  CB_TRANSITION_FACTORY(CCTransitionSplitRows)
  CCActionInterval* action() override;
};

// Fades the outgoing scene's tiles out in a sweep from the bottom left to the top right.
class CCTransitionFadeTR : public CCTransitionScene {
  CB_OBJECT(CCTransitionFadeTR)
 public:
  CB_TRANSITION_FACTORY(CCTransitionFadeTR)
  void sceneOrder() override;
  void onEnter() override;
  virtual CCActionInterval* actionWithSize(ccGridSize size);
  virtual CCActionInterval* easeActionWithAction(CCActionInterval* action);
};

class CCTransitionFadeBL : public CCTransitionFadeTR {
  CB_OBJECT(CCTransitionFadeBL)
 public:
  CB_TRANSITION_FACTORY(CCTransitionFadeBL)
  CCActionInterval* actionWithSize(ccGridSize size) override;
};

class CCTransitionFadeUp : public CCTransitionFadeTR {
  CB_OBJECT(CCTransitionFadeUp)
 public:
  CB_TRANSITION_FACTORY(CCTransitionFadeUp)
  CCActionInterval* actionWithSize(ccGridSize size) override;
};

class CCTransitionFadeDown : public CCTransitionFadeTR {
  CB_OBJECT(CCTransitionFadeDown)
 public:
  CB_TRANSITION_FACTORY(CCTransitionFadeDown)
  CCActionInterval* actionWithSize(ccGridSize size) override;
};

// Curls the outgoing page away, or backwards the incoming page back in.
class CCTransitionPageTurn : public CCTransitionScene {
  CB_OBJECT(CCTransitionPageTurn)
 public:
  static CCTransitionPageTurn* transitionWithDuration(float t, CCScene* scene, bool backwards);
  virtual bool initWithDuration(float t, CCScene* scene, bool backwards);
  using CCTransitionScene::initWithDuration;
  void sceneOrder() override;
  void onEnter() override;
  virtual CCActionInterval* actionWithSize(ccGridSize size);
  bool backwards() const { return back_; }

 protected:
  bool back_ = false;
};

// Columns from the window's aspect ratio over twelve rows.
ccGridSize transitionAspectGrid();

}  // namespace cb
