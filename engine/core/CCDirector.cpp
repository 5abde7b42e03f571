/*
 * Builds one shared director on first use, which owns a scheduler and an action manager and keeps
 * the window size in points and in pixels. init creates the scheduler before the action manager
 * because the manager's update is registered on that scheduler; the two setters only swap the
 * pointers and register nothing. reshapeProjection and setContentScaleFactor each recompute the
 * pixel size as points times scale, so the two sizes agree whichever of them runs last.
 */
#include "engine/core/CCDirector.h"

#include <climits>
#include <cstdio>

#include "engine/core/CCActionManager.h"
#include "engine/core/CCScene.h"
#include "engine/core/CCScheduler.h"
#include "engine/core/touch/CCTouch.h"

namespace cb {

CCDirector* CCDirector::sharedDirector() {
  // Lives for the whole process, like the platform's shared director.
  static CCDirector* shared = [] {
    Ref<CCDirector> director = adopt(new CCDirector());
    director->init();
    return director.detach();
  }();
  return shared;
}

CCDirector::CCDirector() = default;
CCDirector::~CCDirector() = default;

bool CCDirector::init() {
  if (!Object::init()) return false;
  // Both sizes stay zero until reshapeProjection runs, so before then convertToGL flips y about a
  // height of 0.
  winSizeInPoints_ = winSizeInPixels_ = CGSizeZero;
  scheduler_ = adopt(new CCScheduler());
  scheduler_->init();
  actionManager_ = adopt(new CCActionManager());
  actionManager_->init();
  // Actions advance before every other per-frame update.
  scheduler_->scheduleUpdateForTarget(actionManager_.get(), INT_MIN, false);
  globalContentScaleFactor = 1.0f;
  return true;
}

std::string CCDirector::description() const {
  char buf[160];
  std::snprintf(buf, sizeof buf, "<%s = %p | Size: %0.f x %0.f, view = %s>", className(),
                static_cast<const void*>(this), double(winSizeInPoints_.width), double(winSizeInPoints_.height),
                "(null)");
  return buf;
}

CCScheduler* CCDirector::scheduler() const { return scheduler_.get(); }
void CCDirector::setScheduler(CCScheduler* scheduler) { scheduler_ = scheduler; }
CCActionManager* CCDirector::actionManager() const { return actionManager_.get(); }
void CCDirector::setActionManager(CCActionManager* manager) { actionManager_ = manager; }
CCScene* CCDirector::runningScene() const { return runningScene_.get(); }

void CCDirector::reshapeProjection(const CGSize& sizeInPoints) {
  winSizeInPoints_ = sizeInPoints;
  // Example: 480 x 320 points at scale 2 gives 960 x 640 pixels.
  winSizeInPixels_ = CGSizeMake(sizeInPoints.width * globalContentScaleFactor,
                                sizeInPoints.height * globalContentScaleFactor);
}

void CCDirector::setContentScaleFactor(float scale) {
  if (scale == globalContentScaleFactor) return;
  globalContentScaleFactor = scale;
  winSizeInPixels_ = CGSizeMake(winSizeInPoints_.width * scale, winSizeInPoints_.height * scale);
}

CGPoint CCDirector::convertToGL(const CGPoint& uiPoint) const {
  // With a height of 320, the view point (10, 20) becomes (10, 300).
  return {uiPoint.x, winSizeInPoints_.height - uiPoint.y};
}

CGPoint CCDirector::convertTouchToGL(CCTouch* touch) const {
  return convertToGL(touch ? touch->locationInView() : CGPointZero);
}

CGPoint CCDirector::convertToUI(const CGPoint& glPoint) const {
  // The int cast truncates toward zero: height 320 and GL y 100.7 give 219.3, which is stored as
  // 219.
  return {glPoint.x, float(int(winSizeInPoints_.height - glPoint.y))};
}

}  // namespace cb
