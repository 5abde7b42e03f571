/*
 * Makes labels whose texture is the string rendered in a system font. Every factory forwards
 * through makeLabel to the matching initWithString, and each init overload fills in defaults and
 * reaches the seven-argument one. That one sets up an untextured sprite, stores the layout and
 * calls setString. setString and each setter store the new value and call updateTexture, which
 * renders at the device's pixel size and tags the texture with the device kind. Setters render
 * only after a text has been set, which is tracked by hasString_.
 */
#include "engine/render/CCLabelTTF.h"

#include <cstdio>

#include "engine/files/CCFileUtils.h"
#include "engine/base/CCGlobals.h"
#include "engine/gl/CCShaderCache.h"

namespace cb {

namespace {

// Which device kind the texture was made for, numbered as the file lookup
// reports the suffix it matched.
ccResolutionType resolutionForDevice(float scale) {
  // Only an exact scale of 2 counts as the retina kind.
  bool retina = scale == 2.0f;
  if (CCFileUtils::userInterfaceIdiom() == UserInterfaceIdiom::Pad)
    return retina ? kCCResolutioniPadRetinaDisplay : kCCResolutioniPad;
  return retina ? kCCResolutioniPhoneRetinaDisplay : kCCResolutioniPhone;
}

template <class... Args>
CCLabelTTF* makeLabel(Args&&... args) {
  // The lambda captures the arguments by reference and passes them to whichever initWithString
  // overload matches their types.
  return createAutoreleased<CCLabelTTF>([&](CCLabelTTF* l) { return l->initWithString(args...); });
}

}  // namespace

CCLabelTTF* CCLabelTTF::labelWithString(const std::string& string, const std::string& fontName, float fontSize) {
  return makeLabel(string, fontName, fontSize);
}

CCLabelTTF* CCLabelTTF::labelWithString(const std::string& string, const std::string& fontName, float fontSize,
                                        CGSize dimensions, CCTextAlignment hAlignment) {
  return makeLabel(string, fontName, fontSize, dimensions, hAlignment);
}

CCLabelTTF* CCLabelTTF::labelWithString(const std::string& string, const std::string& fontName, float fontSize,
                                        CGSize dimensions, CCTextAlignment hAlignment,
                                        CCVerticalTextAlignment vAlignment) {
  return makeLabel(string, fontName, fontSize, dimensions, hAlignment, vAlignment);
}

CCLabelTTF* CCLabelTTF::labelWithString(const std::string& string, const std::string& fontName, float fontSize,
                                        CGSize dimensions, CCTextAlignment hAlignment, CCLineBreakMode lineBreakMode) {
  return makeLabel(string, fontName, fontSize, dimensions, hAlignment, lineBreakMode);
}

CCLabelTTF* CCLabelTTF::labelWithString(const std::string& string, const std::string& fontName, float fontSize,
                                        CGSize dimensions, CCTextAlignment hAlignment,
                                        CCVerticalTextAlignment vAlignment, CCLineBreakMode lineBreakMode) {
  return makeLabel(string, fontName, fontSize, dimensions, hAlignment, vAlignment, lineBreakMode);
}

bool CCLabelTTF::init() { return initWithString("", kDefaultFontName, kDefaultFontSize); }

bool CCLabelTTF::initWithString(const std::string& string, const std::string& fontName, float fontSize) {
  return initWithString(string, fontName, fontSize, CGSizeZero, kCCTextAlignmentLeft, kCCVerticalTextAlignmentTop,
                        kCCLineBreakModeWordWrap);
}

bool CCLabelTTF::initWithString(const std::string& string, const std::string& fontName, float fontSize,
                                CGSize dimensions, CCTextAlignment hAlignment) {
  return initWithString(string, fontName, fontSize, dimensions, hAlignment, kCCVerticalTextAlignmentTop,
                        kCCLineBreakModeWordWrap);
}

bool CCLabelTTF::initWithString(const std::string& string, const std::string& fontName, float fontSize,
                                CGSize dimensions, CCTextAlignment hAlignment, CCVerticalTextAlignment vAlignment) {
  return initWithString(string, fontName, fontSize, dimensions, hAlignment, vAlignment, kCCLineBreakModeWordWrap);
}

bool CCLabelTTF::initWithString(const std::string& string, const std::string& fontName, float fontSize,
                                CGSize dimensions, CCTextAlignment hAlignment, CCLineBreakMode lineBreakMode) {
  return initWithString(string, fontName, fontSize, dimensions, hAlignment, kCCVerticalTextAlignmentTop,
                        lineBreakMode);
}

bool CCLabelTTF::initWithString(const std::string& string, const std::string& fontName, float fontSize,
                                CGSize dimensions, CCTextAlignment hAlignment, CCVerticalTextAlignment vAlignment,
                                CCLineBreakMode lineBreakMode) {
  // The sprite starts with no texture and a zero rectangle; updateTexture supplies both.
  if (!CCSprite::initWithTexture(nullptr, CGRectZero)) return false;
  setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
  dimensions_ = dimensions;
  hAlignment_ = hAlignment;
  vAlignment_ = vAlignment;
  // The name passes through the virtual mapping before it is kept, here as in setFontName.
  fontName_ = getFontName(fontName);
  fontSize_ = fontSize;
  lineBreakMode_ = lineBreakMode;
  // A label made again shows its new text whatever it showed before.
  string_.clear();
  // Together with the cleared string_, this makes the setString below render even an empty text,
  // and it lets the setters render from then on.
  hasString_ = false;
  setString(string);
  return true;
}

void CCLabelTTF::setString(const std::string& label) {
  // Texts are compared by content: different texts may share a hash.
  if (label == string_) return;
  // hasString_ is set here for good, so setters called before the first text only store their
  // values.
  string_ = label;
  hasString_ = true;
  updateTexture();
}

void CCLabelTTF::setFontName(const std::string& fontName) {
  std::string name = getFontName(fontName);
  if (name == fontName_) return;
  fontName_ = name;
  if (hasString_) updateTexture();
}

void CCLabelTTF::setFontSize(float fontSize) {
  // The comparison is exact, so any different value renders again.
  if (fontSize == fontSize_) return;
  fontSize_ = fontSize;
  if (hasString_) updateTexture();
}

void CCLabelTTF::setDimensions(CGSize dimensions) {
  if (dimensions.width == dimensions_.width && dimensions.height == dimensions_.height) return;
  dimensions_ = dimensions;
  if (hasString_) updateTexture();
}

void CCLabelTTF::setHorizontalAlignment(CCTextAlignment alignment) {
  if (alignment == hAlignment_) return;
  hAlignment_ = alignment;
  if (hasString_) updateTexture();
}

void CCLabelTTF::setVerticalAlignment(CCVerticalTextAlignment alignment) {
  if (alignment == vAlignment_) return;
  vAlignment_ = alignment;
  if (hasString_) updateTexture();
}

void CCLabelTTF::updateTexture() {
  const float f = CC_CONTENT_SCALE_FACTOR();
  Ref<CCTexture2D> texture = adopt(new CCTexture2D());
  // If either side is 0, the texture is sized to the text. Otherwise the box and font size are
  // scaled to pixels: a 100x50 box with 12-point type at scale 2 renders into 200x100 pixels at
  // size 24.
  bool made = dimensions_.width == 0 || dimensions_.height == 0
                  ? texture->initWithString(string_, fontName_, fontSize_ * f)
                  : texture->initWithString(string_, fontName_, fontSize_ * f,
                                            CGSizeMake(dimensions_.width * f, dimensions_.height * f), hAlignment_,
                                            vAlignment_, lineBreakMode_);
  if (made) {
    texture->setResolutionType(resolutionForDevice(f));
  } else {
    // A failed render leaves no texture, so the rectangle below stays zero and the label shows
    // nothing.
    texture = nullptr;
  }
  setTexture(texture);
  CGRect rect = CGRectZero;
  // The rectangle covers the whole rendered texture.
  if (texture) rect.size = texture->contentSize();
  setTextureRect(rect);
}

std::string CCLabelTTF::description() const {
  char buf[128];
  // The output is cut to fit the 128-byte buffer, and the size is printed with one decimal, so 12
  // appears as 12.0.
  std::snprintf(buf, sizeof buf, "<%s = %p | FontSize = %.1f>", className(), static_cast<const void*>(this),
                static_cast<double>(fontSize_));
  return buf;
}

}  // namespace cb
