// A fading ribbon behind a moving point: each frame records where the streak
// was last moved to, fades older points and draws the live ones as a
// textured strip of a given width.
#pragma once

#include <memory>
#include <string>

#include "engine/base/ccTypes.h"
#include "engine/scene/CCNode.h"
#include "engine/scene/CCProtocols.h"

namespace cb {

class CCTexture2D;

// Offsets points[offset .. offset + count) sideways by half the width into
// vertices (two per point), then untwists crossed quads.
void ccVertexLineToPolygon(const CGPoint* points, float stroke, ccVertex2F* vertices, unsigned offset,
                           unsigned count);
// Whether lines AB and CD meet; T is where along AB (0 at A, 1 at B).
bool ccVertexLineIntersect(float Ax, float Ay, float Bx, float By, float Cx, float Cy, float Dx, float Dy, float* T);

class CCMotionStreak : public CCNode, public CCRGBAProtocol {
  CB_OBJECT(CCMotionStreak)
 public:
  static CCMotionStreak* streakWithFade(float fade, float minSeg, float stroke, const ccColor3B& color,
                                        const std::string& textureFilename);
  static CCMotionStreak* streakWithFade(float fade, float minSeg, float stroke, const ccColor3B& color,
                                        CCTexture2D* texture);
  CCMotionStreak();
  ~CCMotionStreak() override;
  bool initWithFade(float fade, float minSeg, float stroke, const ccColor3B& color, const std::string& path);
  // The fade time must be a finite number of seconds, 0 or more.
  bool initWithFade(float fade, float minSeg, float stroke, const ccColor3B& color, CCTexture2D* texture);

  // Moves the point the streak follows; the node itself stays at the origin.
  void setPosition(const CGPoint& position) override;
  void tintWithColor(const ccColor3B& color);
  void setColor(const ccColor3B& color) override { color_ = color; }
  ccColor3B color() const override { return color_; }
  void setOpacity(GLubyte) override {}
  GLubyte opacity() const override { return 0; }
  void update(float dt) override;
  void reset() { nuPoints_ = 0; }
  void draw() override;

  CCTexture2D* texture() const;
  void setTexture(CCTexture2D* texture);
  ccBlendFunc blendFunc() const { return blendFunc_; }
  void setBlendFunc(const ccBlendFunc& blendFunc) { blendFunc_ = blendFunc; }
  bool isFastMode() const { return fastMode_; }
  void setFastMode(bool fast) { fastMode_ = fast; }

  unsigned maxPoints() const { return maxPoints_; }
  unsigned nuPoints() const { return nuPoints_; }
  float minSeg() const { return minSeg_; }
  const CGPoint* pointVertexes() const { return pointVertexes_.get(); }
  const float* pointState() const { return pointState_.get(); }
  const ccVertex2F* vertices() const { return vertices_.get(); }
  const GLubyte* colorPointer() const { return colorPointer_.get(); }
  const ccTex2F* texCoords() const { return texCoords_.get(); }

 private:
  Ref<CCTexture2D> texture_;
  CGPoint positionR_;
  ccColor3B color_{0, 0, 0};
  ccBlendFunc blendFunc_{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
  float stroke_ = 0;
  float fadeDelta_ = 0;
  float minSeg_ = 0;
  unsigned maxPoints_ = 0;
  unsigned nuPoints_ = 0;
  unsigned previousNuPoints_ = 0;
  std::unique_ptr<CGPoint[]> pointVertexes_;
  std::unique_ptr<float[]> pointState_;
  std::unique_ptr<ccVertex2F[]> vertices_;
  std::unique_ptr<GLubyte[]> colorPointer_;
  std::unique_ptr<ccTex2F[]> texCoords_;
  bool fastMode_ = true;
  bool startingPositionInitialized_ = false;
};

}  // namespace cb
