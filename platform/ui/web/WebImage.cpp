#include "platform/ui/web/WebImage.h"

#include <png.h>

#include <cstring>

namespace cb::ui {

std::shared_ptr<const WebBitmap> decodeImage(std::string_view bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return nullptr;
  if (image.width == 0 || image.height == 0 || image.width > kMaxImageSide || image.height > kMaxImageSide) {
    png_image_free(&image);
    return nullptr;
  }
  image.format = PNG_FORMAT_RGBA;
  auto bitmap = std::make_shared<WebBitmap>(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, bitmap->pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  return bitmap;
}

}  // namespace cb::ui
