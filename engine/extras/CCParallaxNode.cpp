/*
 * Keeps one record per child, holding a ratio and an offset, in an owned ccArray, and on each
 * visit repositions every recorded child from the node's absolute position so that each child
 * appears to move at its ratio of the node's movement. The four-argument addChild is the only form
 * that registers a child, and removal drops the record before passing on to CCNode. Children are
 * moved again only when the absolute position differs from the last one applied. That value starts
 * at a sentinel, so the first visit normally places them.
 */
#include "engine/extras/CCParallaxNode.h"

namespace cb {

namespace {
// Starting capacity of the record array; objectArrayAppendObjectWithResize grows the array past
// this as children are added.
constexpr uint32_t kInitialRecords = 5;
// No absolute position is likely to be exactly this, so the first visit places the children.
constexpr CGPoint kNeverPlaced{-100, -100};
}  // namespace

CGPointObject* CGPointObject::pointWithCGPoint(const CGPoint& ratio, const CGPoint& offset) {
  return createAutoreleased<CGPointObject>([&](CGPointObject* p) { return p->initWithCGPoint(ratio, offset); });
}

bool CGPointObject::initWithCGPoint(const CGPoint& ratio, const CGPoint& offset) {
  ratio_ = ratio;
  offset_ = offset;
  child_ = nullptr;
  return true;
}

CCParallaxNode* CCParallaxNode::node() { return createAutoreleased<CCParallaxNode>(); }

CCParallaxNode::~CCParallaxNode() {
  if (parallaxArray_) objectArrayFree(parallaxArray_);
}

bool CCParallaxNode::init() {
  if (!CCNode::init()) return false;
  // init can run again on a live node, so any earlier array is freed before a new one replaces it.
  if (parallaxArray_) objectArrayFree(parallaxArray_);
  parallaxArray_ = objectArrayCreate(kInitialRecords);
  lastPosition = kNeverPlaced;
  return true;
}

void CCParallaxNode::addChild(CCNode*, int, int) {}

void CCParallaxNode::addChild(CCNode* child, int z, const CGPoint& ratio, const CGPoint& offset) {
  if (!child || !parallaxArray_) return;
  CGPointObject* record = CGPointObject::pointWithCGPoint(ratio, offset);
  record->setChild(child);
  objectArrayAppendObjectWithResize(parallaxArray_, record);
  // The child starts at its ratio share of this node's own position plus its offset, and visit
  // corrects this using the absolute position. Example: position (100, 0), ratio (0.5, 1) and
  // offset (10, 20) give (60, 20).
  child->setPosition(CGPointMake(position_.x * ratio.x + offset.x, position_.y * ratio.y + offset.y));
  // This form has no tag argument, so the child keeps the tag it already has.
  CCNode::addChild(child, z, child->tag());
}

void CCParallaxNode::removeChild(CCNode* child, bool cleanup) {
  if (parallaxArray_) {
    for (uint32_t i = 0; i < parallaxArray_->count; ++i) {
      auto* record = static_cast<CGPointObject*>(parallaxArray_->elements[i]);
      // Only the first record for the child is removed; the break also stops the loop from reading
      // at an index whose contents have just shifted.
      if (record->child() == child) {
        objectArrayRemoveObjectAtIndex(parallaxArray_, i);
        break;
      }
    }
  }
  CCNode::removeChild(child, cleanup);
}

void CCParallaxNode::removeAllChildrenWithCleanup(bool cleanup) {
  if (parallaxArray_) objectArrayRemoveAllObjects(parallaxArray_);
  CCNode::removeAllChildrenWithCleanup(cleanup);
}

CGPoint CCParallaxNode::absolutePosition_() {
  CGPoint ret = position_;
  // Only raw positions are summed, so the scale and rotation of ancestors play no part in the
  // result.
  for (CCNode* node = parent_; node; node = node->parent()) {
    ret.x += node->position().x;
    ret.y += node->position().y;
  }
  return ret;
}

void CCParallaxNode::visit() {
  const CGPoint pos = absolutePosition_();
  if (parallaxArray_ && (pos.x != lastPosition.x || pos.y != lastPosition.y)) {
    for (Object* element : CCArrayRange{parallaxArray_}) {
      auto* record = static_cast<CGPointObject*>(element);
      // -pos cancels the node's own movement; the ratio brings back its share.
      const float x = -pos.x + pos.x * record->ratio().x + record->offset().x;
      const float y = -pos.y + pos.y * record->ratio().y + record->offset().y;
      // Example: an absolute x of 200 with ratio 0.5 and offset 0 gives -200 + 100 = -100, so on
      // screen the child has moved 100 while the node moved 200.
      if (record->child()) record->child()->setPosition(CGPointMake(x, y));
    }
    // Remembered so that children are repositioned only after the absolute position changes again.
    lastPosition = pos;
  }
  CCNode::visit();
}

}  // namespace cb
