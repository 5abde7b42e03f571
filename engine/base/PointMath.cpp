/*
 * Free 2D vector helpers on CGPoint in single precision. Lengths, interpolation, clamping and
 * rotation are direct formulas, and the line intersection solves both parametric equations with 2D
 * cross products.
 */
#include "engine/base/PointMath.h"

#include <algorithm>
#include <cmath>

namespace cb {

float pointLength(const CGPoint& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

float pointDistance(const CGPoint& a, const CGPoint& b) { return pointLength({a.x - b.x, a.y - b.y}); }

CGPoint pointNormalize(const CGPoint& v) {
  // A zero-length vector gives an infinite inverse here, so the result components come out as NaN.
  const float inv = 1.0f / pointLength(v);
  return {v.x * inv, v.y * inv};
}

float pointToAngle(const CGPoint& v) { return std::atan2(v.y, v.x); }

CGPoint pointLerp(const CGPoint& a, const CGPoint& b, float t) {
  return {a.x * (1.0f - t) + b.x * t, a.y * (1.0f - t) + b.y * t};
}

float clampFloat(float value, float a, float b) {
  // Swapping lets the bounds come in either order: clampFloat(12, 10, 0) clamps to [0, 10] and
  // returns 10.
  if (a > b) std::swap(a, b);
  return value < a ? a : (value < b ? value : b);
}

CGPoint pointClamp(const CGPoint& p, const CGPoint& lo, const CGPoint& hi) {
  return {clampFloat(p.x, lo.x, hi.x), clampFloat(p.y, lo.y, hi.y)};
}

CGPoint pointCompMult(const CGPoint& a, const CGPoint& b) { return {a.x * b.x, a.y * b.y}; }

CGPoint pointRotateByAngle(const CGPoint& v, const CGPoint& pivot, float angle) {
  const float dx = v.x - pivot.x, dy = v.y - pivot.y;
  const float c = std::cos(angle), s = std::sin(angle);
  // Standard rotation matrix applied to the offset from the pivot; the pivot is then added back.
  return {pivot.x + (dx * c - dy * s), pivot.y + (dx * s + dy * c)};
}

bool pointLineIntersect(const CGPoint& A, const CGPoint& B, const CGPoint& C, const CGPoint& D, float* s,
                        float* t) {
  if ((A.x == B.x && A.y == B.y) || (C.x == D.x && C.y == D.y)) return false;
  const float BAx = B.x - A.x, BAy = B.y - A.y;
  const float DCx = D.x - C.x, DCy = D.y - C.y;
  const float ACx = A.x - C.x, ACy = A.y - C.y;
  // The cross product of the two direction vectors, zero exactly when the lines are parallel. For
  // A(0,0) B(2,0) C(1,-1) D(1,1): denom = 4, s and t numerators are 2, so s = t = 0.5 and both
  // lines meet at (1,0).
  const float denom = DCy * BAx - DCx * BAy;
  *s = DCx * ACy - DCy * ACx;
  *t = BAx * ACy - BAy * ACx;
  if (denom == 0) return *s == 0 || *t == 0;
  *s = *s / denom;
  *t = *t / denom;
  return true;
}

}  // namespace cb
