/*
 * Implements a scene that draws an outgoing and an incoming scene together and makes their enter
 * and exit calls itself, so the director sees only this one scene. Touch dispatching is switched
 * off in onEnter and back on in setNewScene, which finish schedules for the next frame to hand the
 * incoming scene to the director.
 */
#include "engine/scene/CCTransitionScene.h"

#include "engine/scene/CCCamera.h"
#include "engine/scene/CCDirector.h"
#include "engine/touch/CCTouchDispatcher.h"

namespace cb {

namespace {

// Does nothing when the director has no touch dispatcher.
void setTouchDispatching(bool on) {
  if (CCTouchDispatcher* dispatcher = CCDirector::sharedDirector()->touchDispatcher())
    dispatcher->setDispatchEvents(on);
}

}  // namespace

CCTransitionScene* CCTransitionScene::transitionWithDuration(float t, CCScene* scene) {
  return createAutoreleased<CCTransitionScene>([&](CCTransitionScene* s) { return s->initWithDuration(t, scene); });
}

CCTransitionScene::CCTransitionScene() = default;
CCTransitionScene::~CCTransitionScene() = default;

bool CCTransitionScene::initWithDuration(float t, CCScene* scene) {
  if (!CCScene::init()) return false;
  duration_ = t;
  inScene_ = Ref<CCScene>(scene);
  // Whatever scene runs at init time becomes the outgoing one; it may be null, which every later
  // use checks.
  outScene_ = Ref<CCScene>(CCDirector::sharedDirector()->runningScene());
  sceneOrder();
  return true;
}

void CCTransitionScene::sceneOrder() { inSceneOnTop_ = true; }

CCScene* CCTransitionScene::inScene() const { return inScene_.get(); }
CCScene* CCTransitionScene::outScene() const { return outScene_.get(); }

void CCTransitionScene::draw() {
  CCScene::draw();
  // With inSceneOnTop_ true the outgoing scene is visited first, so the incoming scene is drawn
  // over it.
  CCScene* first = inSceneOnTop_ ? outScene_.get() : inScene_.get();
  CCScene* last = inSceneOnTop_ ? inScene_.get() : outScene_.get();
  if (first) first->visit();
  if (last) last->visit();
}

void CCTransitionScene::onEnter() {
  CCScene::onEnter();
  setTouchDispatching(false);
  if (outScene_) outScene_->onExitTransitionDidStart();
  if (inScene_) inScene_->onEnter();
}

void CCTransitionScene::onExit() {
  CCScene::onExit();
  if (outScene_) outScene_->onExit();
  if (inScene_) inScene_->onEnterTransitionDidFinish();
}

void CCTransitionScene::cleanup() {
  CCScene::cleanup();
  // sendCleanupToScene_ is set only in setNewScene, so before the replacement this never cleans
  // the outgoing scene.
  if (sendCleanupToScene_ && outScene_) outScene_->cleanup();
}

void CCTransitionScene::finish() {
  for (CCScene* scene : {inScene_.get(), outScene_.get()}) {
    if (!scene) continue;
    // Only the incoming scene stays visible; the outgoing one is shown again in setNewScene.
    scene->setVisible(scene == inScene_.get());
    scene->setPosition(CGPointMake(0, 0));
    scene->setScale(1);
    scene->setRotation(0);
    scene->camera()->restore();
  }
  // An interval of 0 runs setNewScene on the next tick; its first step unschedules it, so it runs
  // once.
  schedule(CB_SEL(CCTransitionScene, setNewScene), 0);
}

void CCTransitionScene::setNewScene(float dt) {
  (void)dt;
  unschedule(CB_SEL(CCTransitionScene, setNewScene));
  CCDirector* director = CCDirector::sharedDirector();
  // Read before replaceScene, so any cleanup sent during the replacement sees the director's
  // current setting.
  sendCleanupToScene_ = director->sendCleanupToScene();
  // Keep the scenes alive through the replacement, which may release this.
  Ref<CCTransitionScene> alive(this);
  if (inScene_) director->replaceScene(inScene_.get());
  setTouchDispatching(true);
  if (outScene_) outScene_->setVisible(true);
}

void CCTransitionScene::hideOutShowIn() {
  if (inScene_) inScene_->setVisible(true);
  if (outScene_) outScene_->setVisible(false);
}

}  // namespace cb
