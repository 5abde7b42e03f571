/*
 * Builds, for a sprite, a vertex array that covers only part of it, and draws that array with the
 * sprite's texture, blend mode and colour. Geometry is worked out in alpha space, where (0, 0) is
 * the sprite's bottom left and (1, 1) its top right, then mapped through the sprite's quad to
 * positions and texture coordinates. A radial timer gives a triangle fan from the midpoint. A bar
 * gives one strip, or when reversed, two strips covering the sprite on either side of the bar.
 * Setters that change the shape free the vertex data, so nothing is drawn until the next update
 * rebuilds it. CCProgressTo and CCProgressFromTo drive setPercentage over time.
 */
#include "engine/extras/CCProgressTimer.h"

#include <cfloat>
#include <cmath>

#include "engine/gl/CCGLProgram.h"
#include "engine/base/CCGlobals.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/base/PointMath.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/actions/detail/ActionSupport.h"
#include "engine/render/CCSprite.h"
#include "engine/render/CCTexture2D.h"

namespace cb {

namespace {

constexpr float kTwoPi = 2 * 3.14159265358979f;
// Bits 7 to 0 give the corners (1, 1), (1, 0), (0, 0), (0, 1) read in pairs.
constexpr unsigned kBoundaryBits = 0x4B;
constexpr int kBarVertices = 4;
constexpr int kReversedBarVertices = 8;

// Returns bit n of kBoundaryBits as 0.0 or 1.0, one coordinate of a corner.
float bit(unsigned n) { return static_cast<float>((kBoundaryBits >> n) & 1u); }

}  // namespace

// ---- timer ----------------------------------------------------------------------

CCProgressTimer* CCProgressTimer::progressWithSprite(CCSprite* sprite) {
  return createAutoreleased<CCProgressTimer>([&](CCProgressTimer* p) { return p->initWithSprite(sprite); });
}

CCProgressTimer::CCProgressTimer() = default;
CCProgressTimer::~CCProgressTimer() = default;

bool CCProgressTimer::init() { return initWithSprite(nullptr); }

bool CCProgressTimer::initWithSprite(CCSprite* sprite) {
  if (!CCNode::init()) return false;
  percentage_ = 0;
  // Drops vertex data from any earlier init, so the first update allocates a buffer for the
  // current type.
  freeVertexData();
  setAnchorPoint(CGPointMake(0.5f, 0.5f));
  type_ = kCCProgressTimerTypeRadial;
  reverseDirection_ = false;
  setMidpoint(CGPointMake(0.5f, 0.5f));
  setBarChangeRate(CGPointMake(1, 1));
  setSprite(sprite);
  setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
  return true;
}

CCSprite* CCProgressTimer::sprite() const { return sprite_.get(); }

void CCProgressTimer::freeVertexData() {
  vertexData_.reset();
  vertexDataCount_ = 0;
}

void CCProgressTimer::setPercentage(float percentage) {
  if (percentage_ == percentage) return;
  // Clamped so that the geometry code only ever sees values from 0 to 100.
  percentage_ = clampFloat(percentage, 0, 100);
  updateProgress();
}

void CCProgressTimer::setSprite(CCSprite* sprite) {
  if (sprite_.get() == sprite) return;
  sprite_ = Ref<CCSprite>(sprite);
  // The node takes the sprite's size, or zero without a sprite, and the cached geometry no longer
  // matches.
  setContentSize(sprite ? sprite->contentSize() : CGSizeMake(0, 0));
  freeVertexData();
}

void CCProgressTimer::setType(CCProgressTimerType type) {
  if (type == type_) return;
  // Radial and bar buffers differ in length and layout, so the old one cannot be reused.
  freeVertexData();
  type_ = type;
}

void CCProgressTimer::setReverseDirection(bool reverse) {
  if (reverse == reverseDirection_) return;
  reverseDirection_ = reverse;
  // Reversal changes the corner order and, for bars, the buffer size, so the data must be rebuilt
  // on the next update.
  freeVertexData();
}

void CCProgressTimer::setMidpoint(const CGPoint& point) {
  midpoint_ = pointClamp(point, CGPointMake(0, 0), CGPointMake(1, 1));
}

void CCProgressTimer::setColor(const ccColor3B& color) {
  if (sprite_) sprite_->setColor(color);
  // Pushes the sprite's new colour into every stored vertex.
  updateColor();
}

ccColor3B CCProgressTimer::color() const { return sprite_ ? sprite_->color() : ccc3(0, 0, 0); }

GLubyte CCProgressTimer::opacity() const { return sprite_ ? sprite_->opacity() : 0; }

void CCProgressTimer::setOpacity(GLubyte opacity) {
  if (sprite_) sprite_->setOpacity(opacity);
  updateColor();
}

void CCProgressTimer::updateProgress() {
  if (type_ == kCCProgressTimerTypeRadial)
    updateRadial();
  else if (type_ == kCCProgressTimerTypeBar)
    updateBar();
}

void CCProgressTimer::updateColor() {
  if (!sprite_ || !vertexData_) return;
  // Every vertex takes the colour of the quad's top-left corner, so per-corner colours on the
  // sprite are not carried over.
  const ccColor4B c = sprite_->quad().tl.colors;
  for (int i = 0; i < vertexDataCount_; ++i) vertexData_[i].colors = c;
}

ccTex2F CCProgressTimer::textureCoordFromAlphaPoint(CGPoint alpha) const {
  if (!sprite_) return {0, 0};
  const ccV3F_C4B_T2F_Quad& quad = sprite_->quad();
  const ccTex2F min = quad.bl.texCoords;
  const ccTex2F max = quad.tr.texCoords;
  // A rotated rectangle sits in the texture with its axes swapped.
  if (sprite_->textureRectRotated()) std::swap(alpha.x, alpha.y);
  // Linear blend between the quad's bottom-left and top-right texture coordinates: alpha x 0.5
  // with u running from 0.2 to 0.6 gives u 0.4.
  return {min.u * (1 - alpha.x) + max.u * alpha.x, min.v * (1 - alpha.y) + max.v * alpha.y};
}

ccVertex2F CCProgressTimer::vertexFromAlphaPoint(CGPoint alpha) const {
  if (!sprite_) return {0, 0};
  const ccV3F_C4B_T2F_Quad& quad = sprite_->quad();
  const ccVertex3F min = quad.bl.vertices;
  const ccVertex3F max = quad.tr.vertices;
  // The same blend for position, using only x and y of the quad's two corners.
  return {min.x * (1 - alpha.x) + max.x * alpha.x, min.y * (1 - alpha.y) + max.y * alpha.y};
}

CGPoint CCProgressTimer::boundaryTexCoord(char index) const {
  // Indices outside 0 to 3 fall back to the origin.
  if (index < 0 || index >= 4) return CGPointMake(0, 0);
  const unsigned i = static_cast<unsigned>(index);
  // Reversed reads the bit pairs from the other end, which walks the corners in the opposite
  // order.
  if (reverseDirection_) return CGPointMake(bit(7 - 2 * i), bit(6 - 2 * i));
  return CGPointMake(bit(2 * i + 1), bit(2 * i));
}

ccV2F_C4B_T2F CCProgressTimer::vertexAt(CGPoint alpha) const {
  ccV2F_C4B_T2F v{};
  v.vertices = vertexFromAlphaPoint(alpha);
  v.texCoords = textureCoordFromAlphaPoint(alpha);
  return v;
}

void CCProgressTimer::updateRadial() {
  if (!sprite_) return;
  const float alpha = percentage_ / 100;
  // Forward rotates by the unswept share of a full turn, so 25% gives three quarters of 2π;
  // reverse rotates by the swept share itself.
  const float angle = kTwoPi * (reverseDirection_ ? alpha : 1 - alpha);
  const CGPoint topMid = CGPointMake(midpoint_.x, 1);
  // The top middle turned about the midpoint; the ray from the midpoint through this point marks
  // the edge of the sweep.
  const CGPoint percentagePt = pointRotateByAngle(topMid, midpoint_, angle);

  int index = 0;
  CGPoint hit = topMid;
  // At 100% all four corners are used and the hit stays at the top middle, closing the fan. At 0%,
  // index 0 leaves only the midpoint and the top middle twice.
  if (alpha == 1) {
    index = 4;
  } else if (alpha != 0) {
    float minT = FLT_MAX;
    // Five edges are tested. Edges 0 to 3 pair each corner with the one before it in sweep order,
    // and edge 4 repeats edge 0 so that the top edge can be split at the top middle.
    for (int i = 0; i <= 4; ++i) {
      CGPoint a = boundaryTexCoord(static_cast<char>(i % 4));
      CGPoint b = boundaryTexCoord(static_cast<char>((i + 3) % 4));
      // The top edge is split at the top middle: the sweep starts and ends there.
      if (i == 0) b = pointLerp(a, b, 1 - midpoint_.x);
      if (i == 4) a = pointLerp(a, b, 1 - midpoint_.x);
      float s = 0, t = 0;
      if (!pointLineIntersect(a, b, midpoint_, percentagePt, &s, &t)) continue;
      // The two halves of the top edge count only when the ray meets them within their own span.
      if ((i == 0 || i == 4) && !(s >= 0 && s <= 1)) continue;
      // The nearest forward crossing wins, and its edge index is also the number of corners the
      // sweep has already passed.
      if (t >= 0 && t < minT) {
        minT = t;
        index = i;
      }
    }
    // Hit = midpoint + minT × (percentagePt − midpoint), a point on the sprite's border.
    hit = CGPointMake(midpoint_.x + (percentagePt.x - midpoint_.x) * minT,
                      midpoint_.y + (percentagePt.y - midpoint_.y) * minT);
  }

  // Fan layout: midpoint, top middle, the passed corners, then the hit. For example, index 2 gives
  // 5 vertices.
  const int count = index + 3;
  const bool sameCount = vertexDataCount_ == count;
  // A different corner count needs a buffer of the new length.
  if (!sameCount) freeVertexData();
  if (!vertexData_) {
    vertexData_ = std::make_unique<ccV2F_C4B_T2F[]>(static_cast<size_t>(count));
    vertexDataCount_ = count;
  }
  // Only the hit point moves while the swept corners stay the same.
  if (!sameCount) {
    vertexData_[0] = vertexAt(midpoint_);
    vertexData_[1] = vertexAt(topMid);
    // Corners come from boundaryTexCoord in sweep order, so a reversed timer fills them in the
    // other order.
    for (int i = 0; i < index; ++i) vertexData_[i + 2] = vertexAt(boundaryTexCoord(static_cast<char>(i)));
  }
  vertexData_[count - 1] = vertexAt(hit);
  // Recolours every vertex, the new ones and the reused ones alike, from the sprite.
  updateColor();
}

void CCProgressTimer::updateBar() {
  if (!sprite_) return;
  const float alpha = percentage_ / 100;
  // Half-extent per axis: a rate of 0 keeps the full 0.5 at any percentage, and a rate of 1 grows
  // from 0 to 0.5. Example: rate x 1 at 40% gives 0.2, so with midpoint x 0.5 the bar spans 0.3 to
  // 0.7.
  const CGPoint offset = CGPointMake(((1 - barChangeRate_.x) + alpha * barChangeRate_.x) * 0.5f,
                                     ((1 - barChangeRate_.y) + alpha * barChangeRate_.y) * 0.5f);
  CGPoint min = CGPointMake(midpoint_.x - offset.x, midpoint_.y - offset.y);
  CGPoint max = CGPointMake(midpoint_.x + offset.x, midpoint_.y + offset.y);
  // Slide the bar back inside the sprite rather than cutting it.
  if (min.x < 0) {
    // Example: midpoint x 0.1 with half-extent 0.2 gives -0.1 to 0.3, shifted to 0 to 0.4.
    max.x += -min.x;
    min.x = 0;
  }
  if (max.x > 1) {
    min.x -= max.x - 1;
    max.x = 1;
  }
  if (min.y < 0) {
    max.y += -min.y;
    min.y = 0;
  }
  if (max.y > 1) {
    min.y -= max.y - 1;
    max.y = 1;
  }

  // Strip order is top left, bottom left, top right, bottom right, so two triangles cover the
  // rectangle.
  const CGPoint strip[4] = {CGPointMake(min.x, max.y), CGPointMake(min.x, min.y), CGPointMake(max.x, max.y),
                            CGPointMake(max.x, min.y)};
  int first = 0;
  if (!reverseDirection_) {
    // The buffer size is fixed per direction, so it is allocated once and afterwards only the
    // bar's corners change.
    if (!vertexData_) {
      vertexData_ = std::make_unique<ccV2F_C4B_T2F[]>(kBarVertices);
      vertexDataCount_ = kBarVertices;
    }
  } else {
    if (!vertexData_) {
      vertexData_ = std::make_unique<ccV2F_C4B_T2F[]>(kReversedBarVertices);
      vertexDataCount_ = kReversedBarVertices;
      // Reversed layout: the sprite's left edge in slots 0 and 1, the bar in 2 to 5 and the right
      // edge in 6 and 7. These outer corners are set only when the buffer is made.
      vertexData_[0] = vertexAt(CGPointMake(0, 1));
      vertexData_[1] = vertexAt(CGPointMake(0, 0));
      vertexData_[6] = vertexAt(CGPointMake(1, 1));
      vertexData_[7] = vertexAt(CGPointMake(1, 0));
    }
    first = 2;
  }
  for (int i = 0; i < 4; ++i) vertexData_[first + i] = vertexAt(strip[i]);
  updateColor();
}

void CCProgressTimer::draw() {
  // Nothing is drawn before an update has built vertex data, or without a sprite.
  if (!vertexData_ || !sprite_) return;
  CCGLProgram* program = shaderProgram();
  if (!program) return;
  program->use();
  program->setUniformsForBuiltins();
  const ccBlendFunc blend = sprite_->blendFunc();
  glStateBlendFunc(blend.src, blend.dst);
  glStateEnableVertexAttribs(kCCVertexAttribFlag_PosColorTex);
  CCTexture2D* texture = sprite_->texture();
  glStateBindTexture2D(texture ? texture->name() : 0);

  // One interleaved array: each attribute pointer starts at its field in the first vertex and
  // steps by a whole vertex.
  constexpr GLsizei kStride = sizeof(ccV2F_C4B_T2F);
  const ccV2F_C4B_T2F* v = vertexData_.get();
  glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, kStride, &v->vertices);
  glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, kStride, &v->texCoords);
  glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, kStride, &v->colors);

  if (type_ == kCCProgressTimerTypeRadial) {
    glDrawArrays(GL_TRIANGLE_FAN, 0, vertexDataCount_);
    ++globalDrawCount;
  } else if (!reverseDirection_) {
    glDrawArrays(GL_TRIANGLE_STRIP, 0, vertexDataCount_);
    ++globalDrawCount;
  } else {
    // Vertices 0 to 3 fill from the left edge to the bar and 4 to 7 from the bar to the right
    // edge, leaving the bar's own area empty.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, vertexDataCount_ / 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 4, vertexDataCount_ / 2);
    globalDrawCount += 2;
  }
}

