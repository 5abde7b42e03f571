// A decoded picture ready for texture upload: what the texture code draws
// from, as it would from a platform bitmap image.
//
// Colour images hold straight (not premultiplied) RGBA8 pixels, top row
// first. Masks have no colour space and hold one coverage byte per pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace cb {

// How an image stores alpha; the values the texture rules test.
enum class ImageAlphaInfo : int {
  None = 0,
  PremultipliedLast = 1,
  PremultipliedFirst = 2,
  Last = 3,
  First = 4,
  NoneSkipLast = 5,
  NoneSkipFirst = 6,
  Only = 7,
};

// One colour channel times its alpha, rounded, as premultiplied pixels hold it.
inline uint8_t premultipliedChannel(unsigned channel, unsigned alpha) {
  return static_cast<uint8_t>((channel * alpha + 127) / 255);
}

class Image : public Object {
  CB_OBJECT(Image)
 public:
  // Larger pictures are refused before their pixels are allocated.
  static constexpr size_t kMaxPixels = size_t{64} << 20;

  // PNG files and bytes; nullptr when unreadable or not a PNG.
  static Image* imageWithContentsOfFile(const std::string& path);
  // The same, retained by the caller and never autoreleased (for threads
  // without an autorelease pool).
  static Image* newWithContentsOfFile(const std::string& path);
  static Image* imageWithPNGData(const void* bytes, size_t length);
  // Straight RGBA8 pixels, width x height x 4 bytes.
  static Image* imageWithRGBA(unsigned width, unsigned height, std::vector<uint8_t> rgba, ImageAlphaInfo info);
  // A mask: width x height coverage bytes.
  static Image* maskWithCoverage(unsigned width, unsigned height, std::vector<uint8_t> coverage);

  bool initWithPNGData(const void* bytes, size_t length);
  bool initWithPixels(unsigned width, unsigned height, std::vector<uint8_t> pixels, ImageAlphaInfo info,
                      bool hasColorSpace);

  // Straight alpha becomes premultiplied, in place; other images stay as
  // they are.
  void premultiplyAlpha();

  unsigned width() const { return width_; }
  unsigned height() const { return height_; }
  ImageAlphaInfo alphaInfo() const { return alphaInfo_; }
  bool hasColorSpace() const { return hasColorSpace_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }

 private:
  unsigned width_ = 0;
  unsigned height_ = 0;
  ImageAlphaInfo alphaInfo_ = ImageAlphaInfo::None;
  bool hasColorSpace_ = false;
  std::vector<uint8_t> pixels_;
};

}  // namespace cb
