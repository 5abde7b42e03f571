/*
 * Implements three kinds of layer node. CCLayer sizes itself to the director's window, and it adds
 * itself to the touch dispatcher or takes itself off as it enters or leaves the running tree or as
 * touches are switched on or off. CCLayerColor keeps four corner positions and four corner colours
 * in its own arrays and draws them as one triangle strip. setContentSize rewrites the positions
 * and updateColor rewrites the colours. CCLayerGradient overrides updateColor to blend between a
 * start colour and an end colour along a direction. Because updateColor is virtual, the base
 * initialiser already produces the gradient colours.
 */
#include "engine/scene/CCLayer.h"

#include <cmath>

#include "engine/scene/CCDirector.h"
#include "engine/gl/CCGLProgram.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/touch/CCTouchDispatcher.h"

namespace cb {

// ---- CCLayer ----------------------------------------------------------------

CCLayer* CCLayer::node() { return createAutoreleased<CCLayer>(); }

// The anchor is set to the centre, but the anchor is ignored for positioning. So position names
// the lower-left corner, while rotation and scale pivot on the centre. Example: on a 480x320
// window the anchor in points is (240,160); at position (0,0) the transform first adds 240 and
// then subtracts 240, so the corner lands at 0.
bool CCLayer::init() {
  if (!CCNode::init()) return false;
  anchorPoint_ = CGPointMake(0.5f, 0.5f);
  // This call is virtual. For a colour layer it reaches CCLayerColor::setContentSize before that
  // class has reset its vertices, and initWithColor sets them again afterwards.
  setContentSize(CCDirector::sharedDirector()->winSize());
  ignoreAnchorPointForPosition_ = true;
  isTouchEnabled_ = false;
  isAccelerometerEnabled_ = false;
  return true;
}

// A standard delegate at priority 0 is passed every touch of an event.
void CCLayer::registerWithTouchDispatcher() {
  CCDirector::sharedDirector()->touchDispatcher()->addStandardDelegate(this, 0);
}

// An unchanged value returns early, so the layer is never registered twice. When the layer is not
// running, only the flag is stored, and onEnter registers it later.
void CCLayer::setIsTouchEnabled(bool enabled) {
  if (isTouchEnabled_ == enabled) return;
  isTouchEnabled_ = enabled;
  if (!isRunning()) return;
  if (enabled) registerWithTouchDispatcher();
  else CCDirector::sharedDirector()->touchDispatcher()->removeDelegate(this);
}

void CCLayer::onEnter() {
  // Registered before the children enter, so a parent layer is served first
  // among equal priorities registered later.
  if (isTouchEnabled_) registerWithTouchDispatcher();
  CCNode::onEnter();
}

void CCLayer::onEnterTransitionDidFinish() { CCNode::onEnterTransitionDidFinish(); }

// This mirrors onEnter: the layer leaves the dispatcher before its children exit, so it gets no
// touches while it is going away.
void CCLayer::onExit() {
  if (isTouchEnabled_) CCDirector::sharedDirector()->touchDispatcher()->removeDelegate(this);
  CCNode::onExit();
}

bool CCLayer::ccTouchBegan(CCTouch*, CCTouchEvent*) { return true; }

// ---- CCLayerColor -------------------------------------------------------------

CCLayerColor* CCLayerColor::node() { return createAutoreleased<CCLayerColor>(); }

// The colour's alpha becomes the layer's opacity, and the size defaults to the window size.
CCLayerColor* CCLayerColor::layerWithColor(const ccColor4B& color) {
  return createAutoreleased<CCLayerColor>([&](CCLayerColor* l) { return l->initWithColor(color); });
}

CCLayerColor* CCLayerColor::layerWithColor(const ccColor4B& color, GLfloat width, GLfloat height) {
  return createAutoreleased<CCLayerColor>([&](CCLayerColor* l) { return l->initWithColor(color, width, height); });
}

// Builds a fully transparent black layer that covers the window.
bool CCLayerColor::init() {
  CGSize s = CCDirector::sharedDirector()->winSize();
  return initWithColor(ccc4(0, 0, 0, 0), s.width, s.height);
}

bool CCLayerColor::initWithColor(const ccColor4B& color) {
  CGSize s = CCDirector::sharedDirector()->winSize();
  return initWithColor(color, s.width, s.height);
}

// The order matters. CCLayer::init runs first because it resets the content size to the window.
// Then the colour is stored, the corners are zeroed and the colours are built. The requested size
// is applied last.
bool CCLayerColor::initWithColor(const ccColor4B& color, GLfloat width, GLfloat height) {
  if (!CCLayer::init()) return false;
  blendFunc_ = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
  color_ = ccc3(color.r, color.g, color.b);
  opacity_ = color.a;
  // Zeroing all four corners matters because setContentSize writes only some coordinates: corner 0
  // stays at the origin, and corner 1's y and corner 2's x stay at 0.
  for (auto& v : squareVertices_) v = {0, 0};
  updateColor();
  setContentSize(CGSizeMake(width, height));
  setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionColor));
  return true;
}

