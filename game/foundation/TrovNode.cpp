/*
 * Implements the debug overlay's drawing calls, the touch registration shared by TrovLayer,
 * TrovLayerColor and TrovSprite, and those classes' enter and exit hooks. Each hook runs
 * TrovTouchState's enter before the inherited onEnter and its leave before the inherited onExit or
 * cleanup. Leave clears the enable flags, so a cleanup after onExit removes nothing twice. A node
 * registers again on a later entry only if enableTouchOnEnter is called again.
 */
#include "game/foundation/TrovNode.h"

#include "engine/scene/CCDirector.h"
#include "engine/gl/CCGLView.h"
#include "engine/touch/CCTouchDispatcher.h"
#include "engine/render/CCDrawingPrimitives.h"
#include "platform/gl/GL.h"

namespace cb {

// ---- the overlay ------------------------------------------------------------

void TrovDebugDraw::draw() {
  CCLayer::draw();
  // The delegate draws after the layer's own drawing; with a null delegate nothing more is drawn.
  if (delegate_) delegate_->drawFromTrovDebugDraw(this);
}

void TrovDebugDraw::drawRectPoly(const CGRect& r) {
  CGPoint corners[4] = {
      CGPointMake(CGRectGetMinX(r), CGRectGetMinY(r)),
      CGPointMake(CGRectGetMinX(r), CGRectGetMaxY(r)),
      CGPointMake(CGRectGetMaxX(r), CGRectGetMaxY(r)),
      CGPointMake(CGRectGetMaxX(r), CGRectGetMinY(r)),
  };
  // true closes the outline back to the first corner.
  drawPoly(corners, 4, true);
}

void TrovDebugDraw::drawLinePoly(const CGPoint& src, const CGPoint& dst) { drawLine(src, dst); }

void TrovDebugDraw::setLineWidth(float width) { glLineWidth(width); }

void TrovDebugDraw::setColor(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
  drawColor4B(r, g, b, a);
}

// ---- shared pieces ----------------------------------------------------------

namespace detail {

namespace {
CCGLView* directorView() { return CCDirector::sharedDirector()->view(); }
}  // namespace

void TrovTouchState::enter(CCTargetedTouchDelegate* delegate) {
  if (mIsTouchEnabledOnEnter)
    CCDirector::sharedDirector()->touchDispatcher()->addTargetedDelegate(delegate, mTouchPriority, true);
  if (mIsMultiTouchEnabledOnEnter)
    if (CCGLView* view = directorView()) view->setMultipleTouchEnabled(true);
}

bool TrovTouchState::leave(Object* delegate) {
  // Read before the flag is cleared below, so the caller learns whether a removal happened.
  bool wasRegistered = mIsTouchEnabledOnEnter;
  if (mIsTouchEnabledOnEnter) {
    CCDirector::sharedDirector()->touchDispatcher()->removeDelegate(delegate);
    mIsTouchEnabledOnEnter = false;
  }
  if (mIsMultiTouchEnabledOnEnter) {
    if (CCGLView* view = directorView()) view->setMultipleTouchEnabled(false);
    mIsMultiTouchEnabledOnEnter = false;
  }
  return wasRegistered;
}

CGPoint locationPointAtTouch(CCTouch* touch) {
  return CCDirector::sharedDirector()->convertToGL(touch->locationInView());
}

CGPoint movedPointAtTouch(CCTouch* touch) {
  CCDirector* d = CCDirector::sharedDirector();
  CGPoint now = d->convertToGL(touch->locationInView());
  CGPoint before = d->convertToGL(touch->previousLocationInView());
  // Both points are converted to GL coordinates first: now (110, 50) and before (100, 52) give
  // (10, -2).
  return CGPointMake(now.x - before.x, now.y - before.y);
}

void addDebugDraw(CCNode* node, TrovDebugDrawDelegate* delegate) {
  TrovDebugDraw* overlay = TrovDebugDraw::node();
  // If the overlay cannot be made, the node simply has none.
  if (!overlay) return;
  overlay->setDelegate(delegate);
  node->addChild(overlay, TrovDebugDraw::kZOrder);
}

}  // namespace detail

// ---- layers -----------------------------------------------------------------

void TrovLayer::onEnter() {
  // The stored flag decides whether the layer's standard touch flag is turned on too.
  bool touch = touch_.mIsTouchEnabledOnEnter;
  touch_.enter(this);
  // Not running yet: this only stores the flag, and the inherited onEnter
  // registers the layer once more as a standard handler.
  if (touch) setIsTouchEnabled(true);
  CCLayer::onEnter();
}

void TrovLayer::onExit() {
  // The layer's own flag is turned off only when leave found the layer registered.
  if (touch_.leave(this)) setIsTouchEnabled(false);
  CCLayer::onExit();
}

void TrovLayer::cleanup() {
  if (touch_.leave(this)) setIsTouchEnabled(false);
  CCLayer::cleanup();
}

void TrovLayerColor::onEnter() {
  bool touch = touch_.mIsTouchEnabledOnEnter;
  touch_.enter(this);
  if (touch) setIsTouchEnabled(true);
  CCLayerColor::onEnter();
}

void TrovLayerColor::onExit() {
  if (touch_.leave(this)) setIsTouchEnabled(false);
  CCLayerColor::onExit();
}

void TrovLayerColor::cleanup() {
  if (touch_.leave(this)) setIsTouchEnabled(false);
  CCLayerColor::cleanup();
}

void TrovLayerColor::drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) {
  TrovDebugDraw::setLineWidth(1);
  TrovDebugDraw::setColor(255, 0, 255, 255);
  // With the layer at (100, 50) the square spans (98, 48) to (102, 52).
  debugDraw->drawRectPoly(CGRectMake(position().x - 2, position().y - 2, 4, 4));
}

// ---- sprite -----------------------------------------------------------------

void TrovSprite::onEnter() {
  // The sprite has no standard touch flag, so only the targeted registration is made.
  touch_.enter(this);
  CCSprite::onEnter();
}

void TrovSprite::onExit() {
  touch_.leave(this);
  CCSprite::onExit();
}

void TrovSprite::cleanup() {
  touch_.leave(this);
  CCSprite::cleanup();
}

// false leaves the touch unclaimed, so the dispatcher offers it to other handlers.
bool TrovSprite::ccTouchBegan(CCTouch*, CCTouchEvent*) { return false; }

}  // namespace cb
