/*
 * Scene-to-scene transitions. Each onEnter sets up the incoming and outgoing scenes, then runs
 * actions on them, or on the transition node itself, ending in finishCall, which calls
 * CCTransitionScene::finish. Variants override small hooks (initScenes, action,
 * easeActionWithAction, actionWithSize and sceneOrder), so a sibling changes only a start
 * position, an action or which scene draws on top. Grid-based transitions put CCStopGrid after the
 * finish call. The fade, cross-fade and split transitions swap the scenes midway with
 * hideOutShowIn, and the fade layers are removed by tag in onExit.
 */
#include "engine/extras/CCTransition.h"

#include "engine/actions/CCActionEase.h"
#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/scene/CCDirector.h"
#include "engine/scene/CCLayer.h"
#include "engine/extras/CCActionCamera.h"
#include "engine/extras/CCGridAction.h"
#include "engine/extras/CCRenderTexture.h"
#include "engine/extras/CCTiledGridAction.h"
#include "engine/render/CCSprite.h"

namespace cb {

namespace {

CGSize windowSize() { return CCDirector::sharedDirector()->winSize(); }

// Wraps CCSequence::actions so callers can pass the steps as a braced list.
CCFiniteTimeAction* sequence(std::initializer_list<CCFiniteTimeAction*> actions) {
  return CCSequence::actions(actions);
}

}  // namespace

// ---- oriented -----------------------------------------------------------------

CCTransitionSceneOriented* CCTransitionSceneOriented::transitionWithDuration(float t, CCScene* scene,
                                                                             tOrientation orientation) {
  return createAutoreleased<CCTransitionSceneOriented>(
      [&](CCTransitionSceneOriented* x) { return x->initWithDuration(t, scene, orientation); });
}

bool CCTransitionSceneOriented::initWithDuration(float t, CCScene* scene, tOrientation orientation) {
  if (!CCTransitionScene::initWithDuration(t, scene)) return false;
  orientation_ = orientation;
  return true;
}

// The finishing call every animation ends with.
static CCFiniteTimeAction* finishCall(CCTransitionScene* t) {
  return CCCallFunc::actionWithTarget(t, CB_SEL(CCTransitionScene, finish));
}

// ---- rotate-zoom and jump-zoom --------------------------------------------------

void CCTransitionRotoZoom::onEnter() {
  CCTransitionScene::onEnter();
  // The incoming scene starts at almost nothing, so undoing the outgoing scene's shrink by 0.001
  // brings it back to scale 1.
  inScene_->setScale(0.001f);
  outScene_->setScale(1);
  inScene_->setAnchorPoint(CGPointMake(0.5f, 0.5f));
  outScene_->setAnchorPoint(CGPointMake(0.5f, 0.5f));
  float half = duration_ / 2;
  // Out spends the first half shrinking and spinning 720 degrees, then waits. In runs the reverse
  // of the same sequence, so both halves share one timing and angle.
  CCFiniteTimeAction* rotoZoom = sequence(
      {CCSpawn::actions({CCScaleBy::actionWithDuration(half, 0.001f), CCRotateBy::actionWithDuration(half, 720)}),
       CCDelayTime::actionWithDuration(half)});
  outScene_->runAction(rotoZoom);
  inScene_->runAction(sequence({rotoZoom->reverse(), finishCall(this)}));
}

void CCTransitionJumpZoom::onEnter() {
  CCTransitionScene::onEnter();
  CGSize s = windowSize();
  inScene_->setScale(0.5f);
  // In starts one window width to the right at half scale, and its jump of -width brings it back
  // to x = 0.
  inScene_->setPosition(CGPointMake(s.width, 0));
  inScene_->setAnchorPoint(CGPointMake(0.5f, 0.5f));
  outScene_->setAnchorPoint(CGPointMake(0.5f, 0.5f));
  // The duration splits into four quarters: out shrinks, then out jumps left; in waits two
  // quarters, jumps into place, then grows to full size and finishes.
  float quarter = duration_ / 4;
  // Builds a new jump on each call: one width to the left, in two hops a quarter of the width
  // high.
  auto jump = [&] { return CCJumpBy::actionWithDuration(quarter, CGPointMake(-s.width, 0), s.width / 4, 2); };
  outScene_->runAction(sequence({CCScaleTo::actionWithDuration(quarter, 0.5f), jump()}));
  inScene_->runAction(sequence({CCDelayTime::actionWithDuration(duration_ / 2), jump(),
                                CCScaleTo::actionWithDuration(quarter, 1), finishCall(this)}));
}

// ---- move-in --------------------------------------------------------------------

void CCTransitionMoveInL::onEnter() {
  CCTransitionScene::onEnter();
  initScenes();
  // Only the incoming scene moves, and the finish follows its eased move.
  inScene_->runAction(sequence({easeActionWithAction(action()), finishCall(this)}));
}

// In starts one window width to the left. action() moves it to the origin, so the R, T and B
// variants change only this start point.
void CCTransitionMoveInL::initScenes() { inScene_->setPosition(CGPointMake(-windowSize().width, 0)); }

CCActionInterval* CCTransitionMoveInL::action() { return CCMoveTo::actionWithDuration(duration_, CGPointMake(0, 0)); }

CCActionInterval* CCTransitionMoveInL::easeActionWithAction(CCActionInterval* action) {
  // Rate 2 makes the move start fast and slow down into place.
  return CCEaseOut::actionWithAction(action, 2);
}

void CCTransitionMoveInR::initScenes() { inScene_->setPosition(CGPointMake(windowSize().width, 0)); }
void CCTransitionMoveInT::initScenes() { inScene_->setPosition(CGPointMake(0, windowSize().height)); }
void CCTransitionMoveInB::initScenes() { inScene_->setPosition(CGPointMake(0, -windowSize().height)); }

// ---- slide-in -------------------------------------------------------------------

// Half a point short of the window keeps a seam from showing between the scenes.
static constexpr float kSlideSeam = 0.5f;

// With inSceneOnTop_ false, the outgoing scene is drawn over the incoming one in this direction.
void CCTransitionSlideInL::sceneOrder() { inSceneOnTop_ = false; }

void CCTransitionSlideInL::onEnter() {
  CCTransitionScene::onEnter();
  initScenes();
  // Both scenes get the same eased move, so they stay edge to edge. Only the out sequence carries
  // the finish, and both moves end together.
  inScene_->runAction(easeActionWithAction(action()));
  outScene_->runAction(sequence({easeActionWithAction(action()), finishCall(this)}));
}

void CCTransitionSlideInL::initScenes() {
  // In starts width - 0.5 to the left and moves by the same amount, ending at x = 0, while out
  // ends width - 0.5 to the right.
  inScene_->setPosition(CGPointMake(-(windowSize().width - kSlideSeam), 0));
}

CCActionInterval* CCTransitionSlideInL::action() {
  return CCMoveBy::actionWithDuration(duration_, CGPointMake(windowSize().width - kSlideSeam, 0));
}

CCActionInterval* CCTransitionSlideInL::easeActionWithAction(CCActionInterval* action) {
  return CCEaseOut::actionWithAction(action, 2);
}

void CCTransitionSlideInR::sceneOrder() { inSceneOnTop_ = true; }
void CCTransitionSlideInR::initScenes() {
  inScene_->setPosition(CGPointMake(windowSize().width - kSlideSeam, 0));
}
CCActionInterval* CCTransitionSlideInR::action() {
  return CCMoveBy::actionWithDuration(duration_, CGPointMake(-(windowSize().width - kSlideSeam), 0));
}

void CCTransitionSlideInT::sceneOrder() { inSceneOnTop_ = false; }
void CCTransitionSlideInT::initScenes() {
  inScene_->setPosition(CGPointMake(0, windowSize().height - kSlideSeam));
}
CCActionInterval* CCTransitionSlideInT::action() {
  return CCMoveBy::actionWithDuration(duration_, CGPointMake(0, -(windowSize().height - kSlideSeam)));
}

void CCTransitionSlideInB::sceneOrder() { inSceneOnTop_ = true; }
void CCTransitionSlideInB::initScenes() {
  inScene_->setPosition(CGPointMake(0, -(windowSize().height - kSlideSeam)));
}
CCActionInterval* CCTransitionSlideInB::action() {
  return CCMoveBy::actionWithDuration(duration_, CGPointMake(0, windowSize().height - kSlideSeam));
}

// ---- shrink-grow ----------------------------------------------------------------

void CCTransitionShrinkGrow::onEnter() {
  CCTransitionScene::onEnter();
  inScene_->setScale(0.001f);
  outScene_->setScale(1);
  // The anchors sit a third of the width in from opposite sides, so the two scenes scale about
  // different points.
  inScene_->setAnchorPoint(CGPointMake(2 / 3.0f, 0.5f));
  outScene_->setAnchorPoint(CGPointMake(1 / 3.0f, 0.5f));
  inScene_->runAction(easeActionWithAction(CCScaleTo::actionWithDuration(duration_, 1)));
  // Out shrinks to 0.01 over the whole duration, and its sequence carries the finish.
  outScene_->runAction(
      sequence({easeActionWithAction(CCScaleTo::actionWithDuration(duration_, 0.01f)), finishCall(this)}));
}

CCActionInterval* CCTransitionShrinkGrow::easeActionWithAction(CCActionInterval* action) {
  return CCEaseOut::actionWithAction(action, 2);
}

// ---- flips ----------------------------------------------------------------------

namespace {

struct FlipAngles {
  float inAngleX;
  float outAngleX;
};

// Turns the outgoing scene edge-on over the first half and the incoming one
// from edge-on over the second; `forwards` picks the side that comes over.
void runFlip(CCTransitionScene* t, bool forwards, FlipAngles angles, bool zoom) {
  CCScene* in = t->inScene();
  CCScene* out = t->outScene();
  float half = t->duration() / 2;
  // In starts at 270 or 90 degrees, and its turn of 90 or -90 ends facing the front at 360 or 0.
  float inAngleZ = forwards ? 270 : 90;
  float inDeltaZ = forwards ? 90 : -90;
  float outAngleZ = 0;
  float outDeltaZ = forwards ? 90 : -90;
  // Stays hidden until CCShow runs at half time.
  in->setVisible(false);
  CCActionInterval* inOrbit = CCOrbitCamera::actionWithDuration(half, 1, 0, inAngleZ, inDeltaZ, angles.inAngleX, 0);
  CCActionInterval* outOrbit =
      CCOrbitCamera::actionWithDuration(half, 1, 0, outAngleZ, outDeltaZ, angles.outAngleX, 0);
  CCFiniteTimeAction* inAction;
  CCFiniteTimeAction* outAction;
  if (zoom) {
    in->setScale(0.5f);
    // The zoom version grows in from 0.5 to 1 while it orbits, and out shrinks to 0.5 while it
    // orbits. Out's trailing delay makes its sequence as long as in's.
    inAction = sequence({CCDelayTime::actionWithDuration(half),
                         CCSpawn::actions({inOrbit, CCScaleTo::actionWithDuration(half, 1), CCShow::action()}),
                         finishCall(t)});
    outAction = sequence({CCSpawn::actions({outOrbit, CCScaleTo::actionWithDuration(half, 0.5f)}), CCHide::action(),
                          CCDelayTime::actionWithDuration(half)});
  } else {
    inAction = sequence({CCDelayTime::actionWithDuration(half), CCShow::action(), inOrbit, finishCall(t)});
    outAction = sequence({outOrbit, CCHide::action(), CCDelayTime::actionWithDuration(half)});
  }
  in->runAction(inAction);
  out->runAction(outAction);
}

// Orbit X angles for each flip family: 0 for X, 90 for Y, and -45 for the incoming scene with 45
// for the outgoing one in the angular flips.
constexpr FlipAngles kFlipX{0, 0};
constexpr FlipAngles kFlipY{90, 90};
constexpr FlipAngles kFlipAngular{-45, 45};

}  // namespace

void CCTransitionFlipX::onEnter() {
  CCTransitionSceneOriented::onEnter();
  // Right-over selects the forward turn; any other orientation turns the other way.
  runFlip(this, orientation_ == kOrientationRightOver, kFlipX, false);
}

void CCTransitionFlipY::onEnter() {
  CCTransitionSceneOriented::onEnter();
  // The vertical flip keys on up-over instead.
  runFlip(this, orientation_ == kOrientationUpOver, kFlipY, false);
}

void CCTransitionFlipAngular::onEnter() {
  CCTransitionSceneOriented::onEnter();
  runFlip(this, orientation_ == kOrientationRightOver, kFlipAngular, false);
}

void CCTransitionZoomFlipX::onEnter() {
  CCTransitionSceneOriented::onEnter();
  runFlip(this, orientation_ == kOrientationRightOver, kFlipX, true);
}

void CCTransitionZoomFlipY::onEnter() {
  CCTransitionSceneOriented::onEnter();
  runFlip(this, orientation_ == kOrientationUpOver, kFlipY, true);
}

void CCTransitionZoomFlipAngular::onEnter() {
  CCTransitionSceneOriented::onEnter();
  runFlip(this, orientation_ == kOrientationRightOver, kFlipAngular, true);
}

// ---- fade -----------------------------------------------------------------------

CCTransitionFade* CCTransitionFade::transitionWithDuration(float t, CCScene* scene, const ccColor3B& color) {
  return createAutoreleased<CCTransitionFade>(
      [&](CCTransitionFade* x) { return x->initWithDuration(t, scene, color); });
}

// Uses black when no colour is given.
bool CCTransitionFade::initWithDuration(float t, CCScene* scene) { return initWithDuration(t, scene, ccc3(0, 0, 0)); }

bool CCTransitionFade::initWithDuration(float t, CCScene* scene, const ccColor3B& color) {
  if (!CCTransitionScene::initWithDuration(t, scene)) return false;
  // Alpha 0 makes the layer start transparent, so CCFadeIn covers the screen gradually.
  color_ = ccc4(color.r, color.g, color.b, 0);
  return true;
}

void CCTransitionFade::onEnter() {
  CCTransitionScene::onEnter();
  CCLayerColor* layer = CCLayerColor::layerWithColor(color_);
  // In stays hidden until hideOutShowIn runs, when the layer is fully opaque.
  inScene_->setVisible(false);
  // Z order 2 draws the layer above both scenes, and the tag lets onExit find it.
  addChild(layer, 2, kSceneFadeTag);
  float half = duration_ / 2;
  // Fades in for half the duration, swaps the scenes at full cover, fades out for the other half,
  // then finishes.
  layer->runAction(sequence({CCFadeIn::actionWithDuration(half),
                             CCCallFunc::actionWithTarget(this, CB_SEL(CCTransitionScene, hideOutShowIn)),
                             CCFadeOut::actionWithDuration(half), finishCall(this)}));
}

void CCTransitionFade::onExit() {
  CCTransitionScene::onExit();
  removeChildByTag(kSceneFadeTag, false);
}

// ---- cross-fade ---------------------------------------------------------------

namespace {

// A window-sized render texture centred on the window, holding a visit of `scene`.
CCRenderTexture* snapshot(CCScene* scene) {
  const CGSize s = windowSize();
  // Size truncated to whole units of the window size.
  CCRenderTexture* texture =
      CCRenderTexture::renderTextureWithWidth(static_cast<int>(s.width), static_cast<int>(s.height));
  if (!texture) return nullptr;
  texture->sprite()->setAnchorPoint(CGPointMake(0.5f, 0.5f));
  texture->setPosition(CGPointMake(s.width / 2, s.height / 2));
  texture->setAnchorPoint(CGPointMake(0.5f, 0.5f));
  // What the scene draws during visit between begin and end goes into the texture.
  texture->begin();
  scene->visit();
  texture->end();
  return texture;
}

}  // namespace

void CCTransitionCrossFade::onEnter() {
  CCTransitionScene::onEnter();
  CCLayerColor* layer = CCLayerColor::layerWithColor(ccc4(0, 0, 0, 0));
  CCRenderTexture* inTexture = snapshot(inScene_.get());
  CCRenderTexture* outTexture = snapshot(outScene_.get());
  if (!layer || !inTexture || !outTexture) {
    // No snapshots: swap straight away rather than never.
    runAction(finishCall(this));
    return;
  }
  // In is added first and drawn additively. Out, added second, draws over it with normal alpha
  // blending, so fading out's opacity to 0 reveals the in snapshot.
  inTexture->sprite()->setBlendFunc({GL_ONE, GL_ONE});
  outTexture->sprite()->setBlendFunc({GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
  layer->addChild(inTexture);
  layer->addChild(outTexture);
  // Both start fully opaque; only out's opacity changes.
  inTexture->sprite()->setOpacity(255);
  outTexture->sprite()->setOpacity(255);
  outTexture->sprite()->runAction(
      sequence({CCFadeTo::actionWithDuration(duration_, 0),
                CCCallFunc::actionWithTarget(this, CB_SEL(CCTransitionScene, hideOutShowIn)), finishCall(this)}));
  // Uses CCTransitionFade's tag, so onExit removes the layer the same way.
  addChild(layer, 2, CCTransitionFade::kSceneFadeTag);
}

void CCTransitionCrossFade::onExit() {
  removeChildByTag(CCTransitionFade::kSceneFadeTag, false);
  CCTransitionScene::onExit();
}

// ---- grid transitions -----------------------------------------------------------

namespace {
constexpr int kAspectRows = 12;
}  // namespace

ccGridSize transitionAspectGrid() {
  const CGSize s = windowSize();
  // Columns follow the window's aspect over 12 rows, truncated: a 480x320 window gives an 18x12
  // grid.
  return ccg(static_cast<int32_t>(static_cast<float>(kAspectRows) * s.width / s.height), kAspectRows);
}

// The outgoing scene is on top, so tiles turned off uncover the incoming scene beneath.
void CCTransitionTurnOffTiles::sceneOrder() { inSceneOnTop_ = false; }

void CCTransitionTurnOffTiles::onEnter() {
  CCTransitionScene::onEnter();
  CCActionInterval* tiles = CCTurnOffTiles::actionWithSize(transitionAspectGrid(), duration_);
  // CCStopGrid runs after finish so the outgoing scene drops its tiled grid.
  outScene_->runAction(sequence({easeActionWithAction(tiles), finishCall(this), CCStopGrid::action()}));
}

// Returns the action unchanged, so there is no easing unless a subclass overrides it.
CCActionInterval* CCTransitionTurnOffTiles::easeActionWithAction(CCActionInterval* action) { return action; }

void CCTransitionSplitCols::onEnter() {
  CCTransitionScene::onEnter();
  // Stays hidden until the columns have fully parted.
  inScene_->setVisible(false);
  CCActionInterval* split = action();
  // The columns part, the scenes swap, and the reversed split closes them again. The whole
  // sequence runs on the transition node, not on a scene.
  auto* apart = static_cast<CCActionInterval*>(
      sequence({split, CCCallFunc::actionWithTarget(this, CB_SEL(CCTransitionScene, hideOutShowIn)),
                split->reverse()}));
  runAction(sequence({easeActionWithAction(apart), finishCall(this), CCStopGrid::action()}));
}

// Three columns; parting and closing each take duration_ / 2.
CCActionInterval* CCTransitionSplitCols::action() { return CCSplitCols::actionWithCols(3, duration_ / 2); }

CCActionInterval* CCTransitionSplitCols::easeActionWithAction(CCActionInterval* action) {
  return CCEaseInOut::actionWithAction(action, 3);
}

CCActionInterval* CCTransitionSplitRows::action() { return CCSplitRows::actionWithRows(3, duration_ / 2); }

// The outgoing scene is on top, so the tiles it fades out uncover the incoming scene.
void CCTransitionFadeTR::sceneOrder() { inSceneOnTop_ = false; }

void CCTransitionFadeTR::onEnter() {
  CCTransitionScene::onEnter();
  CCActionInterval* fade = actionWithSize(transitionAspectGrid());
  outScene_->runAction(sequence({easeActionWithAction(fade), finishCall(this), CCStopGrid::action()}));
}

// The hook that BL, Up and Down override to pick their sweep, while easing and sequencing stay in
// onEnter.
CCActionInterval* CCTransitionFadeTR::actionWithSize(ccGridSize size) {
  return CCFadeOutTRTiles::actionWithSize(size, duration_);
}

CCActionInterval* CCTransitionFadeTR::easeActionWithAction(CCActionInterval* action) { return action; }

CCActionInterval* CCTransitionFadeBL::actionWithSize(ccGridSize size) {
  return CCFadeOutBLTiles::actionWithSize(size, duration_);
}

CCActionInterval* CCTransitionFadeUp::actionWithSize(ccGridSize size) {
  return CCFadeOutUpTiles::actionWithSize(size, duration_);
}

CCActionInterval* CCTransitionFadeDown::actionWithSize(ccGridSize size) {
  return CCFadeOutDownTiles::actionWithSize(size, duration_);
}

CCTransitionPageTurn* CCTransitionPageTurn::transitionWithDuration(float t, CCScene* scene, bool backwards) {
  return createAutoreleased<CCTransitionPageTurn>(
      [&](CCTransitionPageTurn* x) { return x->initWithDuration(t, scene, backwards); });
}

bool CCTransitionPageTurn::initWithDuration(float t, CCScene* scene, bool backwards) {
  // Stored first: the scene order depends on it.
  back_ = backwards;
  return CCTransitionScene::initWithDuration(t, scene);
}

// Going backwards puts the incoming scene on top, since it is the page that turns back in.
void CCTransitionPageTurn::sceneOrder() { inSceneOnTop_ = back_; }

void CCTransitionPageTurn::onEnter() {
  CCTransitionScene::onEnter();
  const CGSize s = windowSize();
  // A 16x12 grid when the window is wider than tall; otherwise, including a square window, 12x16.
  const ccGridSize grid = s.width > s.height ? ccg(16, 12) : ccg(12, 16);
  CCActionInterval* turn = actionWithSize(grid);
  if (!back_) {
    outScene_->runAction(sequence({turn, finishCall(this), CCStopGrid::action()}));
  } else {
    // Stays hidden until CCShow, the first step of its sequence, runs.
    inScene_->setVisible(false);
    inScene_->runAction(sequence({CCShow::action(), turn, finishCall(this), CCStopGrid::action()}));
  }
}

CCActionInterval* CCTransitionPageTurn::actionWithSize(ccGridSize size) {
  CCActionInterval* turn = CCPageTurn3D::actionWithSize(size, duration_);
  // Going backwards plays the same page turn in reverse time, so the page turns onto the screen
  // instead of off it.
  return back_ ? CCReverseTime::actionWithAction(turn) : turn;
}

}  // namespace cb
