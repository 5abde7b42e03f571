/*
 * The shared director owns the scheduler, the action manager and the touch dispatcher, and keeps
 * the stack of scenes. A frame clock calls mainLoop with its timestamp. drawScene then works out
 * dt, runs the scheduler's updates with actions first, switches in any pending scene, visits the
 * scene, the overlay and the notification node, and presents. Scene calls only set nextScene_, and
 * the switch happens inside the next drawn frame. Pauses are counted by owner name. end tears down
 * scenes, view and delegate, and then empties the registered caches.
 */
#include "engine/scene/CCDirector.h"

#include <cassert>
#include <climits>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <map>

#include "engine/scene/CCActionManager.h"
#include "engine/files/CCFileUtils.h"
#include "engine/gl/CCGLProgram.h"
#include "engine/gl/CCGLView.h"
#include "engine/scene/CCScene.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/scene/CCScheduler.h"
#include "engine/scene/CCTransitionScene.h"
#include "engine/gl/MatrixStack.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/touch/CCTouch.h"
#include "engine/touch/CCTouchDispatcher.h"
#include "platform/foundation/Clock.h"

namespace cb {

namespace {

// While paused, frames keep coming at this slower interval, so the screen is still drawn but the
// scheduler is skipped.
constexpr double kPausedAnimationInterval = 0.25;  // 4 frames a second
constexpr float kStatsRefreshInterval = 0.1f;

// The registry is built on first use, so a cache can register from any static initialiser.
std::map<CCCachePurge, void (*)()>& cachePurges() {
  static std::map<CCCachePurge, void (*)()> purges;
  return purges;
}
std::vector<void (*)()>& memoryPurges() {
  static std::vector<void (*)()> purges;
  return purges;
}

// Built-in programs' time uniforms follow the director's frames.
double directorTime() {
  CCDirector* d = CCDirector::sharedDirector();
  // Frame count times interval, not real time. Example: 120 frames at 1/60 s gives 2 seconds.
  return d->totalFrames() * d->animationInterval();
}

void runPurge(CCCachePurge which) {
  auto it = cachePurges().find(which);
  // A kind that has no registered purge, or has a null one, is skipped.
  if (it != cachePurges().end() && it->second) it->second();
}

}  // namespace

// A later registration for the same kind replaces the earlier one.
void CCDirector::registerCachePurge(CCCachePurge which, void (*purge)()) { cachePurges()[which] = purge; }

void CCDirector::registerMemoryPurge(void (*purge)()) {
  // A duplicate pointer is ignored, so each purge runs once per purgeCachedData.
  for (auto p : memoryPurges())
    if (p == purge) return;
  memoryPurges().push_back(purge);
}

// Statistics measure real time even when the frames run on a manual clock.
double CCDirector::wallClockNow() { return WallClock::real().now(); }

CCDirector* CCDirector::sharedDirector() {
  // Lives for the whole process, like the platform's shared director.
  static CCDirector* shared = [] {
    Ref<CCDirector> director = adopt(new CCDirector());
    director->init();
    // Installed once, when the director is first made.
    setProgramTimeSource(directorTime);
    return director.detach();
  }();
  return shared;
}

CCDirector::CCDirector() = default;
CCDirector::~CCDirector() = default;

bool CCDirector::init() {
  if (!Object::init()) return false;
  runningScene_ = nullptr;
  nextScene_ = nullptr;
  notificationNode_ = nullptr;
  oldAnimationInterval_ = animationInterval_ = 1.0 / 60;
  scenesStack_ = Array::arrayWithCapacity(10);
  projection_ = kCCDirectorProjectionDefault;
  displayStats_ = false;
  totalFrames_ = frames_ = 0;
  isPaused_ = false;
  pauseOwners_.clear();
  isAnimating_ = false;
  winSizeInPoints_ = winSizeInPixels_ = CGSizeZero;
  scheduler_ = adopt(new CCScheduler());
  scheduler_->init();
  actionManager_ = adopt(new CCActionManager());
  actionManager_->init();
  // Actions advance before every other per-frame update.
  scheduler_->scheduleUpdateForTarget(actionManager_.get(), INT_MIN, false);
  // The content scale is a global and goes back to 1 with every init.
  globalContentScaleFactor = 1.0f;
  touchDispatcher_ = adopt(new CCTouchDispatcher());
  touchDispatcher_->init();
  return true;
}

std::string CCDirector::description() const {
  char buf[256];
  std::snprintf(buf, sizeof buf, "<%s = %p | Size: %0.f x %0.f, view = %s>", className(),
                static_cast<const void*>(this), double(winSizeInPoints_.width), double(winSizeInPoints_.height),
                view_ ? view_->description().c_str() : "(null)");
  return buf;
}

CCScheduler* CCDirector::scheduler() const { return scheduler_.get(); }
void CCDirector::setScheduler(CCScheduler* scheduler) { scheduler_ = scheduler; }
CCActionManager* CCDirector::actionManager() const { return actionManager_.get(); }
void CCDirector::setActionManager(CCActionManager* manager) { actionManager_ = manager; }
CCTouchDispatcher* CCDirector::touchDispatcher() const { return touchDispatcher_.get(); }
void CCDirector::setTouchDispatcher(CCTouchDispatcher* dispatcher) {
  if (dispatcher != touchDispatcher_.get()) touchDispatcher_ = dispatcher;
}
CCScene* CCDirector::runningScene() const { return runningScene_.get(); }
CCNode* CCDirector::notificationNode() const { return notificationNode_.get(); }
void CCDirector::setNotificationNode(CCNode* node) { notificationNode_ = node; }
CCGLView* CCDirector::view() const { return view_.get(); }

// ---- scenes ----------------------------------------------------------------

void CCDirector::runWithScene(CCScene* scene) {
  // Ignored once a scene is running. pushScene or replaceScene switch scenes after that.
  if (!scene || runningScene_) return;
  pushScene(scene);
  // The first frame is drawn at once so the scene is up before the clock starts.
  drawScene();
}

void CCDirector::pushScene(CCScene* scene) {
  if (!scene) return;
  // The covered scene stays on the stack, so the switch exits it without cleanup.
  sendCleanupToScene_ = false;
  scenesStack_->addObject(scene);
  nextScene_ = scene;
}

void CCDirector::replaceScene(CCScene* scene) {
  assert(scene && scenesStack_->count() > 0 && "replaceScene needs a running scene: run one first");
  if (!scene || scenesStack_->count() == 0) return;
  // The replaced scene leaves the stack for good, so it gets cleanup at the switch.
  sendCleanupToScene_ = true;
  scenesStack_->replaceObjectAtIndex(scenesStack_->count() - 1, scene);
  nextScene_ = scene;
}

void CCDirector::popScene() {
  if (scenesStack_->count() == 0) return;
  scenesStack_->removeLastObject();
  if (scenesStack_->count() == 0) {
    // Popping the only scene ends the director.
    end();
  } else {
    sendCleanupToScene_ = true;
    nextScene_ = scenesStack_->at<CCScene>(scenesStack_->count() - 1);
  }
}

void CCDirector::popToRootScene() {
  size_t c = scenesStack_->count();
  // With one scene this behaves like popScene on the last scene. An empty stack does nothing.
  if (c == 1) {
    scenesStack_->removeLastObject();
    end();
    return;
  }
  while (c > 1) {
    // Held so the scene stays alive through this pass after the stack drops it.
    Ref<CCScene> current(scenesStack_->at<CCScene>(c - 1));
    // Only a scene that is showing was entered. Covered scenes get cleanup only.
    if (current->isRunning()) {
      current->onExitTransitionDidStart();
      current->onExit();
    }
    current->cleanup();
    scenesStack_->removeLastObject();
    --c;
  }
  if (c == 1) nextScene_ = scenesStack_->at<CCScene>(0);
  // Cleanup was already sent to each popped scene in the loop, so the switch sends none.
  sendCleanupToScene_ = false;
}

void CCDirector::end() {
  if (touchDispatcher_) touchDispatcher_->removeAllDelegates();
  if (runningScene_) {
    // Held so the scene survives its own exit and cleanup calls.
    Ref<CCScene> leaving = runningScene_;
    leaving->onExitTransitionDidStart();
    leaving->onExit();
    leaving->cleanup();
  }
  runningScene_ = nullptr;
  nextScene_ = nullptr;
  scenesStack_->removeAllObjects();
  stopAnimation();
  if (stats_) stats_->dropLabels();
  delegate_ = nullptr;
  overlayDrawer_ = nullptr;
  // Afterwards no scene, view or delegate is held. A new run needs setView and runWithScene again.
  setView(nullptr);

  runPurge(CCCachePurge::BitmapFontConfigurations);
  runPurge(CCCachePurge::AnimationCache);
  runPurge(CCCachePurge::SpriteFrameCache);
  runPurge(CCCachePurge::TextureCache);
  CCShaderCache::purgeSharedShaderCache();
  CCFileUtils::sharedFileUtils()->purgeCachedEntries();
  glStateInvalidateCache();
  printGLError("-[CCDirector end]", __LINE__);
}

// ---- frame -------------------------------------------------------------------

void CCDirector::calculateDeltaTime() {
  // The frame clock's timestamp; 0 before its first tick, so such frames get dt 0.
  double now = lastFrameTimestamp_;
  if (nextDeltaTimeZero_ || lastDisplayTime_ == 0) {
    dt_ = 0;
    nextDeltaTimeZero_ = false;
  } else {
    dt_ = static_cast<float>(now - lastDisplayTime_);
    // A clock that repeats or goes back gives dt 0. The negated test also maps NaN to 0.
    if (!(dt_ > 0)) dt_ = 0;
  }
  lastDisplayTime_ = now;
  // Taken at frame start, so calculateMPF measures this frame's update, draw and present.
  if (displayStats_) lastUpdate_ = wallClockNow();
}

void CCDirector::setNextScene() {
  // Both are read before runningScene_ changes.
  bool runningIsTransition = runningScene_ && runningScene_->isKindOf<CCTransitionScene>();
  bool newIsTransition = nextScene_ && nextScene_->isKindOf<CCTransitionScene>();
  // A transition makes these calls itself.
  if (!newIsTransition && runningScene_) {
    runningScene_->onExitTransitionDidStart();
    runningScene_->onExit();
    if (sendCleanupToScene_) runningScene_->cleanup();
  }
  runningScene_ = nextScene_;
  nextScene_ = nullptr;
  // Leaving a transition, the incoming scene's enter calls are skipped, as the note above says the
  // transition makes them.
  if (!runningIsTransition && runningScene_) {
    runningScene_->onEnter();
    runningScene_->onEnterTransitionDidFinish();
  }
}

void CCDirector::drawScene() {
  // Whoever holds the scene may drop it during the frame; keep it for the frame.
  Ref<CCDirector> alive(this);
  calculateDeltaTime();
  if (view_ && view_->context()) view_->context()->makeCurrent();
  // While paused the scheduler, and with it every action, gets no time. Drawing goes on.
  if (!isPaused_) scheduler_->update(dt_);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Switched after this frame's updates, so the new scene is first visited in this same frame.
  if (nextScene_) setNextScene();
  // The push and pop keep this frame's transforms from carrying into the next.
  matrixPush();
  if (runningScene_) runningScene_->visit();
  if (overlayDrawer_) overlayDrawer_(winSizeInPoints_, globalContentScaleFactor);
  if (notificationNode_) notificationNode_->visit();
  if (displayStats_) showStats();
  matrixPop();
  // Counted paused or not, and this count drives directorTime.
  ++totalFrames_;
  if (view_) view_->swapBuffers();
  if (displayStats_) calculateMPF();
}

void CCDirector::mainLoop(double timestamp) {
  lastFrameTimestamp_ = timestamp;
  drawScene();
}

void CCDirector::setFrameClock(FrameClock* clock) {
  // Restarts on the new clock only when the old one was running.
  bool wasAnimating = isAnimating_;
  stopAnimation();
  frameClock_ = clock;
  if (wasAnimating) startAnimation();
}

void CCDirector::startAnimation() {
  if (isAnimating_) return;
  lastUpdate_ = wallClockNow();
  // The interval in 60 Hz frames, rounded down. Example: paused 0.25 gives 15 and 0.5 gives 30.
  // Anything below 1/60 gives 0.
  int frameInterval = static_cast<int>(std::floor(animationInterval_ * 60.0));
  if (frameClock_) frameClock_->start(frameInterval, [this](double timestamp) { mainLoop(timestamp); });
  // Set even without a frame clock, though then nothing calls mainLoop.
  isAnimating_ = true;
}

void CCDirector::stopAnimation() {
  if (!isAnimating_) return;
  if (frameClock_) frameClock_->stop();
  isAnimating_ = false;
}

void CCDirector::setAnimationInterval(double interval) {
  animationInterval_ = interval;
  // A running clock is restarted so it picks up the new interval.
  if (isAnimating_) {
    stopAnimation();
    startAnimation();
  }
}

void CCDirector::pause() { pause(kLifeCyclePauseOwner); }

void CCDirector::resume() { resume(kLifeCyclePauseOwner); }

bool CCDirector::isPausedBy(std::string_view owner) const {
  return std::find(pauseOwners_.begin(), pauseOwners_.end(), owner) != pauseOwners_.end();
}

void CCDirector::pause(std::string_view owner) {
  // Owners form a set: one owner pausing twice needs only one resume.
  if (!isPausedBy(owner)) pauseOwners_.emplace_back(owner);
  if (isPaused_) return;
  // The running interval is saved only on the first pause, so a nested pause never saves the
  // slowed one.
  oldAnimationInterval_ = animationInterval_;
  setAnimationInterval(kPausedAnimationInterval);
  isPaused_ = true;
}

void CCDirector::resume(std::string_view owner) {
  auto it = std::find(pauseOwners_.begin(), pauseOwners_.end(), owner);
  if (it == pauseOwners_.end()) return;
  pauseOwners_.erase(it);
  // Example: A and B pause. resume(A) leaves the director paused, and resume(B) restores the
  // interval.
  if (!pauseOwners_.empty() || !isPaused_) return;
  setAnimationInterval(oldAnimationInterval_);
  lastUpdate_ = wallClockNow();
  isPaused_ = false;
  dt_ = 0;
}

// ---- view and projection -----------------------------------------------------

void CCDirector::setView(CCGLView* view) {
  if (view == view_.get()) return;
  // The old view's handler captures this director, so it is dropped before the view is let go.
  if (view_) view_->setResizeHandler(nullptr);
  view_ = view;
  winSizeInPoints_ = view ? view->bounds().size : CGSizeZero;
  // Points equal pixels until the scale is applied below, and both are zero without a view.
  winSizeInPixels_ = winSizeInPoints_;
  createStatsLabel();
  if (view) {
    // The view's context is not the one the cached GL state describes.
    glStateResetForNewContext();
    setGLDefaultValues();
    winSizeInPixels_ = CGSizeMake(winSizeInPoints_.width * globalContentScaleFactor,
                                  winSizeInPoints_.height * globalContentScaleFactor);
    if (globalContentScaleFactor != 1.0f) updateContentScaleFactor();
    view->setTouchDelegate(touchDispatcher_.get());
    // The director lives as long as the process.
    view->setResizeHandler([this](const CGSize& size) { reshapeProjection(size); });
    touchDispatcher_->setDispatchEvents(true);
  }
}

void CCDirector::setGLDefaultValues() {
  setAlphaBlending(true);
  // The depth test is on only when the view has a depth buffer.
  setDepthTest(view_ && view_->depthFormat() != 0);
  setProjection(projection_);
  glClearColor(0, 0, 0, 1);
}

void CCDirector::setAlphaBlending(bool on) {
  // Result = source + destination × (1 − source alpha), which is blending for colours already
  // multiplied by their alpha.
  if (on) glStateBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  else glStateBlendFunc(GL_ONE, GL_ZERO);
}

void CCDirector::setDepthTest(bool on) {
  if (on) {
    glClearDepthf(1.0f);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
}

void CCDirector::reshapeProjection(const CGSize& newWindowSize) {
  // The view's bounds decide; without a view (logic-only use) the size given does.
  winSizeInPoints_ = view_ ? view_->bounds().size : newWindowSize;
  winSizeInPixels_ = CGSizeMake(winSizeInPoints_.width * globalContentScaleFactor,
                                winSizeInPoints_.height * globalContentScaleFactor);
  setProjection(projection_);
  if (delegate_) delegate_->directorDidReshapeProjection(this);
}

// Example: 768 pixels high at scale 2 gives 768 / 1.1566 / 2 ≈ 332.
float CCDirector::getZEye() const { return winSizeInPixels_.height / 1.1566f / globalContentScaleFactor; }

void CCDirector::setProjection(CCDirectorProjection projection) {
  if (!view_) {
    // Nothing to project onto: no GL context either.
    projection_ = projection;
    return;
  }
  CGSize size = winSizeInPixels_;
  CGSize sizePoint = winSizeInPoints_;
  // The viewport is in pixels, while the matrices below work in points.
  glViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
  switch (projection) {
    case kCCDirectorProjection2D: {
      matrixModeSelect(kMatrixModeProjection);
      matrixLoadIdentity();
      kmMat4 ortho;
      // Pixel size divided by the scale, so a 2× view keeps the same point coordinates. z runs
      // from −1024 to 1024.
      mat4Orthographic(&ortho, 0, size.width / globalContentScaleFactor, 0, size.height / globalContentScaleFactor,
                       -1024, 1024);
      matrixMultiply(&ortho);
      matrixModeSelect(kMatrixModeModelView);
      matrixLoadIdentity();
      break;
    }
    case kCCDirectorProjection3D: {
      float zeye = getZEye();
      matrixModeSelect(kMatrixModeProjection);
      matrixLoadIdentity();
      kmMat4 perspective;
      // The far plane is at twice the eye distance, which puts the z = 0 plane midway between the
      // eye and the far plane.
      mat4Perspective(&perspective, 60, size.width / size.height, 0.1f, zeye * 2);
      matrixMultiply(&perspective);
      matrixModeSelect(kMatrixModeModelView);
      matrixLoadIdentity();
      kmVec3 eye, centre, up;
      // The eye sits above the window's centre in points and looks straight down at z = 0.
      vec3Fill(&eye, sizePoint.width / 2, sizePoint.height / 2, zeye);
      vec3Fill(&centre, sizePoint.width / 2, sizePoint.height / 2, 0);
      vec3Fill(&up, 0, 1, 0);
      kmMat4 lookAt;
      mat4LookAt(&lookAt, &eye, &centre, &up);
      matrixMultiply(&lookAt);
      break;
    }
    case kCCDirectorProjectionCustom:
      // Custom leaves the matrices to the delegate, and does nothing if the delegate lacks the
      // hook.
      if (delegate_ && delegate_->implementsUpdateProjection()) delegate_->updateProjection();
      break;
    default:
      break;
  }
  projection_ = projection;
  // Marked dirty so the cached GL state reloads the projection on the next draw.
  glStateSetProjectionMatrixDirty();
}

CGPoint CCDirector::convertToGL(const CGPoint& uiPoint) const {
  // Flips y. Example: height 480 and UI y 100 give GL y 380.
  return {uiPoint.x, winSizeInPoints_.height - uiPoint.y};
}

CGPoint CCDirector::convertToUI(const CGPoint& glPoint) const {
  // Truncated toward zero. Example: height 480 and GL y 100.7 give 379.3, which becomes 379.
  return {glPoint.x, static_cast<float>(static_cast<int>(winSizeInPoints_.height - glPoint.y))};
}

CGPoint CCDirector::convertTouchToGL(CCTouch* touch) const {
  // A null touch converts as (0, 0), giving (0, height).
  return convertToGL(touch ? touch->locationInView() : CGPointZero);
}

void CCDirector::setContentScaleFactor(float scaleFactor) {
  if (scaleFactor == globalContentScaleFactor) return;
  globalContentScaleFactor = scaleFactor;
  winSizeInPixels_ = CGSizeMake(winSizeInPoints_.width * scaleFactor, winSizeInPoints_.height * scaleFactor);
  if (view_) updateContentScaleFactor();
  setProjection(projection_);
}

void CCDirector::updateContentScaleFactor() {
  if (view_) view_->setContentScaleFactor(globalContentScaleFactor);
}

bool CCDirector::enableRetinaDisplay(bool enabled) {
  // Already at the asked scale counts as success, with no check of the view.
  if (enabled && globalContentScaleFactor == 2) return true;
  if (!enabled && globalContentScaleFactor == 1) return true;
  // The screen's own scale is the surface's.
  if (!view_ || !view_->surface() || view_->surface()->scale() == 1.0f) return false;
  setContentScaleFactor(enabled ? 2.0f : 1.0f);
  // The labels are rebuilt for the new scale.
  createStatsLabel();
  return true;
}

bool CCDirector::shouldAutorotateToInterfaceOrientation(int orientation) {
  // With no delegate, every orientation is allowed.
  return delegate_ ? delegate_->shouldAutorotateToInterfaceOrientation(orientation) : true;
}

// ---- statistics and caches -----------------------------------------------------

void CCDirector::createStatsLabel() {
  if (stats_) stats_->create();
}

void CCDirector::showStats() {
  ++frames_;
  accumDt_ += dt_;
  if (accumDt_ > kStatsRefreshInterval) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", secondsPerFrame_);
    if (stats_) stats_->setSPF(buf);
    // Example: 7 frames over 0.105 s gives about 66.7 frames a second.
    frameRate_ = frames_ / accumDt_;
    frames_ = 0;
    accumDt_ = 0;
    std::snprintf(buf, sizeof buf, "%.1f", frameRate_);
    if (stats_) stats_->setFPS(buf);
    // Padded with zeros: the statistics map has no blank.
    std::snprintf(buf, sizeof buf, "%04u", globalDrawCount);
    if (stats_) stats_->setDraws(buf);
  }
  // The count is reset every frame, so the shown figure is the draw count of the last frame before
  // each refresh.
  lastDrawCount_ = globalDrawCount;
  if (stats_) stats_->visit();
  globalDrawCount = 0;
}

// Wall-clock seconds from calculateDeltaTime to after swapBuffers, shown on the next refresh.
void CCDirector::calculateMPF() { secondsPerFrame_ = static_cast<float>(wallClockNow() - lastUpdate_); }

// Lighter than end: of the kinds, only font configurations are purged, then every memory purge and
// the file cache.
void CCDirector::purgeCachedData() {
  runPurge(CCCachePurge::BitmapFontConfigurations);
  for (auto p : memoryPurges()) p();
  CCFileUtils::sharedFileUtils()->purgeCachedEntries();
}

}  // namespace cb