// The corners follow strip order. For 100x50 they are (0,0), (100,0), (0,50), (100,50). The
// vertices are written before the base call, whose early return on an unchanged size would
// otherwise skip them.
void CCLayerColor::setContentSize(const CGSize& size) {
  squareVertices_[1].x = size.width;
  squareVertices_[2].y = size.height;
  squareVertices_[3].x = size.width;
  squareVertices_[3].y = size.height;
  CCLayer::setContentSize(size);
}

void CCLayerColor::changeWidth(GLfloat w, GLfloat h) { setContentSize(CGSizeMake(w, h)); }
// Keeps the current height; changeHeight below keeps the current width.
void CCLayerColor::changeWidth(GLfloat w) { setContentSize(CGSizeMake(w, contentSize_.height)); }
void CCLayerColor::changeHeight(GLfloat h) { setContentSize(CGSizeMake(contentSize_.width, h)); }

void CCLayerColor::setColor(const ccColor3B& color) {
  color_ = color;
  updateColor();
}

void CCLayerColor::setOpacity(GLubyte opacity) {
  opacity_ = opacity;
  updateColor();
}

void CCLayerColor::updateColor() {
  // All four corners get the same colour, scaled into 0..1. Example: colour (255,128,0) with
  // opacity 128 gives about (1, 0.50, 0, 0.50).
  for (auto& c : squareColors_) c = {color_.r / 255.0f, color_.g / 255.0f, color_.b / 255.0f, opacity_ / 255.0f};
}

void CCLayerColor::draw() {
  CCGLProgram* program = shaderProgram();
  // A layer with no shader program draws nothing.
  if (!program) return;
  glStateEnableServerState(static_cast<unsigned>(glServerState()));
  program->use();
  program->setUniformsForBuiltins();
  glStateEnableVertexAttribs(kCCVertexAttribFlag_Position | kCCVertexAttribFlag_Color);
  // Unbinding the array buffer makes the two attribute pointers below read from this object's
  // arrays in memory.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, squareVertices_);
  glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_FLOAT, GL_FALSE, 0, squareColors_);
  glStateBlendFunc(blendFunc_.src, blendFunc_.dst);
  // Four strip vertices make the two triangles of the rectangle; each draw adds one to the global
  // draw count.
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  ++globalDrawCount;
}

// ---- CCLayerGradient ------------------------------------------------------------

CCLayerGradient* CCLayerGradient::layerWithColor(const ccColor4B& start, const ccColor4B& end) {
  return createAutoreleased<CCLayerGradient>([&](CCLayerGradient* l) { return l->initWithColor(start, end); });
}

CCLayerGradient* CCLayerGradient::layerWithColor(const ccColor4B& start, const ccColor4B& end, const CGPoint& v) {
  return createAutoreleased<CCLayerGradient>([&](CCLayerGradient* l) { return l->initWithColor(start, end, v); });
}

