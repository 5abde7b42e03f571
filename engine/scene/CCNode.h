// The base of everything drawn or taking part in the frame: a 2D transform
// (position, anchor point, scale, rotation, skew), a z order among siblings,
// a tag, ordered children, and glue to the director's scheduler and action
// manager so that it runs timed selectors and actions while it is part of the
// running scene.
//
// Subclasses that override the three-argument addChild bring the shorter
// forms back into scope with `using CCNode::addChild;`.
//
// Main thread only (the director's thread).
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/CCArray.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

namespace cb {

class CCAction;
class CCActionManager;
class CCCamera;
class CCGLProgram;
class CCNodeGrid;
class CCScheduler;
class CCTouch;

inline constexpr int kCCNodeTagInvalid = -1;

class CCNode : public Object {
  CB_OBJECT(CCNode)
 public:
  static CCNode* node();

  CCNode();  // out of line: the owned members' types are only declared here
  ~CCNode() override;
  // The defaults, and the director's scheduler and action manager.
  bool init() override;
  std::string description() const override;

  // ---- transform properties (setters mark the cached transforms dirty) ----
  float rotation() const { return rotationX_; }
  virtual void setRotation(float degrees);  // clockwise; both X and Y
  float rotationX() const { return rotationX_; }
  virtual void setRotationX(float degrees);
  float rotationY() const { return rotationY_; }
  virtual void setRotationY(float degrees);
  float scale() const { return scaleX_; }
  virtual void setScale(float scale);  // both X and Y
  float scaleX() const { return scaleX_; }
  virtual void setScaleX(float scale);
  float scaleY() const { return scaleY_; }
  virtual void setScaleY(float scale);
  float skewX() const { return skewX_; }
  virtual void setSkewX(float degrees);
  float skewY() const { return skewY_; }
  virtual void setSkewY(float degrees);
  CGPoint position() const { return position_; }
  virtual void setPosition(const CGPoint& position);
  // When set, position places the node's origin rather than its anchor.
  bool ignoreAnchorPointForPosition() const { return ignoreAnchorPointForPosition_; }
  virtual void setIgnoreAnchorPointForPosition(bool ignore);
  // Older names: the opposite flag.
  void setIsRelativeAnchorPoint(bool relative) { setIgnoreAnchorPointForPosition(!relative); }
  bool isRelativeAnchorPoint() const { return !ignoreAnchorPointForPosition_; }
  // Normalised: a fraction of the content size.
  CGPoint anchorPoint() const { return anchorPoint_; }
  virtual void setAnchorPoint(const CGPoint& point);
  CGPoint anchorPointInPoints() const { return anchorPointInPoints_; }
  CGSize contentSize() const { return contentSize_; }
  virtual void setContentSize(const CGSize& size);
  // Depth written into the node's matrix; not part of the affine transform.
  float vertexZ() const { return vertexZ_; }
  virtual void setVertexZ(float z) { vertexZ_ = z; }

  // ---- other properties ----
  int zOrder() const { return zOrder_; }
  // Stores the z order and has the parent reorder this node.
  virtual void setZOrder(int z);
  // Stores the z order only.
  void _setZOrder(int z) { zOrder_ = z; }
  bool visible() const { return visible_; }
  virtual void setVisible(bool visible) { visible_ = visible; }
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  CCNode* parent() const { return parent_; }  // not retained
  void setParent(CCNode* parent) { parent_ = parent; }
  void* userData() const { return userData_; }
  void setUserData(void* data) { userData_ = data; }
  Object* userObject() const { return userObject_.get(); }
  void setUserObject(Object* object) { userObject_ = object; }
  // The GL program drawing subclasses use (retained).
  CCGLProgram* shaderProgram() const;
  void setShaderProgram(CCGLProgram* program);
  int glServerState() const { return glServerState_; }
  void setGLServerState(int state) { glServerState_ = state; }
  unsigned orderOfArrival() const { return orderOfArrival_; }
  void setOrderOfArrival(unsigned order) { orderOfArrival_ = order; }
  CCArray* children() const { return children_.get(); }
  bool isRunning() const { return isRunning_; }
  // Created on first access and owned by the node.
  CCCamera* camera();
  CCNodeGrid* grid() const;
  void setGrid(CCNodeGrid* grid);

  CCActionManager* actionManager() const;
  // A different manager stops the node's actions first.
  virtual void setActionManager(CCActionManager* manager);
  CCScheduler* scheduler() const;
  // A different scheduler unschedules the node's selectors first.
  virtual void setScheduler(CCScheduler* scheduler);

