// Shared pieces of the texture tests: PNG fixtures written with libpng, an
// offscreen framebuffer to draw textures into, and read-back.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/gl/MatrixStack.h"
#include "engine/gl/ccGLStateCache.h"
#include "platform/gl/Surface.h"
#include "tests/support/GLFixture.h"

namespace cb::test {

inline png_image pngDescription(unsigned width, unsigned height, png_uint_32 format) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = width;
  png.height = height;
  png.format = format;
  return png;
}

// Writes a PNG of the given libpng format (PNG_FORMAT_RGBA, _RGB, _GRAY, _GA).
inline bool writePNG(const std::string& path, unsigned width, unsigned height, png_uint_32 format,
                     const std::vector<uint8_t>& pixels) {
  png_image png = pngDescription(width, height, format);
  return png_image_write_to_file(&png, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

// PNG bytes in memory.
inline std::vector<uint8_t> encodePNG(unsigned width, unsigned height, png_uint_32 format,
                                      const std::vector<uint8_t>& pixels) {
  png_image png = pngDescription(width, height, format);
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<uint8_t> out(size);
  png_image_write_to_memory(&png, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

// An RGBA8 framebuffer with a pixel-exact 2D projection: one unit per pixel,
// origin at the bottom left, blending off.
class OffscreenTarget {
 public:
  static constexpr int kSize = 64;

  OffscreenTarget() {
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &rbo_);
    glBindRenderbuffer(GL_RENDERBUFFER, rbo_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, kSize, kSize);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rbo_);
    glViewport(0, 0, kSize, kSize);
    glStateInvalidateCache();
    glStateBlendFunc(GL_ONE, GL_ZERO);
    kmMat4 ortho;
    mat4Orthographic(&ortho, 0, kSize, 0, kSize, -1, 1);
    matrixModeSelect(kMatrixModeProjection);
    matrixLoadIdentity();
    matrixMultiply(&ortho);
    matrixModeSelect(kMatrixModeModelView);
    matrixLoadIdentity();
  }
  ~OffscreenTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo_);
    glDeleteRenderbuffers(1, &rbo_);
  }
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;

  bool complete() const { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }

  void clear() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  // RGBA of the pixel at (x, y), y counted from the bottom.
  std::vector<uint8_t> pixel(int x, int y) const { return platform::readPixels(x, y, 1, 1); }
  // The rows of a w x h area at the origin, top row first.
  std::vector<uint8_t> topDown(int w, int h) const {
    std::vector<uint8_t> bottomUp = platform::readPixels(0, 0, w, h);
    std::vector<uint8_t> out(bottomUp.size());
    size_t row = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y)
      std::copy(bottomUp.begin() + static_cast<long>(y * row), bottomUp.begin() + static_cast<long>((y + 1) * row),
                out.begin() + static_cast<long>((h - 1 - y) * row));
    return out;
  }

 private:
  GLuint fbo_ = 0, rbo_ = 0;
};

}  // namespace cb::test
