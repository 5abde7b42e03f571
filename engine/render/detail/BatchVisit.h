// The visit of a node whose children reach the screen only through its own
// draw (sprite and particle batch nodes): grid hooks around the node's
// transform and draw, and no visit of the children one by one.
#pragma once

#include "engine/scene/CCNodeGrid.h"
#include "engine/scene/CCNode.h"
#include "engine/gl/MatrixStack.h"

namespace cb::detail {

// `beforeTransform` runs between the grid's set-up and the node's transform.
template <class F>
void visitAsOneDraw(CCNode* node, F&& beforeTransform) {
  if (!node->visible()) return;
  matrixPush();
  CCNodeGrid* grid = node->grid();
  const bool gridActive = grid && grid->active();
  if (gridActive) {
    grid->beforeDraw();
    node->transformAncestors();
  }
  beforeTransform();
  node->transform();
  node->draw();
  if (gridActive) grid->afterDraw(node);
  matrixPop();
}

}  // namespace cb::detail
