/*
 * Builds Images from PNG data or from raw pixel buffers. Every path ends in initWithPixels, which
 * checks the pixel limit and that the buffer holds exactly the expected bytes before adopting it.
 * PNG data goes through libpng's simplified reader and always comes out as 8-bit RGBA.
 */
#include "engine/render/Image.h"

#include <png.h>

#include <cstring>

#include "engine/files/ZipUtils.h"

namespace cb {

namespace {

bool sizeAllowed(unsigned width, unsigned height) {
  // 8192 x 8192 is exactly the limit; a zero side is refused too.
  return width > 0 && height > 0 && size_t{width} * height <= Image::kMaxPixels;
}

}  // namespace

Image* Image::imageWithContentsOfFile(const std::string& path) { return autoreleased(newWithContentsOfFile(path)); }

Image* Image::newWithContentsOfFile(const std::string& path) {
  ByteBuffer bytes;
  // An empty file counts as unreadable.
  if (loadFileIntoMemory(path, &bytes) <= 0) return nullptr;
  Ref<Image> image = adopt(new Image());
  // detach hands the only reference to the caller, so nothing is autoreleased on this path.
  return image->initWithPNGData(bytes.data(), bytes.size()) ? image.detach() : nullptr;
}

void Image::premultiplyAlpha() {
  // Masks, images without alpha and images already premultiplied stay unchanged.
  if (alphaInfo_ != ImageAlphaInfo::Last || !hasColorSpace_) return;
  // Alpha 128 turns a channel of 255 into (255 x 128 + 127) / 255 = 128.
  for (size_t i = 0; i + 3 < pixels_.size(); i += 4) {
    const unsigned a = pixels_[i + 3];
    for (size_t c = 0; c < 3; ++c) pixels_[i + c] = premultipliedChannel(pixels_[i + c], a);
  }
  alphaInfo_ = ImageAlphaInfo::PremultipliedLast;
}

Image* Image::imageWithPNGData(const void* bytes, size_t length) {
  return createAutoreleased<Image>([&](Image* i) { return i->initWithPNGData(bytes, length); });
}

Image* Image::imageWithRGBA(unsigned width, unsigned height, std::vector<uint8_t> rgba, ImageAlphaInfo info) {
  return createAutoreleased<Image>(
      [&](Image* i) { return i->initWithPixels(width, height, std::move(rgba), info, true); });
}

Image* Image::maskWithCoverage(unsigned width, unsigned height, std::vector<uint8_t> coverage) {
  return createAutoreleased<Image>(
      [&](Image* i) { return i->initWithPixels(width, height, std::move(coverage), ImageAlphaInfo::Only, false); });
}

bool Image::initWithPixels(unsigned width, unsigned height, std::vector<uint8_t> pixels, ImageAlphaInfo info,
                           bool hasColorSpace) {
  if (!sizeAllowed(width, height)) return false;
  size_t bytesPerPixel = hasColorSpace ? 4 : 1;
  // Colour images need 4 bytes per pixel and masks 1; a mismatch refuses and leaves the image
  // unchanged.
  if (pixels.size() != size_t{width} * height * bytesPerPixel) return false;
  width_ = width;
  height_ = height;
  alphaInfo_ = info;
  hasColorSpace_ = hasColorSpace;
  pixels_ = std::move(pixels);
  return true;
}

bool Image::initWithPNGData(const void* bytes, size_t length) {
  if (!bytes || length == 0) return false;
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes, length)) return false;
  // Checked from the header alone, before the pixel buffer is allocated.
  if (!sizeAllowed(png.width, png.height)) {
    png_image_free(&png);
    return false;
  }
  // Grey, palette and 16-bit files all come out as 8-bit RGBA; whether the
  // file carries alpha (an alpha channel or a transparency chunk) decides
  // how the texture treats it.
  bool fileHasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // Set before PNG_IMAGE_SIZE, so the buffer is sized for 4 bytes per pixel.
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
  // A row stride of 0 asks for tightly packed rows.
  if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  return initWithPixels(png.width, png.height, std::move(rgba),
                        fileHasAlpha ? ImageAlphaInfo::Last : ImageAlphaInfo::None, true);
}

}  // namespace cb
