/*
 * Draws a fading ribbon that trails a followed point. setPosition only records the point, and
 * update, scheduled in initWithFade, runs once per frame. Each update fades every point's life by
 * dt times fadeDelta_, drops dead points while keeping the rest in order, and appends the followed
 * point once it has moved far enough. It then uses ccVertexLineToPolygon to turn points into pairs
 * of edge vertices and rebuilds the texture coordinates when the count changes. draw hands the
 * vertex, texture and colour arrays to GL as one triangle strip, two vertices per point.
 */
#include "engine/extras/CCMotionStreak.h"

#include <cmath>
#include <cstdio>

#include "engine/base/CCGlobals.h"
#include "engine/base/PointMath.h"
#include "engine/gl/CCGLProgram.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureCache.h"

namespace cb {

namespace {

// Angle thresholds in radians, checked against the acos of the dot product of two unit vectors.
constexpr float kSharpTurn = 1.2217305f;    // 70 degrees
constexpr float kNearlyStraight = 2.9670596f;  // 170 degrees
// Assumed update rate used to size the buffers: a 0.5 s fade gives 30 + 2 = 32 points.
constexpr float kUpdatesPerSecond = 60;
// A segment length of this asks for a fifth of the width.
constexpr float kMinSegFromWidth = -1;

// Rotates a vector a quarter turn counter-clockwise: (x, y) becomes (-y, x).
CGPoint perp(CGPoint v) { return CGPointMake(-v.y, v.x); }
CGPoint sub(CGPoint a, CGPoint b) { return CGPointMake(a.x - b.x, a.y - b.y); }
float dot(CGPoint a, CGPoint b) { return a.x * b.x + a.y * b.y; }
float lengthSq(CGPoint v) { return dot(v, v); }

}  // namespace

// Moves A to the origin and rotates so AB lies on the x axis, then finds where line CD crosses
// that axis; T is that crossing as a fraction of AB. Example: A(0,0) B(2,0) C(1,-1) D(1,1) gives
// distAB 2 and T = (1 + 0) / 2 = 0.5. Returns false for a zero-length segment or when CD is
// parallel to AB.
bool ccVertexLineIntersect(float Ax, float Ay, float Bx, float By, float Cx, float Cy, float Dx, float Dy, float* T) {
  // A zero-length AB would make distAB zero and the divisions below invalid.
  if ((Ax == Bx && Ay == By) || (Cx == Dx && Cy == Dy)) return false;
  Bx -= Ax;
  By -= Ay;
  Cx -= Ax;
  Cy -= Ay;
  Dx -= Ax;
  Dy -= Ay;
  const float distAB = std::sqrt(Bx * Bx + By * By);
  const float theCos = Bx / distAB;
  const float theSin = By / distAB;
  // Rotating by the negative angle of AB puts B on the positive x axis.
  float newX = Cx * theCos + Cy * theSin;
  Cy = Cy * theCos - Cx * theSin;
  Cx = newX;
  newX = Dx * theCos + Dy * theSin;
  Dy = Dy * theCos - Dx * theSin;
  Dx = newX;
  // Equal rotated y values mean CD runs parallel to AB, and the division below would be by zero.
  if (Cy == Dy) return false;
  // The x where CD meets y = 0, divided by distAB; T may be null when only the yes or no answer is
  // needed.
  if (T) *T = (Dx + (Cx - Dx) * Dy / (Dy - Cy)) / distAB;
  return true;
}

// For each point in [offset, offset + count), writes vertices[2i] and vertices[2i+1] at plus and
// minus half the stroke along a chosen direction. The points array must hold at least two points,
// because point 0 reads points[1] and the last point reads its predecessor.
void ccVertexLineToPolygon(const CGPoint* points, float stroke, ccVertex2F* vertices, unsigned offset,
                           unsigned count) {
  const unsigned end = offset + count;
  if (end <= 1) return;
  stroke *= 0.5f;
  for (unsigned i = offset; i < end; ++i) {
    const CGPoint p = points[i];
    CGPoint d;
    if (i == 0) {
      d = perp(pointNormalize(sub(p, points[1])));
    } else if (i == end - 1) {
      d = perp(pointNormalize(sub(points[i - 1], p)));
    } else {
      // a and b point to the next and previous points. A sharp turn (under 70°) offsets across the
      // bisector, a middling one along it, and a nearly straight one (170° or more, where a + b
      // nears zero) uses the perpendicular of the chord from the previous to the next point
      // instead.
      const CGPoint a = pointNormalize(sub(points[i + 1], p));
      const CGPoint b = pointNormalize(sub(points[i - 1], p));
      const float angle = std::acos(dot(a, b));
      const CGPoint mid = pointNormalize(CGPointMake((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f));
      if (angle < kSharpTurn)
        d = perp(mid);
      else if (angle < kNearlyStraight)
        d = mid;
      else
        d = perp(pointNormalize(sub(points[i + 1], points[i - 1])));
    }
    // The even vertex is on the positive side and the odd one on the negative side, which is the
    // order the triangle strip reads them.
    vertices[i * 2] = {p.x + d.x * stroke, p.y + d.y * stroke};
    vertices[i * 2 + 1] = {p.x - d.x * stroke, p.y - d.y * stroke};
  }
  // Untwist quads whose sides cross.
  for (unsigned i = offset == 0 ? 0 : offset - 1; i + 1 < end; ++i) {
    const unsigned idx = i * 2;
    const unsigned idx1 = idx + 2;
    const ccVertex2F p1 = vertices[idx], p2 = vertices[idx + 1], p3 = vertices[idx1], p4 = vertices[idx1 + 1];
    float s = 0;
    const bool fixVertex = !ccVertexLineIntersect(p1.x, p1.y, p4.x, p4.y, p2.x, p2.y, p3.x, p3.y, &s);
    if (fixVertex || s < 0 || s > 1) {
      vertices[idx1] = p4;
      vertices[idx1 + 1] = p3;
    }
  }
}

CCMotionStreak* CCMotionStreak::streakWithFade(float fade, float minSeg, float stroke, const ccColor3B& color,
                                               const std::string& path) {
  return createAutoreleased<CCMotionStreak>(
      [&](CCMotionStreak* s) { return s->initWithFade(fade, minSeg, stroke, color, path); });
}

CCMotionStreak* CCMotionStreak::streakWithFade(float fade, float minSeg, float stroke, const ccColor3B& color,
                                               CCTexture2D* texture) {
  return createAutoreleased<CCMotionStreak>(
      [&](CCMotionStreak* s) { return s->initWithFade(fade, minSeg, stroke, color, texture); });
}

CCMotionStreak::CCMotionStreak() = default;
CCMotionStreak::~CCMotionStreak() = default;

bool CCMotionStreak::initWithFade(float fade, float minSeg, float stroke, const ccColor3B& color,
                                  const std::string& path) {
  // The image is loaded through the shared texture cache and handed to the texture overload.
  CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(path);
  return initWithFade(fade, minSeg, stroke, color, texture);
}

bool CCMotionStreak::initWithFade(float fade, float minSeg, float stroke, const ccColor3B& color,
                                  CCTexture2D* texture) {
  // A negative or endless fade would size the buffers absurdly.
  if (!std::isfinite(fade) || fade < 0 || fade * kUpdatesPerSecond > 1e6f) {
    std::fprintf(stderr, "CCMotionStreak: unusable fade time %g\n", static_cast<double>(fade));
    return false;
  }
  if (!CCNode::init()) return false;
  // Calls the base setPosition on purpose, because this class's override only records positionR_.
  CCNode::setPosition(CGPointMake(0, 0));
  setAnchorPoint(CGPointMake(0, 0));
  // The node stays at the origin with its anchor ignored, so recorded points are drawn as given,
  // in the parent's space.
  setIgnoreAnchorPointForPosition(true);
  startingPositionInitialized_ = false;
  positionR_ = CGPointMake(0, 0);
  fastMode_ = true;
  // Example: a stroke of 10 turns -1 into a minimum segment of 2.
  if (minSeg == kMinSegFromWidth) minSeg = stroke / 5;
  // Stored squared so update can compare squared distances without a sqrt: 2 becomes 4.
  minSeg_ = minSeg * minSeg;
  stroke_ = stroke;
  // A fade of 0 gives an infinite rate; update guards the dt = 0 case.
  fadeDelta_ = 1.0f / fade;
  // Example: a 2 s fade gives 120 + 2 = 122 points.
  maxPoints_ = static_cast<unsigned>(static_cast<int>(fade * kUpdatesPerSecond)) + 2;
  nuPoints_ = previousNuPoints_ = 0;
  // Two vertices and two texture coordinates per point, and 8 colour bytes per point (RGBA for
  // each vertex).
  pointState_ = std::make_unique<float[]>(maxPoints_);
  pointVertexes_ = std::make_unique<CGPoint[]>(maxPoints_);
  vertices_ = std::make_unique<ccVertex2F[]>(size_t{maxPoints_} * 2);
  texCoords_ = std::make_unique<ccTex2F[]>(size_t{maxPoints_} * 2);
  colorPointer_ = std::make_unique<GLubyte[]>(size_t{maxPoints_} * 8);
  blendFunc_ = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
  setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
  setTexture(texture);
  setColor(color);
  scheduleUpdate();
  return true;
}

CCTexture2D* CCMotionStreak::texture() const { return texture_.get(); }
void CCMotionStreak::setTexture(CCTexture2D* texture) { texture_ = Ref<CCTexture2D>(texture); }

// Does not move the node; it records the point to follow and lets update start working.
void CCMotionStreak::setPosition(const CGPoint& position) {
  startingPositionInitialized_ = true;
  positionR_ = position;
}

// Rewrites only the RGB bytes of each live vertex and keeps alpha, so fading carries on.
void CCMotionStreak::tintWithColor(const ccColor3B& color) {
  setColor(color);
  for (unsigned i = 0; i < nuPoints_ * 2; ++i) {
    colorPointer_[i * 4] = color.r;
    colorPointer_[i * 4 + 1] = color.g;
    colorPointer_[i * 4 + 2] = color.b;
  }
}

void CCMotionStreak::update(float dt) {
  if (!startingPositionInitialized_) return;
  // No time, no fading (an endless fade rate times zero would be no number).
  dt = dt == 0 ? 0 : dt * fadeDelta_;

  // Fade, dropping dead points and closing the gaps in order.
  unsigned mov = 0;
  // mov counts the dead points found so far, and each live point slides down by that count.
  // Example: lives [0.01, 0.5, 0.8] minus 0.02 drop the first point and move the other two to
  // slots 0 and 1.
  for (unsigned i = 0; i < nuPoints_; ++i) {
    pointState_[i] -= dt;
    if (pointState_[i] <= 0) {
      ++mov;
      continue;
    }
    const unsigned newIdx = i - mov;
    if (mov > 0) {
      pointState_[newIdx] = pointState_[i];
      pointVertexes_[newIdx] = pointVertexes_[i];
      vertices_[newIdx * 2] = vertices_[i * 2];
      vertices_[newIdx * 2 + 1] = vertices_[i * 2 + 1];
      // Only the RGB bytes are copied; alpha is rewritten just below.
      for (unsigned k = 0; k < 3; ++k) {
        colorPointer_[newIdx * 8 + k] = colorPointer_[i * 8 + k];
        colorPointer_[newIdx * 8 + 4 + k] = colorPointer_[i * 8 + 4 + k];
      }
    }
    // Life above 1 is clamped, so alpha = life × 255; a life of 0.5 gives 127.
    const float life = pointState_[newIdx] > 1 ? 1 : pointState_[newIdx];
    const auto alpha = static_cast<GLubyte>(life * 255.0f);
    colorPointer_[newIdx * 8 + 3] = alpha;
    colorPointer_[newIdx * 8 + 7] = alpha;
  }
  nuPoints_ -= mov;

  // Append the followed point when it has moved far enough.
  bool appendNewPoint = true;
  // A full buffer takes no new points until old ones fade.
  if (nuPoints_ >= maxPoints_) {
    appendNewPoint = false;
  } else if (nuPoints_ > 0) {
    // Both compare squared distances: a1 against minSeg², and a2 against 2·minSeg², which is a
    // radius of √2·minSeg around the point before last. Example: minSeg 2 skips a point 1.5 from
    // the last one, since 2.25 < 4.
    const bool a1 = lengthSq(sub(pointVertexes_[nuPoints_ - 1], positionR_)) < minSeg_;
    const bool a2 = nuPoints_ == 1 ? false : lengthSq(sub(pointVertexes_[nuPoints_ - 2], positionR_)) < minSeg_ * 2;
    if (a1 || a2) appendNewPoint = false;
  }
  if (appendNewPoint) {
    pointVertexes_[nuPoints_] = positionR_;
    pointState_[nuPoints_] = 1.0f;
    const GLubyte rgba[4] = {color_.r, color_.g, color_.b, 255};
    for (unsigned k = 0; k < 4; ++k) {
      colorPointer_[nuPoints_ * 8 + k] = rgba[k];
      colorPointer_[nuPoints_ * 8 + 4 + k] = rgba[k];
    }
    // Fast mode computes only the new point's vertices. When the second point arrives, both points
    // are computed, since the first had no neighbour to take a direction from until now.
    if (nuPoints_ > 0 && fastMode_) {
      if (nuPoints_ > 1)
        ccVertexLineToPolygon(pointVertexes_.get(), stroke_, vertices_.get(), nuPoints_, 1);
      else
        ccVertexLineToPolygon(pointVertexes_.get(), stroke_, vertices_.get(), 0, 2);
    }
    ++nuPoints_;
  }
  // Otherwise every point's vertices are rebuilt each frame.
  if (!fastMode_) ccVertexLineToPolygon(pointVertexes_.get(), stroke_, vertices_.get(), 0, nuPoints_);

  // v runs 0, 1/n, … (n-1)/n along the streak, and u is 0 and 1 across its width. Example: n = 4
  // gives v = 0, 0.25, 0.5, 0.75.
  if (nuPoints_ && previousNuPoints_ != nuPoints_) {
    const float texDelta = 1.0f / static_cast<float>(nuPoints_);
    for (unsigned i = 0; i < nuPoints_; ++i) {
      texCoords_[i * 2] = {0, texDelta * static_cast<float>(i)};
      texCoords_[i * 2 + 1] = {1, texDelta * static_cast<float>(i)};
    }
    previousNuPoints_ = nuPoints_;
  }
}

void CCMotionStreak::draw() {
  // A strip needs at least two points, which is four vertices.
  if (nuPoints_ <= 1) return;
  CCGLProgram* program = shaderProgram();
  if (!program) return;
  glStateEnableServerState(static_cast<unsigned>(glServerState_));
  program->use();
  program->setUniformsForBuiltins();
  glStateEnableVertexAttribs(kCCVertexAttribFlag_PosColorTex);
  glStateBlendFunc(blendFunc_.src, blendFunc_.dst);
  glStateBindTexture2D(texture_ ? texture_->name() : 0);
  // All three arrays are tightly packed in client memory; the colour bytes are normalized to 0..1.
  glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, vertices_.get());
  glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, 0, texCoords_.get());
  glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colorPointer_.get());
  // Draws two vertices per live point.
  glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(nuPoints_ * 2));
  ++globalDrawCount;
}

}  // namespace cb