bool CCLayerGradient::initWithColor(const ccColor4B& start, const ccColor4B& end) {
  // The vector (0,-1) points downward, so the start colour is at the top and the end colour at the
  // bottom. Traced: corner 2 at (0,h) gets t=1, which is the start colour, and corner 0 gets t=0,
  // which is the end colour.
  return initWithColor(start, end, CGPointMake(0, -1));
}

bool CCLayerGradient::initWithColor(const ccColor4B& start, const ccColor4B& end, const CGPoint& v) {
  // These fields are set before the base initialiser because that initialiser calls updateColor,
  // which reaches the gradient's override.
  endColor_ = ccc3(end.r, end.g, end.b);
  endOpacity_ = end.a;
  startOpacity_ = start.a;
  vector_ = v;
  compressedInterpolation_ = true;
  // The start alpha is kept in startOpacity_, so the layer's own opacity starts at 255 and acts
  // only as an overall multiplier.
  return CCLayerColor::initWithColor(ccc4(start.r, start.g, start.b, 255));
}

void CCLayerGradient::setEndColor(const ccColor3B& c) {
  endColor_ = c;
  updateColor();
}
void CCLayerGradient::setStartOpacity(GLubyte o) {
  startOpacity_ = o;
  updateColor();
}
void CCLayerGradient::setEndOpacity(GLubyte o) {
  endOpacity_ = o;
  updateColor();
}
void CCLayerGradient::setVector(const CGPoint& v) {
  vector_ = v;
  updateColor();
}
void CCLayerGradient::setCompressedInterpolation(bool compress) {
  compressedInterpolation_ = compress;
  updateColor();
}

void CCLayerGradient::updateColor() {
  // The base fill comes first. With a zero-length vector the method returns at once and leaves a
  // solid start colour at the layer's opacity.
  CCLayerColor::updateColor();
  float h = std::sqrt(vector_.x * vector_.x + vector_.y * vector_.y);
  if (h == 0) return;
  // With a unit vector, c + u.x + u.y stays within 0..2c, so every t falls in 0..1.
  const float c = std::sqrt(2.0f);
  CGPoint u = CGPointMake(vector_.x / h, vector_.y / h);
  // Compressing scales u so that |u.x| + |u.y| equals c, which makes t reach exactly 0 and 1 at
  // the extreme corners. Example: for (0,-1), uncompressed t runs only from about 0.15 to 0.85,
  // while compressed it runs from 0 to 1. A diagonal vector is left unchanged.
  if (compressedInterpolation_) {
    float h2 = 1 / (std::fabs(u.x) + std::fabs(u.y));
    u = CGPointMake(u.x * h2 * c, u.y * h2 * c);
  }
  // The layer's opacity scales both end alphas. Example: startOpacity 255 with opacity 128 gives a
  // start alpha of about 0.50.
  float opacityf = opacity_ / 255.0f;
  ccColor4F S = {color_.r / 255.0f, color_.g / 255.0f, color_.b / 255.0f, startOpacity_ * opacityf / 255.0f};
  ccColor4F E = {endColor_.r / 255.0f, endColor_.g / 255.0f, endColor_.b / 255.0f, endOpacity_ * opacityf / 255.0f};
  // There is one blend factor per corner, in the order of squareVertices_. It measures how far
  // that corner lies toward the start end of the vector.
  const float t[4] = {(c + u.x + u.y) / (2.0f * c), (c - u.x + u.y) / (2.0f * c), (c + u.x - u.y) / (2.0f * c),
                      (c - u.x - u.y) / (2.0f * c)};
  for (int i = 0; i < 4; ++i) {
    // Linear interpolation: t=1 gives the start colour and t=0 gives the end colour.
    squareColors_[i] = {E.r + (S.r - E.r) * t[i], E.g + (S.g - E.g) * t[i], E.b + (S.b - E.b) * t[i],
                        E.a + (S.a - E.a) * t[i]};
  }
}

}  // namespace cb
