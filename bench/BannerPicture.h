// A banner page's picture for the benchmarks: RGBA pixels written as PNG and
// served to a web view's loader for every address ending in one file name.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/web/WebLoader.h"

namespace cb::bench {

// RGBA8 rows top to bottom as PNG bytes (empty when they cannot be written).
inline std::string encodePNG(const std::vector<uint8_t>& rgba, int width, int height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

class BannerPicture : public ui::WebProtocolHandler {
 public:
  BannerPicture(std::string fileName, std::string png) : name_(std::move(fileName)), png_(std::move(png)) {}
  // Any address whose last path piece is the file's name.
  bool canHandle(const ui::WebRequest& request) override {
    const std::string& url = request.url;
    if (url.size() <= name_.size()) return false;
    const size_t at = url.size() - name_.size();
    return url[at - 1] == '/' && url.compare(at, name_.size(), name_) == 0;
  }
  void startLoading(const ui::WebRequest& request, Respond respond) override {
    ui::WebResponse response;
    response.url = request.url;
    response.mimeType = "image/png";
    response.body = png_;
    respond(std::move(response));
  }

 private:
  std::string name_;
  std::string png_;
};

}  // namespace cb::bench
