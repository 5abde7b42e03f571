/*
 * Loads PNG images into straight RGBA pixels and shows them in a view. imageNamed and
 * imageWithContentsOfFile both ask candidatePaths for file names, best first, and decode the first
 * one that exists. imageWithData decodes bytes already in memory. All three decode through decode
 * and end in imageWithPixels, which checks the buffer and builds the Image. An image makes its
 * texture from its kept pixels on first use. ImageView::imageRect places the image in the bounds
 * by content mode, and drawContent draws the texture there.
 */
#include "platform/ui/ImageView.h"

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/ScreenTraits.h"

namespace cb::ui {

namespace {

// Images larger than this are refused: their pixels would not fit a texture anyway.
constexpr png_uint_32 kMaxImageSide = 8192;

// Only regular files count, so a directory that happens to carry a candidate's name is skipped.
bool isFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Frees the libpng image on every path, so callers must not free it again. A zero or oversized
// side is refused before any pixel buffer is allocated.
bool decode(png_image& image, std::vector<uint8_t>& out) {
  if (image.width == 0 || image.height == 0 || image.width > kMaxImageSide || image.height > kMaxImageSide) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  // With PNG_FORMAT_RGBA this is width × height × 4 bytes. For example, 100×50 gives 20000.
  out.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 lets libpng use the packed row size that matches the buffer above.
  bool ok = png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// "@2x" in the name (before the extension) means two pixels per point.
float scaleOfName(const std::string& path) {
  // Only the last path component is searched, so an "@2x" in a directory name does not change the
  // scale.
  size_t slash = path.find_last_of('/');
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  return file.find("@2x") != std::string::npos ? 2.0f : 1.0f;
}

}  // namespace

// One process-wide instance, made on first call. The application's screen writes its size and
// scale here.
ScreenTraits& ScreenTraits::current() {
  static ScreenTraits traits;
  return traits;
}

std::vector<std::string> Image::candidatePaths(const std::string& path, float scale, float screenLength) {
  std::string stem = path, ext = ".png";
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory. So "dir.v/name" keeps its whole path as
  // the stem and gets ".png".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    stem = path.substr(0, dot);
    ext = path.substr(dot);
  }
  std::vector<std::string> out;
  bool retina = scale >= 2 && stem.find("@2x") == std::string::npos;
  // lround makes a length such as 567.6 count as 568.
  if (retina && std::lround(screenLength) == 568 && stem.find("-568h") == std::string::npos)
    out.push_back(stem + "-568h@2x" + ext);
  if (retina) out.push_back(stem + "@2x" + ext);
  out.push_back(stem + ext);
  return out;
}

Image* Image::imageNamed(const std::string& name) {
  // Names containing ".." are refused, so a name cannot climb out of the bundle's directory.
  if (name.empty() || name.find("..") != std::string::npos) return nullptr;
  ResourceBundle* bundle = ResourceBundle::mainBundle();
  if (!bundle) return nullptr;
  const ScreenTraits& screen = ScreenTraits::current();
  float length = std::max(screen.size.width, screen.size.height);
  for (const std::string& candidate : candidatePaths(name, screen.scale, length)) {
    std::optional<std::string> path = bundle->pathInBundle(candidate);
    if (!path || !isFile(*path)) continue;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> pixels;
    // A candidate that exists but fails to decode ends the search with nullptr. Later variants are
    // not tried.
    if (!png_image_begin_read_from_file(&image, path->c_str()) || !decode(image, pixels)) {
      std::fprintf(stderr, "views: %s is not a readable PNG\n", path->c_str());
      return nullptr;
    }
    return imageWithPixels(std::move(pixels), static_cast<int>(image.width), static_cast<int>(image.height),
                           scaleOfName(candidate));
  }
  return nullptr;
}

Image* Image::imageWithContentsOfFile(const std::string& path) {
  const ScreenTraits& screen = ScreenTraits::current();
  float length = std::max(screen.size.width, screen.size.height);
  for (const std::string& candidate : candidatePaths(path, screen.scale, length)) {
    if (!isFile(candidate)) continue;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> pixels;
    if (!png_image_begin_read_from_file(&image, candidate.c_str()) || !decode(image, pixels)) return nullptr;
    return imageWithPixels(std::move(pixels), static_cast<int>(image.width), static_cast<int>(image.height),
                           scaleOfName(candidate));
  }
  return nullptr;
}

Image* Image::imageWithData(const uint8_t* bytes, size_t length, float scale) {
  if (!bytes || length == 0) return nullptr;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> pixels;
  if (!png_image_begin_read_from_memory(&image, bytes, length) || !decode(image, pixels)) return nullptr;
  return imageWithPixels(std::move(pixels), static_cast<int>(image.width), static_cast<int>(image.height), scale);
}

Image* Image::imageWithPixels(std::vector<uint8_t> rgba, int width, int height, float scale) {
  // A buffer larger than width × height × 4 is accepted; a shorter one is refused.
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
    return nullptr;
  return createAutoreleased<Image>([&](Image* i) {
    i->pixels_ = std::move(rgba);
    i->width_ = width;
    i->height_ = height;
    // A scale of zero or below falls back to 1. At scale 2, a 100×50 pixel image measures 50×25
    // points.
    i->scale_ = scale > 0 ? scale : 1;
    return true;
  });
}

ViewTexture* Image::texture() {
  // If texture creation fails, texture_ stays empty and the next call tries again.
  if (!texture_) {
    texture_ = ViewTexture::textureWithPixels(pixels_.data(), width_, height_);
    if (texture_) texture_->setScale(scale_);
  }
  return texture_.get();
}

// ---- image view -------------------------------------------------------------------

ImageView* ImageView::imageViewWithImage(Image* image) {
  // A null image gives a zero-sized frame.
  CGSize s = image ? image->size() : CGSizeZero;
  ImageView* v = imageViewWithFrame(CGRectMake(0, 0, s.width, s.height));
  if (v) v->setImage(image);
  return v;
}

ImageView* ImageView::imageViewWithFrame(const CGRect& frame) {
  return createAutoreleased<ImageView>([&](ImageView* v) { return v->initWithFrame(frame); });
}

bool ImageView::initWithFrame(const CGRect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setUserInteractionEnabled(false);
  return true;
}

CGSize ImageView::sizeThatFits(const CGSize& size) const {
  (void)size;
  return image_ ? image_->size() : CGSizeZero;
}

CGRect ImageView::imageRect() const {
  CGRect b = bounds();
  if (!image_) return b;
  CGSize s = image_->size();
  if (s.width <= 0 || s.height <= 0) return b;
  // Example: bounds of 200×100 with a 50×50 image give sx = 4 and sy = 2. AspectFit uses k = 2,
  // giving 100×100 at x = 50. AspectFill uses k = 4, giving 200×200 at y = -50. Center gives 50×50
  // at (75, 25).
  float sx = b.size.width / s.width, sy = b.size.height / s.height;
  float k = 1;
  switch (contentMode_) {
    case ContentMode::ScaleToFill: return b;
    case ContentMode::ScaleAspectFit: k = std::min(sx, sy); break;
    case ContentMode::ScaleAspectFill: k = std::max(sx, sy); break;
    case ContentMode::Center: k = 1; break;
  }
  float w = s.width * k, h = s.height * k;
  return CGRectMake(b.origin.x + (b.size.width - w) / 2, b.origin.y + (b.size.height - h) / 2, w, h);
}

void ImageView::drawContent(ViewDrawer& drawer) {
  if (!image_) return;
  if (ViewTexture* t = image_->texture()) drawer.drawTexture(t, imageRect());
}

}  // namespace cb::ui
