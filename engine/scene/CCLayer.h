// Window-sized nodes: CCLayer receives touches through the director's
// dispatcher; CCLayerColor draws a solid rectangle; CCLayerGradient a
// two-colour gradient along a direction.
#pragma once

#include "engine/scene/CCNode.h"
#include "engine/scene/CCProtocols.h"
#include "engine/touch/CCTouchDelegateProtocol.h"

namespace cb {

// The class takes both touch-delegate interfaces so that registerWithTouchDispatcher can hand the
// layer to either kind of registration; the default registers it as a standard delegate.
class CCLayer : public CCNode, public CCTargetedTouchDelegate, public CCStandardTouchDelegate {
  CB_OBJECT(CCLayer)
 public:
  static CCLayer* node();

  bool init() override;
  // Registers as a standard delegate at priority 0; subclasses that want one
  // touch at a time register as targeted delegates instead.
  virtual void registerWithTouchDispatcher();
  bool isTouchEnabled() const { return isTouchEnabled_; }
  // Takes effect on the dispatcher at once only while the layer is running; otherwise onEnter and
  // onExit act on the flag.
  void setIsTouchEnabled(bool enabled);
  bool isAccelerometerEnabled() const { return isAccelerometerEnabled_; }
  // Only stores the flag; the layer code here does not act on it.
  void setIsAccelerometerEnabled(bool enabled) { isAccelerometerEnabled_ = enabled; }

  void onEnter() override;
  void onEnterTransitionDidFinish() override;
  void onExit() override;

  // Claims every touch unless a subclass decides otherwise.
  bool ccTouchBegan(CCTouch* touch, CCTouchEvent* event) override;

 protected:
  // onEnter and onExit read this flag to decide whether to register with the dispatcher or leave
  // it.
  bool isTouchEnabled_ = false;
  bool isAccelerometerEnabled_ = false;
};

// A solid rectangle whose colour and opacity come through the RGBA protocol and whose blending
// comes through the blend protocol.
class CCLayerColor : public CCLayer, public CCRGBAProtocol, public CCBlendProtocol {
  CB_OBJECT(CCLayerColor)
 public:
  static CCLayerColor* node();
  static CCLayerColor* layerWithColor(const ccColor4B& color);
  static CCLayerColor* layerWithColor(const ccColor4B& color, GLfloat width, GLfloat height);

  bool init() override;
  // Forwards to the three-argument form with the director's current window size.
  bool initWithColor(const ccColor4B& color);
  virtual bool initWithColor(const ccColor4B& color, GLfloat width, GLfloat height);

  // Overridden so the corner vertices always follow the node's size.
  void setContentSize(const CGSize& size) override;
  // Changes the width only and keeps the current height.
  void changeWidth(GLfloat w);
  void changeHeight(GLfloat h);
  // Sets both width and height in a single size change.
  void changeWidth(GLfloat w, GLfloat h);

  ccColor3B color() const override { return color_; }
  void setColor(const ccColor3B& color) override;
  GLubyte opacity() const override { return opacity_; }
  void setOpacity(GLubyte opacity) override;
  ccBlendFunc blendFunc() const override { return blendFunc_; }
  void setBlendFunc(const ccBlendFunc& blendFunc) override { blendFunc_ = blendFunc; }

  void draw() override;

  const ccVertex2F* squareVertices() const { return squareVertices_; }
  const ccColor4F* squareColors() const { return squareColors_; }

 protected:
  virtual void updateColor();

  // Ranges over 0..255. updateColor divides it by 255 to get the corner alpha.
  GLubyte opacity_ = 0;
  ccColor3B color_;
  // The corners in triangle-strip order: origin, right, top, top-right.
  ccVertex2F squareVertices_[4];
  // One colour per corner in 0..1. updateColor rewrites these whenever the colour, opacity or
  // gradient settings change.
  ccColor4F squareColors_[4];
  // initWithColor sets this; setBlendFunc replaces it without further checks.
  ccBlendFunc blendFunc_;
};

// The start colour is the inherited colour. The start and end alphas are kept apart from the
// layer's opacity, which multiplies both.
class CCLayerGradient : public CCLayerColor {
  CB_OBJECT(CCLayerGradient)
 public:
  static CCLayerGradient* layerWithColor(const ccColor4B& start, const ccColor4B& end);
  static CCLayerGradient* layerWithColor(const ccColor4B& start, const ccColor4B& end, const CGPoint& v);

  bool initWithColor(const ccColor4B& start, const ccColor4B& end);
  bool initWithColor(const ccColor4B& start, const ccColor4B& end, const CGPoint& v);
  using CCLayerColor::initWithColor;

  // The start colour is the same as the colour kept by CCLayerColor.
  ccColor3B startColor() const { return color(); }
  void setStartColor(const ccColor3B& c) { setColor(c); }
  ccColor3B endColor() const { return endColor_; }
  void setEndColor(const ccColor3B& c);
  GLubyte startOpacity() const { return startOpacity_; }
  void setStartOpacity(GLubyte o);
  GLubyte endOpacity() const { return endOpacity_; }
  void setEndOpacity(GLubyte o);
  CGPoint vector() const { return vector_; }
  void setVector(const CGPoint& v);
  bool compressedInterpolation() const { return compressedInterpolation_; }
  void setCompressedInterpolation(bool compress);

 protected:
  void updateColor() override;

  ccColor3B endColor_;
  GLubyte startOpacity_ = 0;
  GLubyte endOpacity_ = 0;
  // The direction from the start colour toward the end colour; its length does not matter, but
  // zero length gives a solid layer.
  CGPoint vector_;
  // When true, the direction is stretched so the corner colours reach the full start and end
  // colours.
  bool compressedInterpolation_ = true;
};

}  // namespace cb
