#include "platform/media/MovieView.h"

#include <algorithm>

#include "platform/media/MoviePlayer.h"
#include "platform/ui/ViewDrawer.h"

namespace cb {

MovieView::~MovieView() = default;

bool MovieView::initWithFrame(const CGRect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(ui::Color::black());
  return true;
}

CGRect MovieView::pictureRect() const {
  const std::shared_ptr<const MovieFrame> frame = player_ ? player_->currentFrame() : nullptr;
  const CGRect b = bounds();
  if (!frame || frame->width <= 0 || frame->height <= 0 || b.size.width <= 0 || b.size.height <= 0) {
    return CGRectZero;
  }
  const float fit = std::min(b.size.width / frame->width, b.size.height / frame->height);
  const float w = frame->width * fit;
  const float h = frame->height * fit;
  return CGRectMake(b.origin.x + (b.size.width - w) / 2, b.origin.y + (b.size.height - h) / 2, w, h);
}

void MovieView::drawContent(ui::ViewDrawer& drawer) {
  if (!player_) return;
  const std::shared_ptr<const MovieFrame> frame = player_->currentFrame();
  if (!frame) return;
  // The GL context is current while drawing: the place to upload.
  if (!texture_ || uploadedSerial_ != player_->frameSerial()) {
    const uint8_t* pixels = frame->rgba.data();
    if (texture_) {
      texture_->update(pixels, frame->width, frame->height, ui::ViewTexture::Alpha::Premultiplied);
    } else {
      texture_ = Ref<ui::ViewTexture>(ui::ViewTexture::textureWithPixels(pixels, frame->width, frame->height,
                                                                         ui::ViewTexture::Alpha::Premultiplied));
    }
    uploadedSerial_ = player_->frameSerial();
  }
  if (texture_) drawer.drawTexture(texture_, pictureRect());
}

}  // namespace cb
