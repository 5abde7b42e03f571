// Capabilities nodes offer beside the node interface: colour and opacity,
// blending, and a texture. Actions and containers reach them by dynamic_cast.
#pragma once

#include <string>

#include "engine/core/ccTypes.h"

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

// Nodes that show a text.
class CCLabelProtocol {
 public:
  virtual ~CCLabelProtocol() = default;
  virtual void setString(const std::string& label) = 0;
  virtual const std::string& string() const = 0;
};

}  // namespace cb
