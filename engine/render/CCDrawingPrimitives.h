// Immediate drawing of lines and polygon outlines in one global colour, from
// inside a node's draw (debug shapes).
#pragma once

#include "platform/foundation/Geometry.h"

namespace cb {

void drawPrimitivesInit();
void drawLine(const CGPoint& origin, const CGPoint& destination);
void drawPoly(const CGPoint* points, unsigned count, bool closed);
void drawColor4B(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
// The colour the next line or polygon is drawn in (tests).
void drawCurrentColor(float out[4]);

}  // namespace cb
