// A label: text in one of the text layer's fonts, drawn in its bounds with
// an alignment, a line-break mode, a number of lines (0: as many as fit),
// a colour and an optional shadow. The text is rasterised at the screen's
// scale into a texture that is made again only when something it shows
// changes. Lines are centred vertically in the bounds.
#pragma once

#include <string>

#include "platform/text/Font.h"
#include "platform/text/TextLayout.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewDrawer.h"

namespace cb::ui {

class Label : public View {
  CB_OBJECT(Label)
 public:
  static constexpr const char* kDefaultFontName = "Helvetica";
  static constexpr float kDefaultFontSize = 17;

  static Label* labelWithFrame(const CGRect& frame);
  bool initWithFrame(const CGRect& frame) override;

  const std::string& text() const { return text_; }
  void setText(const std::string& text) { text_ = text; }
  // A font that cannot be made keeps the one before.
  Font* font() const { return font_.get(); }
  void setFont(Font* font);
  bool setFont(const std::string& name, float size);
  Color textColor() const { return textColor_; }
  void setTextColor(const Color& c) { textColor_ = c; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; }
  LineBreakMode lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(LineBreakMode m) { lineBreakMode_ = m; }
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int n) { numberOfLines_ = n < 0 ? 0 : n; }
  // No shadow while the colour is clear.
  Color shadowColor() const { return shadowColor_; }
  void setShadowColor(const Color& c) { shadowColor_ = c; }
  CGSize shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(const CGSize& o) { shadowOffset_ = o; }

  // The text's size within `size` (a single line ignores the height).
  CGSize sizeThatFits(const CGSize& size) const override;
  // How the text breaks in the current bounds (tests, the toolbar).
  TextLayout currentLayout() const;

  void drawContent(ViewDrawer& drawer) override;

 private:
  LineBreakMode effectiveMode() const;
  CGSize constraint(const CGSize& size) const;

  std::string text_;
  Ref<Font> font_;
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Left;
  LineBreakMode lineBreakMode_ = LineBreakMode::TailTruncation;
  int numberOfLines_ = 1;
  Color shadowColor_ = Color::clear();
  CGSize shadowOffset_ = CGSizeMake(0, -1);

  // The texture and what it was made from.
  Ref<ViewTexture> texture_;
  struct Key {
    std::string text, font;
    float fontSize = 0, width = 0, height = 0, scale = 0;
    TextAlignment alignment = TextAlignment::Left;
    LineBreakMode mode = LineBreakMode::WordWrap;
    int lines = 0;
    bool operator==(const Key&) const = default;
  } key_;
};

}  // namespace cb::ui
