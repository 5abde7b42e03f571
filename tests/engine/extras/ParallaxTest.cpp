/*
 * Checks the parallax node, which keeps a ratio and offset for each child added with them and
 * repositions those children when visited. Rig stacks root, holder and the parallax node, with
 * children at ratios 0, (0.5, 0.25) and 1. The rows run in order on one rig, so each visit follows
 * the position the previous row left.
 */
#include <gtest/gtest.h>

#include "engine/extras/CCParallaxNode.h"

using namespace cb;

namespace {

struct Rig {
  CCNode* root = CCNode::node();
  CCNode* holder = CCNode::node();
  CCParallaxNode* parallax = CCParallaxNode::node();
  CCNode* still = CCNode::node();
  CCNode* half = CCNode::node();
  CCNode* follower = CCNode::node();
  Rig() {
    root->addChild(holder);
    holder->addChild(parallax);
    parallax->addChild(still, 0, CGPointMake(0, 0), CGPointMake(10, 20));
    parallax->addChild(half, 1, CGPointMake(0.5f, 0.25f), CGPointMake(0, 0));
    parallax->addChild(follower, 2, CGPointMake(1, 1), CGPointMake(5, 5));
  }
};

TEST(ParallaxNode, ChildrenMoveAtTheirRates) {
  Rig rig;
  struct Row {
    CGPoint holder, node;
    CGPoint still, half, follower;  // local positions after a visit
  };
  const Row rows[] = {
      {{0, 0}, {0, 0}, {10, 20}, {0, 0}, {5, 5}},
      {{0, 0}, {100, 40}, {-90, -20}, {-50, -30}, {5, 5}},
      // Moving an ancestor counts as well.
      {{30, 0}, {100, 40}, {-120, -20}, {-65, -30}, {5, 5}},
      {{-100, 0}, {0, -100}, {110, 120}, {50, 75}, {5, 5}},
  };
  // On a visit each child lands at offset + p * (ratio - 1), where p is the node's position summed
  // with its ancestors'. For p = (100, 40), still gets 10 - 100 = -90, and half gets 100 * -0.5 =
  // -50 and 40 * -0.75 = -30. The last row sums to (-100, -100), where a first visit leaves
  // children alone. It still moves them because the row before left (130, 40).
  for (const Row& row : rows) {
    rig.holder->setPosition(row.holder);
    rig.parallax->setPosition(row.node);
    rig.parallax->visit();
    SCOPED_TRACE(row.node.x);
    EXPECT_EQ(rig.still->position(), row.still);
    EXPECT_EQ(rig.half->position(), row.half);
    EXPECT_EQ(rig.follower->position(), row.follower);
    // A still child keeps its place in the root's coordinates.
    const CGPoint inRoot = rig.still->convertToWorldSpace(CGPointMake(0, 0));
    // The holder, the node and the child's own offset - p add up to the offset alone.
    EXPECT_EQ(inRoot, CGPointMake(10, 20));
  }
}

TEST(ParallaxNode, AddingPlacesFromTheNodesOwnPositionAndPlainAddsAreIgnored) {
  CCParallaxNode* parallax = CCParallaxNode::node();
  parallax->setPosition(CGPointMake(10, 10));
  CCNode* child = CCNode::node();
  child->setTag(7);
  parallax->addChild(child, 3, CGPointMake(2, 0.5f), CGPointMake(1, 1));
  // Adding places the child at offset + the node's position * ratio: 1 + 10 * 2 = 21 and 1 + 10 *
  // 0.5 = 6.
  EXPECT_EQ(child->position(), CGPointMake(21, 6));
  EXPECT_EQ(child->zOrder(), 3);
  EXPECT_EQ(parallax->getChildByTag(7), child);
  // Adds without a ratio and offset are ignored, so both lists keep one entry.
  parallax->addChild(CCNode::node());
  parallax->addChild(CCNode::node(), 1);
  EXPECT_EQ(parallax->children()->count(), 1u);
  EXPECT_EQ(parallax->parallaxArray()->count, 1u);
  // removeChild drops the child from both the children and parallaxArray.
  parallax->removeChild(child, true);
  EXPECT_EQ(parallax->parallaxArray()->count, 0u);
  EXPECT_EQ(parallax->children()->count(), 0u);
}

TEST(ParallaxNode, TheFirstVisitPlacesUnlessAtTheSentinel) {
  CCParallaxNode* parallax = CCParallaxNode::node();
  CCNode* child = CCNode::node();
  parallax->addChild(child, 0, CGPointMake(0, 0), CGPointMake(0, 0));
  // (-100, -100) matches the sentinel the node starts from. The first visit therefore sees no move
  // and leaves the child where it was set.
  parallax->setPosition(CGPointMake(-100, -100));
  child->setPosition(CGPointMake(1, 2));
  parallax->visit();
  EXPECT_EQ(child->position(), CGPointMake(1, 2));
  // removeAllChildrenWithCleanup also empties parallaxArray.
  parallax->removeAllChildrenWithCleanup(true);
  EXPECT_EQ(parallax->parallaxArray()->count, 0u);
}

}  // namespace
