/*
 * Shows a WebContent page in a view, drawing it through a cached texture and turning one touch
 * into a tap on the page. Frame and bounds changes pass the new bounds size to the content as its
 * viewport. drawContent takes a new snapshot only when the content's draw version, the screen
 * scale or the view size has changed. The touch methods follow the first touch from began to
 * ended, and call tapAt when the finger lifts inside the view within kTapSlop of where it went
 * down.
 */
#include "platform/ui/web/WebView.h"

#include <cmath>

#include "platform/ui/ViewDrawer.h"

namespace cb::ui {

WebView* WebView::webViewWithFrame(const CGRect& frame) {
  return createAutoreleased<WebView>([&](WebView* v) { return v->initWithFrame(frame); });
}

WebView::~WebView() = default;

bool WebView::initWithFrame(const CGRect& frame) {
  // The content is made only once, before the base init runs. This way the viewport call below
  // always has it.
  if (!content_) content_ = adopt(new WebContent(this));
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(Color::white());
  content_->setViewportSize(bounds().size);
  return true;
}

void WebView::setFrame(const CGRect& frame) {
  View::setFrame(frame);
  // The guard lets this run while content_ is still null.
  if (content_) content_->setViewportSize(bounds().size);
}

void WebView::setBounds(const CGRect& bounds) {
  View::setBounds(bounds);
  if (content_) content_->setViewportSize(this->bounds().size);
}

void WebView::drawContent(ViewDrawer& drawer) {
  const CGSize size = bounds().size;
  // An empty view draws nothing and keeps its old texture.
  if (size.width <= 0 || size.height <= 0) return;
  const float scale = drawer.scale();
  const uint64_t version = content_->drawVersion();
  if (!texture_ || version != drawnVersion_ || scale != drawnScale_ || size.width != drawnSize_.width ||
      size.height != drawnSize_.height) {
    WebBitmap picture = content_->snapshot(scale);
    // An empty snapshot leaves the previous texture in place. The drawn state is still recorded,
    // so no new snapshot is asked for until something changes again.
    if (picture.width > 0 && picture.height > 0) {
      if (texture_) texture_->update(picture.pixels.data(), picture.width, picture.height);
      else
        texture_ =
            Ref<ViewTexture>(ViewTexture::textureWithPixels(picture.pixels.data(), picture.width, picture.height));
      // The texture is told the scale so that its pixel size maps back to points.
      if (texture_) texture_->setScale(scale);
    }
    drawnVersion_ = version;
    drawnScale_ = scale;
    drawnSize_ = size;
  }
  if (texture_) drawer.drawTexture(texture_.get(), CGRectMake(0, 0, size.width, size.height));
}

void WebView::touchesBegan(const TouchSet& touches) {
  // Only the first touch of a gesture is followed; touches that begin while it is held are
  // ignored.
  if (tapping_ || touches.empty()) return;
  tapping_ = true;
  tapTouch_ = touches[0]->identifier();
  tapStart_ = touches[0]->locationInView(this);
}

void WebView::touchesMoved(const TouchSet& touches) {
  for (Touch* touch : touches) {
    if (!tapping_ || touch->identifier() != tapTouch_) continue;
    CGPoint p = touch->locationInView(this);
    // The distance is straight-line: a move of (6, 8) is exactly 10 and is still a tap, while (6,
    // 9) is not.
    if (std::hypot(p.x - tapStart_.x, p.y - tapStart_.y) > kTapSlop) tapping_ = false;
  }
}

void WebView::touchesEnded(const TouchSet& touches) {
  for (Touch* touch : touches) {
    if (!tapping_ || touch->identifier() != tapTouch_) continue;
    tapping_ = false;
    CGPoint p = touch->locationInView(this);
    if (pointInside(p) && std::hypot(p.x - tapStart_.x, p.y - tapStart_.y) <= kTapSlop) content_->tapAt(p);
  }
}

void WebView::touchesCancelled(const TouchSet& touches) {
  // Only a cancel of the followed touch drops the tap.
  for (Touch* touch : touches)
    if (touch->identifier() == tapTouch_) tapping_ = false;
}

}  // namespace cb::ui
