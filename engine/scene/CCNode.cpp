/*
 * Implements the scene-graph node. Position, anchor, rotation, scale and skew form a transform
 * that is built only when needed and cached until a setter marks it dirty. Children go into an
 * unsorted list and are sorted by z and then by order of arrival when a visit needs them.
 * Life-cycle calls pass down to children in a way that survives children removing themselves or
 * their siblings. Nodes detached during a draw are kept alive until the outermost visit ends.
 * Scheduling and actions forward to the scheduler and action manager that init takes from the
 * director, and coordinate conversions chain the transforms of the parents.
 */
#include "engine/scene/CCNode.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/scene/CCAction.h"
#include "engine/scene/CCActionManager.h"
#include "engine/scene/CCCamera.h"
#include "engine/scene/CCDirector.h"
#include "engine/gl/CCGLProgram.h"
#include "engine/scene/CCNodeGrid.h"
#include "engine/scene/CCScheduler.h"
#include "engine/gl/MatrixStack.h"
#include "engine/touch/CCTouch.h"

namespace cb {

namespace {

// Gives every added or reordered child a later arrival than all before it.
unsigned int globalOrderOfArrival = 1;

// The first child added creates a list with room for four entries.
constexpr uint32_t kInitialChildCapacity = 4;
// Converts degrees to radians (pi/180).
constexpr float kDegreesToRadians = 0.017453292f;

bool isZero(const CGPoint& p) { return p.x == 0 && p.y == 0; }

// Conversions go through double precision and round back to float.
CGPoint applyPrecisely(const CGPoint& p, const CGAffineTransform& t) {
  const double x = double(t.a) * p.x + double(t.c) * p.y + t.tx;
  const double y = double(t.b) * p.x + double(t.d) * p.y + t.ty;
  return {float(x), float(y)};
}

// The cast is unchecked; it relies on the child lists holding only nodes.
CCNode* childAt(const CCArray* children, uint32_t i) { return static_cast<CCNode*>(children->objectAtIndex(i)); }

// Passes a life-cycle call to every child, each held for its call. A child
// that leaves during its call (or takes earlier siblings with it) must not
// make the walk pass over the sibling that slides into its place.
void sendToChildren(const Ref<CCArray>& children, void (CCNode::*call)()) {
  // A node with no list has no children to reach.
  if (!children) return;
  // This keeps the array alive for the whole walk even if the node that owns it is freed during a
  // call.
  Ref<CCArray> hold(children);
  for (uint32_t i = 0; i < hold->count();) {
    Ref<CCNode> child(childAt(hold.get(), i));
    (child.get()->*call)();
    // The usual case: the child is still at i, so move to the next one.
    if (i < hold->count() && childAt(hold.get(), i) == child.get()) {
      ++i;
      continue;
    }
    // Otherwise the child is looked up again. If siblings in front of it were removed, the walk
    // continues just after its new place. If the child itself is gone, i stays put and now names
    // the sibling that slid in. Example: in A, B, C, if B removes A, B moves to index 0, i becomes
    // 1 and C is next.
    const uint32_t now = objectArrayIndexOfObject(hold->data(), child.get());
    if (now != kCCArrayNotFound && now < i) i = now + 1;
  }
}

// Visits do not hold each child (two atomic count changes per child per
// frame). Instead a node detached while a visit is running is kept until the
// outermost visit ends, so a node that removes itself or a sibling while it
// is drawn is never freed under the walk. Visits run on the main thread only.
int gVisitDepth = 0;
std::vector<Ref<CCNode>> gDetachedDuringVisit;

// Outside a visit nothing is kept, and a detached node is released as soon as its holders drop it.
void keepUntilTheVisitEnds(CCNode* node) {
  if (gVisitDepth > 0) gDetachedDuringVisit.emplace_back(node);
}

// Only the outermost visit releases. Swapping into a local list leaves the global list empty
// before any node is freed.
void visitEnded() {
  if (--gVisitDepth > 0 || gDetachedDuringVisit.empty()) return;
  std::vector<Ref<CCNode>> released;
  released.swap(gDetachedDuringVisit);
}

}  // namespace

CCNode::CCNode() = default;

// Children that are still held elsewhere must not keep a link to a parent that is being destroyed.
CCNode::~CCNode() {
  if (children_) {
    for (Object* child : *children_) static_cast<CCNode*>(child)->setParent(nullptr);
  }
}

CCNode* CCNode::node() { return createAutoreleased<CCNode>(); }

// The action manager and scheduler start out unset, so taking the director's versions here stops
// and unschedules nothing.
bool CCNode::init() {
  if (!Object::init()) return false;
  rotationX_ = rotationY_ = 0;
  scaleX_ = scaleY_ = 1;
  vertexZ_ = 0;
  position_ = CGPointZero;
  skewX_ = skewY_ = 0;
  anchorPointInPoints_ = anchorPoint_ = CGPointZero;
  contentSize_ = CGSizeZero;
  zOrder_ = 0;
  tag_ = kCCNodeTagInvalid;
  orderOfArrival_ = 0;
  glServerState_ = 0;
  isRunning_ = false;
  isTransformDirty_ = isInverseDirty_ = true;
  visible_ = true;
  ignoreAnchorPointForPosition_ = false;
  CCDirector* director = CCDirector::sharedDirector();
  setActionManager(director->actionManager());
  setScheduler(director->scheduler());
  return true;
}

// Prints the class name, address and tag, for example "<CCNode = 0x... | Tag = 5>".
std::string CCNode::description() const {
  char buf[128];
  std::snprintf(buf, sizeof buf, "<%s = %p | Tag = %ld>", className(), static_cast<const void*>(this), long(tag_));
  return buf;
}

// ---- properties --------------------------------------------------------------

void CCNode::setRotation(float degrees) {
  rotationX_ = rotationY_ = degrees;
  markTransformDirty();
}

void CCNode::setRotationX(float degrees) {
  rotationX_ = degrees;
  markTransformDirty();
}

void CCNode::setRotationY(float degrees) {
  rotationY_ = degrees;
  markTransformDirty();
}

void CCNode::setScale(float scale) {
  scaleX_ = scaleY_ = scale;
  markTransformDirty();
}

void CCNode::setScaleX(float scale) {
  scaleX_ = scale;
  markTransformDirty();
}

void CCNode::setScaleY(float scale) {
  scaleY_ = scale;
  markTransformDirty();
}

void CCNode::setSkewX(float degrees) {
  skewX_ = degrees;
  markTransformDirty();
}

void CCNode::setSkewY(float degrees) {
  skewY_ = degrees;
  markTransformDirty();
}

void CCNode::setPosition(const CGPoint& position) {
  position_ = position;
  markTransformDirty();
}

void CCNode::setIgnoreAnchorPointForPosition(bool ignore) {
  if (ignore == ignoreAnchorPointForPosition_) return;
  ignoreAnchorPointForPosition_ = ignore;
  markTransformDirty();
}

// The anchor is kept both as a fraction and in points. Example: a size of 100x40 with anchor
// (0.5,0.5) gives (50,20).
void CCNode::setAnchorPoint(const CGPoint& point) {
  if (point == anchorPoint_) return;
  anchorPoint_ = point;
  anchorPointInPoints_ = {contentSize_.width * anchorPoint_.x, contentSize_.height * anchorPoint_.y};
  markTransformDirty();
}

// An unchanged size returns early without touching the transform.
void CCNode::setContentSize(const CGSize& size) {
  if (size == contentSize_) return;
  contentSize_ = size;
  anchorPointInPoints_ = {contentSize_.width * anchorPoint_.x, contentSize_.height * anchorPoint_.y};
  markTransformDirty();
}

// The parent gives the node a new arrival number, so among equal z it sorts after its siblings.
void CCNode::setZOrder(int z) {
  _setZOrder(z);
  if (parent_) parent_->reorderChild(this, z);
}

// The camera is created on first access. transform() applies a camera only when one exists.
CCCamera* CCNode::camera() {
  if (!camera_) {
    camera_ = adopt(new CCCamera());
    camera_->init();
  }
  return camera_.get();
}

CCGLProgram* CCNode::shaderProgram() const { return shaderProgram_.get(); }
void CCNode::setShaderProgram(CCGLProgram* program) { shaderProgram_ = program; }

CCNodeGrid* CCNode::grid() const { return grid_.get(); }
void CCNode::setGrid(CCNodeGrid* grid) { grid_ = grid; }

CCActionManager* CCNode::actionManager() const { return actionManager_.get(); }

// Actions still waiting on the old manager are stopped before the switch.
void CCNode::setActionManager(CCActionManager* manager) {
  if (manager == actionManager_.get()) return;
  stopAllActions();
  actionManager_ = manager;
}

CCScheduler* CCNode::scheduler() const { return scheduler_.get(); }

// Timers on the old scheduler are removed before the switch.
void CCNode::setScheduler(CCScheduler* scheduler) {
  if (scheduler == scheduler_.get()) return;
  unscheduleAllSelectors();
  scheduler_ = scheduler;
}

// ---- children ----------------------------------------------------------------

void CCNode::insertChild(CCNode* child, int z) {
  // The child is appended unsorted; the dirty flag defers sorting to the next visit.
  isReorderChildDirty_ = true;
  objectArrayAppendObjectWithResize(children_->data(), child);
  child->_setZOrder(z);
}

void CCNode::addChild(CCNode* child, int z, int tag) {
  // A second parent would leave the child in two lists with one parent link.
  if (!child || child->parent_ || child == this) return;
  // The child list is created on the first add.
  if (!children_) {
    children_ = adopt(new CCArray());
    children_->initWithCapacity(kInitialChildCapacity);
  }
  insertChild(child, z);
  child->tag_ = tag;
  child->setParent(this);
  // Arrival numbers break ties between equal z values, so later additions draw after earlier ones.
  child->setOrderOfArrival(globalOrderOfArrival++);
  if (isRunning_) {
    // A child added to a running node enters at once. It is held so it survives its own callbacks.
    Ref<CCNode> hold(child);
    child->onEnter();
    child->onEnterTransitionDidFinish();
  }
}

void CCNode::addChild(CCNode* child, int z) {
  // This keeps the child's current tag; the form below also keeps its z order.
  if (child) addChild(child, z, child->tag_);
}

void CCNode::addChild(CCNode* child) {
  if (child) addChild(child, child->zOrder_, child->tag_);
}

// Returns the first match in current list order, or null when there is no list or no match.
CCNode* CCNode::getChildByTag(int tag) const {
  if (!children_) return nullptr;
  for (Object* o : *children_) {
    auto* child = static_cast<CCNode*>(o);
    if (child->tag_ == tag) return child;
  }
  return nullptr;
}

void CCNode::detachChild(CCNode* child, bool doCleanup) {
  // The child's own exit calls may remove it; keep it for the rest of this.
  Ref<CCNode> hold(child);
  // Only a running parent sends the exit calls, and they come before cleanup and unlinking.
  if (isRunning_) {
    child->onExitTransitionDidStart();
    child->onExit();
  }
  if (doCleanup) child->cleanup();
  child->setParent(nullptr);
  // The node is kept alive before it leaves the list, so a visit that is still walking cannot have
  // it freed.
  keepUntilTheVisitEnds(child);
  children_->removeObject(child);
}

void CCNode::removeChild(CCNode* child, bool cleanup) {
  // Null children and children not in this list are ignored.
  if (!child || !children_ || !children_->containsObject(child)) return;
  detachChild(child, cleanup);
}

void CCNode::removeChildByTag(int tag, bool cleanup) {
  if (CCNode* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void CCNode::removeFromParentAndCleanup(bool cleanup) {
  if (parent_) parent_->removeChild(this, cleanup);
}

void CCNode::removeAllChildrenWithCleanup(bool cleanup) {
  if (!children_) return;
  // A child still linked to this node has not been handled yet.
  for (uint32_t i = 0; i < children_->count();) {
    Ref<CCNode> child(childAt(children_, i));
    // Children already unlinked in this pass are skipped.
    if (child->parent_ != this) {
      ++i;
      continue;
    }
    if (isRunning_) {
      child->onExitTransitionDidStart();
      child->onExit();
    }
    if (cleanup) child->cleanup();
    child->setParent(nullptr);
    // The calls may have removed children (this one too) in front of the
    // walk; then look again from the start rather than skip one.
    i = i < children_->count() && childAt(children_, i) == child.get() ? i + 1 : 0;
  }
  // Every entry is kept until the visit ends before the list is cleared.
  for (Object* child : *children_) keepUntilTheVisitEnds(static_cast<CCNode*>(child));
  children_->removeAllObjects();
}

void CCNode::reorderChild(CCNode* child, int z) {
  if (!child) return;
  isReorderChildDirty_ = true;
  // The new arrival number puts the child last among equal z; the sort itself waits for the next
  // visit.
  child->setOrderOfArrival(globalOrderOfArrival++);
  child->_setZOrder(z);
}

void CCNode::sortAllChildren() {
  if (!isReorderChildDirty_) return;
  if (children_ && children_->count() >= 2) {
    // Insertion sort by z, then arrival: stable, and cheap on nearly sorted lists.
    Object** x = children_->data()->elements;
    const int64_t n = children_->count();
    for (int64_t i = 1; i < n; ++i) {
      auto* moving = static_cast<CCNode*>(x[i]);
      int64_t j = i - 1;
      while (j >= 0) {
        auto* other = static_cast<CCNode*>(x[j]);
        const bool before = moving->zOrder_ < other->zOrder_ ||
                            (moving->zOrder_ == other->zOrder_ && moving->orderOfArrival_ < other->orderOfArrival_);
        if (!before) break;
        x[j + 1] = x[j];
        --j;
      }
      x[j + 1] = moving;
    }
  }
  isReorderChildDirty_ = false;
}

// ---- drawing -----------------------------------------------------------------

void CCNode::visit() {
  // A hidden node also hides its children and leaves the visit depth unchanged.
  if (!visible_) return;
  ++gVisitDepth;
  matrixPush();
  if (grid_ && grid_->active()) grid_->beforeDraw();
  transform();
  if (children_ && children_->count() > 0) {
    sortAllChildren();
    uint32_t i = 0;
    // Children with negative z first, then the node, then the rest.
    for (; i < children_->count(); ++i) {
      CCNode* child = childAt(children_, i);
      // The first child with z of zero or more ends this loop. i carries over, so the second loop
      // continues from that child.
      if (child->zOrder_ >= 0) break;
      child->visit();
    }
    draw();
    for (; i < children_->count(); ++i) childAt(children_, i)->visit();
  } else {
    draw();
  }
  // Drawn children compare as arrival 0, so later additions sort after them.
  orderOfArrival_ = 0;
  // The grid pass is finished inside the same pushed matrix that the grid started in.
  if (grid_ && grid_->active()) grid_->afterDraw(this);
  matrixPop();
  // Pairs with the increment above, so every visible visit balances the depth.
  visitEnded();
}

void CCNode::transform() {
  kmMat4 m;
  affineTransformToGLMatrix(nodeToParentTransform(), &m);
  // Element 14 of the 4x4 matrix is the z translation, so vertexZ_ moves the node in depth.
  m.mat[14] = vertexZ_;
  matrixMultiply(&m);
  // The camera is applied around the anchor, and skipped while a grid is active.
  if (camera_ && !(grid_ && grid_->active())) {
    const bool translate = !isZero(anchorPointInPoints_);
    if (translate) matrixTranslate(anchorPointInPoints_.x, anchorPointInPoints_.y, 0);
    camera_->locate();
    if (translate) matrixTranslate(-anchorPointInPoints_.x, -anchorPointInPoints_.y, 0);
  }
}

// Applies the transforms from the root down, so the matrix stack ends up holding this node's
// parent-to-world transform.
void CCNode::transformAncestors() {
  if (parent_) {
    parent_->transformAncestors();
    parent_->transform();
  }
}

// Returns the smallest axis-aligned rectangle in parent space that holds the transformed content
// rectangle.
CGRect CCNode::boundingBox() {
  return CGRectApplyAffineTransform(CGRectMake(0, 0, contentSize_.width, contentSize_.height), nodeToParentTransform());
}

// ---- life cycle --------------------------------------------------------------

void CCNode::onEnter() {
  // Children enter before this node resumes and counts as running.
  sendToChildren(children_, &CCNode::onEnter);
  resumeSchedulerAndActions();
  isRunning_ = true;
}

void CCNode::onEnterTransitionDidFinish() {
  sendToChildren(children_, &CCNode::onEnterTransitionDidFinish);
}

void CCNode::onExitTransitionDidStart() {
  sendToChildren(children_, &CCNode::onExitTransitionDidStart);
}

void CCNode::onExit() {
  // The reverse of onEnter: this node pauses and stops running before its children exit.
  pauseSchedulerAndActions();
  isRunning_ = false;
  sendToChildren(children_, &CCNode::onExit);
}

void CCNode::cleanup() {
  stopAllActions();
  unscheduleAllSelectors();
  sendToChildren(children_, &CCNode::cleanup);
}

// ---- actions -----------------------------------------------------------------

CCAction* CCNode::runAction(CCAction* action) {
  // Without an action manager the action is returned unused. A node that is not running adds it
  // paused.
  if (!action || !actionManager_) return action;
  actionManager_->addAction(action, this, !isRunning_);
  return action;
}

void CCNode::stopAllActions() {
  if (actionManager_) actionManager_->removeAllActionsFromTarget(this);
}

void CCNode::stopAction(CCAction* action) {
  if (actionManager_) actionManager_->removeAction(action);
}

void CCNode::stopActionByTag(int tag) {
  if (actionManager_) actionManager_->removeActionByTag(tag, this);
}

CCAction* CCNode::getActionByTag(int tag) const {
  return actionManager_ ? actionManager_->getActionByTag(tag, const_cast<CCNode*>(this)) : nullptr;
}

uint32_t CCNode::numberOfRunningActions() const {
  return actionManager_ ? actionManager_->numberOfRunningActionsInTarget(const_cast<CCNode*>(this)) : 0;
}

// ---- scheduling --------------------------------------------------------------

void CCNode::scheduleUpdate() { scheduleUpdateWithPriority(0); }

void CCNode::scheduleUpdateWithPriority(int priority) {
  // A node that is not running schedules its update paused, and onEnter resumes it.
  if (scheduler_) scheduler_->scheduleUpdateForTarget(this, priority, !isRunning_);
}

void CCNode::unscheduleUpdate() {
  if (scheduler_) scheduler_->unscheduleUpdateForTarget(this);
}

void CCNode::schedule(SelFloat selector) { schedule(selector, 0, CCTimerRepeatForever, 0); }

void CCNode::schedule(SelFloat selector, float interval) { schedule(selector, interval, CCTimerRepeatForever, 0); }

void CCNode::schedule(SelFloat selector, float interval, unsigned repeat, float delay) {
  if (scheduler_) scheduler_->scheduleSelector(selector, this, interval, !isRunning_, repeat, delay);
}

void CCNode::scheduleOnce(SelFloat selector, float delay) { schedule(selector, 0, 0, delay); }

// A null selector is ignored.
void CCNode::unschedule(SelFloat selector) {
  if (selector && scheduler_) scheduler_->unscheduleSelector(selector, this);
}

void CCNode::unscheduleAllSelectors() {
  if (scheduler_) scheduler_->unscheduleAllSelectorsForTarget(this);
}

void CCNode::resumeSchedulerAndActions() {
  if (scheduler_) scheduler_->resumeTarget(this);
  if (actionManager_) actionManager_->resumeTarget(this);
}

void CCNode::pauseSchedulerAndActions() {
  if (scheduler_) scheduler_->pauseTarget(this);
  if (actionManager_) actionManager_->pauseTarget(this);
}

// ---- transforms --------------------------------------------------------------

CGAffineTransform CCNode::nodeToParentTransform() {
  // Rebuilds only when a setter has marked the transform dirty.
  if (!isTransformDirty_) return transform_;

  float x = position_.x, y = position_.y;
  // Adding the anchor here cancels the anchor subtraction below, so position names the node's
  // origin rather than its anchor.
  if (ignoreAnchorPointForPosition_) {
    x += anchorPointInPoints_.x;
    y += anchorPointInPoints_.y;
  }
  float cx = 1, sx = 0, cy = 1, sy = 0;
  if (rotationX_ != 0 || rotationY_ != 0) {
    // The angles are negated, so positive degrees turn the node clockwise in the y-up space.
    const float radX = -rotationX_ * kDegreesToRadians;
    const float radY = -rotationY_ * kDegreesToRadians;
    cx = std::cos(radX);
    sx = std::sin(radX);
    cy = std::cos(radY);
    sy = std::sin(radY);
  }
  const bool needsSkew = skewX_ != 0 || skewY_ != 0;
  const float ax = anchorPointInPoints_.x, ay = anchorPointInPoints_.y;
  // Without skew the anchor offset is folded in directly.
  if (!needsSkew && !isZero(anchorPointInPoints_)) {
    // Moves the anchor back under the position. Example: no rotation, scale 2, anchor (50,20) and
    // position (100,100) give x=0 and y=60, so the anchor maps to (100,100).
    x += cy * -ax * scaleX_ + -sx * -ay * scaleY_;
    y += sy * -ax * scaleX_ + cx * -ay * scaleY_;
  }
  transform_ = CGAffineTransformMake(cy * scaleX_, sy * scaleX_, -sx * scaleY_, cx * scaleY_, x, y);
  if (needsSkew) {
    // The skew applies before the rotation and scale. With skew, the anchor offset is applied
    // afterwards as a translation instead of being folded in.
    const CGAffineTransform skew = CGAffineTransformMake(1, std::tan(skewY_ * kDegreesToRadians),
                                                         std::tan(skewX_ * kDegreesToRadians), 1, 0, 0);
    transform_ = CGAffineTransformConcat(skew, transform_);
    if (!isZero(anchorPointInPoints_)) transform_ = CGAffineTransformTranslate(transform_, -ax, -ay);
  }
  isTransformDirty_ = false;
  return transform_;
}

CGAffineTransform CCNode::parentToNodeTransform() {
  // The inverse is cached under its own dirty flag and recomputed from the forward transform.
  if (isInverseDirty_) {
    inverse_ = CGAffineTransformInvert(nodeToParentTransform());
    isInverseDirty_ = false;
  }
  return inverse_;
}

CGAffineTransform CCNode::nodeToWorldTransform() {
  CGAffineTransform t = nodeToParentTransform();
  // Concatenates from this node outward, so the parent transforms apply after the node's own, up
  // to the root.
  for (CCNode* p = parent_; p; p = p->parent_) t = CGAffineTransformConcat(t, p->nodeToParentTransform());
  return t;
}

// Recomputed and inverted on every call; nothing is cached here.
CGAffineTransform CCNode::worldToNodeTransform() { return CGAffineTransformInvert(nodeToWorldTransform()); }

CGPoint CCNode::convertToNodeSpace(const CGPoint& worldPoint) {
  return applyPrecisely(worldPoint, worldToNodeTransform());
}

CGPoint CCNode::convertToWorldSpace(const CGPoint& nodePoint) {
  return applyPrecisely(nodePoint, nodeToWorldTransform());
}

CGPoint CCNode::convertToNodeSpaceAR(const CGPoint& worldPoint) {
  const CGPoint p = convertToNodeSpace(worldPoint);
  // AR results are relative to the anchor. Example: with the anchor at (50,20) in points, node
  // point (60,30) becomes (10,10).
  return {p.x - anchorPointInPoints_.x, p.y - anchorPointInPoints_.y};
}

CGPoint CCNode::convertToWorldSpaceAR(const CGPoint& nodePoint) {
  return convertToWorldSpace({nodePoint.x + anchorPointInPoints_.x, nodePoint.y + anchorPointInPoints_.y});
}

CGPoint CCNode::convertToWindowSpace(const CGPoint& nodePoint) {
  // Converts to world space first, then into the view's coordinates through the director.
  return CCDirector::sharedDirector()->convertToUI(convertToWorldSpace(nodePoint));
}

CGPoint CCNode::convertTouchToNodeSpace(CCTouch* touch) {
  // A null touch is treated as the view's origin.
  return convertTouchToNodeSpace(touch ? touch->locationInView() : CGPointZero);
}

CGPoint CCNode::convertTouchToNodeSpaceAR(CCTouch* touch) {
  return convertTouchToNodeSpaceAR(touch ? touch->locationInView() : CGPointZero);
}

CGPoint CCNode::convertTouchToNodeSpace(const CGPoint& touchLocationInView) {
  // The touch is converted from view coordinates to GL coordinates, then into this node's space.
  return convertToNodeSpace(CCDirector::sharedDirector()->convertToGL(touchLocationInView));
}

CGPoint CCNode::convertTouchToNodeSpaceAR(const CGPoint& touchLocationInView) {
  return convertToNodeSpaceAR(CCDirector::sharedDirector()->convertToGL(touchLocationInView));
}

}  // namespace cb
