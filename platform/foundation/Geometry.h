// Points, sizes, rectangles and affine transforms in points (32-bit floats),
// with their brace string forms "{x, y}" and "{{x, y}, {w, h}}".
#pragma once

#include <string>
#include <string_view>

namespace cb {

struct CGPoint {
  float x = 0, y = 0;
  bool operator==(const CGPoint& o) const { return x == o.x && y == o.y; }
  bool operator!=(const CGPoint& o) const { return !(*this == o); }
};
struct CGSize {
  float width = 0, height = 0;
  bool operator==(const CGSize& o) const { return width == o.width && height == o.height; }
  bool operator!=(const CGSize& o) const { return !(*this == o); }
};
struct CGRect {
  CGPoint origin;
  CGSize size;
  bool operator==(const CGRect& o) const { return origin == o.origin && size == o.size; }
  bool operator!=(const CGRect& o) const { return !(*this == o); }
};
// x' = a x + c y + tx ; y' = b x + d y + ty
struct CGAffineTransform {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  bool operator==(const CGAffineTransform& o) const {
    return a == o.a && b == o.b && c == o.c && d == o.d && tx == o.tx && ty == o.ty;
  }
};

inline constexpr CGPoint CGPointZero{0, 0};
inline constexpr CGSize CGSizeZero{0, 0};
inline constexpr CGRect CGRectZero{{0, 0}, {0, 0}};
inline constexpr CGAffineTransform CGAffineTransformIdentity{1, 0, 0, 1, 0, 0};

inline CGPoint CGPointMake(float x, float y) { return {x, y}; }
inline CGSize CGSizeMake(float w, float h) { return {w, h}; }
inline CGRect CGRectMake(float x, float y, float w, float h) { return {{x, y}, {w, h}}; }
inline CGAffineTransform CGAffineTransformMake(float a, float b, float c, float d, float tx, float ty) {
  return {a, b, c, d, tx, ty};
}

float CGRectGetMinX(const CGRect& r);
float CGRectGetMaxX(const CGRect& r);
float CGRectGetMidX(const CGRect& r);
float CGRectGetMinY(const CGRect& r);
float CGRectGetMaxY(const CGRect& r);
float CGRectGetMidY(const CGRect& r);
float CGRectGetWidth(const CGRect& r);
float CGRectGetHeight(const CGRect& r);
// Negative widths and heights are flipped into positive ones.
CGRect CGRectStandardize(const CGRect& r);
bool CGRectIsEmpty(const CGRect& r);
bool CGRectContainsPoint(const CGRect& r, const CGPoint& p);
bool CGRectIntersectsRect(const CGRect& a, const CGRect& b);
CGRect CGRectUnion(const CGRect& a, const CGRect& b);
CGRect CGRectIntersection(const CGRect& a, const CGRect& b);
CGRect CGRectOffset(const CGRect& r, float dx, float dy);
CGRect CGRectInset(const CGRect& r, float dx, float dy);

bool CGAffineTransformIsIdentity(const CGAffineTransform& t);
CGAffineTransform CGAffineTransformMakeTranslation(float tx, float ty);
CGAffineTransform CGAffineTransformMakeScale(float sx, float sy);
CGAffineTransform CGAffineTransformMakeRotation(float radians);
CGAffineTransform CGAffineTransformTranslate(const CGAffineTransform& t, float tx, float ty);
CGAffineTransform CGAffineTransformScale(const CGAffineTransform& t, float sx, float sy);
CGAffineTransform CGAffineTransformRotate(const CGAffineTransform& t, float radians);
// t1 then t2.
CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2);
// A singular transform comes back unchanged.
CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t);
CGPoint CGPointApplyAffineTransform(const CGPoint& p, const CGAffineTransform& t);
CGSize CGSizeApplyAffineTransform(const CGSize& s, const CGAffineTransform& t);
// Bounding box of the transformed corners.
CGRect CGRectApplyAffineTransform(const CGRect& r, const CGAffineTransform& t);

// String forms. Parsing is lenient like the platform's: missing numbers read
// as 0, and malformed text gives the zero value.
std::string stringFromCGPoint(const CGPoint& p);
std::string stringFromCGSize(const CGSize& s);
std::string stringFromCGRect(const CGRect& r);
CGPoint CGPointFromString(std::string_view s);
CGSize CGSizeFromString(std::string_view s);
CGRect CGRectFromString(std::string_view s);

}  // namespace cb
