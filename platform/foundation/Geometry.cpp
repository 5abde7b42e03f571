/*
 * Implements the rectangle, affine-transform and brace-string helpers declared in the header, all
 * on 32-bit floats. Rectangle queries go through the Min/Max getters, so a rectangle with negative
 * width or height acts as its standardized form, and union, intersection and inset build on those.
 * Transforms are six-value matrices combined by CGAffineTransformConcat; applying one to a
 * rectangle maps its four corners and takes their bounds. String forms are written with %g inside
 * braces and read back by a scanner that skips braces, commas and whitespace and takes numbers in
 * order.
 */
#include "platform/foundation/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace cb {

// With a negative width the origin is the right edge: origin.x 10 and width -4 give MinX 6 and
// MaxX 10.
float CGRectGetMinX(const CGRect& r) { return std::min(r.origin.x, r.origin.x + r.size.width); }
float CGRectGetMaxX(const CGRect& r) { return std::max(r.origin.x, r.origin.x + r.size.width); }
// Uses the signed width, which still lands on the centre: origin.x 10 and width -4 give 8.
float CGRectGetMidX(const CGRect& r) { return r.origin.x + r.size.width / 2; }
float CGRectGetMinY(const CGRect& r) { return std::min(r.origin.y, r.origin.y + r.size.height); }
float CGRectGetMaxY(const CGRect& r) { return std::max(r.origin.y, r.origin.y + r.size.height); }
float CGRectGetMidY(const CGRect& r) { return r.origin.y + r.size.height / 2; }
float CGRectGetWidth(const CGRect& r) { return std::fabs(r.size.width); }
float CGRectGetHeight(const CGRect& r) { return std::fabs(r.size.height); }

// Example: {10, 0, -4, 3} becomes {6, 0, 4, 3}; a rectangle with positive sizes comes back equal.
CGRect CGRectStandardize(const CGRect& r) {
  return CGRectMake(CGRectGetMinX(r), CGRectGetMinY(r), CGRectGetWidth(r), CGRectGetHeight(r));
}

// Only exact zeros count, so a rectangle with a negative size is not empty.
bool CGRectIsEmpty(const CGRect& r) { return r.size.width == 0 || r.size.height == 0; }

// Half-open: the min edges are inside and the max edges are not, so {0,0,10,10} contains (0,0) but
// not (10,5).
bool CGRectContainsPoint(const CGRect& r, const CGPoint& p) {
  return p.x >= CGRectGetMinX(r) && p.x < CGRectGetMaxX(r) && p.y >= CGRectGetMinY(r) &&
         p.y < CGRectGetMaxY(r);
}

// Strict comparisons mean rectangles that only share an edge do not intersect: {0,0,10,10} and
// {10,0,5,5} give false.
bool CGRectIntersectsRect(const CGRect& a, const CGRect& b) {
  if (CGRectIsEmpty(a) || CGRectIsEmpty(b)) return false;
  return CGRectGetMinX(a) < CGRectGetMaxX(b) && CGRectGetMinX(b) < CGRectGetMaxX(a) &&
         CGRectGetMinY(a) < CGRectGetMaxY(b) && CGRectGetMinY(b) < CGRectGetMaxY(a);
}

// An empty side is dropped, so the result is the other rectangle, standardized; otherwise it is
// the bounding box, e.g. {0,0,10,10} and {5,5,10,10} give {0,0,15,15}.
CGRect CGRectUnion(const CGRect& a, const CGRect& b) {
  if (CGRectIsEmpty(a)) return CGRectStandardize(b);
  if (CGRectIsEmpty(b)) return CGRectStandardize(a);
  float x0 = std::min(CGRectGetMinX(a), CGRectGetMinX(b));
  float y0 = std::min(CGRectGetMinY(a), CGRectGetMinY(b));
  float x1 = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b));
  float y1 = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// Non-overlapping or empty inputs give CGRectZero; {0,0,10,10} and {5,5,10,10} give {5,5,5,5}.
CGRect CGRectIntersection(const CGRect& a, const CGRect& b) {
  if (!CGRectIntersectsRect(a, b)) return CGRectZero;
  float x0 = std::max(CGRectGetMinX(a), CGRectGetMinX(b));
  float y0 = std::max(CGRectGetMinY(a), CGRectGetMinY(b));
  float x1 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b));
  float y1 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// Moves the origin only; the size keeps its sign.
CGRect CGRectOffset(const CGRect& r, float dx, float dy) {
  return CGRectMake(r.origin.x + dx, r.origin.y + dy, r.size.width, r.size.height);
}

// Works on the standardized rectangle and moves each side inward: {0,0,10,10} inset by 2 and 1
// gives {2,1,6,8}. Negative amounts grow it, and an inset beyond half the size leaves a negative
// width or height.
CGRect CGRectInset(const CGRect& r, float dx, float dy) {
  CGRect s = CGRectStandardize(r);
  return CGRectMake(s.origin.x + dx, s.origin.y + dy, s.size.width - 2 * dx, s.size.height - 2 * dy);
}

// Exact float comparison, so a composed transform carrying rounding error is not the identity.
bool CGAffineTransformIsIdentity(const CGAffineTransform& t) { return t == CGAffineTransformIdentity; }

CGAffineTransform CGAffineTransformMakeTranslation(float tx, float ty) { return {1, 0, 0, 1, tx, ty}; }
CGAffineTransform CGAffineTransformMakeScale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
// With x' = a x + c y this turns (1, 0) into (cos, sin), a counterclockwise turn when y points up.
CGAffineTransform CGAffineTransformMakeRotation(float radians) {
  float c = std::cos(radians), s = std::sin(radians);
  return {c, s, -s, c, 0, 0};
}