  // ---- children ----
  // Adding nil or a node that already has a parent does nothing.
  virtual void addChild(CCNode* child, int z, int tag);
  void addChild(CCNode* child, int z);  // keeps the child's tag
  void addChild(CCNode* child);         // keeps the child's z order and tag
  CCNode* getChildByTag(int tag) const;
  virtual void removeChild(CCNode* child, bool cleanup);
  void removeChildByTag(int tag, bool cleanup);
  void removeFromParentAndCleanup(bool cleanup);
  virtual void removeAllChildrenWithCleanup(bool cleanup);
  // Takes effect at the next sortAllChildren.
  virtual void reorderChild(CCNode* child, int z);
  virtual void sortAllChildren();

  // ---- drawing ----
  virtual void draw() {}
  virtual void visit();
  // Multiplies the node's transform into the current matrix.
  virtual void transform();
  void transformAncestors();
  // The content rectangle in the parent's space.
  virtual CGRect boundingBox();

  // ---- life cycle ----
  virtual void onEnter();
  virtual void onEnterTransitionDidFinish();
  virtual void onExitTransitionDidStart();
  virtual void onExit();
  // Stops the node's actions and selectors for good, and its subtree's.
  virtual void cleanup();

  // ---- actions ----
  // Runs paused until the node enters the running scene; returns the action.
  CCAction* runAction(CCAction* action);
  void stopAllActions();
  void stopAction(CCAction* action);
  void stopActionByTag(int tag);
  CCAction* getActionByTag(int tag) const;
  uint32_t numberOfRunningActions() const;

  // ---- scheduling (paused until the node enters the running scene) ----
  void scheduleUpdate();
  void scheduleUpdateWithPriority(int priority);
  void unscheduleUpdate();
  void schedule(SelFloat selector);  // every frame
  void schedule(SelFloat selector, float interval);
  void schedule(SelFloat selector, float interval, unsigned repeat, float delay);
  void scheduleOnce(SelFloat selector, float delay);
  void unschedule(SelFloat selector);
  void unscheduleAllSelectors();
  void resumeSchedulerAndActions();
  void pauseSchedulerAndActions();
  // The per-frame update of scheduleUpdate.
  virtual void update(float dt) { (void)dt; }

  // ---- transforms and conversions (points) ----
  virtual CGAffineTransform nodeToParentTransform();
  CGAffineTransform parentToNodeTransform();
  CGAffineTransform nodeToWorldTransform();
  CGAffineTransform worldToNodeTransform();
  CGPoint convertToNodeSpace(const CGPoint& worldPoint);
  CGPoint convertToWorldSpace(const CGPoint& nodePoint);
  CGPoint convertToNodeSpaceAR(const CGPoint& worldPoint);
  CGPoint convertToWorldSpaceAR(const CGPoint& nodePoint);
  CGPoint convertToWindowSpace(const CGPoint& nodePoint);
  // A touch's location in its view (origin top left) into node space.
  CGPoint convertTouchToNodeSpace(CCTouch* touch);
  CGPoint convertTouchToNodeSpaceAR(CCTouch* touch);
  // The same from a location in view coordinates.
  CGPoint convertTouchToNodeSpace(const CGPoint& touchLocationInView);
  CGPoint convertTouchToNodeSpaceAR(const CGPoint& touchLocationInView);

 protected:
  // Appends the child, marks the order dirty and stores its z order.
  void insertChild(CCNode* child, int z);
  void detachChild(CCNode* child, bool doCleanup);
  void markTransformDirty() { isTransformDirty_ = isInverseDirty_ = true; }

  float rotationX_ = 0, rotationY_ = 0;
  float scaleX_ = 0, scaleY_ = 0;
  float vertexZ_ = 0;
  CGPoint position_;
  float skewX_ = 0, skewY_ = 0;
  CGPoint anchorPointInPoints_;
  CGPoint anchorPoint_;
  CGSize contentSize_;
  CGAffineTransform transform_;
  CGAffineTransform inverse_;
  Ref<CCCamera> camera_;
  Ref<CCNodeGrid> grid_;
  int zOrder_ = 0;
  Ref<CCArray> children_;
  CCNode* parent_ = nullptr;
  int tag_ = 0;
  void* userData_ = nullptr;
  Ref<Object> userObject_;
  Ref<CCGLProgram> shaderProgram_;
  int glServerState_ = 0;
  unsigned orderOfArrival_ = 0;
  Ref<CCScheduler> scheduler_;
  Ref<CCActionManager> actionManager_;
  bool isRunning_ = false;
  bool isTransformDirty_ = false;
  bool isInverseDirty_ = false;
  bool visible_ = false;
  bool ignoreAnchorPointForPosition_ = false;
  bool isReorderChildDirty_ = false;
};

}  // namespace cb
