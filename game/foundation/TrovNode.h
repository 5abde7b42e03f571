// The game's four base node kinds: each adds touch registration that follows
// the node into and out of the running scene, touch positions in the
// engine's coordinates, and an optional debug overlay the node draws into.
#pragma once

#include "engine/scene/CCLayer.h"
#include "engine/scene/CCNode.h"
#include "engine/touch/CCTouchDelegateProtocol.h"
#include "engine/render/CCSprite.h"

namespace cb {

class TrovDebugDraw;

class TrovDebugDrawDelegate {
 public:
  virtual ~TrovDebugDrawDelegate() = default;
  virtual void drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) = 0;
};

// The overlay: a child at z 1000 of the node it draws for, so it draws in the
// node's coordinates after its ordinary children.
class TrovDebugDraw : public CCLayer {
  CB_OBJECT(TrovDebugDraw)
 public:
  static constexpr int kZOrder = 1000;
  static TrovDebugDraw* node() { return createAutoreleased<TrovDebugDraw>(); }
  ~TrovDebugDraw() override { delegate_ = nullptr; }

  TrovDebugDrawDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovDebugDrawDelegate* delegate) { delegate_ = delegate; }

  void draw() override;
  // Corners (min x, min y), (min x, max y), (max x, max y), (max x, min y).
  void drawRectPoly(const CGRect& rect);
  void drawLinePoly(const CGPoint& src, const CGPoint& dst);
  // Drawing state the delegates set before they draw.
  static void setLineWidth(float width);
  static void setColor(unsigned char r, unsigned char g, unsigned char b, unsigned char a);

 private:
  TrovDebugDrawDelegate* delegate_ = nullptr;  // not retained: it is our parent
};

// What TrovLayer, TrovLayerColor and TrovSprite share.
namespace detail {

struct TrovTouchState {
  bool mIsTouchBlocked = false;
  bool mIsTouchEnabledOnEnter = false;
  bool mIsMultiTouchEnabledOnEnter = false;
  // The dispatcher's order: lower values are asked first.
  int mTouchPriority = 0;

  // Registration before the inherited onEnter.
  void enter(CCTargetedTouchDelegate* delegate);
  // Removal before the inherited onExit or cleanup; true when the node was
  // registered (the layers then clear their own flag).
  bool leave(Object* delegate);
};

CGPoint locationPointAtTouch(CCTouch* touch);
CGPoint movedPointAtTouch(CCTouch* touch);
void addDebugDraw(CCNode* node, TrovDebugDrawDelegate* delegate);

}  // namespace detail

#define CB_TROV_TOUCH_MEMBERS                                                            \
 public:                                                                                 \
  void enableTouchOnEnter() { touch_.mIsTouchEnabledOnEnter = true; }                    \
  void enableMultiTouchOnEnter() { touch_.mIsMultiTouchEnabledOnEnter = true; }          \
  /* Before onEnter: asked for touches before nodes of a higher value. */                \
  void setTouchPriority(int priority) { touch_.mTouchPriority = priority; }              \
  bool mIsTouchBlocked() const { return touch_.mIsTouchBlocked; }                        \
  void setMIsTouchBlocked(bool blocked) { touch_.mIsTouchBlocked = blocked; }            \
  bool isTouchEnabledOnEnter() const { return touch_.mIsTouchEnabledOnEnter; }           \
  bool isMultiTouchEnabledOnEnter() const { return touch_.mIsMultiTouchEnabledOnEnter; } \
  CGPoint locationPointAtTouch(CCTouch* t) { return detail::locationPointAtTouch(t); }   \
  CGPoint myPointAtLocationPoint(const CGPoint& p) const {                               \
    return CGPointMake(p.x - position().x, p.y - position().y);                          \
  }                                                                                      \
  CGPoint movedPointAtTouch(CCTouch* t) { return detail::movedPointAtTouch(t); }         \
  void addDebugDraw() { detail::addDebugDraw(this, this); }                              \
                                                                                         \
 protected:                                                                              \
  detail::TrovTouchState touch_;                                                         \
                                                                                         \
 private:

class TrovNode : public CCNode, public TrovDebugDrawDelegate {
  CB_OBJECT(TrovNode)
 public:
  static TrovNode* node() { return createAutoreleased<TrovNode>(); }
  void addDebugDraw() { detail::addDebugDraw(this, this); }
  void drawFromTrovDebugDraw(TrovDebugDraw*) override {}
};

class TrovLayer : public CCLayer, public TrovDebugDrawDelegate {
  CB_OBJECT(TrovLayer)
  CB_TROV_TOUCH_MEMBERS
 public:
  static TrovLayer* node() { return createAutoreleased<TrovLayer>(); }
  void onEnter() override;
  void onExit() override;
  void cleanup() override;
  void drawFromTrovDebugDraw(TrovDebugDraw*) override {}
  int implementedTargetedTouchSelectors() const override { return kCCTouchSelectorAllBits; }
};

class TrovLayerColor : public CCLayerColor, public TrovDebugDrawDelegate {
  CB_OBJECT(TrovLayerColor)
  CB_TROV_TOUCH_MEMBERS
 public:
  static TrovLayerColor* node() { return createAutoreleased<TrovLayerColor>(); }
  void onEnter() override;
  void onExit() override;
  void cleanup() override;
  // A 4 x 4 magenta square around the layer's position.
  void drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) override;
  int implementedTargetedTouchSelectors() const override { return kCCTouchSelectorAllBits; }
};

class TrovSprite : public CCSprite, public CCTargetedTouchDelegate, public TrovDebugDrawDelegate {
  CB_OBJECT(TrovSprite)
  CB_TROV_TOUCH_MEMBERS
 public:
  static TrovSprite* node() { return createAutoreleased<TrovSprite>(); }
  void onEnter() override;
  void onExit() override;
  void cleanup() override;
  // A plain game sprite claims no touch; touchable subclasses override it.
  bool ccTouchBegan(CCTouch* touch, CCTouchEvent* event) override;
  int implementedTargetedTouchSelectors() const override { return kCCTouchSelectorAllBits; }
  void drawFromTrovDebugDraw(TrovDebugDraw*) override {}
};

}  // namespace cb
