/*
 * Builds HTML test pages by repeating one fragment `count` times between a shared opening and
 * closing, and writes RGBA pixels as PNG bytes through libpng's simplified API. solidPNG fills a
 * buffer with one colour and hands it to encodePNG, which measures the output first and then
 * writes it.
 */
#include "TestPages.h"

#include <png.h>

#include <vector>

namespace cb::testpages {

namespace {
constexpr const char* kPageStart = "<html><body style=\"margin:0;background-color:#1d6fb8\">";
constexpr const char* kPageEnd = "</body></html>";
}  // namespace

std::string busyScriptsPage(int count) {
  std::string html = kPageStart;
  // When count is zero or negative, the page holds only the opening and closing markup.
  for (int i = 0; i < count; ++i) html += "<script>var t = 0; for (var i = 0; i < 20000; i++) { t += i % 3; }</script>";
  return html + kPageEnd;
}

std::string picturesPage(int count, const std::string& pictureURL) {
  std::string html = kPageStart;
  for (int i = 0; i < count; ++i)
    html += "<img src=\"" + pictureURL + "?n=" + std::to_string(i) + "\" width=\"320\" height=\"50\">";
  return html + kPageEnd;
}

std::string encodePNG(const std::vector<uint8_t>& rgba, int width, int height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // A null buffer makes libpng only report the needed byte count in `size`. A row stride of 0
  // means tightly packed rows.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
  // Trims `out` to the byte count libpng reports after the second write.
  out.resize(size);
  return out;
}

std::string solidPNG(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // Multiplies as size_t, so the product does not overflow int. For example, 320x50 gives 64000
  // bytes.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = r;
    pixels[i + 1] = g;
    pixels[i + 2] = b;
    pixels[i + 3] = a;
  }
  return encodePNG(pixels, width, height);
}

}  // namespace cb::testpages
