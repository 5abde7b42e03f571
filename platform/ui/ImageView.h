// Images and the view that shows one.
//
// Image::imageNamed looks in the resource directory for the variant that
// suits the screen: on a screen of scale 2 that is 568 points long
// "name-568h@2x.png", then "name@2x.png", then "name.png"; on a scale-2
// screen "name@2x.png", then "name.png"; else "name.png". An "@2x" image
// has two pixels per point. Images keep their pixels and make their texture
// on first draw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/ViewDrawer.h"

namespace cb::ui {

class Image : public Object {
  CB_OBJECT(Image)
 public:
  // nullptr when no variant exists or the file is not a PNG we can read.
  static Image* imageNamed(const std::string& name);
  static Image* imageWithContentsOfFile(const std::string& path);
  static Image* imageWithData(const uint8_t* bytes, size_t length, float scale = 1);
  // Straight-alpha RGBA8, rows top to bottom.
  static Image* imageWithPixels(std::vector<uint8_t> rgba, int width, int height, float scale = 1);

  // The file names tried for `path` on a screen of `scale` whose longer side
  // is `screenLength` points, best first.
  static std::vector<std::string> candidatePaths(const std::string& path, float scale, float screenLength);

  CGSize size() const { return CGSizeMake(width_ / scale_, height_ / scale_); }
  float scale() const { return scale_; }
  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  // The texture (made in the current GL context on first use).
  ViewTexture* texture();

 private:
  std::vector<uint8_t> pixels_;
  int width_ = 0, height_ = 0;
  float scale_ = 1;
  Ref<ViewTexture> texture_;
};

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };

class ImageView : public View {
  CB_OBJECT(ImageView)
 public:
  static ImageView* imageViewWithImage(Image* image);
  static ImageView* imageViewWithFrame(const CGRect& frame);
  bool initWithFrame(const CGRect& frame) override;

  Image* image() const { return image_.get(); }
  void setImage(Image* image) { image_ = image; }
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode mode) { contentMode_ = mode; }
  // The image's size in points.
  CGSize sizeThatFits(const CGSize& size) const override;
  // Where the image lands in the bounds.
  CGRect imageRect() const;
  void drawContent(ViewDrawer& drawer) override;

 private:
  Ref<Image> image_;
  ContentMode contentMode_ = ContentMode::ScaleToFill;
};

}  // namespace cb::ui
