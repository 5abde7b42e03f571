// Text drawn with one of the system's fonts: a sprite whose texture is
// rendered again from the string whenever the text or a layout property
// changes. The sprite's colour tints the white text.
#pragma once

#include <string>

#include "engine/scene/CCProtocols.h"
#include "engine/render/CCSprite.h"
#include "engine/render/CCTexture2D.h"

namespace cb {

class CCLabelTTF : public CCSprite, public CCLabelProtocol {
  CB_OBJECT(CCLabelTTF)
 public:
  static constexpr const char* kDefaultFontName = "Helvetica";
  static constexpr float kDefaultFontSize = 12;

  static CCLabelTTF* labelWithString(const std::string& string, const std::string& fontName, float fontSize);
  static CCLabelTTF* labelWithString(const std::string& string, const std::string& fontName, float fontSize,
                                     CGSize dimensions, CCTextAlignment hAlignment);
  static CCLabelTTF* labelWithString(const std::string& string, const std::string& fontName, float fontSize,
                                     CGSize dimensions, CCTextAlignment hAlignment,
                                     CCVerticalTextAlignment vAlignment);
  static CCLabelTTF* labelWithString(const std::string& string, const std::string& fontName, float fontSize,
                                     CGSize dimensions, CCTextAlignment hAlignment, CCLineBreakMode lineBreakMode);
  static CCLabelTTF* labelWithString(const std::string& string, const std::string& fontName, float fontSize,
                                     CGSize dimensions, CCTextAlignment hAlignment,
                                     CCVerticalTextAlignment vAlignment, CCLineBreakMode lineBreakMode);

  // Older forms: dimensions and alignment before the font.
  static CCLabelTTF* labelWithString(const std::string& string, CGSize dimensions, CCTextAlignment alignment,
                                     const std::string& fontName, float fontSize) {
    return labelWithString(string, fontName, fontSize, dimensions, alignment);
  }
  static CCLabelTTF* labelWithString(const std::string& string, CGSize dimensions, CCTextAlignment alignment,
                                     CCLineBreakMode lineBreakMode, const std::string& fontName, float fontSize) {
    return labelWithString(string, fontName, fontSize, dimensions, alignment, lineBreakMode);
  }
  static CCLabelTTF* labelWithString(const std::string& string, CGSize dimensions, CCTextAlignment hAlignment,
                                     CCVerticalTextAlignment vAlignment, const std::string& fontName,
                                     float fontSize) {
    return labelWithString(string, fontName, fontSize, dimensions, hAlignment, vAlignment);
  }
  static CCLabelTTF* labelWithString(const std::string& string, CGSize dimensions, CCTextAlignment hAlignment,
                                     CCVerticalTextAlignment vAlignment, CCLineBreakMode lineBreakMode,
                                     const std::string& fontName, float fontSize) {
    return labelWithString(string, fontName, fontSize, dimensions, hAlignment, vAlignment, lineBreakMode);
  }
  bool initWithString(const std::string& string, CGSize dimensions, CCTextAlignment alignment,
                      const std::string& fontName, float fontSize) {
    return initWithString(string, fontName, fontSize, dimensions, alignment);
  }

  // An empty label in the default font.
  bool init() override;
  // Sized to the text (no box), left, top, word wrap.
  bool initWithString(const std::string& string, const std::string& fontName, float fontSize);
  // In a box of `dimensions` points; a zero side sizes the texture to the text.
  bool initWithString(const std::string& string, const std::string& fontName, float fontSize, CGSize dimensions,
                      CCTextAlignment hAlignment);
  bool initWithString(const std::string& string, const std::string& fontName, float fontSize, CGSize dimensions,
                      CCTextAlignment hAlignment, CCVerticalTextAlignment vAlignment);
  bool initWithString(const std::string& string, const std::string& fontName, float fontSize, CGSize dimensions,
                      CCTextAlignment hAlignment, CCLineBreakMode lineBreakMode);
  bool initWithString(const std::string& string, const std::string& fontName, float fontSize, CGSize dimensions,
                      CCTextAlignment hAlignment, CCVerticalTextAlignment vAlignment, CCLineBreakMode lineBreakMode);

  // Renders only when the text differs from the one shown.
  void setString(const std::string& label) override;
  const std::string& string() const override { return string_; }

  // The setters render again only when the value changes and a text is set.
  const std::string& fontName() const { return fontName_; }
  void setFontName(const std::string& fontName);
  float fontSize() const { return fontSize_; }
  void setFontSize(float fontSize);
  CGSize dimensions() const { return dimensions_; }
  void setDimensions(CGSize dimensions);
  CCTextAlignment horizontalAlignment() const { return hAlignment_; }
  void setHorizontalAlignment(CCTextAlignment alignment);
  CCVerticalTextAlignment verticalAlignment() const { return vAlignment_; }
  void setVerticalAlignment(CCVerticalTextAlignment alignment);
  CCLineBreakMode lineBreakMode() const { return lineBreakMode_; }

  // Every font name passes through here before it is kept; subclasses may
  // map names.
  virtual std::string getFontName(const std::string& fontName) const { return fontName; }

  // Renders the text into a new texture (none when the font is unknown).
  void updateTexture();

  std::string description() const override;

 private:
  CGSize dimensions_;
  CCTextAlignment hAlignment_ = kCCTextAlignmentLeft;
  CCVerticalTextAlignment vAlignment_ = kCCVerticalTextAlignmentTop;
  std::string fontName_;
  float fontSize_ = 0;
  CCLineBreakMode lineBreakMode_ = kCCLineBreakModeWordWrap;
  std::string string_;
  bool hasString_ = false;  // a text has been set and rendered at least once
};

}  // namespace cb
