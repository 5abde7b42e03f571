// Reader of PVR texture files (header version 2 or 3), optionally wrapped in
// CCZ or gzip: checks the pixel format, splits the levels and uploads them
// as one GL texture. Files are checked against their own length before any
// level is trusted; damaged files are refused.
#pragma once

#include <cstdint>
#include <string>

#include "engine/files/ZipUtils.h"
#include "engine/render/CCTexture2D.h"
#include "platform/foundation/Object.h"
#include "platform/gl/GL.h"

namespace cb {

inline constexpr unsigned CC_PVRMIPMAP_MAX = 16;

struct CCPVRMipmap {
  const unsigned char* address;  // into the file's data, valid while it is loaded
  unsigned len;
};

struct ccPVRTexturePixelFormatInfo {
  GLenum internalFormat;
  GLenum format;  // all ones for compressed formats
  GLenum type;    // all ones for compressed formats
  uint32_t bpp;
  bool compressed;
  bool alpha;
  CCTexture2DPixelFormat ccPixelFormat;
};

class CCTexturePVR : public Object {
  CB_OBJECT(CCTexturePVR)
 public:
  static constexpr size_t kHeaderSize = 52;
  static constexpr uint32_t kPVRv2Tag = 0x21525650;      // "PVR!"
  static constexpr uint32_t kPVRv3Version = 0x03525650;  // "PVR" 3
  // Wider or taller files are refused (far beyond any GPU's limit, and it
  // keeps every level size within 64 bits).
  static constexpr uint32_t kMaxDimension = 1u << 16;

  ~CCTexturePVR() override;

  static CCTexturePVR* pvrTextureWithContentsOfFile(const std::string& path);
  // Only "file://" URLs; nullptr for any other.
  static CCTexturePVR* pvrTextureWithContentsOfURL(const std::string& url);
  bool initWithContentsOfFile(const std::string& path);
  bool initWithContentsOfURL(const std::string& url);

  // Parse a header and split the levels over `data`, which must stay alive
  // until the levels are uploaded.
  bool unpackPVRv2Data(const unsigned char* data, size_t len);
  bool unpackPVRv3Data(const unsigned char* data, size_t len);
  bool createGLTexture();

  GLuint name() const { return name_; }
  unsigned width() const { return width_; }
  unsigned height() const { return height_; }
  bool hasAlpha() const { return hasAlpha_; }
  unsigned numberOfMipmaps() const { return numberOfMipmaps_; }
  CCTexture2DPixelFormat format() const { return format_; }
  bool retainName() const { return retainName_; }
  // YES: the GL texture outlives the reader (its new owner deletes it).
  void setRetainName(bool retain) { retainName_ = retain; }
  const CCPVRMipmap& mipmap(unsigned i) const { return mipmaps_[i]; }
  const ccPVRTexturePixelFormatInfo* pixelFormatInfo() const { return pixelFormatInfo_; }

 private:
  void reset();
  // Splits level data of `length` bytes; a level the data cannot hold
  // refuses the file. v2 reads levels while data remains, v3 `count` levels.
  bool splitLevels(const unsigned char* data, size_t length, bool untilDataEnds, unsigned count);

  CCPVRMipmap mipmaps_[CC_PVRMIPMAP_MAX] = {};
  unsigned numberOfMipmaps_ = 0;
  unsigned width_ = 0;
  unsigned height_ = 0;
  GLuint name_ = 0;
  bool hasAlpha_ = false;
  bool retainName_ = false;
  CCTexture2DPixelFormat format_ = kCCTexture2DPixelFormat_RGBA8888;
  const ccPVRTexturePixelFormatInfo* pixelFormatInfo_ = nullptr;
};

}  // namespace cb
