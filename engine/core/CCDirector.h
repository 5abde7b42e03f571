// The director owns the frame: the running scene, the scheduler and the action
// manager every node uses, and the window size.
//
// This is the part the node tree needs: the shared instance, the scheduler and
// action manager (the manager's update scheduled first, at the lowest
// priority), the window size and content scale, and the coordinate
// conversions. The frame loop, the scene stack and GL grow from here.
#pragma once

#include <string>

#include "engine/core/CCGlobals.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

namespace cb {

class CCActionManager;
class CCScene;
class CCScheduler;
class CCTouch;


class CCDirector : public Object {
  CB_OBJECT(CCDirector)
 public:
  // The single director, created on first call.
  static CCDirector* sharedDirector();

  CCDirector();  // out of line: the owned members' types are only declared here
  ~CCDirector() override;
  bool init() override;
  std::string description() const override;

  CCScheduler* scheduler() const;
  void setScheduler(CCScheduler* scheduler);
  CCActionManager* actionManager() const;
  void setActionManager(CCActionManager* manager);

  CCScene* runningScene() const;

  CGSize winSize() const { return winSizeInPoints_; }
  CGSize winSizeInPixels() const { return winSizeInPixels_; }
  // Takes the view's size in points; the size in pixels follows the content scale.
  virtual void reshapeProjection(const CGSize& sizeInPoints);

  float contentScaleFactor() const { return globalContentScaleFactor; }
  virtual void setContentScaleFactor(float scale);

  // A point in view coordinates (origin top left) to GL coordinates.
  CGPoint convertToGL(const CGPoint& uiPoint) const;
  // A touch's location in its view to GL coordinates.
  CGPoint convertTouchToGL(CCTouch* touch) const;
  // A GL point to view coordinates; y is truncated to a whole number.
  CGPoint convertToUI(const CGPoint& glPoint) const;

 protected:
  Ref<CCScene> runningScene_;
  CGSize winSizeInPoints_;
  CGSize winSizeInPixels_;
  Ref<CCScheduler> scheduler_;
  Ref<CCActionManager> actionManager_;
};

}  // namespace cb
