// Small 2D point functions used throughout the engine and the game.
#pragma once

#include "platform/foundation/Geometry.h"

namespace cb {

float pointLength(const CGPoint& v);
float pointDistance(const CGPoint& a, const CGPoint& b);
CGPoint pointNormalize(const CGPoint& v);
float pointToAngle(const CGPoint& v);  // radians
CGPoint pointLerp(const CGPoint& a, const CGPoint& b, float t);
// The value clamped to [min(a, b), max(a, b)].
float clampFloat(float value, float a, float b);
CGPoint pointClamp(const CGPoint& p, const CGPoint& lo, const CGPoint& hi);
CGPoint pointCompMult(const CGPoint& a, const CGPoint& b);
// Counter-clockwise by `angle` radians about `pivot`.
CGPoint pointRotateByAngle(const CGPoint& v, const CGPoint& pivot, float angle);
// Lines A-B and C-D: the intersection is A + s (B - A) = C + t (D - C).
// False for a degenerate line (outputs untouched) or parallel lines; lines
// lying on each other answer true with the undivided s and t.
bool pointLineIntersect(const CGPoint& A, const CGPoint& B, const CGPoint& C, const CGPoint& D, float* s,
                        float* t);

}  // namespace cb
