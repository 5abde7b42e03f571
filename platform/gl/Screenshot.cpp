/*
 * Encodes RGBA pixels as an 8-bit, non-interlaced PNG with libpng, writing GL's bottom-first rows
 * in reverse so that the file is top first; saveFramebufferPNG reads the bound framebuffer and
 * hands it to writePNG. Each failure returns false, with a message in error when one is given.
 */
#include "platform/gl/Screenshot.h"

#include <png.h>

#include <cstdio>

#include "platform/gl/Surface.h"

namespace cb::platform {

bool writePNG(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height, std::string* error) {
  // The buffer must hold at least width × height × 4 bytes: a 2 × 3 picture needs 24.
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) {
    if (error) *error = "no pixels to write";
    return false;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot open " + path + " for writing";
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports encoding errors by a longjmp back to this setjmp, which then frees both
  // structures and closes the file.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    if (error) *error = "cannot encode " + path;
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Row y starts at byte y × width × 4, so counting down from height − 1 writes the picture's top
  // row first.
  for (int y = height - 1; y >= 0; --y)
    png_write_row(png, const_cast<png_bytep>(&rgba[static_cast<size_t>(y) * width * 4]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  bool ok = std::fclose(f) == 0;
  if (!ok && error) *error = "cannot finish " + path;
  return ok;
}

bool saveFramebufferPNG(const std::string& path, int width, int height, std::string* error) {
  return writePNG(path, readPixels(0, 0, width, height), width, height, error);
}

}  // namespace cb::platform
