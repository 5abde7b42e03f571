// A node whose children move at their own rates when it (or an ancestor)
// moves: each child has a ratio per axis and an offset.
#pragma once

#include "engine/base/CCArray.h"
#include "engine/scene/CCNode.h"

namespace cb {

// One child's parallax record; the child is not retained.
class CGPointObject : public Object {
  CB_OBJECT(CGPointObject)
 public:
  static CGPointObject* pointWithCGPoint(const CGPoint& ratio, const CGPoint& offset);
  bool initWithCGPoint(const CGPoint& ratio, const CGPoint& offset);

  CGPoint ratio() const { return ratio_; }
  void setRatio(const CGPoint& ratio) { ratio_ = ratio; }
  CGPoint offset() const { return offset_; }
  void setOffset(const CGPoint& offset) { offset_ = offset; }
  CCNode* child() const { return child_; }
  void setChild(CCNode* child) { child_ = child; }

 private:
  CGPoint ratio_;
  CGPoint offset_;
  CCNode* child_ = nullptr;
};

class CCParallaxNode : public CCNode {
  CB_OBJECT(CCParallaxNode)
 public:
  static CCParallaxNode* node();

  ~CCParallaxNode() override;
  bool init() override;

  // Children come in only with a ratio and an offset: the plain forms add nothing.
  using CCNode::addChild;
  void addChild(CCNode* child, int z, int tag) override;
  void addChild(CCNode* child, int z, const CGPoint& ratio, const CGPoint& offset);
  void removeChild(CCNode* child, bool cleanup) override;
  void removeAllChildrenWithCleanup(bool cleanup) override;
  void visit() override;

  // The node's position plus those of all its ancestors.
  CGPoint absolutePosition_();
  ccArray* parallaxArray() const { return parallaxArray_; }
  void setParallaxArray(ccArray* array) { parallaxArray_ = array; }

 private:
  ccArray* parallaxArray_ = nullptr;  // owned
  CGPoint lastPosition;
};

}  // namespace cb
