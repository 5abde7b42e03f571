// One GL 2D texture and what drawing from it needs: pixel format, size, the
// part that holds the image (maxS/maxT), premultiplication and the program
// the texture draws itself with. Made from raw pixels, decoded images or
// compressed texture files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/files/CCFileUtils.h"
#include "engine/gl/CCGLProgram.h"
#include "engine/render/Image.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/gl/GL.h"

namespace cb {

class Font;

enum CCTexture2DPixelFormat : int {
  kCCTexture2DPixelFormat_RGBA8888 = 0,
  kCCTexture2DPixelFormat_RGB888 = 1,
  kCCTexture2DPixelFormat_RGB565 = 2,
  kCCTexture2DPixelFormat_A8 = 3,
  kCCTexture2DPixelFormat_I8 = 4,
  kCCTexture2DPixelFormat_AI88 = 5,
  kCCTexture2DPixelFormat_RGBA4444 = 6,
  kCCTexture2DPixelFormat_RGB5A1 = 7,
  kCCTexture2DPixelFormat_PVRTC4 = 8,
  kCCTexture2DPixelFormat_PVRTC2 = 9,
  kCCTexture2DPixelFormat_Default = kCCTexture2DPixelFormat_RGBA8888,
};

// Minification filter, magnification filter, wrap S, wrap T.
struct ccTexParams {
  GLuint minFilter;
  GLuint magFilter;
  GLuint wrapS;
  GLuint wrapT;
};

enum CCTextAlignment : int { kCCTextAlignmentLeft = 0, kCCTextAlignmentCenter = 1, kCCTextAlignmentRight = 2 };
enum CCVerticalTextAlignment : int {
  kCCVerticalTextAlignmentTop = 0,
  kCCVerticalTextAlignmentCenter = 1,
  kCCVerticalTextAlignmentBottom = 2,
};
enum CCLineBreakMode : int {
  kCCLineBreakModeWordWrap = 0,
  kCCLineBreakModeCharacterWrap = 1,
  kCCLineBreakModeClip = 2,
  kCCLineBreakModeHeadTruncation = 3,
  kCCLineBreakModeTailTruncation = 4,
  kCCLineBreakModeMiddleTruncation = 5,
};

class CCTexture2D : public Object {
  CB_OBJECT(CCTexture2D)
 public:
  ~CCTexture2D() override;

  // Uploads the pixels. Refuses I8 and the compressed formats (those arrive
  // through compressed texture files only).
  bool initWithData(const void* data, CCTexture2DPixelFormat pixelFormat, unsigned pixelsWide, unsigned pixelsHigh,
                    CGSize contentSize);
  // Chooses a format for the image, converts and uploads. Refuses images
  // larger than the maximum texture size.
  bool initWithCGImage(Image* image, ccResolutionType resolutionType);
  // A compressed or raw texture file (.pvr, .pvr.gz, .pvr.ccz), looked up
  // with the device suffixes.
  bool initWithPVRFile(const std::string& relPath);

  // Text textures: white text whose alpha is the glyph coverage (AI88), laid
  // out in a box of `dimensions` pixels at the top-left of a power-of-two
  // texture; the content size is the box. Fail for an unknown font, and for
  // an empty box or one larger than the maximum texture size.
  bool initWithString(const std::string& string, CGSize dimensions, CCTextAlignment hAlignment,
                      CCVerticalTextAlignment vAlignment, CCLineBreakMode lineBreakMode, const Font* font);
  // Sized to the text, measured with character wrapping in an unbounded box,
  // and centred.
  bool initWithString(const std::string& string, const std::string& fontName, float fontSize);
  bool initWithString(const std::string& string, const std::string& fontName, float fontSize, CGSize dimensions,
                      CCTextAlignment hAlignment, CCVerticalTextAlignment vAlignment);
  bool initWithString(const std::string& string, const std::string& fontName, float fontSize, CGSize dimensions,
                      CCTextAlignment hAlignment, CCVerticalTextAlignment vAlignment, CCLineBreakMode lineBreakMode);

  // Older forms: dimensions and alignment before the font, top alignment.
  bool initWithString(const std::string& string, CGSize dimensions, CCTextAlignment alignment,
                      CCLineBreakMode lineBreakMode, const std::string& fontName, float fontSize) {
    return initWithString(string, fontName, fontSize, dimensions, alignment, kCCVerticalTextAlignmentTop,
                          lineBreakMode);
  }
  bool initWithString(const std::string& string, CGSize dimensions, CCTextAlignment alignment,
                      const std::string& fontName, float fontSize) {
    return initWithString(string, fontName, fontSize, dimensions, alignment, kCCVerticalTextAlignmentTop);
  }

  // Hooks for the pixel buffers the initialisers make: freed after upload.
  virtual void releaseData(std::vector<uint8_t>& data);
  virtual const void* keepData(const void* data, size_t length);

  void drawAtPoint(const CGPoint& point);
  void drawInRect(const CGRect& rect);

  void setTexParameters(const ccTexParams* texParams);
  void setAliasTexParameters();
  void setAntiAliasTexParameters();
  void generateMipmap();

  CGSize contentSize() const;  // points
  CGSize contentSizeInPixels() const { return size_; }
  CCTexture2DPixelFormat pixelFormat() const { return format_; }
  unsigned pixelsWide() const { return width_; }
  unsigned pixelsHigh() const { return height_; }
  GLuint name() const { return name_; }
  float maxS() const { return maxS_; }
  void setMaxS(float s) { maxS_ = s; }
  float maxT() const { return maxT_; }
  void setMaxT(float t) { maxT_ = t; }
  bool hasPremultipliedAlpha() const { return hasPremultipliedAlpha_; }
  bool hasMipmaps() const { return hasMipmaps_; }
  CCGLProgram* shaderProgram() const { return shaderProgram_.get(); }
  void setShaderProgram(CCGLProgram* program) { shaderProgram_ = program; }
  ccResolutionType resolutionType() const { return resolutionType_; }
  void setResolutionType(ccResolutionType t) { resolutionType_ = t; }
  unsigned bitsPerPixelForFormat() const { return bitsPerPixelForFormat(format_); }
  // The format's name, or nullptr for an unknown value.
  const char* stringForFormat() const;
  std::string description() const override;

  // The format chosen for images with alpha.
  static void setDefaultAlphaPixelFormat(CCTexture2DPixelFormat format);
  static CCTexture2DPixelFormat defaultAlphaPixelFormat();
  // All ones for an unknown value.
  static unsigned bitsPerPixelForFormat(CCTexture2DPixelFormat format);
  // Whether textures from compressed files count as premultiplied.
  static void PVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied);
  static bool PVRImagesHavePremultipliedAlpha();

 private:
  void releaseName();
  void draw(const GLfloat* vertices, const GLfloat* coordinates);

  GLuint name_ = 0;
  CGSize size_;
  unsigned width_ = 0;
  unsigned height_ = 0;
  CCTexture2DPixelFormat format_ = kCCTexture2DPixelFormat_RGBA8888;
  float maxS_ = 0;
  float maxT_ = 0;
  bool hasPremultipliedAlpha_ = false;
  bool hasMipmaps_ = false;
  ccResolutionType resolutionType_ = kCCResolutionUnknown;
  Ref<CCGLProgram> shaderProgram_;
};

}  // namespace cb
