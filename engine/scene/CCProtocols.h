// Capabilities nodes offer beside the node interface: colour and opacity,
// blending, a texture, shown sprite frames and flips. Actions and containers
// reach them by dynamic_cast.
#pragma once

#include <string>

#include "engine/base/ccTypes.h"
#include "platform/foundation/Object.h"

namespace cb {

class CCTexture2D;

class CCRGBAProtocol {
 public:
  virtual ~CCRGBAProtocol() = default;
  virtual void setColor(const ccColor3B& color) = 0;
  virtual ccColor3B color() const = 0;
  virtual GLubyte opacity() const = 0;
  virtual void setOpacity(GLubyte opacity) = 0;
  // Optional: whether the opacity also darkens the colour (premultiplied art).
  virtual void setOpacityModifyRGB(bool value) { (void)value; }
  virtual bool doesOpacityModifyRGB() const { return false; }
};

class CCBlendProtocol {
 public:
  virtual ~CCBlendProtocol() = default;
  virtual void setBlendFunc(const ccBlendFunc& blendFunc) = 0;
  virtual ccBlendFunc blendFunc() const = 0;
};

class CCTextureProtocol : public CCBlendProtocol {
 public:
  virtual CCTexture2D* texture() const = 0;
  virtual void setTexture(CCTexture2D* texture) = 0;
};

// A node that shows one sprite frame at a time (sprites). Frames are passed
// as objects so that frame animations need not know the frame class.
class CCDisplayFrameProtocol {
 public:
  virtual ~CCDisplayFrameProtocol() = default;
  virtual Object* displayFrame() = 0;
  virtual void setDisplayFrame(Object* frame) = 0;
  virtual bool isFrameDisplayed(Object* frame) const = 0;
};

// A node whose image can be mirrored on either axis (sprites).
class CCFlipProtocol {
 public:
  virtual ~CCFlipProtocol() = default;
  virtual bool flipX() const = 0;
  virtual void setFlipX(bool flip) = 0;
  virtual bool flipY() const = 0;
  virtual void setFlipY(bool flip) = 0;
};

// Nodes that show a text.
class CCLabelProtocol {
 public:
  virtual ~CCLabelProtocol() = default;
  virtual void setString(const std::string& label) = 0;
  virtual const std::string& string() const = 0;
};

}  // namespace cb
