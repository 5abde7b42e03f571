// A node that owns an offscreen framebuffer with a texture as its colour
// target: nodes visited between begin and end draw into the texture, which a
// child sprite shows and which can be read back or saved as PNG or JPEG into
// the documents folder.
#pragma once

#include <string>

#include "engine/scene/CCNode.h"
#include "engine/render/CCTexture2D.h"
#include "platform/gl/GL.h"

namespace cb {

class CCSprite;
class Image;

enum tCCImageFormat {
  kCCImageFormatJPEG = 0,
  kCCImageFormatPNG = 1,
};

class CCRenderTexture : public CCNode {
  CB_OBJECT(CCRenderTexture)
 public:
  static CCRenderTexture* renderTextureWithWidth(int w, int h, CCTexture2DPixelFormat format, GLuint depthStencilFormat);
  static CCRenderTexture* renderTextureWithWidth(int w, int h, CCTexture2DPixelFormat format);
  static CCRenderTexture* renderTextureWithWidth(int w, int h);

  CCRenderTexture();
  ~CCRenderTexture() override;
  // Width and height in points; depth-stencil is a renderbuffer format or 0.
  virtual bool initWithWidth(int w, int h, CCTexture2DPixelFormat format, GLuint depthStencilFormat);
  bool initWithWidth(int w, int h, CCTexture2DPixelFormat format);
  bool initWithWidth(int w, int h);

  void begin();
  // begin, then clears to the values given; the previous clear values stay in force afterwards.
  void beginWithClear(float r, float g, float b, float a);
  void beginWithClear(float r, float g, float b, float a, float depthValue);
  void beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue);
  void end();
  void clear(float r, float g, float b, float a);
  void clearDepth(float depthValue);
  // Clears the stencil of whatever framebuffer is bound: belongs between begin and end.
  void clearStencil(int stencilValue);

  // The texture's pixels, top row first, premultiplied (+1; nullptr when memory runs out).
  Image* newCGImage();
  // An autoreleased image of the content.
  Image* getUIImage();
  // Writes into the documents folder; the name must be a plain file name.
  bool saveToFile(const std::string& fileName);
  bool saveToFile(const std::string& fileName, tCCImageFormat format);
  // Older names.
  bool saveBuffer(const std::string& fileName) { return saveToFile(fileName); }
  bool saveBuffer(const std::string& fileName, tCCImageFormat format) { return saveToFile(fileName, format); }
  Object* getUIImageAsDataFromBuffer(int format) {  // never made anything
    (void)format;
    return nullptr;
  }
  Image* getUIImageFromBuffer() { return getUIImage(); }
  // $XDG_DATA_HOME/cinderbramble/Documents (created on demand).
  static std::string documentsDirectory();

  CCSprite* sprite() const { return sprite_; }
  void setSprite(CCSprite* sprite) { sprite_ = sprite; }
  CCTexture2D* texture() const { return texture_; }
  GLuint fbo() const { return fbo_; }

 protected:
  void beginWithClearMask(float r, float g, float b, float a, float depthValue, int stencilValue, GLbitfield mask);

  GLuint fbo_ = 0;
  GLuint depthRenderBufffer_ = 0;
  GLint oldFBO_ = 0;
  CCTexture2D* texture_ = nullptr;  // the sprite holds it
  CCSprite* sprite_ = nullptr;      // a child
  CCTexture2DPixelFormat pixelFormat_ = kCCTexture2DPixelFormat_RGBA8888;
};

}  // namespace cb
