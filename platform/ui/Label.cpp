/*
 * Lays out and rasterises a label's text. effectiveMode and constraint turn the label's settings
 * into what layoutText and drawInRect need. drawContent draws the text as greyscale coverage,
 * turns it into a texture, and keeps that texture until a Key built from everything that shapes
 * the pixels changes. Text colour and shadow colour are not in the key; they are only passed to
 * the drawer.
 */
#include "platform/ui/Label.h"

#include <cmath>
#include <vector>

namespace cb::ui {

namespace {
constexpr float kUnbounded = 1e6f;  // points: wider than any line we draw
}  // namespace

Label* Label::labelWithFrame(const CGRect& frame) {
  return createAutoreleased<Label>([&](Label* l) { return l->initWithFrame(frame); });
}

bool Label::initWithFrame(const CGRect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setUserInteractionEnabled(false);
  font_ = Font::fontWithName(kDefaultFontName, kDefaultFontSize);
  return true;
}

void Label::setFont(Font* font) {
  if (font) font_ = font;
}

bool Label::setFont(const std::string& name, float size) {
  Font* f = Font::fontWithName(name, size);
  if (!f) return false;
  font_ = f;
  return true;
}

LineBreakMode Label::effectiveMode() const {
  // One line never wraps: the wrap modes cut it instead.
  bool wraps = lineBreakMode_ == LineBreakMode::WordWrap || lineBreakMode_ == LineBreakMode::CharacterWrap;
  // Examples: one line with WordWrap becomes Clip. Three lines with TailTruncation become
  // WordWrap.
  if (numberOfLines_ == 1) return wraps ? LineBreakMode::Clip : lineBreakMode_;
  // Several lines wrap; a truncating mode breaks at words.
  return wraps ? lineBreakMode_ : LineBreakMode::WordWrap;
}

CGSize Label::constraint(const CGSize& size) const {
  // A size of zero, as sizeThatFits(CGSizeZero) passes, means unbounded on that side.
  float width = size.width > 0 ? size.width : kUnbounded;
  if (numberOfLines_ == 1) width = kUnbounded;
  float height = size.height > 0 ? size.height : kUnbounded;
  if (numberOfLines_ == 1) height = kUnbounded;
  // Whole points, so that n lines always fit their own height.
  if (numberOfLines_ > 0 && font_)
    height = std::min(height, std::ceil(font_->lineHeight() * static_cast<float>(numberOfLines_)));
  return CGSizeMake(width, height);
}

CGSize Label::sizeThatFits(const CGSize& size) const {
  if (text_.empty() || !font_) return CGSizeZero;
  return layoutText(text_, font_.get(), constraint(size), effectiveMode()).size;
}

TextLayout Label::currentLayout() const {
  CGSize c = constraint(bounds().size);
  // constraint leaves a single line unbounded for measuring. For real layout, the line is held to
  // the view's width so the break mode can cut it.
  if (numberOfLines_ == 1) c.width = bounds().size.width;
  return layoutText(text_, font_.get(), c, effectiveMode());
}

void Label::drawContent(ViewDrawer& drawer) {
  CGRect b = bounds();
  if (text_.empty() || !font_ || b.size.width <= 0 || b.size.height <= 0) return;
  float scale = drawer.scale();
  // The text colour and shadow are not part of the key, so changing them redraws the existing
  // texture without rasterising again.
  Key key{text_, font_->fontName(), font_->pointSize(), b.size.width,  b.size.height,
          scale, alignment_,        effectiveMode(),    numberOfLines_};
  if (!texture_ || !(key == key_)) {
    // Pixel size is the bounds times the drawer's scale, rounded up. For example, 100×20 points at
    // scale 2 becomes 200×40 pixels.
    int w = static_cast<int>(std::ceil(b.size.width * scale)), h = static_cast<int>(std::ceil(b.size.height * scale));
    std::vector<uint8_t> gray(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    TextLayout layout = currentLayout();
    float textHeight = std::min(layout.size.height, b.size.height);
    // Centred vertically, as a label shows its lines.
    CGRect rect = CGRectMake(0, std::floor((b.size.height - textHeight) / 2), b.size.width, textHeight);
    drawInRect(text_, font_.get(), rect, effectiveMode(), alignment_, gray.data(), static_cast<uint32_t>(w),
               static_cast<uint32_t>(h), scale);
    std::vector<uint8_t> rgba(gray.size() * 4);
    for (size_t i = 0; i < gray.size(); ++i)
      rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = rgba[i * 4 + 3] = gray[i];
    if (texture_) texture_->update(rgba.data(), w, h, ViewTexture::Alpha::Premultiplied);
    else texture_ = ViewTexture::textureWithPixels(rgba.data(), w, h, ViewTexture::Alpha::Premultiplied);
    // key_ is left unchanged on failure, so the next draw tries again.
    if (!texture_) return;
    texture_->setScale(scale);
    key_ = key;
  }
  // The shadow is drawn first so the text lands on top of it.
  if (shadowColor_.a > 0)
    drawer.drawTexture(texture_.get(), CGRectOffset(b, shadowOffset_.width, shadowOffset_.height), shadowColor_);
  drawer.drawTexture(texture_.get(), b, textColor_);
}

}  // namespace cb::ui