// ---- actions --------------------------------------------------------------------

static CCProgressTimer* timerTarget(Object* target) { return dynamic_cast<CCProgressTimer*>(target); }

CCProgressTo* CCProgressTo::actionWithDuration(float duration, float percent) {
  return createAutoreleased<CCProgressTo>([&](CCProgressTo* a) { return a->initWithDuration(duration, percent); });
}

bool CCProgressTo::initWithDuration(float duration, float percent) {
  if (!CCActionInterval::initWithDuration(duration)) return false;
  to_ = percent;
  return true;
}

CCProgressTo* CCProgressTo::copy() const {
  return detail::newAction<CCProgressTo>([&](CCProgressTo* a) { return a->initWithDuration(duration_, to_); });
}

void CCProgressTo::startWithTarget(Object* target) {
  CCActionInterval::startWithTarget(target);
  CCProgressTimer* timer = timerTarget(target);
  // Without a CCProgressTimer target the action starts from 0, and its updates change nothing.
  from_ = timer ? timer->percentage() : 0;
  // A full timer starts over.
  if (from_ == 100) from_ = 0;
}

void CCProgressTo::update(float t) {
  // Linear from from_ to to_: going from 20 to 80, t = 0.5 sets 50.
  if (CCProgressTimer* timer = timerTarget(target_)) timer->setPercentage(from_ + (to_ - from_) * t);
}

CCProgressFromTo* CCProgressFromTo::actionWithDuration(float duration, float from, float to) {
  return createAutoreleased<CCProgressFromTo>(
      [&](CCProgressFromTo* a) { return a->initWithDuration(duration, from, to); });
}

bool CCProgressFromTo::initWithDuration(float duration, float from, float to) {
  if (!CCActionInterval::initWithDuration(duration)) return false;
  from_ = from;
  to_ = to;
  return true;
}

CCProgressFromTo* CCProgressFromTo::copy() const {
  return detail::newAction<CCProgressFromTo>(
      [&](CCProgressFromTo* a) { return a->initWithDuration(duration_, from_, to_); });
}

// Swaps the two ends and keeps the duration; the new action is autoreleased, as actionWithDuration
// makes it.
CCActionInterval* CCProgressFromTo::reverse() const { return actionWithDuration(duration_, to_, from_); }

void CCProgressFromTo::update(float t) {
  if (CCProgressTimer* timer = timerTarget(target_)) timer->setPercentage(from_ + (to_ - from_) * t);
}

}  // namespace cb