// Applies t1 first, then t2: translating by (1,0) then scaling by 2 maps (0,0) to (2,0), while the
// other order gives (1,0).
CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2) {
  return {t1.a * t2.a + t1.b * t2.c,
          t1.a * t2.b + t1.b * t2.d,
          t1.c * t2.a + t1.d * t2.c,
          t1.c * t2.b + t1.d * t2.d,
          t1.tx * t2.a + t1.ty * t2.c + t2.tx,
          t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

// The new step runs before t: translating a scale-by-2 transform by (1,0) maps (0,0) to (2,0).
CGAffineTransform CGAffineTransformTranslate(const CGAffineTransform& t, float tx, float ty) {
  return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}
CGAffineTransform CGAffineTransformScale(const CGAffineTransform& t, float sx, float sy) {
  return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}
CGAffineTransform CGAffineTransformRotate(const CGAffineTransform& t, float radians) {
  return CGAffineTransformConcat(CGAffineTransformMakeRotation(radians), t);
}

// Scale 2 with tx 4 (determinant 4) inverts to scale 0.5 with tx -2.
CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t) {
  float det = t.a * t.d - t.b * t.c;
  if (det == 0) return t;
  float inv = 1.0f / det;
  return {inv * t.d,
          -inv * t.b,
          -inv * t.c,
          inv * t.a,
          inv * (t.c * t.ty - t.d * t.tx),
          inv * (t.b * t.tx - t.a * t.ty)};
}

CGPoint CGPointApplyAffineTransform(const CGPoint& p, const CGAffineTransform& t) {
  return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

// Sizes ignore tx and ty because they are differences of points; a rotation can leave width or
// height negative.
CGSize CGSizeApplyAffineTransform(const CGSize& s, const CGAffineTransform& t) {
  return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}

// Mapping all four corners keeps the result a true bound under rotation: {0,0,2,1} turned 90
// degrees gives about {-1,0,1,2}.
CGRect CGRectApplyAffineTransform(const CGRect& r, const CGAffineTransform& t) {
  float top = CGRectGetMinY(r), left = CGRectGetMinX(r);
  float right = CGRectGetMaxX(r), bottom = CGRectGetMaxY(r);
  CGPoint p[4] = {CGPointApplyAffineTransform({left, top}, t), CGPointApplyAffineTransform({right, top}, t),
                  CGPointApplyAffineTransform({left, bottom}, t),
                  CGPointApplyAffineTransform({right, bottom}, t)};
  float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
  for (const CGPoint& q : p) {
    minX = std::min(minX, q.x);
    maxX = std::max(maxX, q.x);
    minY = std::min(minY, q.y);
    maxY = std::max(maxY, q.y);
  }
  return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

namespace {

// %g keeps six significant digits, so 1234567 prints as 1.23457e+06 and reads back as 1234570.
std::string fmt(float v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

// Reads the numbers of a brace form in order, ignoring the braces and commas.
// Returns how many were read (at most `want`); stops at the first token that is
// not a number.
int readNumbers(std::string_view s, float* out, int want) {
  // Copied so strtod has a terminating NUL to stop at, which a string_view need not have.
  std::string text(s);
  const char* p = text.c_str();
  int n = 0;
  while (*p && n < want) {
    while (*p == '{' || *p == '}' || *p == ',' || *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (!*p) break;
    char* end = nullptr;
    double v = std::strtod(p, &end);
    // strtod consumed nothing, so the token is not a number and scanning stops.
    if (end == p) break;
    out[n++] = static_cast<float>(v);
    p = end;
  }
  return n;
}

}  // namespace

namespace {

// "{a, b}", appended in place: chains of operator+ on temporaries trip a
// false -Wrestrict in optimised GCC 12 builds.
std::string braced(const std::string& a, const std::string& b) {
  std::string out;
  out.reserve(a.size() + b.size() + 4);
  out += '{';
  out += a;
  out += ", ";
  out += b;
  out += '}';
  return out;
}

}  // namespace

std::string stringFromCGPoint(const CGPoint& p) { return braced(fmt(p.x), fmt(p.y)); }
std::string stringFromCGSize(const CGSize& s) { return braced(fmt(s.width), fmt(s.height)); }
// Nests the two forms: {0,0,10,20} prints as {{0, 0}, {10, 20}}.
std::string stringFromCGRect(const CGRect& r) { return braced(stringFromCGPoint(r.origin), stringFromCGSize(r.size)); }

CGPoint CGPointFromString(std::string_view s) {
  float v[2] = {0, 0};
  // Fewer than two numbers give the zero point; numbers after the second are ignored.
  if (readNumbers(s, v, 2) != 2) return CGPointZero;
  return {v[0], v[1]};
}

CGSize CGSizeFromString(std::string_view s) {
  float v[2] = {0, 0};
  if (readNumbers(s, v, 2) != 2) return CGSizeZero;
  return {v[0], v[1]};
}

// Nesting is not checked: {{1, 2}, {3, 4}} and {1, 2, 3, 4} both give origin (1,2) and size (3,4),
// while three numbers give CGRectZero.
CGRect CGRectFromString(std::string_view s) {
  float v[4] = {0, 0, 0, 0};
  if (readNumbers(s, v, 4) != 4) return CGRectZero;
  return CGRectMake(v[0], v[1], v[2], v[3]);
}

}  // namespace cb
